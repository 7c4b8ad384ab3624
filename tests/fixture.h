// Shared set-up for tests over the headless window: a fresh window and board per test.
#pragma once

#include <gtest/gtest.h>

#include "board/grid.h"
#include "gfx/graphics2.h"
#include "gfx/headless.h"
#include "tests/pictures.h"
#include "tools/board_setup.h"

// Paints the window in the background colour and draws the dot of every point of play at
// its stored position, white with a near-white inside, as the pitch shows them.
inline void draw_dots_of_play() {
    setcolor(SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (is_point_of_play(r, c)) fillellipse(v[r][c].getX(), v[r][c].getY(), DOT_RADIUS, DOT_RADIUS);
}

// Each test starts with the window just opened and the board all zero. A test that
// failed leaves the window as it ended in a picture, named in one more failure message.
class headless_test : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        clear_board();
    }
    void TearDown() override {
        if (HasFailure())
            ADD_FAILURE() << "the window as the test ended: " << write_failure_pictures(take_shot());
    }
};
