// The computer's path search: its rules on small boards built to show them, and the
// game's fast search compared path for path with the literal search on played boards.
#include <gtest/gtest.h>

#include "ai/path_search.h"
#include "tests/board_builders.h"
#include "tests/reference_search.h"

namespace {

// Runs the game's search from the ball as the computer turn does.
void search_from_ball() {
    Best[0].x = Best[0].y = Best[0].dir = NO_PATH;
    ind = 1;
    back(xm, ym);
}

}  // namespace

TEST(path_search, sentinel_kept_when_the_ball_has_no_free_segment) {
    open_board();
    for (int d = 1; d <= 8; ++d) set_segment(xm, ym, d, 1);
    search_from_ball();
    EXPECT_EQ(Best[0].x, NO_PATH);
    EXPECT_EQ(ind, 1);
}
