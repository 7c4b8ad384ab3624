// Leaving a match with Escape over the headless window: the box at each moment of a match
// (a human turn, the computer thinking, the computer replaying its path, a result banner),
// "No" carrying on with nothing changed and the waits resumed, "Yes" back to the menu, and
// what a match left counts in the record.
#include "play/leave_match.h"

#include <functional>
#include <vector>

#include "board/timing.h"
#include "play/match.h"
#include "play/match_vs_computer.h"
#include "shell/menu.h"
#include "tests/computer_boards.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"

using namespace play_test;

namespace {

constexpr int ESC = 27;
constexpr int MARKER_KEY = 'k';  // a typed character no match or menu reads
constexpr const char* QUESTION = "Leave the match? (Y/N)";

// The human's first step on every board here: from the centre straight down.
constexpr cell BELOW_CENTRE{8, 5};

// What one run of a match ended with.
struct run_result {
    std::vector<delivery> seen;  // every scripted event as it arrived, with the screen then
    board_snapshot board;        // the board as the match returned
    cell ball;
    match_record score;  // the record once the match returned
    std::int64_t returned_ms;
};

// Each test plays in a folder of its own holding the board file.
class leave_match : public headless_test {
protected:
    void TearDown() override {
        headless_test::TearDown();
        headless::on_event(nullptr);
        set_computer_level(computer_level::classic);
    }
    // The shipped board as the match's board file.
    void use_shipped_board() { folder_.use_shipped_board(); }
    // The board built in memory so far as the match's board file.
    void write_board() { ASSERT_TRUE(folder_.write_board()); }

    // Plays `match` from a fresh window with the events `script` adds, then the menu it
    // returns to, ended by "Exit".
    run_result run(void (*match)(), const std::function<void()>& script) {
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        record_deliveries();
        script();
        run_result r;
        play_match_then_menu(match, [&r] {
            r = {deliveries, snapshot_board(), {xm, ym}, record_of_matches(), headless::now_ms()};
        });
        r.seen = deliveries;
        return r;
    }

    match_folder folder_{"leave"};
};

// Where the question stands: centred across the box, on its first line.
int question_x() {
    return LEAVE_BOX.left + (LEAVE_BOX.right - LEAVE_BOX.left + 1 - text_width(SERIF_FONT, 1, QUESTION)) / 2;
}
constexpr int QUESTION_Y = LEAVE_QUESTION_Y;

bool shows_box(const screen_shot& s) {
    return text_drawn(s, question_x(), QUESTION_Y, QUESTION, WHITE, SLATE, SERIF_FONT, 1);
}

bool shows_menu(const screen_shot& s) {
    return text_drawn(s, 160, 480, "Exit", WHITE, SEA_GREEN, SERIF_FONT, 7);
}

// The results against the classic computer, the level these matches are played at.
const wins_losses& classic(const match_record& r) {
    return r.against[static_cast<int>(computer_level::classic)];
}

// ---- In a human turn --------------------------------------------------------------

TEST_F(leave_match, no_in_a_turn_puts_back_the_screen_and_the_turn_goes_on_and_yes_leaves) {
    use_shipped_board();
    const match_record before = record_of_matches();
    const run_result r = run(joc, [] {
        headless::key(ESC);
        headless::key('n');
        headless::key(MARKER_KEY);
        headless::click(250, 300);  // a step up: the turn had not ended
        headless::key(ESC);
        headless::key('y');
    });
    ASSERT_EQ(r.seen.size(), 7u);
    EXPECT_FALSE(shows_box(r.seen[0].screen));
    EXPECT_TRUE(shows_box(r.seen[1].screen)) << "the box while it waits for its answer";
    EXPECT_TRUE(
        shows_text(r.seen[1].screen, question_x(), QUESTION_Y, QUESTION, WHITE, SLATE, SERIF_FONT, 1));
    EXPECT_TRUE(same_picture(r.seen[0].screen, r.seen[2].screen)) << "\"No\" leaves no trace";
    // While the box is up every dot of the pitch is whole or wholly under it: nothing
    // changed outside the box, and no dot's square reaches across one of its edges.
    const leave_box_layout& b = LEAVE_BOX;
    EXPECT_TRUE(same_picture(r.seen[0].screen, r.seen[1].screen, [&b](int x, int y) {
        return x < b.left || x > b.right || y < b.top || y > b.bottom;
    }));
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLS; ++col) {
            if (!is_point_of_play(row, col)) continue;
            const int x = CELL * col, y = CELL * row, rad = DOT_RADIUS;
            const bool inside =
                x - rad >= b.left && x + rad <= b.right && y - rad >= b.top && y + rad <= b.bottom;
            const bool outside =
                x + rad < b.left || x - rad > b.right || y + rad < b.top || y - rad > b.bottom;
            EXPECT_TRUE(inside || outside) << "the box's edge cuts the dot at (" << x << ", " << y << ")";
        }
    EXPECT_EQ(r.seen[4].xm, 6) << "the click after \"No\" stepped the ball up";
    EXPECT_TRUE(shows_box(r.seen[5].screen));
    EXPECT_TRUE(shows_menu(r.seen[6].screen)) << "\"Yes\" went back to the menu";
    EXPECT_EQ(r.score, before) << "a two-player match left counts for nobody";
}

