// What a human turn offers beyond its steps, over the headless window: the hint (the
// strongest level's turn for the player's side, shown for 2 s and taken off without a
// trace), "Back" against the computer (the board and the screen exactly as before the
// human's last turn), the other side's last turn marked until the first step, and the
// goals named.
#include <vector>

#include "ai/strong_search.h"
#include "board/last_turn.h"
#include "board/match_texts.h"
#include "board/turn_replay.h"
#include "play/hint.h"
#include "play/human_move.h"
#include "play/match.h"
#include "play/match_vs_computer.h"
#include "tests/computer_boards.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"

namespace {

using boards::cell;

constexpr int MARKER_KEY = 'm';  // a typed key no turn reads
constexpr cell CENTRE{CENTRE_ROW, CENTRE_COL};
constexpr cell BELOW_CENTRE{8, 5};

// What the game showed and held when a scripted event arrived.
struct moment {
    std::int64_t ms;
    screen_shot shot;
    board_snapshot board;
    cell ball;
};
std::vector<moment> moments;

void record_moment() { moments.push_back({headless::now_ms(), take_shot(), snapshot_board(), {xm, ym}}); }

void click_on(cell p) { headless::click(CELL * p.col, CELL * p.row); }

int pixels_of(const screen_shot& s, int colour) { return count_colour(s, colour); }

// A match against the computer over a board the test builds, recorded event by event.
class aids_match : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        boards::closed_board_ball_touched();
        moments.clear();
        headless::on_event(record_moment);
    }
    void TearDown() override {
        headless::on_event(nullptr);
        headless_test::TearDown();
    }
    void write_board() { ASSERT_TRUE(folder_.write_board()); }
    // Plays the match until the script runs out in a human turn.
    void play_until_the_script_ends(void (*match)()) { EXPECT_THROW(match(), headless::script_exhausted); }

private:
    match_folder folder_{"aids"};
};

// ---- Hint -------------------------------------------------------------------------

// The trap: from the centre, one step right lands on a point whose every other segment is
// used, which locks the ball; one step down lands where the match goes on. The computer's
// own rules count a lock it leaves as the other side's loss; a human's lock test makes it
// the mover's, so a hint for a human must never take it.
void lay_lock_trap() {
    set_segment(CENTRE_ROW, CENTRE_COL, 3, 0);  // right, into a point with nothing else free
    set_segment(CENTRE_ROW, CENTRE_COL, 5, 0);  // down, to (8, 5)
    set_segment(8, 5, 5, 0);                    // and on from there
}

class hint_choice : public headless_test, public ::testing::WithParamInterface<match_mode> {};

TEST_P(hint_choice, a_hint_for_a_human_side_never_locks_the_ball_it_would_lose_by) {
    boards::closed_board_ball_touched();
    lay_lock_trap();
    // The trap is one: under the computer's own rules the strongest level takes the lock.
    const strong_choice computers =
        choose_strong_turn(value_board_of(shared_board()), {BOTTOM_GOAL_ROW, true});
    ASSERT_EQ(computers.steps, std::vector<int>{3});
    EXPECT_EQ(hint_steps(shared_board(), TOP_SIDE, GetParam()), std::vector<int>{5});
}

INSTANTIATE_TEST_SUITE_P(modes, hint_choice, ::testing::Values(AGAINST_COMPUTER, TWO_PLAYERS));

TEST_F(headless_test, a_hint_shows_its_trail_for_two_seconds_then_the_window_is_as_before) {
    play_test::open_pitch();
    play_test::place_ball({CENTRE_ROW, CENTRE_COL});
    play_test::draw_board();
    const screen_shot before = take_shot();
    const int colour = getcolor(), fill = getfillcolor();
    const std::int64_t start = headless::now_ms();
    // A look at the window halfway through the hint.
    moments.clear();
    headless::key(MARKER_KEY, start + HINT_SHOW_MS / 2);
    headless::on_event(record_moment);
    show_hint(shared_board(), std::vector<int>{5, 3});  // down to (8, 5), then right to (8, 6)
    headless::on_event(nullptr);

    EXPECT_EQ(headless::now_ms() - start, HINT_SHOW_MS);
    ASSERT_EQ(moments.size(), 1u);
    const screen_shot& during = moments[0].shot;
    EXPECT_EQ(at(during, 250, 375), LIGHT_CYAN) << "the first step's trail";
    EXPECT_EQ(at(during, 275, 400), LIGHT_CYAN) << "the second step's trail";
    EXPECT_EQ(at(during, 300 + 5, 400), LIGHT_CYAN) << "the ring round the landing";
    EXPECT_EQ(at(during, 250, 325), at(before, 250, 325)) << "nothing off the hint's trail";
    EXPECT_TRUE(same_picture(before, take_shot()));
    EXPECT_EQ(getcolor(), colour);
    EXPECT_EQ(getfillcolor(), fill);
    EXPECT_EQ(xm, CENTRE_ROW);
    EXPECT_EQ(ym, CENTRE_COL);
}

