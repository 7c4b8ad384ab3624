// One human turn over scripted clicks: which clicks step where, continuous moves,
// take-backs (also of long moves), the lock and its banner, and what each step draws.
#include "play/human_move.h"

#include <optional>
#include <vector>

#include "board/timing.h"
#include "shell/menu.h"
#include "tests/play_fixture.h"

using namespace play_test;

namespace {

constexpr cell CENTRE{CENTRE_ROW, CENTRE_COL};

enum class outcome { ended, decided, waiting };

// Plays one human turn (fac_mutare) over the scripted clicks; `waiting` when the turn was
// still waiting for a click as the script ran out.
outcome click_turn(side jucator, match_mode cati) {
    try {
        return fac_mutare(jucator, cati) ? outcome::decided : outcome::ended;
    } catch (const headless::script_exhausted&) {
        return outcome::waiting;
    }
}

// Every segment flag and touched flag of the board, to compare boards whole.
std::vector<int> board_flags() {
    std::vector<int> f;
    for (auto& row : v)
        for (auto& p : row) {
            for (int d = 1; d <= 8; ++d) f.push_back(p.getV(d));
            f.push_back(p.getHIT());
        }
    return f;
}

void expect_ball_at(cell p) {
    EXPECT_EQ(xm, p.row);
    EXPECT_EQ(ym, p.col);
    EXPECT_EQ(mingeX, px_x(p));
    EXPECT_EQ(mingeY, px_y(p));
}

// Closes all eight segments of p at both ends.
void lock_point(cell p) {
    for (int d = 1; d <= 8; ++d) set_segment(p.row, p.col, d, 1);
}

// ---- Click geometry ----------------------------------------------------------------

struct click_case {
    const char* name;
    int x, y;
    bool accepted;              // passes the five click tests (and so leads to the lock test)
    std::optional<cell> lands;  // where the ball steps on an open board
};

class click_geometry : public headless_test, public ::testing::WithParamInterface<click_case> {};

// On an open board: does the click step, and where to.
TEST_P(click_geometry, steps_only_to_the_neighbour_it_names) {
    const click_case& k = GetParam();
    open_pitch();
    place_ball(CENTRE);
    draw_board();
    headless::click(k.x, k.y);
    outcome o = click_turn(TOP_SIDE, TWO_PLAYERS);
    if (k.lands) {
        EXPECT_EQ(o, outcome::ended);
        expect_ball_at(*k.lands);
        EXPECT_EQ(v[k.lands->row][k.lands->col].getHIT(), 1)
            << "the landing point is touched when the turn ends";
    } else {
        EXPECT_EQ(o, outcome::waiting);
        expect_ball_at(CENTRE);
        EXPECT_EQ(v[CENTRE.row][CENTRE.col].getHIT(), 0) << "no step was made";
    }
}

// On a ball whose eight segments are all used: an accepted click shows the lock banner
// at once, a dropped one does nothing.
TEST_P(click_geometry, only_accepted_clicks_run_the_lock_test) {
    const click_case& k = GetParam();
    open_pitch();
    lock_point(CENTRE);
    place_ball(CENTRE);
    draw_board();
    headless::click(k.x, k.y);
    EXPECT_EQ(click_turn(TOP_SIDE, TWO_PLAYERS), k.accepted ? outcome::decided : outcome::waiting);
    expect_ball_at(CENTRE);
}

INSTANTIATE_TEST_SUITE_P(
    from_the_centre, click_geometry,
    ::testing::Values(click_case{"right_41_px_away", 291, 350, true, cell{7, 6}},
                      click_case{"right_9_px_below", 300, 359, true, cell{7, 6}},
                      click_case{"up_9_px_short", 250, 309, true, cell{6, 5}},
                      click_case{"up_right_on_the_dot", 300, 300, true, cell{6, 6}},
                      click_case{"up_left_inner_corner", 209, 309, true, cell{6, 4}},
                      click_case{"beyond_the_right_dot", 301, 350, false, std::nullopt},
                      click_case{"beyond_the_up_left_dot", 199, 300, false, std::nullopt},
                      click_case{"within_10_px_of_the_ball", 255, 345, false, std::nullopt},
                      click_case{"between_lines", 275, 350, false, std::nullopt},
                      click_case{"remainder_40_not_snapped", 290, 350, true, std::nullopt},
                      click_case{"remainders_10_not_snapped", 260, 310, true, std::nullopt},
                      click_case{"diagonal_remainder_40", 290, 309, true, std::nullopt}),
    [](const ::testing::TestParamInfo<click_case>& i) { return std::string(i.param.name); });

// ---- Taps ------------------------------------------------------------------------------

// A finger selects the open neighbour nearest it within half a cell: each of the eight
// neighbours of balls in the middle and near the edges, tapped on its centre and 12 px off
// it each way, steps there.
using touch_steps = headless_test;

TEST_F(touch_steps, a_tap_on_or_12_px_off_each_neighbour_steps_to_it) {
    const cell balls[] = {CENTRE, {3, 2}, {11, 8}};
    const int offsets[][2] = {{0, 0}, {12, 0}, {-12, 0}, {0, 12}, {0, -12}};
    for (cell ball : balls)
        for (int d = 1; d <= 8; ++d)
            for (const auto& off : offsets) {
                const cell to{ball.row + dl[d], ball.col + dc[d]};
                SCOPED_TRACE("ball " + std::to_string(ball.row) + "," + std::to_string(ball.col) +
                             ", direction " + std::to_string(d) + ", off by " + std::to_string(off[0]) + "," +
                             std::to_string(off[1]));
                headless::reset();
                int gd = 0, gm = 0;
                initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
                open_pitch();
                ASSERT_TRUE(is_point_of_play(to.row, to.col));
                place_ball(ball);
                draw_board();
                headless::tap(px_x(to) + off[0], px_y(to) + off[1]);
                EXPECT_EQ(click_turn(TOP_SIDE, TWO_PLAYERS), outcome::ended);
                expect_ball_at(to);
            }
}

struct tap_case {
    const char* name;
    int x, y;
    int closed;                 // a direction whose segment is used first, or 0
    std::optional<cell> lands;  // where the tap steps, if anywhere
};

class tap_reach : public headless_test, public ::testing::WithParamInterface<tap_case> {};

// Taps between neighbours, on the ball, far from every open one; a mouse click at the same
// place keeps the exact acceptance of clicks (none of these but the dots' centres steps).
TEST_P(tap_reach, steps_to_the_nearest_open_neighbour_within_half_a_cell) {
    const tap_case& k = GetParam();
    open_pitch();
    if (k.closed != 0) set_segment(CENTRE.row, CENTRE.col, k.closed, 1);
    place_ball(CENTRE);
    draw_board();
    headless::tap(k.x, k.y);
    const outcome o = click_turn(TOP_SIDE, TWO_PLAYERS);
    EXPECT_EQ(o, k.lands ? outcome::ended : outcome::waiting);
    expect_ball_at(k.lands ? *k.lands : CENTRE);
}

INSTANTIATE_TEST_SUITE_P(
    from_the_centre, tap_reach,
    ::testing::Values(tap_case{"halfway_up_and_up_right_the_lower_direction_wins", 275, 300, 0, cell{6, 5}},
                      tap_case{"halfway_with_up_used_goes_up_right", 275, 300, 1, cell{6, 6}},
                      tap_case{"one_px_beyond_the_right_dot", 301, 351, 0, cell{7, 6}},
                      tap_case{"25_px_beyond_the_down_dot", 250, 425, 0, cell{8, 5}},
                      tap_case{"26_px_beyond_the_down_dot", 250, 426, 0, std::nullopt},
                      tap_case{"on_the_ball", 250, 350, 0, std::nullopt},
                      tap_case{"between_ball_and_two_dots", 275, 325, 0, std::nullopt},
                      tap_case{"on_a_used_neighbour", 300, 350, 3, std::nullopt}),
    [](const ::testing::TestParamInfo<tap_case>& i) { return std::string(i.param.name); });

// The mouse is a pointer: where a tap steps, a click one pixel beyond the dot or between two
// neighbours does not.
TEST_F(touch_steps, a_mouse_click_keeps_the_exact_acceptance_where_a_tap_steps) {
    for (const auto& at : {std::pair{301, 351}, std::pair{275, 300}}) {
        open_pitch();
        place_ball(CENTRE);
        draw_board();
        headless::click(at.first, at.second);
        EXPECT_EQ(click_turn(TOP_SIDE, TWO_PLAYERS), outcome::waiting);
        expect_ball_at(CENTRE);
    }
}

// ---- Steps and their drawing ---------------------------------------------------------

using human_move = headless_test;

TEST_F(human_move, a_step_uses_the_segment_and_draws_trail_dot_and_ball) {
    open_pitch();
    place_ball(CENTRE);
    draw_board();
    headless::click(250, 300);
    ASSERT_EQ(click_turn(TOP_SIDE, TWO_PLAYERS), outcome::ended);

    expect_ball_at({6, 5});
    EXPECT_EQ(v[7][5].getV(1), 1);
    EXPECT_EQ(v[6][5].getV(5), 1);
    EXPECT_EQ(v[7][5].getHIT(), 1) << "the point left is touched";
    EXPECT_EQ(v[6][5].getHIT(), 1) << "the point where the turn ends is touched";
    for (int d = 2; d <= 8; ++d) EXPECT_EQ(v[7][5].getV(d), 0) << "direction " << d;

    EXPECT_EQ(getpixel(250, 325), NEAR_WHITE) << "trail";
    EXPECT_EQ(getpixel(250, 344), NEAR_WHITE) << "trail just outside the erased ball";
    EXPECT_EQ(getpixel(250, 345), SLATE) << "old ball erased, with the start of the trail";
    EXPECT_EQ(getpixel(254, 350), SLATE) << "old ball's rim erased";
    EXPECT_EQ(getpixel(253, 350), NEAR_WHITE) << "dot back where the ball stood, all near-white";
    EXPECT_EQ(getpixel(255, 300), NEAR_WHITE) << "ball rim at its new place";
    EXPECT_EQ(getpixel(250, 300), NEAR_WHITE);
    EXPECT_EQ(getpixel(200, 350), WHITE) << "the old neighbours' dots redrawn wholly white";
    EXPECT_EQ(getpixel(300, 400), WHITE);
    EXPECT_EQ(count_colour(take_shot(), PINK), 0) << "no marks left once the turn is over";
}

TEST_F(human_move, marks_only_the_neighbours_whose_segment_is_free_at_both_ends) {
    open_pitch();
    set_segment(CENTRE.row, CENTRE.col, 3, 1);  // right: used at both ends
    v[6][6].setV(1, opposite(2));               // up-right: closed at the far end only
    place_ball(CENTRE);
    draw_board();
    record_deliveries();
    headless::click(300, 300);  // onto the neighbour closed at its far end: no step
    headless::click(300, 350);  // onto the used segment: no step
    ASSERT_EQ(click_turn(TOP_SIDE, TWO_PLAYERS), outcome::waiting);

    expect_ball_at(CENTRE);
    ASSERT_EQ(deliveries.size(), 2u);
    const screen_shot& first_wait = deliveries[0].screen;
    EXPECT_EQ(at(first_wait, 300, 350), NEAR_WHITE) << "right: not marked";
    EXPECT_EQ(at(first_wait, 300, 300), NEAR_WHITE) << "up-right: not marked";
    for (cell n : {cell{6, 5}, cell{8, 6}, cell{8, 5}, cell{8, 4}, cell{7, 4}, cell{6, 4}}) {
        EXPECT_EQ(at(first_wait, px_x(n), px_y(n)), PINK) << n.row << "," << n.col;
        EXPECT_EQ(at(first_wait, px_x(n) + 3, px_y(n)), PINK) << "the whole dot is pink";
    }
    EXPECT_EQ(v[CENTRE.row][CENTRE.col].getHIT(), 0);
}

// ---- Continuous moves ------------------------------------------------------------------

TEST_F(human_move, touched_landings_keep_the_turn_even_back_on_its_start) {
    open_pitch();
    v[6][5].setHIT(1);
    v[6][6].setHIT(1);
    place_ball(CENTRE);
    draw_board();
    record_deliveries(false);
    click_at({6, 5});  // touched: on
    click_at({6, 6});  // touched: on
    click_at({7, 5});  // the start, touched by the first step: on
    click_at({8, 5});  // untouched: the turn ends
    ASSERT_EQ(click_turn(BOTTOM_SIDE, TWO_PLAYERS), outcome::ended);

    ASSERT_EQ(deliveries.size(), 4u);
    EXPECT_EQ(deliveries[3].xm, 7) << "still waiting on the start point for the fourth click";
    EXPECT_EQ(deliveries[3].ym, 5);
    expect_ball_at({8, 5});
    EXPECT_EQ(v[7][5].getV(1) + v[6][5].getV(3) + v[6][6].getV(6) + v[7][5].getV(5), 4);
    EXPECT_EQ(v[8][5].getHIT(), 1);
}

// ---- Take-backs ------------------------------------------------------------------------

TEST_F(human_move, three_undos_restore_ball_flags_and_screen_and_a_fourth_does_nothing) {
    open_pitch();
    for (cell t : {cell{6, 5}, cell{5, 6}, cell{5, 7}}) v[t.row][t.col].setHIT(1);
    place_ball(CENTRE);
    draw_board();
    // Afterwards only the centre, left by the first step, is touched anew.
    v[7][5].setHIT(1);
    const std::vector<int> expected = board_flags();
    v[7][5].setHIT(0);
    record_deliveries();
    click_at({6, 5});
    click_at({5, 6});
    click_at({5, 7});
    for (int i = 0; i < 4; ++i) headless::click(UNDO_X, UNDO_Y);
    headless::click(UNDO_X, UNDO_Y);  // probe: the screen after the fourth undo
    ASSERT_EQ(click_turn(TOP_SIDE, TWO_PLAYERS), outcome::waiting);

    ASSERT_EQ(deliveries.size(), 8u);
    // After the three steps (delivery of the first undo) the trails are there.
    EXPECT_EQ(deliveries[3].xm, 5);
    EXPECT_EQ(deliveries[3].ym, 7);
    const screen_shot& stepped = deliveries[3].screen;
    EXPECT_EQ(at(stepped, 250, 325), NEAR_WHITE);
    EXPECT_EQ(at(stepped, 275, 275), NEAR_WHITE);
    EXPECT_EQ(at(stepped, 325, 250), NEAR_WHITE);

    // After three undos (delivery of the fourth): ball, flags and screen as at the start.
    expect_ball_at(CENTRE);
    const screen_shot& at_start = deliveries[0].screen;
    const screen_shot& undone = deliveries[6].screen;
    EXPECT_EQ(deliveries[6].xm, CENTRE.row);
    EXPECT_EQ(deliveries[6].mingeY, px_y(CENTRE));
    EXPECT_EQ(at(undone, 250, 325), SLATE);
    EXPECT_EQ(at(undone, 275, 275), SLATE);
    EXPECT_EQ(at(undone, 325, 250), SLATE);
    EXPECT_TRUE(same_away_from(at_start, undone, {{CENTRE, 5}, {{6, 5}, 5}, {{5, 6}, 5}, {{5, 7}, 5}}))
        << "beyond the dots and the balls, nothing differs";
    EXPECT_EQ(count_colour(undone, PINK), count_colour(at_start, PINK)) << "marks only around the ball";
    EXPECT_EQ(at(undone, 255, 350), NEAR_WHITE) << "the ball back on the start";
    EXPECT_EQ(at(undone, 354, 250), SLATE) << "the ball's rim erased where the move ended";

    // Segments all free again; take-backs never clear a touched flag.
    EXPECT_EQ(board_flags(), expected);

    // The fourth undo, with nothing left to take back, changes nothing at all.
    EXPECT_EQ(deliveries[7].screen, undone);
    EXPECT_EQ(deliveries[7].xm, CENTRE.row);
    EXPECT_EQ(deliveries[7].ym, CENTRE.col);
}

TEST_F(human_move, undo_clears_a_crossing_trail_too) {
    open_pitch();
    for (cell t : {cell{6, 5}, cell{7, 6}, cell{6, 6}}) v[t.row][t.col].setHIT(1);
    place_ball(CENTRE);
    draw_board();
    click_at({6, 5});
    click_at({7, 6});  // down-right, through (275, 325)
    click_at({7, 5});  // back on the start
    click_at({6, 6});  // up-right, crossing the second trail at (275, 325)
    headless::click(UNDO_X, UNDO_Y);
    ASSERT_EQ(click_turn(TOP_SIDE, TWO_PLAYERS), outcome::waiting);

    expect_ball_at(CENTRE);
    EXPECT_EQ(getpixel(275, 325), SLATE) << "the crossing pixel of the other trail goes with the undone one";
    EXPECT_EQ(getpixel(263, 313), NEAR_WHITE) << "the rest of the other trail stays";
    EXPECT_EQ(v[7][5].getV(2), 0);
    EXPECT_EQ(v[6][5].getV(4), 1);
}

TEST_F(human_move, a_sixty_step_continuous_move_is_undone_back_to_its_start) {
    open_pitch();
    for (auto& row : v)
        for (auto& p : row) p.setHIT(1);
    // A snake through the pitch: along row 2, down, back along row 3, down, ...
    std::vector<cell> path{{PITCH_FIRST_ROW, PITCH_FIRST_COL}};
    while (path.size() < 61) {
        cell p = path.back();
        bool rightwards = (p.row - PITCH_FIRST_ROW) % 2 == 0;
        int next_col = p.col + (rightwards ? 1 : -1);
        path.push_back(next_col < PITCH_FIRST_COL || next_col > PITCH_LAST_COL ? cell{p.row + 1, p.col}
                                                                               : cell{p.row, next_col});
    }
    place_ball(path.front());
    draw_board();
    const std::vector<int> before = board_flags();
    record_deliveries(false);
    for (std::size_t i = 1; i < path.size(); ++i) click_at(path[i]);
    for (int i = 0; i < 61; ++i) headless::click(UNDO_X, UNDO_Y);
    ASSERT_EQ(click_turn(TOP_SIDE, TWO_PLAYERS), outcome::waiting);

    ASSERT_EQ(deliveries.size(), 121u);
    EXPECT_EQ(deliveries[60].xm, path.back().row) << "all sixty steps made";
    EXPECT_EQ(deliveries[60].ym, path.back().col);
    EXPECT_EQ(deliveries[90].xm, path[30].row) << "thirty undone";
    EXPECT_EQ(deliveries[90].ym, path[30].col);
    expect_ball_at(path.front());
    EXPECT_EQ(board_flags(), before) << "every segment free again";
    EXPECT_EQ(getpixel(75, 100), SLATE) << "first trail gone";
    EXPECT_EQ(getpixel(450, 125), SLATE) << "trail down the side gone";
}

// ---- Lock --------------------------------------------------------------------------

struct banner_case {
    side jucator;
    match_mode cati;
    const char* banner;
    const char* reason;  // under the banner, in size 1
};

class lock_banner : public headless_test, public ::testing::WithParamInterface<banner_case> {};

// A ball locked when the turn starts: no marks, and the first accepted click shows the
// banner against the side to move for 4000 ms; then the turn returns and the menu loop
// shows the menu.
TEST_P(lock_banner, names_the_other_side_for_four_seconds_then_the_menu) {
    const banner_case& k = GetParam();
    constexpr std::int64_t click_ms = 100, probe_ms = click_ms + BANNER_PAUSE_MS - 1;
    open_pitch();
    lock_point(CENTRE);
    place_ball(CENTRE);
    draw_board();
    record_deliveries();
    headless::click(300, 350, click_ms);
    headless::click(1, 1, probe_ms);  // still under the banner; the menu drops it
    headless::click(EXIT_X, EXIT_Y);
    ASSERT_EQ(click_turn(k.jucator, k.cati), outcome::decided);
    EXPECT_GE(headless::now_ms(), click_ms + BANNER_PAUSE_MS)
        << "the turn returns once the banner's time is up";
    meniu();

    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_EQ(count_colour(deliveries[0].screen, PINK), 0) << "a locked ball has no marks";
    EXPECT_EQ(deliveries[1].ms, probe_ms);
    EXPECT_TRUE(shows_text(deliveries[1].screen, 110, 300, k.banner, WHITE, RED, SERIF_FONT, 4));
    EXPECT_TRUE(shows_reason(deliveries[1].screen, k.banner, k.reason, WHITE));
    EXPECT_GE(deliveries[2].ms, click_ms + BANNER_PAUSE_MS);
    EXPECT_TRUE(shows_text(deliveries[2].screen, 160, 480, "Exit", WHITE, SEA_GREEN, SERIF_FONT, 7))
        << "the menu after the banner";
}

INSTANTIATE_TEST_SUITE_P(
    sides, lock_banner,
    ::testing::Values(banner_case{TOP_SIDE, TWO_PLAYERS, "Player2 wins!", "Player1 locked the ball."},
                      banner_case{BOTTOM_SIDE, TWO_PLAYERS, "Player1 wins!", "Player2 locked the ball."},
                      banner_case{TOP_SIDE, AGAINST_COMPUTER, "Computer wins!", "Player locked the ball."},
                      banner_case{BOTTOM_SIDE, AGAINST_COMPUTER, "Player wins!",
                                  "Computer locked the ball."}));

TEST_F(human_move, a_step_that_locks_the_ball_loses_in_the_same_click) {
    open_pitch();
    const cell q{7, 6};
    lock_point(q);
    set_segment(CENTRE.row, CENTRE.col, 3, 0);  // only the way in from the centre stays open
    place_ball(CENTRE);
    draw_board();
    record_deliveries();
    headless::click(px_x(q), px_y(q), 100);
    headless::click(1, 1, 101);  // probe: the screen right after that click
    ASSERT_EQ(click_turn(BOTTOM_SIDE, TWO_PLAYERS), outcome::decided);

    expect_ball_at(q);
    ASSERT_EQ(deliveries.size(), 2u);
    // Drawn in the trail's colour, which the step left set.
    EXPECT_TRUE(shows_text(deliveries[1].screen, 110, 300, "Player1 wins!", NEAR_WHITE, RED, SERIF_FONT, 4))
        << "the banner is missing or in the wrong text, colour or size";
}

TEST_F(human_move, labels_show_the_side_to_move_and_undo) {
    for (side jucator : {TOP_SIDE, BOTTOM_SIDE}) {
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        open_pitch();
        place_ball(CENTRE);
        draw_board();
        setcolor(NEAR_WHITE);  // what a previous human turn leaves: the labels take it
        record_deliveries();
        headless::click(1, 1);
        ASSERT_EQ(click_turn(jucator, TWO_PLAYERS), outcome::waiting);
        const screen_shot& s = deliveries[0].screen;
        EXPECT_TRUE(shows_text(s, 50, 60, "Player1", NEAR_WHITE, jucator == TOP_SIDE ? SEA_GREEN : SLATE,
                               SERIF_FONT, 1));
        EXPECT_TRUE(shows_text(s, 50, 620, "Player2", NEAR_WHITE, jucator == BOTTOM_SIDE ? SEA_GREEN : SLATE,
                               SERIF_FONT, 1));
        EXPECT_TRUE(shows_text(s, 320, 50, "Undo", NEAR_WHITE, SLATE, SERIF_FONT, 4));
    }
}

}  // namespace
