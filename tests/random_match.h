// Random legal matches played by the referee's rules from the fresh board, seeded: turns of
// random steps, each turn a walk that ends where the rules end it.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "rules/turn_rules.h"

// The open directions from the ball.
inline std::vector<int> open_directions(const value_board& b) {
    std::vector<int> open;
    for (int d = 1; d <= 8; ++d)
        if (step_open(b, d)) open.push_back(d);
    return open;
}

// One of the open directions from the ball, at random; 0 when the ball is locked.
inline int random_direction(const value_board& b, std::mt19937& rng) {
    const std::vector<int> open = open_directions(b);
    if (open.empty()) return 0;
    return open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(rng)];
}

// A turn of random steps from the ball: each along a free segment, until the ball lands on
// an untouched point or is locked, as every walk over the rules' board ends.
inline std::vector<int> random_turn(const value_board& start, std::mt19937& rng) {
    value_board b = start;
    std::vector<int> steps;
    for (;;) {
        const int d = random_direction(b, rng);
        if (d == 0) return steps;
        play_step(b, d);
        steps.push_back(d);
        if (!b.is_touched(b.ball) || ball_locked(b)) return steps;
    }
}

// A whole random match, and the verdict of its last turn.
struct random_match {
    std::vector<std::vector<int>> turns;
    turn_result last;
};
inline random_match play_random_match(std::uint32_t seed) {
    std::mt19937 rng(seed);
    value_board b = fresh_board();
    random_match m;
    side mover = TOP_SIDE;
    do {
        m.turns.push_back(random_turn(b, rng));
        m.last = play_turn(b, mover, m.turns.back());
        mover = other_side(mover);
    } while (m.last.verdict == turn_verdict::goes_on);
    return m;
}