// The ways to ask for a hint, and for "Back".
struct ask_case {
    const char* name;
    int key;   // 0: a click
    int x, y;  // where the click lands
};
void PrintTo(const ask_case& c, std::ostream* os) { *os << c.name; }
void ask(const ask_case& c) {
    if (c.key != 0)
        headless::key(c.key);
    else
        headless::click(c.x, c.y);
}
const auto case_name = [](const auto& param_info) { return std::string(param_info.param.name); };

class hint_asked : public aids_match, public ::testing::WithParamInterface<ask_case> {};

TEST_P(hint_asked, in_a_turn_with_steps_made_the_hint_plays_nothing_and_leaves_the_screen_as_it_was) {
    // The human's first step lands on a touched point, so the turn goes on from (8, 5).
    set_segment(CENTRE_ROW, CENTRE_COL, 5, 0);
    v[8][5].setHIT(1);
    set_segment(8, 5, 5, 0);
    set_segment(9, 5, 5, 0);
    write_board();
    click_on(BELOW_CENTRE);
    headless::key(MARKER_KEY);  // the moment before the hint
    ask(GetParam());
    headless::key(MARKER_KEY);  // the moment after it
    play_until_the_script_ends(joc_PvC);

    ASSERT_EQ(moments.size(), 4u);
    const moment &before = moments[1], &after = moments[3];
    EXPECT_EQ(before.ball, BELOW_CENTRE);
    EXPECT_TRUE(same_picture(before.shot, after.shot)) << "the step made stays, the hint's trail goes";
    EXPECT_EQ(board_difference(before.board, after.board), "");
    EXPECT_EQ(after.ball, BELOW_CENTRE);
    EXPECT_GE(after.ms - before.ms, HINT_SHOW_MS);
    EXPECT_EQ(facts_of_match().hints, 1);
}

INSTANTIATE_TEST_SUITE_P(ways, hint_asked,
                         ::testing::Values(ask_case{"key_h", 'h', 0, 0}, ask_case{"key_H", 'H', 0, 0},
                                           ask_case{"click_on_Hint", 0, HINT_BOX.left, HINT_BOX.bottom},
                                           ask_case{"click_on_Hint_far_corner", 0, HINT_BOX.right,
                                                    HINT_BOX.top}),
                         case_name);

TEST_F(aids_match, escape_during_a_hint_is_answered_at_once_and_yes_leaves_the_match) {
    set_segment(CENTRE_ROW, CENTRE_COL, 5, 0);
    set_segment(8, 5, 5, 0);
    write_board();
    const int lost_before = record_of_matches().against[static_cast<int>(chosen_computer_level())].losses;
    headless::key('h');            // 0
    headless::key(ESCAPE_KEY, 1);  // 1: due at once, taken in while the hint is being found or shown
    headless::key('y', 2);         // 2
    play_match_then_menu(joc_PvC);

    ASSERT_GE(moments.size(), 3u);
    EXPECT_LT(moments[2].ms, moments[0].ms + HINT_SHOW_MS) << "answered within the hint's time";
    EXPECT_EQ(record_of_matches().against[static_cast<int>(chosen_computer_level())].losses, lost_before + 1)
        << "left, so lost";
}

// ---- Back ---------------------------------------------------------------------------

// The human steps down to (8, 5), the computer answers right to (8, 6), and the human may go
// on down from there.
void lay_two_turns() {
    set_segment(CENTRE_ROW, CENTRE_COL, 5, 0);
    set_segment(8, 5, 3, 0);
    set_segment(8, 6, 5, 0);
    set_segment(9, 6, 5, 0);
}

class back_asked : public aids_match, public ::testing::WithParamInterface<ask_case> {};

