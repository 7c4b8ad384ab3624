// A whole turn played back on a screen's board: the computer's chosen path and the online
// friend's turn are shown the same way, step by step with a pause after each.
#pragma once

#include <span>

#include "board/grid.h"
#include "board/timing.h"

// Plays the steps (directions 1..8, a legal turn from the ball) on the board and on
// screen: each step is made by the rules, drawn as a replayed step and followed by the
// step pause. The ball's position moves once, to the landing point, with the last step
// (before its pause). A match played back whole (rejoined after a restart) passes a
// shorter pause.
void replay_turn(const grid_board& board, std::span<const int> steps, int pause_ms = STEP_PAUSE_MS);

// One step of a turn played back, as replay_turn makes and draws it, without the pause:
// the step in direction d from cell `at` on the grid; returns the cell it lands on.
int replay_step(const punct_grid& grid, int at, int d);
