// Whole two-player matches on the real board file over scripted clicks: alternating
// turns from the top side, goals and their banners, a goal point passed over, a lock
// inside a goal, and a board file that cannot be read.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "board/match_texts.h"
#include "board/timing.h"
#include "play/human_move.h"
#include "play/leave_match.h"
#include "play/match.h"
#include "shell/menu.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"

using namespace play_test;

namespace {

constexpr int PVP_X = 200, PVP_Y = 150;  // inside the menu's "PvP" box

// Each test plays on the shipped board, in a folder of its own.
class two_player_match : public headless_test {
protected:
    two_player_match() { folder_.use_shipped_board(); }
    match_folder folder_{"match"};
};

// One click per turn straight up (or down) the middle column from the centre.
std::vector<cell> middle_column(int to_row) {
    std::vector<cell> p;
    int step = to_row < CENTRE_ROW ? -1 : 1;
    for (int r = CENTRE_ROW + step; r != to_row + step; r += step) p.push_back({r, CENTRE_COL});
    return p;
}

::testing::AssertionResult label_shows(const screen_shot& s, int y, const char* text, int fg,
                                       bool highlighted) {
    return shows_text(s, 50, y, text, fg, highlighted ? SEA_GREEN : SLATE, SERIF_FONT, 1);
}

::testing::AssertionResult menu_shown(const screen_shot& s) {
    return shows_text(s, 160, 480, "Exit", WHITE, SEA_GREEN, SERIF_FONT, 7);
}

// The bottom side puts the ball in the top goal: each click counts, one turn each,
// the highlight moves with the turn, and the banner stays 4000 ms before the menu.
TEST_F(two_player_match, a_goal_at_the_top_wins_for_the_bottom_side) {
    constexpr std::int64_t goal_ms = 1000, probe_ms = goal_ms + BANNER_PAUSE_MS - 1;
    std::vector<cell> path = middle_column(TOP_GOAL_ROW);  // six turns, the last the bottom side's
    ASSERT_EQ(path.size(), 6u);
    record_deliveries();
    for (std::size_t i = 0; i + 1 < path.size(); ++i) click_at(path[i]);
    headless::click(px_x(path.back()), px_y(path.back()), goal_ms);
    headless::click(1, 1, probe_ms);
    headless::click(EXIT_X, EXIT_Y);
    joc();
    meniu();  // the menu loop's next menu

    ASSERT_EQ(deliveries.size(), 8u);
    EXPECT_EQ(deliveries[0].xm, CENTRE_ROW) << "the ball starts on the centre";
    EXPECT_EQ(deliveries[0].mingeX, 250);
    EXPECT_EQ(at(deliveries[0].screen, 255, 350), WHITE) << "the ball drawn: outline 15";
    EXPECT_EQ(at(deliveries[0].screen, 254, 350), NEAR_WHITE) << "inside 16";
    for (std::size_t i = 1; i < path.size(); ++i) {
        EXPECT_EQ(deliveries[i].xm, path[i - 1].row) << "click " << i << " moved the ball one turn on";
        EXPECT_EQ(deliveries[i].ym, path[i - 1].col);
    }
    // First turn: the top side, labels in the pitch's white; then the bottom side's,
    // labels in the trail colour the first turn left.
    EXPECT_TRUE(label_shows(deliveries[0].screen, 60, "Player1", WHITE, true));
    EXPECT_TRUE(label_shows(deliveries[0].screen, 620, "Player2", WHITE, false));
    EXPECT_TRUE(label_shows(deliveries[1].screen, 60, "Player1", NEAR_WHITE, false));
    EXPECT_TRUE(label_shows(deliveries[1].screen, 620, "Player2", NEAR_WHITE, true));
    EXPECT_TRUE(label_shows(deliveries[2].screen, 60, "Player1", NEAR_WHITE, true));

    EXPECT_EQ(deliveries[6].ms, probe_ms);
    EXPECT_TRUE(shows_text(deliveries[6].screen, 110, 300, "Player2 wins!", WHITE, RED, SERIF_FONT, 4));
    EXPECT_TRUE(shows_reason(deliveries[6].screen, "Player2 wins!",
                             "The ball ended the turn in Player1's goal.", WHITE));
    EXPECT_GE(deliveries[7].ms, goal_ms + BANNER_PAUSE_MS);
    EXPECT_TRUE(menu_shown(deliveries[7].screen));
    EXPECT_EQ(mingeY, 50);
    EXPECT_EQ(headless::pending_events(), 0);
}

// The top side puts the ball in the bottom goal on the match's seventh turn; the next
// match, chosen from the menu, starts afresh with the top side again.
TEST_F(two_player_match, a_goal_at_the_bottom_wins_for_the_top_side_and_the_next_match_starts_with_it) {
    const std::vector<cell> path{{8, 5}, {9, 5}, {10, 5}, {11, 5}, {11, 4}, {12, 5}, {13, 5}};
    constexpr std::int64_t goal_ms = 1000, probe_ms = goal_ms + BANNER_PAUSE_MS - 1;
    record_deliveries();
    headless::click(PVP_X, PVP_Y);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) click_at(path[i]);
    headless::click(px_x(path.back()), px_y(path.back()), goal_ms);
    headless::click(1, 1, probe_ms);
    headless::click(PVP_X, PVP_Y);
    headless::click(1, 1);  // a wait in the second match's first turn
    const match_record before = record_of_matches();
    EXPECT_THROW(meniu(), headless::script_exhausted);
    EXPECT_EQ(record_of_matches().top_wins, before.top_wins + 1) << "the record counts the match";
    EXPECT_EQ(record_of_matches().bottom_wins, before.bottom_wins);

