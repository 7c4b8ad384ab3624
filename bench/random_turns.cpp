// Random legal turns for the load benchmarks' players: random walks until a step lands on
// an untouched point or locks the ball, each kept only when the referee's rules take it.

#include "bench/random_turns.h"

namespace load {

namespace {

// One random walk from the ball: steps along free segments until one lands on an
// untouched point or locks the ball; nothing when it gets stuck or grows too long.
std::optional<net::turn_steps> random_walk(value_board b, std::mt19937& rng) {
    net::turn_steps steps;
    while (steps.size() < net::MAX_TURN_STEPS) {
        int open[8], n = 0;
        for (int d = 1; d <= 8; ++d)
            if (step_open(b, d)) open[n++] = d;
        if (n == 0) return std::nullopt;
        const int d = open[std::uniform_int_distribution<int>(0, n - 1)(rng)];
        play_step(b, d);
        steps.push_back(d);
        if (!b.touched[b.ball] || ball_locked(b)) return steps;
    }
    return std::nullopt;
}

}  // namespace

std::optional<chosen_turn> choose_turn(value_board& board, side mover, std::mt19937& rng) {
    std::optional<chosen_turn> any;
    for (int attempt = 0; attempt < 12; ++attempt) {
        auto steps = random_walk(board, rng);
        if (!steps) continue;
        value_board trial = board;
        const turn_result result = play_turn(trial, mover, *steps);
        if (result.verdict == turn_verdict::illegal) continue;
        if (result.verdict == turn_verdict::goes_on) {
            board = trial;
            return chosen_turn{std::move(*steps), result};
        }
        if (!any) any = chosen_turn{std::move(*steps), result};
    }
    if (any) play_turn(board, mover, any->steps);
    return any;
}

}  // namespace load
