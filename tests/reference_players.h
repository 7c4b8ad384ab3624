// Reference players: fixed opponents the computer levels are measured against in matches.
// Each is plain and written apart from the levels: they share only the rule book and the
// listing of a turn's distinct results (the move generator); their evaluation and search
// are their own.
#pragma once

#include <cstdint>
#include <vector>

#include "rules/value_board.h"

// The reference players, weakest first (as expected, not as measured).
enum class reference_kind {
    random,          // a random distinct result of its turn, by the seed
    greedy,          // one turn: the result that lands nearest the goal it attacks
    reach_two_turn,  // its turn and the answer, each leaf valued by what the side to move can reach
    three_turn,      // its turn, the answer and its next turn, alpha-beta, the same evaluation
};

// Work a reference player did: listings of a turn's results and the steps they tried.
struct reference_work {
    std::int64_t listings = 0;
    std::int64_t steps = 0;
};

// The turn `kind` plays for the side to move on `position` (ball and touched points as the
// turn finds them) attacking the goal on `attacked_row` and defending the other one, as
// directions from the ball; empty when it has no turn. Deterministic given `seed` (only
// the random player reads it). `work` adds what the choice cost.
std::vector<int> reference_turn(reference_kind kind, const value_board& position, int attacked_row,
                                std::uint64_t seed, reference_work& work);

// The value the reach-aware evaluation gives `position` for the side to move attacking
// `attacked_row`: a win it can play at once near +REACH_WIN, no turn that keeps it in the
// match near -REACH_WIN, else the best landing it can reach and its room to move.
constexpr int REACH_WIN = 1'000'000;
int reach_value(const value_board& position, int attacked_row, reference_work& work);

// The three-turn searcher's bound on the steps its listings try for one choice: when its
// full three turns would go over it, it plays the best turn of two.
constexpr std::int64_t THREE_TURN_STEP_BOUND = 400'000;