    ASSERT_EQ(deliveries.size(), 11u);
    EXPECT_EQ(deliveries[7].xm, 12) << "the seventh turn, the top side's, started on row 12";
    EXPECT_TRUE(label_shows(deliveries[7].screen, 60, "Player1", NEAR_WHITE, true));
    EXPECT_TRUE(shows_text(deliveries[8].screen, 110, 300, "Player1 wins!", WHITE, RED, SERIF_FONT, 4));
    EXPECT_TRUE(shows_reason(deliveries[8].screen, "Player1 wins!",
                             "The ball ended the turn in Player2's goal.", WHITE));
    EXPECT_GE(deliveries[9].ms, goal_ms + BANNER_PAUSE_MS);
    EXPECT_TRUE(menu_shown(deliveries[9].screen));

    const delivery& second = deliveries[10];
    EXPECT_EQ(second.xm, CENTRE_ROW);
    EXPECT_EQ(second.ym, CENTRE_COL);
    EXPECT_TRUE(label_shows(second.screen, 60, "Player1", WHITE, true)) << "top side first";
    EXPECT_TRUE(label_shows(second.screen, 620, "Player2", WHITE, false));
    EXPECT_EQ(at(second.screen, 250, 475), SLATE) << "a fresh pitch: the old trail is gone";
    EXPECT_EQ(v[8][5].getV(5), 0) << "a fresh board";
}

// A goal point the board has touched: the ball passes over it in a continuous move and
// goes on; the turn ends on the pitch and no goal is given.
void touch_top_goal_middle() { v[TOP_GOAL_ROW][CENTRE_COL].setHIT(1); }

TEST_F(two_player_match, a_continuous_move_over_a_goal_point_does_not_score) {
    record_deliveries(true, touch_top_goal_middle);
    std::vector<cell> path = middle_column(PITCH_FIRST_ROW);  // five turns up to the goal mouth
    for (cell p : path) click_at(p);
    click_at({1, 5});  // the bottom side: into the goal, touched, so on
    click_at({2, 4});  // onto the goal post, touched: on
    click_at({3, 4});  // untouched: the turn ends
    EXPECT_THROW(joc(), headless::script_exhausted) << "the match goes on with the top side's turn";

    ASSERT_EQ(deliveries.size(), 8u);
    EXPECT_EQ(deliveries[6].mingeY, 50) << "the ball stood on the top goal line during the move";
    EXPECT_EQ(mingeY, 150);
    const screen_shot now = take_shot();
    EXPECT_EQ(count_colour(now, RED), 0) << "no banner";
    EXPECT_TRUE(label_shows(now, 60, "Player1", NEAR_WHITE, true));
}

