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

// The beam of both kinds. From every kept position the top side tries sampled turns, each
// ranked by the search from the turn after it (with the computer's fallback where the
// computer plays); the dearest are kept, as long as `go_on` carries their line on to the top
// side's next turn (a line that ends there keeps its board all the same).
template <class GoOn>
std::vector<beam_board> run_any_beam(std::mt19937& rng, const beam_options& options, bool with_fallback,
                                     GoOn go_on) {
    std::vector<beam_board> found;
    std::set<std::string> seen;
    std::vector<line_of_play> beam{{""}};
    for (int turn = 0; turn < options.human_turns && !beam.empty(); ++turn) {
        // 1. Grow every kept position by sampled top-side turns, each ranked.
        std::vector<tried_turn> tried;
        for (const line_of_play& line : beam)
            for (int k = 0; k < options.samples; ++k) {
                replay(line.steps);
                std::string steps = line.steps;
                const human_policy policy = k % 2 == 0 ? human_policy::defend : human_policy::random;
                if (!play_human_turn(policy, 1, rng, steps) || ball_in_goal()) continue;
                if (!seen.insert(steps).second) continue;
                v[xm][ym].setHIT(1);
                const std::int64_t cost = searched_cost(options, with_fallback);
                if (cost < 0) continue;
                tried.push_back({steps, cost});
            }
        // 2. Keep the dearest whose lines go on.
        std::stable_sort(tried.begin(), tried.end(),
                         [](const tried_turn& a, const tried_turn& b) { return a.nodes > b.nodes; });
        beam.clear();
        for (const tried_turn& t : tried) {
            if (beam.size() >= static_cast<std::size_t>(options.width)) break;
            found.push_back({t.steps, t.nodes});
            replay(t.steps);
            std::string steps = t.steps;
            if (go_on(steps)) beam.push_back({steps});
        }
    }
    return found;
}

}  // namespace

std::vector<beam_board> run_beam(std::mt19937& rng, const beam_options& options) {
    // Each line goes on with the computer's own reply; a line where the computer scores or
    // leaves the ball locked ends there.
    return run_any_beam(rng, options, true, [](std::string& steps) {
        if (!run_game_search()) return false;
        for (int i = 1; i <= Best[0].dir; ++i) steps.push_back(static_cast<char>('0' + Best[i].dir));
        apply_best();
        return !ball_in_goal() && !open_steps().empty();
    });
}

std::vector<beam_board> run_two_player_beam(std::mt19937& rng, const beam_options& options) {
    // Each line goes on with a random bottom-side turn.
    return run_any_beam(rng, options, false, [&rng](std::string& steps) {
        if (!play_human_turn(human_policy::random, 2, rng, steps) || ball_in_goal()) return false;
        return !open_steps().empty();
    });
}