TEST_F(leave_match, a_click_that_came_with_the_escape_is_still_the_turns_after_no) {
    use_shipped_board();
    const run_result r = run(joc, [] {
        headless::click(250, 400, 50);  // a step down, delivered in the same poll as...
        headless::key(ESC, 50);         // ...the Escape
        headless::key('n');
        headless::key(ESC);
        headless::key('y');
    });
    EXPECT_EQ(r.ball, BELOW_CENTRE) << "the click made its step once the box was answered";
}

struct answer_case {
    const char* name;
    std::function<void()> answer;
    bool leaves;
};

void PrintTo(const answer_case& c, std::ostream* os) { *os << c.name; }

class box_answers : public leave_match, public ::testing::WithParamInterface<answer_case> {};

// Other keys and clicks beside the answers do nothing while the box is up; the answer
// either leaves (the keys after it reach the menu, which ignores them) or carries on (a
// direction key then steps the ball).
TEST_P(box_answers, only_its_answers_close_the_box) {
    use_shipped_board();
    const run_result r = run(joc, [] {
        headless::key(ESC);
        headless::key('q');                                         // up-left in a turn: dropped by the box
        headless::click(250, 300);                                  // a step up in a turn: dropped by the box
        headless::click(LEAVE_BOX.left + 5, LEAVE_BOX.bottom - 5);  // in the box, on no answer
        GetParam().answer();
        headless::key('x');  // down in a turn
        headless::key(ESC);
        headless::key('y');
    });
    EXPECT_EQ(r.ball, GetParam().leaves ? (cell{CENTRE_ROW, CENTRE_COL}) : BELOW_CENTRE);
    EXPECT_EQ(v[6][4].getV(4), 0) << "nothing typed or clicked while the box was up reached the turn";
    EXPECT_EQ(v[6][5].getV(5), 0);
}

