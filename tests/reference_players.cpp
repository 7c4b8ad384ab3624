// The reference players: a random one, a greedy one and two searchers (two and three turns)
// over the distinct results of each turn, with one evaluation that looks at what the side to
// move can reach on its next turn through touched points.
#include "tests/reference_players.h"

#include <algorithm>
#include <cstdlib>
#include <random>

#include "ai/landing_kind.h"
#include "ai/turn_results.h"

namespace {

using namespace strong_detail;

// The caps of one listing: far above what a match's boards need, so that nothing is left
// out in practice, yet finite on a board with a huge touched region.
constexpr listing_caps CAPS = {2'000, 200'000};

// The most turns ahead a searcher looks: its own, the answer, its own again.
constexpr int MAX_TURNS = 3;

int other_goal(int attacked_row) { return attacked_row == TOP_GOAL_ROW ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW; }

side_rules rules_of(int attacked_row) { return {attacked_row, other_goal(attacked_row), false}; }

// How near the goal it attacks a landing on `cell` is: a row nearer counts ten times a column
// nearer the middle.
int landing_score(int cell, int attacked_row) {
    return -10 * std::abs(row_of(cell) - attacked_row) - std::abs(col_of(cell) - CENTRE_COL);
}

// The steps of result r, as directions from the ball.
std::vector<int> path_of(const turn_list& list, const turn_result& r) {
    return {list.dirs.begin() + r.first, list.dirs.begin() + r.first + r.steps};
}

void list_for(value_board& b, int attacked_row, turn_list& out, reference_work& work) {
    ++work.listings;
    list_turns(b, attacked_row, CAPS, out, work.steps);
}

// The reach-aware value of b for the side to move attacking `attacked_row`, its results
// listed into `list`.
int reach_of(value_board& b, int attacked_row, turn_list& list, reference_work& work) {
    list_for(b, attacked_row, list, work);
    const side_rules me = rules_of(attacked_row);
    int best = -REACH_WIN, room = 0;
    for (const turn_result& r : list.results) {
        const outcome o = landing_outcome(me, row_of(r.landing), r.locked);
        // A goal or a lock it can play at once: the next turn wins (a shade below a win now).
        if (o == outcome::win) return REACH_WIN - 1;
        if (o == outcome::loss) continue;
        ++room;
        best = std::max(best, landing_score(r.landing, attacked_row));
    }
    // Every turn it has ends in its own goal, or it has none: it loses next turn.
    if (room == 0) return -(REACH_WIN - 1);
    constexpr int ROOM_COUNTED = 30;  // more turns than this are no more room that matters
    return 3 * best + std::min(room, ROOM_COUNTED);
}

// A negamax alpha-beta search over the distinct results of each turn, its work counted and
// bounded; a list of results for each turn ahead, reused from choice to choice.
struct searcher {
    searcher(const value_board& start, reference_work& w) : b(start), work(w) {}

    value_board b;
    reference_work& work;
    std::int64_t stop_at = 0;  // the step count at which a search is given up
    bool bounded = false;      // whether stop_at applies
    bool gave_up = false;
    turn_list lists[MAX_TURNS + 1];
    std::vector<int> order[MAX_TURNS];

    // Orders the results of lists[ply]: wins first, then the open ones nearest the goal,
    // then own goals; `first` (an index, or -1) ahead of them all.
    void order_results(int ply, int attacked_row, int first) {
        const turn_list& list = lists[ply];
        const side_rules me = rules_of(attacked_row);
        std::vector<std::pair<int, int>> keyed;  // (key, index), larger keys first
        for (int i = 0; i < static_cast<int>(list.results.size()); ++i) {
            const turn_result& r = list.results[static_cast<std::size_t>(i)];
            const outcome o = landing_outcome(me, row_of(r.landing), r.locked);
            const int key = i == first           ? 3 * REACH_WIN
                            : o == outcome::win  ? 2 * REACH_WIN
                            : o == outcome::loss ? -2 * REACH_WIN
                                                 : landing_score(r.landing, attacked_row);
            keyed.push_back({key, i});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](auto& x, auto& y) { return x.first > y.first; });
        order[ply].clear();
        for (const auto& k : keyed) order[ply].push_back(k.second);
    }

