// Shared set-up for tests over the headless window: a fresh window and board per test.
#pragma once

#include <cstring>
#include <gtest/gtest.h>

#include "board/grid.h"
#include "gfx/graphics2.h"
#include "gfx/headless.h"

// Clears the board and the ball, as at program start.
inline void clear_board() {
    std::memset(static_cast<void*>(v), 0, sizeof v);
    mingeX = mingeY = xm = ym = 0;
}

// Clears the board and lays every point of play at (50 * column, 50 * row), untouched.
// With `open`, its segments are free except those that leave play, which are closed at
// the end in play; otherwise all eight are closed.
inline void lay_points_of_play(bool open) {
    clear_board();
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            v[r][c].setX(CELL * c);
            v[r][c].setY(CELL * r);
            for (int d = 1; d <= 8; ++d)
                v[r][c].setV(open && is_point_of_play(r + dl[d], c + dc[d]) ? 0 : 1, d);
        }
}

// Paints the window slate and draws the dot of every point of play at its stored
// position, outline 15 and inside 16, as the pitch shows them.
inline void draw_dots_of_play() {
    setcolor(SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (is_point_of_play(r, c)) fillellipse(v[r][c].getX(), v[r][c].getY(), DOT_RADIUS, DOT_RADIUS);
}

// Each test starts with the window just opened and the board all zero.
class headless_test : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        clear_board();
    }
};
