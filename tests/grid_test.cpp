// The board grid: directions, the opposite rule, the point record and the start state.
#include "board/grid.h"

#include <gtest/gtest.h>

TEST(grid, opposite_directions_pair_up_and_never_give_zero) {
    const int expected[9] = {0, 5, 6, 7, 8, 1, 2, 3, 4};
    for (int d = 1; d <= 8; ++d) {
        EXPECT_EQ(opposite(d), expected[d]) << "direction " << d;
        EXPECT_EQ(opposite(opposite(d)), d);
        // Going there and back along opposite directions returns to the start.
        EXPECT_EQ(dl[d] + dl[opposite(d)], 0);
        EXPECT_EQ(dc[d] + dc[opposite(d)], 0);
    }
}

TEST(grid, directions_run_clockwise_from_up) {
    struct {
        int d, drow, dcol;
    } cases[] = {
        {1, -1, 0}, {2, -1, 1}, {3, 0, 1}, {4, 1, 1}, {5, 1, 0}, {6, 1, -1}, {7, 0, -1}, {8, -1, -1},
    };
    for (auto c : cases) {
        EXPECT_EQ(dl[c.d], c.drow) << c.d;
        EXPECT_EQ(dc[c.d], c.dcol) << c.d;
    }
}

TEST(grid, modul_is_absolute_value) {
    EXPECT_EQ(modul(0), 0);
    EXPECT_EQ(modul(-50), 50);
    EXPECT_EQ(modul(50), 50);
}

TEST(grid, setV_changes_only_its_own_flag) {
    punct p = v[0][0];  // an all-zero point from static storage
    p.setV(1, 3);
    EXPECT_EQ(p.getV(3), 1);
    for (int d = 1; d <= 8; ++d)
        if (d != 3) {
            EXPECT_EQ(p.getV(d), 0) << d;
        }
    EXPECT_EQ(p.getX(), 0);
    EXPECT_EQ(p.getY(), 0);
    EXPECT_EQ(p.getHIT(), 0);
}

TEST(grid, neighbours_of_the_edge_of_play_lie_inside_the_grid) {
    int points = 0;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            ++points;
            for (int d = 1; d <= 8; ++d)
                EXPECT_TRUE(is_in_grid(r + dl[d], c + dc[d])) << r << "," << c << " dir " << d;
        }
    EXPECT_EQ(points, POINTS_OF_PLAY);
    // Column 9 to the right, and row 1 upwards, lead to cells outside play.
    EXPECT_FALSE(is_point_of_play(7, 9 + dc[3]));
    EXPECT_FALSE(is_point_of_play(1 + dl[1], 5));
}