TEST_P(back_asked, before_the_first_step_puts_the_board_and_screen_back_as_before_the_last_human_turn) {
    lay_two_turns();
    write_board();
    click_on(BELOW_CENTRE);     // 0: the moment before the human's first turn
    ask(GetParam());            // 1: in the next human turn, before its first step
    headless::key(MARKER_KEY);  // 2: the first turn begins again
    click_on(BELOW_CENTRE);     // 3: and is played the same way
    headless::key(MARKER_KEY);  // 4: the computer has answered again
    play_until_the_script_ends(joc_PvC);

    ASSERT_EQ(moments.size(), 5u);
    EXPECT_EQ(moments[1].ball, (cell{8, 6}));
    EXPECT_GT(pixels_of(moments[1].shot, YELLOW), 0) << "the computer's last turn is marked";
    EXPECT_TRUE(same_picture(moments[0].shot, moments[2].shot));
    EXPECT_EQ(board_difference(moments[0].board, moments[2].board), "");
    EXPECT_EQ(moments[2].ball, CENTRE);
    EXPECT_EQ(moments[4].ball, (cell{8, 6})) << "the match goes on from there";
    EXPECT_TRUE(same_picture(moments[1].shot, moments[4].shot));
    EXPECT_EQ(facts_of_match().turns_back, 1);
}

INSTANTIATE_TEST_SUITE_P(ways, back_asked,
                         ::testing::Values(ask_case{"key_T", 'T', 0, 0}, ask_case{"key_t", 't', 0, 0},
                                           ask_case{"click_on_Back", 0, BACK_BOX.left, BACK_BOX.top},
                                           ask_case{"click_on_Back_far_corner", 0, BACK_BOX.right,
                                                    BACK_BOX.bottom}),
                         case_name);

TEST_F(aids_match, back_does_nothing_in_the_first_turn_nor_once_a_step_is_made) {
    lay_two_turns();
    v[9][6].setHIT(1);  // the second turn's step onto it goes on, to be taken back
    write_board();
    headless::key(MARKER_KEY);  // 0
    headless::key('t');         // 1: the first turn: nothing to take back
    headless::key(MARKER_KEY);  // 2
    click_on(BELOW_CENTRE);     // 3
    click_on({9, 6});           // 4: a step of the second turn...
    headless::key('u');         // 5: ...taken back
    headless::key('t');         // 6: too late for "Back"
    headless::key(MARKER_KEY);  // 7
    play_until_the_script_ends(joc_PvC);

    ASSERT_EQ(moments.size(), 8u);
    EXPECT_TRUE(same_picture(moments[0].shot, moments[2].shot));
    EXPECT_EQ(board_difference(moments[0].board, moments[2].board), "");
    EXPECT_EQ(moments[7].ball, (cell{8, 6}));
    board_snapshot stepped_and_undone = moments[4].board;
    stepped_and_undone.hit[8][6] = 1;  // the step left it, and a take-back keeps touched flags
    EXPECT_EQ(board_difference(stepped_and_undone, moments[7].board), "") << "no turn taken back";
    EXPECT_EQ(pixels_of(moments[7].shot, YELLOW), 0) << "the mark went with the first step";
    EXPECT_EQ(facts_of_match().turns_back, 0);
}

TEST_F(aids_match, two_players_get_no_back_box_and_t_does_nothing) {
    set_segment(CENTRE_ROW, CENTRE_COL, 5, 0);
    set_segment(8, 5, 5, 0);
    write_board();
    click_on(BELOW_CENTRE);     // 0
    headless::key('t');         // 1
    headless::key(MARKER_KEY);  // 2
    play_until_the_script_ends(joc);

    ASSERT_EQ(moments.size(), 3u);
    EXPECT_EQ(at(moments[0].shot, BACK_BOX.left, BACK_BOX.top), SLATE);
    EXPECT_EQ(at(moments[0].shot, HINT_BOX.left, HINT_BOX.top), SEA_GREEN) << "two players get hints";
    EXPECT_EQ(moments[2].ball, BELOW_CENTRE);
    EXPECT_TRUE(same_picture(moments[1].shot, moments[2].shot));
}

// ---- The other side's last turn ----------------------------------------------------------