INSTANTIATE_TEST_SUITE_P(
    answers, box_answers,
    ::testing::Values(
        answer_case{"y", [] { headless::key('y'); }, true},
        answer_case{"Y", [] { headless::key('Y'); }, true},
        answer_case{"click_on_yes", [] { headless::click(LEAVE_YES.left, LEAVE_YES.bottom); }, true},
        answer_case{"n", [] { headless::key('n'); }, false},
        answer_case{"N", [] { headless::key('N'); }, false},
        answer_case{"escape", [] { headless::key(ESC); }, false},
        answer_case{"click_on_no", [] { headless::click(LEAVE_NO.right, LEAVE_NO.top); }, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---- While the computer replays its path --------------------------------------------

// The human steps down; the computer's one way goes from there into the top goal in
// seven steps, 400 ms each.
void computer_walks_into_the_top_goal() {
    boards::closed_board_ball_touched();
    set_segment(CENTRE_ROW, CENTRE_COL, 5, 0);
    const std::vector<int> dirs{2, 1, 1, 1, 1, 1, 8};
    const boards::cell goal = boards::open_chain(BELOW_CENTRE.row, BELOW_CENTRE.col, dirs);
    boards::touch_chain(BELOW_CENTRE.row, BELOW_CENTRE.col, dirs);
    v[BELOW_CENTRE.row][BELOW_CENTRE.col].setHIT(0);
    set_segment(goal.row, goal.col, 3, 0);
}

// ---- The "Menu" control ---------------------------------------------------------------

// "Menu" stands in the band above the pitch from the match's first picture; a tap or a click
// anywhere inside it is an Escape (its corners count, the pixel beyond does not), and the
// box's answers take taps as they take clicks.
TEST_F(leave_match, the_menu_control_opens_the_box_by_tap_or_click_anywhere_inside_it) {
    use_shipped_board();
    const leave_box_layout& m = MENU_CONTROL;
    const run_result r = run(joc, [&m] {
        headless::tap(m.right + 1, m.bottom);  // just beside it: nothing
        headless::tap(m.left, m.top);
        headless::tap(LEAVE_NO.left, LEAVE_NO.top);
        headless::click(m.right, m.bottom);
        headless::tap(LEAVE_YES.right, LEAVE_YES.bottom);
    });
    ASSERT_EQ(r.seen.size(), 6u);  // and the menu's "Exit"
    const screen_shot& kick_off = r.seen[0].screen;
    EXPECT_TRUE(shows_text(kick_off, m.left + (m.right - m.left + 1 - text_width(SERIF_FONT, 1, "Menu")) / 2,
                           m.top + (m.bottom - m.top + 1 - text_height(SERIF_FONT, 1)) / 2, "Menu", WHITE,
                           SEA_GREEN, SERIF_FONT, 1));
    EXPECT_EQ(at(kick_off, m.left, m.top), SEA_GREEN);
    EXPECT_EQ(at(kick_off, m.right, m.bottom), SEA_GREEN);
    EXPECT_EQ(at(kick_off, m.right + 1, m.bottom), SLATE);
    EXPECT_FALSE(shows_box(r.seen[1].screen)) << "a tap beside \"Menu\" opened the box";
    EXPECT_TRUE(shows_box(r.seen[2].screen));
    EXPECT_TRUE(same_picture(kick_off, r.seen[3].screen)) << "\"No\" by a tap leaves no trace";
    EXPECT_TRUE(shows_box(r.seen[4].screen));
    EXPECT_TRUE(shows_menu(r.seen[5].screen)) << "\"Yes\" by a tap went back to the menu";
    EXPECT_EQ(r.ball, (cell{CENTRE_ROW, CENTRE_COL}));
}

// While the computer replays its path, a tap on "Menu" brings the box up as Escape does.
TEST_F(leave_match, a_tap_on_menu_while_the_computer_replays_leaves_on_yes) {
    computer_walks_into_the_top_goal();
    write_board();
    const run_result r = run(joc_PvC, [] {
        click_at(BELOW_CENTRE);
        headless::tap(MENU_CONTROL.left + 10, MENU_CONTROL.top + 10, 2 * STEP_PAUSE_MS + STEP_PAUSE_MS / 2);
        headless::tap(LEAVE_YES.left, LEAVE_YES.top);
    });
    ASSERT_EQ(r.seen.size(), 4u);
    EXPECT_TRUE(shows_box(r.seen[2].screen));
    EXPECT_EQ(r.returned_ms, r.seen[2].ms) << "no more steps and no banner after \"Yes\"";
    EXPECT_TRUE(shows_menu(r.seen[3].screen));
}

TEST_F(leave_match, no_while_the_computer_replays_resumes_its_pacing_and_its_path) {
    computer_walks_into_the_top_goal();
    write_board();
    const run_result plain = run(joc_PvC, [] { click_at(BELOW_CENTRE); });
    const std::int64_t click_ms = plain.seen[0].ms;
    const std::int64_t escape_ms = click_ms + STEP_PAUSE_MS + STEP_PAUSE_MS / 2;  // the second pause
    const run_result paused = run(joc_PvC, [escape_ms] {
        click_at(BELOW_CENTRE);
        headless::key(ESC, escape_ms);
        headless::key('n');
    });

    ASSERT_EQ(paused.seen.size(), 4u);
    const delivery& box = paused.seen[2];
    EXPECT_TRUE(shows_box(box.screen));
    // The computer's white trail as the Escape came: two steps of seven drawn.
    const screen_shot& at_escape = paused.seen[1].screen;
    EXPECT_EQ(at(at_escape, 275, 375), WHITE) << "first step, (8, 5) to (7, 6)";
    EXPECT_EQ(at(at_escape, 300, 325), WHITE) << "second step, (7, 6) to (6, 6)";
    EXPECT_EQ(at(at_escape, 300, 275), SLATE) << "third step, (6, 6) to (5, 6), not yet";
    const std::int64_t box_ms = box.ms - paused.seen[1].ms;
    EXPECT_EQ(board_difference(plain.board, paused.board), "") << "the whole path, as without the box";
    EXPECT_EQ(paused.ball, plain.ball);
    EXPECT_EQ(paused.returned_ms, plain.returned_ms + box_ms)
        << "every wait took its full time, the time the box was up aside";
    // The menu after the same banner; its score line has counted one more match.
    EXPECT_TRUE(same_picture(plain.seen[1].screen, paused.seen[3].screen,
                             [](int, int y) { return y < SCORE_LINE_Y || y > SCORE_LINE_Y + 20; }));
}

TEST_F(leave_match, yes_while_the_computer_replays_leaves_at_once_and_counts_as_lost) {
    computer_walks_into_the_top_goal();
    write_board();
    const match_record before = record_of_matches();
    const run_result r = run(joc_PvC, [] {
        click_at(BELOW_CENTRE);
        headless::key(ESC, 2 * STEP_PAUSE_MS + STEP_PAUSE_MS / 2);  // in the third pause
        headless::key('y');
    });
    ASSERT_EQ(r.seen.size(), 4u);
    EXPECT_EQ(r.returned_ms, r.seen[2].ms) << "no more steps and no banner after \"Yes\"";
    EXPECT_EQ(r.ball, BELOW_CENTRE) << "the ball moves with the path's last step, never played";
    EXPECT_EQ(v[4][6].getV(1), 0) << "the path's fourth step, (5, 6) to (4, 6), never played";
    EXPECT_TRUE(shows_menu(r.seen[3].screen));
    EXPECT_EQ(classic(r.score).losses, classic(before).losses + 1);
    EXPECT_EQ(classic(r.score).wins, classic(before).wins);
}

// ---- While the computer thinks ------------------------------------------------------

// On the shipped board the strong computer's first answer is a long search that lets the
// window answer now and then; an Escape typed as it starts comes up in the middle of it.
TEST_F(leave_match, the_box_comes_up_while_the_computer_thinks_and_no_changes_nothing_it_chooses) {
    use_shipped_board();
    set_computer_level(computer_level::strong);
    const auto human_step_then = [](std::function<void()> more) {
        return [more] {
            click_at(BELOW_CENTRE);
            more();
            headless::click(1, 1);  // the human's next turn: a click that does nothing
            headless::key(ESC);
            headless::key('y');
        };
    };
    const run_result plain = run(joc_PvC, human_step_then([] {}));
    const run_result paused = run(joc_PvC, human_step_then([] {
                                      headless::key(ESC, 0);
                                      headless::key('n');
                                  }));
    const run_result left = run(joc_PvC, human_step_then([] {
                                    headless::key(ESC, 0);
                                    headless::key('y');
                                }));
    const run_result again = run(joc_PvC, human_step_then([] {}));

    ASSERT_EQ(paused.seen.size(), 7u);
    // The box up before any white step of the computer's from the ball: it came while
    // the search ran, before the path was replayed.
    const screen_shot& box = paused.seen[2].screen;
    EXPECT_TRUE(shows_box(box));
    for (int d = 2; d <= 8; ++d) {
        const int x = px_x(BELOW_CENTRE) + dc[d] * CELL / 2, y = px_y(BELOW_CENTRE) + dl[d] * CELL / 2;
        EXPECT_NE(at(box, x, y), WHITE) << "direction " << d;
    }
    EXPECT_EQ(board_difference(plain.board, paused.board), "") << "the same answer, box or not";
    EXPECT_TRUE(same_picture(plain.seen[1].screen, paused.seen[3].screen))
        << "the human's next turn looks the same";
    // Leaving in the middle of a search leaves nothing behind for the next match.
    ASSERT_GE(left.seen.size(), 3u);
    EXPECT_TRUE(shows_menu(left.seen[3].screen));
    EXPECT_EQ(board_difference(plain.board, again.board), "");
    EXPECT_EQ(again.ball, plain.ball);
}

// ---- During a result banner ---------------------------------------------------------

// The human steps down; from there the computer has no move at all, which ends the match
// with a banner for 4000 ms.
void computer_without_a_move() {
    boards::closed_board_ball_touched();
    set_segment(CENTRE_ROW, CENTRE_COL, 5, 0);
    set_segment(BELOW_CENTRE.row, BELOW_CENTRE.col, 5, 0);
    v[9][5].setHIT(1);
}

TEST_F(leave_match, at_a_banner_no_keeps_it_up_for_the_rest_of_its_time_and_yes_leaves_it) {
    computer_without_a_move();
    write_board();
    const match_record before = record_of_matches();
    const run_result plain = run(joc_PvC, [] { click_at(BELOW_CENTRE); });
    const std::int64_t escape_ms = plain.seen[0].ms + BANNER_PAUSE_MS / 2;
    const run_result kept = run(joc_PvC, [escape_ms] {
        click_at(BELOW_CENTRE);
        headless::key(ESC, escape_ms);
        headless::key('n');
        headless::key(MARKER_KEY, escape_ms + 100);
    });
    const run_result left = run(joc_PvC, [escape_ms] {
        click_at(BELOW_CENTRE);
        headless::key(ESC, escape_ms);
        headless::key('y');
    });

    ASSERT_EQ(kept.seen.size(), 5u);
    EXPECT_TRUE(shows_box(kept.seen[2].screen));
    EXPECT_TRUE(same_picture(kept.seen[1].screen, kept.seen[3].screen)) << "the banner as it was";
    const std::int64_t box_ms = kept.seen[2].ms - kept.seen[1].ms;
    EXPECT_EQ(kept.returned_ms, plain.returned_ms + box_ms);
    ASSERT_EQ(left.seen.size(), 4u);
    EXPECT_EQ(left.returned_ms, left.seen[2].ms) << "\"Yes\" ends the banner at once";
    EXPECT_TRUE(shows_menu(left.seen[3].screen));
    // Three wins for the human: leaving a decided match changes nothing of its result.
    EXPECT_EQ(classic(left.score).wins, classic(before).wins + 3);
    EXPECT_EQ(classic(left.score).losses, classic(before).losses);
}

}  // namespace

namespace {

// A board file that cannot be read: its message is up for a while, and Escape then "Yes"
// leaves it early; a match that never started is no loss.
TEST_F(leave_match, leaving_the_message_of_a_board_file_that_cannot_be_read_counts_nothing) {
    folder_.write_board_text("not a board\n");
    const match_record before = record_of_matches();
    testing::internal::CaptureStderr();
    const run_result r = run(joc_PvC, [] {
        headless::key(ESC, 1000);
        headless::key('y');
    });
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(r.seen.size(), 3u);
    EXPECT_TRUE(shows_box(r.seen[1].screen)) << "the box over the message";
    EXPECT_EQ(r.returned_ms, r.seen[1].ms) << "left before the message's time was up";
    EXPECT_EQ(classic(r.score).losses, classic(before).losses);
    EXPECT_EQ(classic(r.score).wins, classic(before).wins);
}

}  // namespace