    // The value for the side to move attacking `attacked_row` of `turns` turns ahead, the
    // first of them its own, each leaf valued by reach_of; within (alpha, beta), fail-hard.
    // At the root (ply 0) `best_index` gets the first result of the best value.
    int node(int turns, int ply, int attacked_row, int alpha, int beta, int* best_index, int first) {
        if (bounded && work.steps >= stop_at) {
            gave_up = true;
            return 0;
        }
        turn_list& list = lists[ply];
        list_for(b, attacked_row, list, work);
        if (list.results.empty()) return -REACH_WIN;  // no turn: it has lost
        order_results(ply, attacked_row, first);
        const side_rules me = rules_of(attacked_row);
        const int start = b.ball;
        for (const int i : order[ply]) {
            const turn_result& r = list.results[static_cast<std::size_t>(i)];
            const outcome o = landing_outcome(me, row_of(r.landing), r.locked);
            int value;
            if (o == outcome::win) {
                value = REACH_WIN;
            } else if (o == outcome::loss) {
                value = -REACH_WIN;
            } else {
                play_result(b, list, r);
                value = turns == 1
                            ? -reach_of(b, other_goal(attacked_row), lists[ply + 1], work)
                            : -node(turns - 1, ply + 1, other_goal(attacked_row), -beta, -alpha, nullptr, -1);
                take_back_result(b, list, r, start);
                if (gave_up) return 0;
            }
            if (value > alpha) {
                alpha = value;
                if (best_index) *best_index = i;
            }
            if (alpha >= beta) break;
        }
        return alpha;
    }
};

std::vector<int> random_turn(value_board& b, int attacked_row, std::uint64_t seed, reference_work& work) {
    turn_list list;
    list_for(b, attacked_row, list, work);
    if (list.results.empty()) return {};
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(0, list.results.size() - 1);
    return path_of(list, list.results[pick(rng)]);
}

std::vector<int> greedy_turn(value_board& b, int attacked_row, reference_work& work) {
    turn_list list;
    list_for(b, attacked_row, list, work);
    if (list.results.empty()) return {};
    const side_rules me = rules_of(attacked_row);
    const turn_result* best = &list.results.front();  // every result loses: play the first
    int best_score = 0;
    bool found_open = false;
    for (const turn_result& r : list.results) {
        const outcome o = landing_outcome(me, row_of(r.landing), r.locked);
        if (o == outcome::win) return path_of(list, r);
        if (o == outcome::loss) continue;
        const int score = landing_score(r.landing, attacked_row);
        if (!found_open || score > best_score) {
            best = &r;
            best_score = score;
            found_open = true;
        }
    }
    return path_of(list, *best);
}

// The searchers: a full search of `turns` turns, or, when `bound` is positive, deepening
// from one turn up to `turns` and playing the deepest search that finished within it.
std::vector<int> searched_turn(const value_board& b, int attacked_row, int turns, std::int64_t bound,
                               reference_work& work) {
    searcher s(b, work);
    int best = -1;
    for (int depth = bound > 0 ? 1 : turns; depth <= turns; ++depth) {
        s.bounded = bound > 0 && depth > 1;  // one turn always finishes
        s.stop_at = work.steps + bound;
        s.gave_up = false;
        int index = -1;
        s.node(depth, 0, attacked_row, -REACH_WIN - 1, REACH_WIN + 1, &index, best);
        if (s.gave_up) break;
        best = index;
    }
    if (best < 0) return {};
    return path_of(s.lists[0], s.lists[0].results[static_cast<std::size_t>(best)]);
}

}  // namespace

int reach_value(const value_board& position, int attacked_row, reference_work& work) {
    value_board b = at_turn_start(position);
    turn_list list;
    return reach_of(b, attacked_row, list, work);
}

std::vector<int> reference_turn(reference_kind kind, const value_board& position, int attacked_row,
                                std::uint64_t seed, reference_work& work) {
    value_board b = at_turn_start(position);
    switch (kind) {
    case reference_kind::random: return random_turn(b, attacked_row, seed, work);
    case reference_kind::greedy: return greedy_turn(b, attacked_row, work);
    case reference_kind::reach_two_turn: return searched_turn(b, attacked_row, 2, 0, work);
    case reference_kind::three_turn: return searched_turn(b, attacked_row, 3, THREE_TURN_STEP_BOUND, work);
    }
    return {};
}
