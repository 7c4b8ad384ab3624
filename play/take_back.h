// Taking back a turn against the computer: the board, the ball, the screen and the drawing
// state kept at the start of each human turn, so that "Back" can put the match exactly as it
// stood before the human's last turn, the computer's answer to it gone too.
#pragma once

#include <cstddef>
#include <deque>

#include "board/grid.h"
#include "board/last_turn.h"
#include "gfx/graphics2.h"

// The moment a human turn began.
struct turn_start {
    punct points[ROWS][COLS];
    int row, col, pixel_x, pixel_y;  // the ball
    screen_area screen;
    int colour, fill, background, font, text_size;
    std::size_t history_size;  // steps of the match played before it
    last_turn_state last;      // the turn the computer had just played, to be marked again
};

// The turn starts kept, the latest last; at most MOST_TURNS_BACK + 1 of them.
struct turn_starts {
    std::deque<turn_start> kept;
};

// How many turns in a row can be taken back (each start costs a copy of the window).
constexpr std::size_t MOST_TURNS_BACK = 8;

// Keeps the moment now, as a human turn of `board` begins after `history_size` steps.
void keep_turn_start(turn_starts& starts, const grid_board& board, std::size_t history_size);

// True when a human turn was kept before the one beginning now: there is a turn to take back.
bool can_take_back(const turn_starts& starts);

// Puts the board, the ball, the screen, the drawing state and the last turn back as they
// were when the human turn before this one began, and forgets both starts (the one put back
// is kept again when that turn begins anew). Returns the steps of the match played before
// it. Only when can_take_back.
std::size_t take_back_turns(turn_starts& starts, const grid_board& board);
