// Whole matches between the computer's levels, and the greedy one-turn player a newcomer
// plays like, on boards held as values: seeded openings, each program playing as the bottom
// side on a board mirrored for the top one, every turn checked by the referee's rules.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ai/computer_levels.h"
#include "rules/sides.h"
#include "rules/value_board.h"

// A program's turn as the bottom side, attacking the top goal: its steps from the ball.
using level_player =
    std::function<std::vector<int>(const value_board& position, std::span<const int> history)>;

// The level's turn through choose_level_turn, as the game plays it.
level_player level_playing(computer_level level);
// The greedy one-turn player: of the distinct results of its turn, the one landing nearest
// the goal it attacks (by row, then by column from the middle; ties to the first listed).
level_player greedy_player();

// The board with top and bottom swapped: rows, directions and the ball. Twice restores it.
value_board mirrored(const value_board& b);

// How one match ended.
struct level_match {
    side winner = NO_SIDE;     // NO_SIDE: the turn limit ended it
    std::string broken;        // the first turn the referee refused, as "<side> turn <n>", or ""
    std::vector<int> history;  // every step, in order
    int turns = 0;
};

// Plays a match from the fresh board: `opening` random legal turns drawn from `seed`, then
// `top` and `bottom` in turn, the top side first. A turn ending on a goal line loses for the
// side whose goal it is; a side whose turn begins on a locked ball loses.
level_match play_level_match(const level_player& top, const level_player& bottom, std::uint32_t seed,
                             int opening = 4, int turn_limit = 300);

// Points of `a` (1 a win, 1/2 a match the limit ended) over `seeds` seeds, each seed played
// twice, `a` on top once and at the bottom once.
double points_of(const level_player& a, const level_player& b, int seeds, std::uint32_t first_seed = 1);