// The top goal's middle reachable only from the goal mouth: the side that steps in locks
// the ball, and loses, although the ball is on the top goal line.
void leave_one_way_into_the_top_goal() {
    const cell goal{TOP_GOAL_ROW, CENTRE_COL};
    set_segment(goal.row, goal.col, 4, 1);
    set_segment(goal.row, goal.col, 6, 1);
}

TEST_F(two_player_match, a_lock_in_a_goal_ends_the_match_with_the_lock_banner_only) {
    constexpr std::int64_t lock_ms = 1000, probe_ms = lock_ms + BANNER_PAUSE_MS - 1;
    record_deliveries(true, leave_one_way_into_the_top_goal);
    for (cell p : middle_column(PITCH_FIRST_ROW)) click_at(p);
    headless::click(250, 50, lock_ms);  // the bottom side steps in and locks the ball
    headless::click(1, 1, probe_ms);
    headless::click(EXIT_X, EXIT_Y);
    EXPECT_NO_THROW(joc()) << "after the lock banner the match returns at once: no goal banner";
    EXPECT_NO_THROW(meniu()) << "the menu loop's next menu, and only one";

    ASSERT_EQ(deliveries.size(), 8u);
    EXPECT_EQ(mingeY, 50);
    EXPECT_TRUE(shows_text(deliveries[6].screen, 110, 300, "Player1 wins!", NEAR_WHITE, RED, SERIF_FONT, 4));
    EXPECT_TRUE(shows_reason(deliveries[6].screen, "Player1 wins!", "Player2 locked the ball.", NEAR_WHITE));
    EXPECT_TRUE(menu_shown(deliveries[7].screen));
    EXPECT_TRUE(menu_shown(take_shot())) << "nothing drawn after the menu";
}

// A two-player match that cannot start.
using two_player_start = headless_test;

// A board file that cannot be read: its message stays up for the banner's time, then the
// menu; no turn is played and the ball is not placed.
TEST_F(two_player_start, a_broken_board_file_goes_back_to_the_menu_without_a_match) {
    match_folder folder("match");
    folder.write_board_text("1 2 3 not a board");
    constexpr std::int64_t probe_ms = BANNER_PAUSE_MS - 1;
    record_deliveries();
    headless::click(px_x({6, 5}), px_y({6, 5}), probe_ms);  // a move click during the message: dropped
    headless::click(EXIT_X, EXIT_Y);
    EXPECT_NO_THROW(joc());
    EXPECT_NO_THROW(meniu());

    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_FALSE(text_drawn(deliveries[0].screen, 160, 480, "Exit", WHITE, SEA_GREEN, SERIF_FONT, 7));
    EXPECT_FALSE(text_drawn(deliveries[0].screen, 50, 60, "Player1", WHITE, SEA_GREEN, SERIF_FONT, 1))
        << "no turn";
    EXPECT_GE(deliveries[1].ms, BANNER_PAUSE_MS);
    EXPECT_TRUE(menu_shown(deliveries[1].screen));
    EXPECT_EQ(xm, 0);
    EXPECT_EQ(mingeX, 0);
}

}  // namespace

