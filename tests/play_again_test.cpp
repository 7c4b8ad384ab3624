// What comes after a result, and before the first turn, over the headless window: R or a
// click on "Play again" during the banner starts the same kind of match at once, anything
// else leaves the banner its 4000 ms and then the menu; and against the computer the
// computer may play the first turn, the human still on top.
#include <vector>

#include "board/timing.h"
#include "play/human_move.h"
#include "play/match.h"
#include "play/match_vs_computer.h"
#include "shell/menu.h"
#include "tests/computer_boards.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"

namespace {

using boards::cell;

constexpr int MARKER_KEY = 'm';

struct moment {
    std::int64_t ms;
    screen_shot shot;
    cell ball;
};
std::vector<moment> moments;

void record_moment() { moments.push_back({headless::now_ms(), take_shot(), {xm, ym}}); }

void click_on(cell p) { headless::click(CELL * p.col, CELL * p.row); }

bool menu_showing(const screen_shot& s) {
    return at(s, 160, 120) == SEA_GREEN && at(s, 160, 240) == SEA_GREEN;
}

class after_the_result : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        boards::closed_board_ball_touched();
        moments.clear();
        headless::on_event(record_moment);
    }
    void TearDown() override {
        headless::on_event(nullptr);
        set_computer_starts(false);
        headless_test::TearDown();
    }
    void write_board() { ASSERT_TRUE(folder_.write_board()); }

    // The top side walks up into its own goal from the centre in one continuous move of
    // six clicks; returns the virtual time the banner comes up at.
    std::int64_t walk_into_the_top_goal() {
        cell p{CENTRE_ROW, CENTRE_COL};
        for (int i = 0; i < 6; ++i) {
            set_segment(p.row, p.col, 1, 0);
            p = {p.row - 1, p.col};
            if (p.row != TOP_GOAL_ROW) v[p.row][p.col].setHIT(1);
        }
        set_segment(TOP_GOAL_ROW, CENTRE_COL, 3, 0);  // so that the step into the goal locks nothing
        write_board();
        for (int row = CENTRE_ROW - 1; row >= TOP_GOAL_ROW; --row) click_on({row, CENTRE_COL});
        // Each click takes three idle polls of 1 ms.
        return 6 * 3;
    }

private:
    match_folder folder_{"again"};
};

struct again_case {
    const char* name;
    void (*match)();
    int key;   // 0: a click
    int x, y;  // where the click lands
    bool again;
};
void PrintTo(const again_case& c, std::ostream* os) { *os << c.name; }

class play_again : public after_the_result, public ::testing::WithParamInterface<again_case> {};

TEST_P(play_again, during_the_banner_r_or_play_again_starts_the_same_match_at_once) {
    const again_case& c = GetParam();
    const std::int64_t banner_at = walk_into_the_top_goal();
    const std::int64_t asked_at = banner_at + BANNER_PAUSE_MS / 4;
    headless::key(MARKER_KEY, asked_at - 1);  // a look at the banner first
    if (c.key != 0)
        headless::key(c.key, asked_at);
    else
        headless::click(c.x, c.y, asked_at);
    headless::key(MARKER_KEY);  // the next wait for input: the new match, or the menu
    if (c.again) {
        headless::click(play_test::EXIT_X, play_test::EXIT_Y);  // the new match goes on waiting...
        EXPECT_THROW(c.match(), headless::script_exhausted);    // ...so the script runs out in it
    } else {
        play_match_then_menu(c.match);
    }

    ASSERT_GE(moments.size(), 9u);
    const moment& banner = moments[6];
    EXPECT_GT(count_colour(banner.shot, RED), 0);
    const int w = text_width(SERIF_FONT, 1, PLAY_AGAIN_TEXT);
    EXPECT_TRUE(play_test::shows_text(banner.shot, (WINDOW_W - w) / 2, PLAY_AGAIN_Y, PLAY_AGAIN_TEXT, WHITE,
                                      SEA_GREEN, SERIF_FONT, 1));
    const moment& next = moments[8];
    const std::int64_t shown_at = moments[5].ms;  // the last click of the walk: the banner goes up
    if (c.again) {
        EXPECT_LT(next.ms, shown_at + BANNER_PAUSE_MS) << "at once, not after the banner's time";
        EXPECT_FALSE(menu_showing(next.shot));
        EXPECT_EQ(count_colour(next.shot, RED), 0) << "a fresh pitch";
        EXPECT_EQ(next.ball, (cell{CENTRE_ROW, CENTRE_COL}));
    } else {
        EXPECT_GE(next.ms, shown_at + BANNER_PAUSE_MS);
        EXPECT_TRUE(menu_showing(next.shot));
        EXPECT_FALSE(rematch_asked());
    }
}

// The "Play again" line's text box: x 199..300, y 372..389, with 3 pixels' slack.
INSTANTIATE_TEST_SUITE_P(
    inputs, play_again,
    ::testing::Values(again_case{"two_players_R", joc, 'R', 0, 0, true},
                      again_case{"two_players_click", joc, 0, 250, 380, true},
                      again_case{"computer_r", joc_PvC, 'r', 0, 0, true},
                      again_case{"computer_click_on_the_slack", joc_PvC, 0, 199 - 3, 372 - 3, true},
                      again_case{"computer_click_beside_the_line", joc_PvC, 0, 199 - 4, 380, false},
                      again_case{"two_players_another_key", joc, 'x', 0, 0, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(after_the_result, the_computer_may_play_the_first_turn_from_the_kick_off_the_human_still_on_top) {
    // The computer's only way from the centre: down to (8, 5); the human may go on from there.
    set_segment(CENTRE_ROW, CENTRE_COL, 5, 0);
    set_segment(8, 5, 5, 0);
    write_board();
    set_computer_starts(true);
    headless::key(MARKER_KEY);
    EXPECT_THROW(joc_PvC(), headless::script_exhausted);

    ASSERT_EQ(moments.size(), 1u);
    EXPECT_EQ(moments[0].ball, (cell{8, 5}));
    EXPECT_GE(moments[0].ms, STEP_PAUSE_MS) << "after the computer's one step and its pause";
    // The human's label on the highlight, at the top.
    EXPECT_EQ(at(moments[0].shot, 50, 60), SEA_GREEN);
    EXPECT_EQ(at(moments[0].shot, 50, 620), SLATE);
}

}  // namespace
