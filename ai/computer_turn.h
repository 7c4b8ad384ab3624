// One turn of the computer side: search, then replay the chosen path step by step. Two
// computers can play it: the classic one, which takes the move that lands highest, and the
// strong one, which looks at the human's answers before it chooses.
#pragma once

#include "board/grid.h"

// The computers a match against the computer can be played against.
enum class computer_kind { classic, strong };

// Plays one computer turn on the board and on screen. False when a path was played
// (the ball globals then stand on its landing point). True when the computer has no
// move at all, not even with the fallback search: that decides the match against it,
// and the caller shows "Player wins!"; the board and the ball are then as they were.
bool computer();

// Plays one turn of the strong computer on `board` and on screen, exactly as computer()
// plays its path. False when a path was played; true when it has no turn it can finish.
bool strong_computer(const grid_board& board);
