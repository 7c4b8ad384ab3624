// The weak levels, beginner and easy: a look one turn ahead, valuing where each distinct
// result of the turn lands, with slips drawn from a generator seeded by the level's name and
// every step of the match, so that a newcomer can win and a replayed match plays the same.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "rules/value_board.h"

// How one weak level plays.
struct weak_style {
    const char* name;  // the level's name: it seeds the generator with the match's steps
    // Each landing is valued by how far it carries the ball from the computer's own goal, in
    // tenths of a row, plus a draw from 0 up to this: the larger, the more often a turn that
    // lands short of the best is preferred, as a weak player misjudges distances.
    int misjudgement;
    // Chance in 100 that, before it chooses, the level looks at the other side's answers and
    // leaves out the turns after which that side can win at once (if any turn is left).
    int looks_at_answers;
};

// The beginner never looks at the answers and misjudges by up to 4.8 rows; the easy level
// misjudges by up to 2.4 rows and looks at the answers a little more than one turn in four. (Measured in
// seeded matches, tests/computer_levels_test.cpp: the beginner loses most matches to the greedy one-turn
// player, the easy level wins most against the beginner and loses most to classic.)
constexpr weak_style BEGINNER_STYLE = {"beginner", 48, 0};
constexpr weak_style EASY_STYLE = {"easy", 24, 28};

// What one choice found and what it cost.
struct weak_choice {
    bool found = false;        // false when the listing found no turn the level can finish
    std::vector<int> steps;    // directions of the chosen path, from the ball
    std::int64_t nodes = 0;    // steps tried in the listing and in the looks at answers
    bool listing_cut = false;  // the listing's caps ended it before every result was found
};

// The seed of a choice: a hash of the level's name and every step played so far.
std::uint64_t weak_seed(const char* name, std::span<const int> history);

// The turn of a weak level as the game's computer: the bottom side, attacking the top goal,
// against a human. A winning turn (a goal or a lock) is always taken; a turn into its own goal
// is played only when every turn ends there; every other turn it may choose. Deterministic:
// the same position and history give the same turn.
weak_choice choose_weak_turn(const value_board& position, std::span<const int> history,
                             const weak_style& style);
