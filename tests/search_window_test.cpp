// The window during a long search: it keeps answering, so closing it ends the game at once
// with status 0, and clicks and keys made meanwhile are recorded for the match loop to drop,
// without any effect on what the search tries or chooses.
#include <gtest/gtest.h>
#include <vector>

#include "ai/search_engine.h"
#include "gfx/graphics2.h"
#include "gfx/headless.h"
#include "tests/board_builders.h"

namespace {

// A board whose search takes far more steps than pass between two looks at the window.
void long_search_board() {
    headless::reset();
    set_up_board({"built", "block4x5"});
}

// The search kept to the plain order, which on that board runs far past any bound, so it
// takes as many steps as it is allowed: enough for many looks at the window, few enough
// for a quick test.
constexpr search_limits CAPPED{20'000, 20'000};
// The same with no bound a test would notice.
constexpr search_limits LONG{SEARCH_NODE_LIMIT, SEARCH_NODE_LIMIT};

}  // namespace

TEST(search_window, closing_the_window_during_a_search_ends_the_game_with_status_0) {
    EXPECT_EXIT(
        {
            long_search_board();
            headless::close_window(headless::now_ms() + 1);
            search_path(xm, ym, step_rule::avoid_closed, LONG);
            std::exit(3);  // reached only if the search never let the window answer
        },
        testing::ExitedWithCode(0), "");
}

TEST(search_window, input_during_a_search_is_kept_and_changes_nothing) {
    long_search_board();
    const search_result quiet = search_path(xm, ym, step_rule::avoid_closed, CAPPED);
    const std::vector<elem> quiet_path(Best, Best + quiet.summary.dir + 1);
    EXPECT_FALSE(mouseup());

    long_search_board();
    const std::int64_t start = headless::now_ms();
    headless::click(120, 330, start + 1);
    headless::key('x', start + 2);
    const search_result busy = search_path(xm, ym, step_rule::avoid_closed, CAPPED);
    EXPECT_EQ(headless::pending_events(), 0) << "the window was not looked at during the search";
    EXPECT_EQ(busy.nodes, CAPPED.node_limit);
    EXPECT_EQ(busy.nodes, quiet.nodes);
    ASSERT_EQ(busy.summary.dir, quiet.summary.dir);
    for (int j = 0; j <= busy.summary.dir; ++j) {
        EXPECT_EQ(Best[j].x, quiet_path[j].x) << "entry " << j;
        EXPECT_EQ(Best[j].y, quiet_path[j].y) << "entry " << j;
        EXPECT_EQ(Best[j].dir, quiet_path[j].dir) << "entry " << j;
    }
    // Both are still there for whoever reads input next.
    EXPECT_TRUE(mouseup());
    EXPECT_EQ(mouseclickx(), 120);
    EXPECT_EQ(mouseclicky(), 330);
    ASSERT_TRUE(kbhit());
    EXPECT_EQ(getch(), 'x');
}
