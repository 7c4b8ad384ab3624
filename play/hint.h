// A hint: the turn the strongest computer would play for the side to move, from where the
// ball stands now (after the steps of the turn so far), drawn over the pitch for a while
// and never played.
#pragma once

#include <span>
#include <vector>

#include "board/grid.h"
#include "board/sides.h"

// How long a hint's trail stays on the pitch.
constexpr int HINT_SHOW_MS = 2000;

// The steps (directions 1..8, from the ball) the strongest level would play for `mover` on
// `board` in a match of `mode`, under that side's own rules; empty when it has no turn it
// can finish. The search lets the window answer as the computer's does.
std::vector<int> hint_steps(const grid_board& board, side mover, match_mode mode);

// Draws the hint's trail from the ball of `board` in light cyan with its landing ringed,
// keeps it on screen for HINT_SHOW_MS, then puts the whole window back as it was. The board
// is not changed. No steps: nothing is shown and nothing waited for.
void show_hint(const grid_board& board, std::span<const int> steps);