TEST_F(headless_test, the_last_turn_is_marked_in_yellow_and_unmarked_to_the_pixel) {
    play_test::open_pitch();
    play_test::place_ball({CENTRE_ROW, CENTRE_COL});
    play_test::draw_board();
    forget_turns();
    replay_turn(shared_board(), std::vector<int>{5, 4, 1});  // down, down-right, up: to (8, 6)
    const screen_shot played = take_shot();

    mark_last_turn(shared_board());
    const screen_shot marked = take_shot();
    EXPECT_EQ(at(marked, 250, 375), YELLOW);
    EXPECT_EQ(at(marked, 275, 425), YELLOW);
    EXPECT_EQ(at(marked, 300, 425), YELLOW);
    for (const cell p : {cell{7, 5}, cell{8, 5}, cell{9, 6}})
        EXPECT_EQ(at(marked, CELL * p.col, CELL * p.row), at(played, CELL * p.col, CELL * p.row))
            << "the dot at (" << p.row << ", " << p.col << ") stays as it was";
    EXPECT_EQ(at(marked, 300, 400), at(played, 300, 400)) << "the ball stays as it was";
    mark_last_turn(shared_board());  // already showing: nothing more
    EXPECT_TRUE(same_picture(marked, take_shot()));

    unmark_last_turn();
    EXPECT_TRUE(same_picture(played, take_shot()));

    // A ball no longer on the turn's landing: nothing to mark.
    place_ball(CENTRE_ROW, CENTRE_COL);
    mark_last_turn(shared_board());
    EXPECT_TRUE(same_picture(played, take_shot()));
}

TEST_F(headless_test, a_mark_ring_over_a_trail_puts_the_trail_back_when_the_marks_go) {
    // A trail line through the neighbour (7, 6), under its ring while the marks are up.
    play_test::open_pitch();
    play_test::place_ball({CENTRE_ROW, CENTRE_COL});
    play_test::draw_board();
    forget_turns();
    line(300, 330, 300, 370);
    const screen_shot drawn = take_shot();
    moments.clear();
    headless::key(MARKER_KEY);  // the marks up
    headless::click(250, 400);  // a step down to (8, 5), an untouched point: the turn ends
    headless::on_event(record_moment);
    EXPECT_FALSE(fac_mutare(TOP_SIDE, TWO_PLAYERS));
    headless::on_event(nullptr);

    ASSERT_EQ(moments.size(), 2u);
    const screen_shot& up = moments[0].shot;
    EXPECT_EQ(at(up, 300 + 5, 350), PINK) << "the ring round (7, 6)";
    EXPECT_EQ(at(up, 300, 350 - 5), PINK) << "the ring over the trail line";
    EXPECT_EQ(at(up, 300, 350), PINK) << "the dot";
    const screen_shot after = take_shot();
    EXPECT_EQ(pixels_of(after, PINK), 0);
    for (const int y : {345, 346, 354, 355})
        EXPECT_EQ(at(after, 300, y), at(drawn, 300, y)) << "the trail line at y " << y;
    EXPECT_EQ(at(after, 300 + 5, 350), at(drawn, 300 + 5, 350));
}

// ---- The goals named -----------------------------------------------------------------

struct goal_names_case {
    match_mode mode;
    const char* top;
    const char* bottom;
};

class goal_names : public aids_match, public ::testing::WithParamInterface<goal_names_case> {};

TEST_P(goal_names, each_goal_is_named_centred_beside_it_and_touches_no_dot) {
    const goal_names_case& c = GetParam();
    write_board();
    ASSERT_TRUE(start_match(c.mode));
    const screen_shot s = take_shot();
    for (const auto& [text, y] :
         {std::pair{c.top, TOP_GOAL_LABEL_Y}, std::pair{c.bottom, BOTTOM_GOAL_LABEL_Y}}) {
        SCOPED_TRACE(text);
        const int w = text_width(SERIF_FONT, 1, text), h = text_height(SERIF_FONT, 1);
        const int x = GOAL_LABEL_CENTRE_X - w / 2;
        EXPECT_TRUE(play_test::shows_text(s, x, y, text, WHITE, SLATE, SERIF_FONT, 1));
        // Within its free area, and clear of the goal line's dots (radius 3 at y 50, 650).
        EXPECT_GE(x, 150);
        EXPECT_LE(x + w - 1, 350);
        EXPECT_TRUE(y + h - 1 < TOP_GOAL_Y - DOT_RADIUS || y > BOTTOM_GOAL_Y + DOT_RADIUS);
        EXPECT_LT(y + h - 1, 672) << "clear of the online status line";
    }
    EXPECT_EQ(goal_reason(TOP_SIDE, c.mode), std::string("The ball ended the turn in ") +
                                                 (std::string(c.top) == "Your goal" ? "your goal" : c.top) +
                                                 ".");
}

INSTANTIATE_TEST_SUITE_P(modes, goal_names,
                         ::testing::Values(goal_names_case{TWO_PLAYERS, "Player1's goal", "Player2's goal"},
                                           goal_names_case{AGAINST_COMPUTER, "Your goal", "Computer's goal"},
                                           goal_names_case{ONLINE_AS_TOP, "Your goal", "Friend's goal"},
                                           goal_names_case{ONLINE_AS_BOTTOM, "Friend's goal", "Your goal"}));

}  // namespace
