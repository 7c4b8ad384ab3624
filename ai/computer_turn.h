// One turn of the computer side: search, then replay the chosen path step by step. Every
// level of ai/computer_levels.h can play it: the classic one through its own search on the
// live board, the others through their choice on the board held as a value.
#pragma once

#include <span>
#include <vector>

#include "ai/computer_levels.h"
#include "board/grid.h"

// Plays one computer turn on the board and on screen. False when a path was played
// (the ball globals then stand on its landing point). True when the computer has no
// move at all, not even with the fallback search: that decides the match against it,
// and the caller shows "Player wins!"; the board and the ball are then as they were.
bool computer();

// Plays one turn of the computer at `level` on `board` and on screen, exactly as computer()
// plays its path (the classic level through computer() itself, on the game's board), after
// the match's steps so far in `history`; the steps played are added to `played`. False when
// a path was played; true when it has no turn it can finish.
bool level_computer(computer_level level, const grid_board& board, std::span<const int> history,
                    std::vector<int>& played);

// The strong level's turn by level_computer, for a caller that keeps no history.
bool strong_computer(const grid_board& board);