// A whole match played along the border, where the ball's neighbours include cells outside
// play: at every wait for a click, nothing outside the points of play (dot, mark or ball),
// the segments between them (outline and trails) and the texts differs from the background.
namespace border_match {

std::mt19937 rng;
bool in_match = false;
bool reached_the_edge = false;  // the ball stood where cells outside play neighbour it
int stray = 0;                  // waits at which something stood outside those places
std::string first_stray;

// The places a match may draw on: every point of play with the ball's radius around it,
// every segment between two of them, and the boxes of the labels, of the goals' names, of
// "Hint", of "Undo" and of "Menu".
const canvas& drawable() {
    static const std::unique_ptr<canvas> mask = [] {
        auto m = std::make_unique<canvas>();
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLS; ++c) {
                if (!is_point_of_play(r, c)) continue;
                canvas_fillellipse(*m, CELL * c, CELL * r, BALL_RADIUS, BALL_RADIUS, WHITE, WHITE);
                for (int d = 1; d <= 8; ++d)
                    if (is_point_of_play(r + dl[d], c + dc[d]))
                        canvas_line(*m, CELL * c, CELL * r, CELL * (c + dc[d]), CELL * (r + dl[d]), WHITE);
            }
        const int label_w =
            std::max(text_width(SERIF_FONT, 1, "Player1"), text_width(SERIF_FONT, 1, "Player2"));
        canvas_bar(*m, 50, 60, 50 + label_w - 1, 60 + text_height(SERIF_FONT, 1) - 1, WHITE);
        canvas_bar(*m, 50, 620, 50 + label_w - 1, 620 + text_height(SERIF_FONT, 1) - 1, WHITE);
        canvas_bar(*m, 320, 50, 320 + text_width(SERIF_FONT, 4, "Undo") - 1,
                   50 + text_height(SERIF_FONT, 4) - 1, WHITE);
        for (const auto& [name, y] : {std::pair{"Player1's goal", TOP_GOAL_LABEL_Y},
                                      std::pair{"Player2's goal", BOTTOM_GOAL_LABEL_Y}}) {
            const int w = text_width(SERIF_FONT, 1, name);
            canvas_bar(*m, GOAL_LABEL_CENTRE_X - w / 2, y, GOAL_LABEL_CENTRE_X - w / 2 + w - 1,
                       y + text_height(SERIF_FONT, 1) - 1, WHITE);
        }
        canvas_bar(*m, HINT_BOX.left, HINT_BOX.top, HINT_BOX.right, HINT_BOX.bottom, WHITE);
        canvas_bar(*m, MENU_CONTROL.left, MENU_CONTROL.top, MENU_CONTROL.right, MENU_CONTROL.bottom, WHITE);
        return m;
    }();
    return *mask;
}

void check_and_click() {
    const bool menu = getpixel(160, 120) == SEA_GREEN && getpixel(160, 240) == SEA_GREEN;
    if (menu) {
        headless::click(in_match ? EXIT_X : PVP_X, in_match ? EXIT_Y : PVP_Y);
        in_match = true;
        return;
    }
    const canvas& m = drawable();
    for (int y = 0; y < WINDOW_H; ++y)
        for (int x = 0; x < WINDOW_W; ++x)
            if (m.px[y][x] != WHITE && getpixel(x, y) != SLATE) {
                if (stray++ == 0)
                    first_stray = "(" + std::to_string(x) + ", " + std::to_string(y) +
                                  ") with the ball on (" + std::to_string(xm) + ", " + std::to_string(ym) +
                                  "); " + write_failure_pictures(take_shot());
                goto checked;
            }
checked:
    for (int d = 1; d <= 8; ++d)
        if (!is_point_of_play(xm + dl[d], ym + dc[d])) reached_the_edge = true;
    // Of the open steps, one that keeps to the border rows and columns when there is one.
    std::vector<int> open, border;
    for (int d = 1; d <= 8; ++d) {
        const int r = xm + dl[d], c = ym + dc[d];
        if (v[xm][ym].getV(d) != 0 || v[r][c].getV(opposite(d)) != 0) continue;
        open.push_back(d);
        if (r <= PITCH_FIRST_ROW || r >= PITCH_LAST_ROW || c == PITCH_FIRST_COL || c == PITCH_LAST_COL)
            border.push_back(d);
    }
    const std::vector<int>& from = border.empty() ? open : border;
    if (from.empty()) {
        headless::click(mingeX + CELL, mingeY);  // locked: any accepted click ends the match
        return;
    }
    const int d = from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    headless::click(mingeX + CELL * dc[d], mingeY + CELL * dl[d]);
}

}  // namespace border_match

TEST_F(two_player_match, a_match_along_the_border_draws_nothing_outside_the_points_lines_and_texts) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        border_match::rng.seed(seed);
        border_match::in_match = false;
        border_match::reached_the_edge = false;
        border_match::stray = 0;
        headless::on_waiting(border_match::check_and_click);
        meniu();
        headless::on_waiting(nullptr);
        EXPECT_TRUE(border_match::reached_the_edge) << "the match never came where the fault would show";
        EXPECT_EQ(border_match::stray, 0) << "first at " << border_match::first_stray;
    }
}
