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
