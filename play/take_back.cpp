// The kept turn starts of a match against the computer, and going back to one.
#include "play/take_back.h"

#include <cassert>

// Each call at a human turn's start adds a snapshot to a queue; going back drops the newest,
// writes the one before it over the board, ball and screen, then drops that too.
void keep_turn_start(turn_starts& starts, const grid_board& board, std::size_t history_size) {
    turn_start& s = starts.kept.emplace_back();
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) s.points[r][c] = board.points[r][c];
    s.row = *board.row;
    s.col = *board.col;
    s.pixel_x = *board.pixel_x;
    s.pixel_y = *board.pixel_y;
    s.screen = save_area(0, 0, WINDOW_W - 1, WINDOW_H - 1);
    s.colour = getcolor();
    s.fill = getfillcolor();
    s.background = getbkcolor();
    s.font = gettextfont();
    s.text_size = gettextsize();
    s.history_size = history_size;
    s.last = last_turn();
    // At most nine stay, the turn beginning now and eight to go back to, so a tenth pushes out the
    // oldest.
    if (starts.kept.size() > MOST_TURNS_BACK + 1) starts.kept.pop_front();
}

bool can_take_back(const turn_starts& starts) { return starts.kept.size() >= 2; }

std::size_t take_back_turns(turn_starts& starts, const grid_board& board) {
    assert(can_take_back(starts));
    // The newest start is the current turn's own; the one under it is the target.
    starts.kept.pop_back();
    const turn_start& s = starts.kept.back();
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) board.points[r][c] = s.points[r][c];
    *board.row = s.row;
    *board.col = s.col;
    *board.pixel_x = s.pixel_x;
    *board.pixel_y = s.pixel_y;
    restore_area(s.screen);
    setcolor(s.colour);
    setfillstyle(SOLID_FILL, s.fill);
    setbkcolor(s.background);
    settextstyle(s.font, HORIZ_DIR, s.text_size);
    last_turn() = s.last;
    // Copied out first, since s refers to the element the next pop destroys.
    const std::size_t history_size = s.history_size;
    starts.kept.pop_back();
    return history_size;
}
