// The strong computer's choice: of the distinct results of its turn, the one whose worst
// answer by the other side leaves it best placed, looking further ahead while its work
// bound allows. Deterministic: the same position always gives the same choice.
#pragma once

#include <cstdint>
#include <vector>

#include "rules/value_board.h"

// The rules the choice is made under, seen from the side that chooses.
struct strong_rules {
    int attacked_row;  // the goal row on which a turn of this side wins (TOP_GOAL_ROW for the bottom side)
    bool opponent_is_human;       // a lock at the end of the other side's turn is that side's loss, as the
                                  // human's own lock test has it; otherwise the side to move after it loses
    bool own_lock_loses = false;  // the chooser is under a human's lock test: its step that locks the
                                  // ball is its loss (a hint for a human side); the computer's own
                                  // lock leaves the other side locked
};

// The rules of the game's match against the computer: the computer is the bottom side.
constexpr strong_rules AGAINST_HUMAN = {TOP_GOAL_ROW, true};

// Steps (of the walks listing turns) one choice may take before it plays the best move
// found so far. Counted in steps, not time, so the choice never depends on the machine.
constexpr std::int64_t STRONG_NODE_BUDGET = 8'000'000;
// The deepest look-ahead tried, in turns (the chooser's and the answers to it).
constexpr int STRONG_MAX_DEPTH = 10;

// Caps of the listing of the chooser's own turns: far above what boards met in play have,
// so that only a huge touched region cuts it.
constexpr int STRONG_ROOT_RESULTS = 400'000;
constexpr std::int64_t STRONG_ROOT_STEPS = 8'000'000;

// Steps the proofs of the look-ahead's decided values may take in one choice, all together.
constexpr std::int64_t STRONG_PROOF_STEPS = 2'000'000;

// The work bounds of one choice (tests and benchmarks vary them; the game uses the defaults).
struct strong_limits {
    std::int64_t node_budget = STRONG_NODE_BUDGET;
    int max_depth = STRONG_MAX_DEPTH;
    int root_results = STRONG_ROOT_RESULTS;
    std::int64_t root_steps = STRONG_ROOT_STEPS;
    // 0: no proofs, the look-ahead's decided values trusted as found (for comparisons only)
    std::int64_t proof_steps = STRONG_PROOF_STEPS;
};

// What one choice found and what it cost.
struct strong_choice {
    bool found;              // false when the side has no turn it can finish
    std::vector<int> steps;  // directions of the chosen path, from the ball
    int landing_row, landing_col;
    int value;               // of the position for the chooser, at the depth reached
    int depth;               // the deepest look-ahead completed for every move
    std::int64_t nodes;      // steps tried in all
    bool budget_tripped;     // the work bound ended a deeper look-ahead
    bool own_turns_cut;      // its own turns were more than a listing holds: some were not weighed
    bool listed_away_first;  // the cut listing had no move proved safe, so its turns were listed
                             // again heading away from its goal first, and those were weighed
    int own_turns;           // distinct results of its own turn listed
    int listings_cut;        // listings further ahead that their caps ended
    // Its moves by what the check of the other side's answers showed (a win at once taken,
    // or no move that keeps it in the match, leaves all three 0).
    int refuted_moves;    // an answer wins at once
    int safe_moves;       // proved that no answer wins at once
    int unchecked_moves;  // the check's cap ended it first
    // Decided values the look-ahead found for its moves that the proofs did not confirm:
    // an answer (or a reply) it had not weighed escapes, or the proof's steps ran out.
    int claims_disproved;
    int claims_unproved;
    int root_wins_proved;  // 1 when the look-ahead's best was an unproved win and a proof from
                           // the root found a proved one, which was played
};

// Chooses a turn for the side to move from the ball of `position`. It never plays a move
// after which the other side can win at once while a move not known to allow that exists.
strong_choice choose_strong_turn(const value_board& position, const strong_rules& rules,
                                 const strong_limits& limits = {});

// Value of a won position at no distance; a win found further ahead is worth a little less.
constexpr int STRONG_WIN = 1'000'000;
