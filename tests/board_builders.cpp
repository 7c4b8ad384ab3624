// Board building and random play-outs shared by the search tests and the benchmark.
#include "tests/board_builders.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ai/path_search.h"
#include "ai/search_engine.h"

#ifndef KALVORA_SOURCE_DIR
#error "KALVORA_SOURCE_DIR must name the repository root"
#endif

namespace {

// The goal line the top side attacks, and the middle of its mouth.
constexpr int ATTACKED_GOAL_ROW = BOTTOM_GOAL_ROW;
// Turns a looking-ahead human tries before choosing one.
constexpr int LOOKAHEAD_TURNS = 12;
// How often (in percent) a purposeful policy takes its preferred step rather than any.
constexpr int PURPOSE_PERCENT = 80;

// Row change of direction d as seen by `side`: positive means towards the other side's goal.
int forward(int side, int d) { return side == 1 ? dl[d] : -dl[d]; }

// Picks a step from `open` for `side` by `policy`.
int choose_step(const std::vector<int>& open, human_policy policy, int side, std::mt19937& rng) {
    // open must not be empty, or size() - 1 would wrap round; play_human_turn returns before
    // calling with an empty list.
    std::uniform_int_distribution<std::size_t> any(0, open.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    // percent gives 0 to 99, so a purposeful policy goes on to scoring for 0 to 79 and takes any
    // open step for 80 to 99.
    if (policy == human_policy::random || percent(rng) >= PURPOSE_PERCENT) return open[any(rng)];
    // Score every open step; take a random one among the best scored.
    std::vector<int> score(open.size());
    const int goal_row = side == 1 ? ATTACKED_GOAL_ROW : TOP_GOAL_ROW;
    for (std::size_t k = 0; k < open.size(); ++k) {
        const int d = open[k];
        if (policy == human_policy::defend || policy == human_policy::widest) {
            score[k] = forward(side, d);
        } else {
            const int r = xm + dl[d], c = ym + dc[d];
            // The larger of the row and column gaps to the goal's middle, negated so that nearer
            // scores higher: gaps of 3 and 1 give -3, which beats -4 for gaps of 4 and 0.
            score[k] = -std::max(modul(goal_row - r), modul(CENTRE_COL - c));
        }
    }
    const int top = *std::max_element(score.begin(), score.end());
    std::vector<int> best_steps;
    for (std::size_t k = 0; k < open.size(); ++k)
        if (score[k] == top) best_steps.push_back(open[k]);
    std::uniform_int_distribution<std::size_t> pick(0, best_steps.size() - 1);
    return best_steps[pick(rng)];
}

}  // namespace

bool ball_in_goal() { return xm == TOP_GOAL_ROW || xm == BOTTOM_GOAL_ROW; }

// Steps until take_step ends the turn. False means the ball is locked, before or after moving; the
// steps taken stay on the board and in `steps` either way.
bool play_human_turn(human_policy policy, int side, std::mt19937& rng, std::string& steps) {
    for (;;) {
        const std::vector<int> open = open_steps();
        if (open.empty()) return false;
        const int d = choose_step(open, policy, side, rng);
        steps.push_back(static_cast<char>('0' + d));
        if (take_step(d)) return !open_steps().empty();
    }
}

std::vector<int> open_steps() {
    std::vector<int> open;
    for (int d = 1; d <= 8; ++d)
        if (step_open(punct_grid{v}, cell_of(xm, ym), d)) open.push_back(d);
    return open;
}

// The unrestricted search runs only when the first finds no path. After true, Best holds the path
// for apply_best to play.
bool run_game_search() {
    if (search_path(xm, ym).summary.dir != NO_PATH) return true;
    return search_path(xm, ym, step_rule::enter_closed).summary.dir != NO_PATH;
}

void apply_best() {
    const int n = Best[0].dir;
    // Best[0].dir is the number of steps; entries 1 to n each hold a step's starting point and
    // direction.
    for (int i = 1; i <= n; ++i) {
        place_ball(Best[i].x, Best[i].y);
        take_step(Best[i].dir);
    }
}

namespace {

// A human turn chosen by looking one computer turn ahead: several turns are tried (heading
// low, or at random) and scored by the computer's answer. Returns false when every try
// left the ball locked.
bool play_lookahead_turn(human_policy policy, std::mt19937& rng, std::string& steps) {
    // Every try plays on the real board, so each begins by restoring this snapshot and the ball's
    // place.
    const board_snapshot start = snapshot_board();
    const int row = xm, col = ym;
    std::string kept;
    // Lower than any score given below, so even an own goal at INT64_MIN + 1 is kept when no other
    // try avoids locking the ball.
    std::int64_t kept_score = INT64_MIN;
    for (int k = 0; k < LOOKAHEAD_TURNS; ++k) {
        restore_board(start);
        place_ball(row, col);
        std::string tried;
        if (!play_human_turn(k % 2 == 0 ? policy : human_policy::random, 1, rng, tried)) continue;
        std::int64_t score;
        if (ball_in_goal()) {
            score = xm == ATTACKED_GOAL_ROW ? INT64_MAX : INT64_MIN + 1;  // a win, or an own goal
        } else {
            search_result searched = search_path(xm, ym);
            if (searched.summary.dir == NO_PATH) searched = search_path(xm, ym, step_rule::enter_closed);
            const bool found = searched.summary.dir != NO_PATH;
            const std::int64_t nodes = searched.nodes;
            const bool computer_scores = found && Best[0].x == TOP_GOAL_ROW;
            // defend prefers the reply that ends on the highest row number: ends on rows 4 and 9
            // score 4 and 9, so the second is kept. Otherwise the try with the most search steps
            // wins, and one that lets the computer score gets -1.
            if (policy == human_policy::defend)
                score = found ? Best[0].x : ROWS;
            else
                score = computer_scores ? -1 : nodes;
        }
        if (score > kept_score) {
            kept_score = score;
            kept = tried;
        }
    }
    restore_board(start);
    place_ball(row, col);
    // With no try kept, one more random turn is played for real and its result returned.
    if (kept.empty()) return play_human_turn(human_policy::random, 1, rng, steps);
    // The board still holds the last try until it is restored, so the kept turn is played again
    // from the start position. Only now does it join `steps`.
    for (char s : kept) take_step(s - '0');
    steps += kept;
    return !open_steps().empty();
}

}  // namespace

bool play_top_human_turn(human_policy policy, std::mt19937& rng, std::string& steps) {
    const bool looks_ahead = policy == human_policy::defend || policy == human_policy::widest;
    return looks_ahead ? play_lookahead_turn(policy, rng, steps) : play_human_turn(policy, 1, rng, steps);
}

// Even turns are the human's, odd ones the computer's. turn_starts holds the length of `steps`
// before each computer turn, so that prefix replays to the board it searched: a human "3" answered
// by "15" gives steps "315" and a start of 1.
playout play_against_computer(human_policy policy, std::mt19937& rng, int max_turns) {
    playout game;
    load_shipped_board();
    for (int turn = 0; turn < max_turns; ++turn) {
        if (turn % 2 == 0) {
            if (!play_top_human_turn(policy, rng, game.steps)) break;
        } else {
            game.turn_starts.push_back(game.steps.size());
            if (!run_game_search()) break;
            for (int i = 1; i <= Best[0].dir; ++i) game.steps.push_back(static_cast<char>('0' + Best[i].dir));
            apply_best();
            if (open_steps().empty()) break;  // locked: the human loses at the first click
        }
        if (ball_in_goal()) break;
    }
    return game;
}

// Here every turn after the first is recorded: turns of 1, 3 and 2 steps give starts 1 and 4. The
// start is stored before the turn is played, so a turn that ends locked is listed too.
playout play_two_players(human_policy policy, std::mt19937& rng, int max_turns) {
    playout game;
    load_shipped_board();
    for (int turn = 0; turn < max_turns; ++turn) {
        if (turn > 0) game.turn_starts.push_back(game.steps.size());
        if (!play_human_turn(policy, turn % 2 == 0 ? 1 : 2, rng, game.steps)) break;
        if (ball_in_goal()) break;
    }
    return game;
}
