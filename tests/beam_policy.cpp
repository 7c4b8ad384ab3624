// The beam-searched human policy for the search tests and the benchmark.
#include "tests/beam_policy.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "ai/search_engine.h"
#include "tests/board_builders.h"

namespace {

// Runs the game's search from the ball, with the unrestricted one when nothing is found,
// and says what the beam ranks the board by (see beam_options), or -1 when no move exists.
std::int64_t searched_cost(const beam_options& options, bool with_fallback) {
    const auto t0 = std::chrono::steady_clock::now();
    search_result r = search_path(xm, ym);
    if (with_fallback && r.summary.dir == NO_PATH) r = search_path(xm, ym, step_rule::enter_closed);
    if (r.summary.dir == NO_PATH) return -1;
    switch (options.rank) {
    case beam_rank::steps: return r.nodes;
    case beam_rank::work: return r.work();
    case beam_rank::time: break;
    }
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
        .count();
}

// A position on a line of the beam: the steps so far, with the human to move.
struct line_of_play {
    std::string steps;
};

// A human turn tried from a kept position, ranked by the computer's search after it.
struct tried_turn {
    std::string steps;  // up to the computer's turn
    std::int64_t nodes;
};

}  // namespace

std::vector<beam_board> run_beam(std::mt19937& rng, const beam_options& options) {
    std::vector<beam_board> found;
    std::set<std::string> seen;
    std::vector<line_of_play> beam{{""}};
    for (int turn = 0; turn < options.human_turns && !beam.empty(); ++turn) {
        // 1. Grow every kept position by sampled human turns; rank each by the computer's
        //    search after it.
        std::vector<tried_turn> tried;
        for (const line_of_play& line : beam)
            for (int k = 0; k < options.samples; ++k) {
                replay(line.steps);
                std::string steps = line.steps;
                const human_policy policy = k % 2 == 0 ? human_policy::defend : human_policy::random;
                if (!play_human_turn(policy, 1, rng, steps) || ball_in_goal()) continue;
                if (!seen.insert(steps).second) continue;
                v[xm][ym].setHIT(1);
                const std::int64_t cost = searched_cost(options, true);
                if (cost < 0) continue;
                tried.push_back({steps, cost});
            }
        // 2. Keep the costliest, as long as they leave the match going: each is answered
        //    with the computer's own reply, and a line where the computer scores or leaves
        //    the ball locked ends there (its board is kept all the same).
        std::stable_sort(tried.begin(), tried.end(),
                         [](const tried_turn& a, const tried_turn& b) { return a.nodes > b.nodes; });
        beam.clear();
        for (const tried_turn& t : tried) {
            if (beam.size() >= static_cast<std::size_t>(options.width)) break;
            found.push_back({t.steps, t.nodes});
            replay(t.steps);
            if (!run_game_search()) continue;
            std::string steps = t.steps;
            for (int i = 1; i <= Best[0].dir; ++i) steps.push_back(static_cast<char>('0' + Best[i].dir));
            apply_best();
            if (ball_in_goal() || open_steps().empty()) continue;
            beam.push_back({steps});
        }
    }
    return found;
}

std::vector<beam_board> run_two_player_beam(std::mt19937& rng, const beam_options& options) {
    std::vector<beam_board> found;
    std::set<std::string> seen;
    std::vector<line_of_play> beam{{""}};
    for (int turn = 0; turn < options.human_turns && !beam.empty(); ++turn) {
        // 1. Grow every kept position by sampled top-side turns; rank each by the work of
        //    the search from the bottom side's turn after it.
        std::vector<tried_turn> tried;
        for (const line_of_play& line : beam)
            for (int k = 0; k < options.samples; ++k) {
                replay(line.steps);
                std::string steps = line.steps;
                const human_policy policy = k % 2 == 0 ? human_policy::defend : human_policy::random;
                if (!play_human_turn(policy, 1, rng, steps) || ball_in_goal()) continue;
                if (!seen.insert(steps).second) continue;
                v[xm][ym].setHIT(1);
                const std::int64_t cost = searched_cost(options, false);
                if (cost < 0) continue;
                tried.push_back({steps, cost});
            }
        // 2. Keep the dearest; each goes on with a random bottom-side turn.
        std::stable_sort(tried.begin(), tried.end(),
                         [](const tried_turn& a, const tried_turn& b) { return a.nodes > b.nodes; });
        beam.clear();
        for (const tried_turn& t : tried) {
            if (beam.size() >= static_cast<std::size_t>(options.width)) break;
            found.push_back({t.steps, t.nodes});
            replay(t.steps);
            std::string steps = t.steps;
            if (!play_human_turn(human_policy::random, 2, rng, steps) || ball_in_goal()) continue;
            if (open_steps().empty()) continue;
            beam.push_back({steps});
        }
    }
    return found;
}
