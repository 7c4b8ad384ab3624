// The strong computer: its listing of a turn's distinct results, every one of them once; it
// takes a win that is open at once, avoids a move after which the human scores at once when
// another move avoids it (also when its bound ends the look-ahead at once, or its own listing
// is cut), classifies every landing alike at the far end and one turn deeper, chooses the
// same on the same position, plays only turns the rules allow in whole seeded matches, and
// plays its path on screen as the classic computer plays its own.
#include <algorithm>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "ai/computer_turn.h"
#include "ai/strong_look_ahead.h"
#include "ai/strong_search.h"
#include "ai/turn_results.h"
#include "board/timing.h"
#include "gfx/headless.h"
#include "tests/computer_boards.h"
#include "tests/fixture.h"
#include "tests/program_match.h"

namespace {

using boards::cell;

// A small look-ahead, enough for what these boards ask and quick in a debug build.
constexpr strong_limits SMALL = {150'000, 4};

// A chain of steps from a point: the points between its start and its end are touched.
struct chain {
    cell from;
    std::vector<int> dirs;
};

// Builds a closed board with the chains open, or an open pitch, with the ball on `ball`
// (touched, as a turn finds it) and the points inside the chains touched.
void build(bool open, cell ball, const std::vector<chain>& chains) {
    if (open)
        lay_points_of_play(true);
    else
        closed_board();
    place_ball(ball.row, ball.col);
    for (const chain& c : chains) {
        if (!open) boards::open_chain(c.from.row, c.from.col, c.dirs);
        cell at = c.from;
        for (std::size_t k = 0; k + 1 < c.dirs.size(); ++k) {
            at = {at.row + dl[c.dirs[k]], at.col + dc[c.dirs[k]]};
            v[at.row][at.col].setHIT(1);
        }
    }
    v[ball.row][ball.col].setHIT(1);
}

// True when no segment of the point is free.
bool locked(int r, int c) {
    for (int d = 1; d <= 8; ++d)
        if (v[r][c].getV(d) == 0) return false;
    return true;
}

// True when the side to move can end a turn on `row`: every path tried, as small built
// boards allow. A human's own lock test comes first: a step that locks the ball is its loss,
// on the way or at the end.
bool can_land_on_row(int row, bool human) {
    std::function<bool(int, int)> from = [&](int r, int c) {
        for (int d = 1; d <= 8; ++d) {
            const int nr = r + dl[d], nc = c + dc[d];
            if (v[r][c].getV(d) != 0 || !is_point_of_play(nr, nc)) continue;
            set_segment(r, c, d, 1);
            bool found;
            if (human && locked(nr, nc))
                found = false;
            else if (v[nr][nc].getHIT() == 0)
                found = nr == row;
            else
                found = from(nr, nc);
            set_segment(r, c, d, 0);
            if (found) return true;
        }
        return false;
    };
    return from(xm, ym);
}

// The landings of the computer's one-step moves after which the human can score at once.
int moves_that_give_a_goal(int* safe) {
    int giving = 0;
    *safe = 0;
    const int r = xm, c = ym;
    for (int d = 1; d <= 8; ++d) {
        if (v[r][c].getV(d) != 0) continue;
        set_segment(r, c, d, 1);
        place_ball(r + dl[d], c + dc[d]);
        const int was = v[xm][ym].getHIT();
        v[xm][ym].setHIT(1);
        if (can_land_on_row(BOTTOM_GOAL_ROW, true))
            ++giving;
        else
            ++*safe;
        v[xm][ym].setHIT(was);
        place_ball(r, c);
        set_segment(r, c, d, 0);
    }
    return giving;
}

// Plays the chosen path on the board as the turn does, the landing touched.
void play_choice(const strong_choice& choice) {
    for (int d : choice.steps) take_step(d);
}

struct board_case {
    const char* name;
    bool open;
    cell ball;
    std::vector<chain> chains;
    std::vector<std::pair<cell, int>> used;  // segments used besides, by the point and direction
};

void PrintTo(const board_case& c, std::ostream* os) { *os << c.name; }

void build(const board_case& c) {
    build(c.open, c.ball, c.chains);
    for (const auto& [p, d] : c.used) set_segment(p.row, p.col, d, 1);
}

class strong_takes_a_goal : public headless_test, public ::testing::WithParamInterface<board_case> {};

TEST_P(strong_takes_a_goal, when_one_is_open_it_ends_its_turn_in_the_top_goal) {
    build(GetParam());
    ASSERT_TRUE(can_land_on_row(TOP_GOAL_ROW, false)) << "the board offers no goal";
    const board_snapshot before = snapshot_board();
    const strong_choice choice = choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN, SMALL);
    EXPECT_EQ(board_difference(before, snapshot_board()), "") << "the choice changed the board";
    ASSERT_TRUE(choice.found);
    EXPECT_EQ(broken_turn_rule(choice.steps), "");
    EXPECT_EQ(choice.landing_row, TOP_GOAL_ROW);
}

INSTANTIATE_TEST_SUITE_P(
    boards, strong_takes_a_goal,
    ::testing::Values(
        // On an open pitch one step up from the second row; any other step lands lower.
        board_case{"one_step", true, {2, 5}, {}, {}},
        // Up the middle through touched points, the pitch open round them.
        board_case{"through_touched_points", true, {5, 5}, {{{5, 5}, {1, 1, 1, 1}}}, {}},
        // Through a touched point with exactly one used segment, which the classic computer
        // never steps onto; every other step lands at once.
        board_case{"through_a_point_the_classic_refuses", true, {4, 5}, {{{4, 5}, {1, 1, 1}}}, {{{3, 5}, 7}}},
        // A closed board: the goal at the end of a bounce along touched points, beside a
        // step that locks the ball, a win too, but the goal is taken.
        board_case{"at_the_end_of_a_bounce", false, {4, 5}, {{{4, 5}, {3, 1, 1, 8}}, {{4, 5}, {8}}}, {}}));

// The limits a defence is checked under: the look-ahead the tests use elsewhere; a bound
// that ends the look-ahead before it has valued any move; and the listing of the computer's
// own turns cut after its first result, which on these boards is a move that gives a goal.
struct defence_case {
    board_case board;
    const char* limits_name;
    strong_limits limits;
};

void PrintTo(const defence_case& c, std::ostream* os) { *os << c.board.name << "_" << c.limits_name; }

class strong_defends : public headless_test, public ::testing::WithParamInterface<defence_case> {};

TEST_P(strong_defends, no_move_after_which_the_human_scores_at_once_when_another_avoids_it) {
    build(GetParam().board);
    int safe = 0;
    ASSERT_GT(moves_that_give_a_goal(&safe), 0) << "no move gives the human a goal";
    ASSERT_GT(safe, 0) << "no move avoids it";
    const strong_choice choice =
        choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN, GetParam().limits);
    ASSERT_TRUE(choice.found);
    ASSERT_EQ(broken_turn_rule(choice.steps), "");
    if (GetParam().limits.root_results == 1) {
        EXPECT_TRUE(choice.own_turns_cut) << "the cut was not reported";
    }
    play_choice(choice);
    EXPECT_FALSE(can_land_on_row(BOTTOM_GOAL_ROW, true)) << "landed on (" << xm << ", " << ym << ")";
}

const board_case DEFENCE_BOARDS[] = {
    // Up one looks best, but from there the human bounces down a touched column into the
    // goal (left with a free segment, so the human's own lock test does not stop it);
    // down one, the human has a step that scores nothing.
    {"up_into_a_bounce",
     false,
     {6, 5},
     {{{6, 5}, {1}}, {{5, 5}, {4, 5, 5, 5, 5, 5, 5, 6}}, {{13, 5}, {3}}, {{6, 5}, {5}}, {{7, 5}, {7, 7}}},
     {}},
    // The same on the right, the bounce going down the seventh column.
    {"up_right_into_a_bounce",
     false,
     {4, 5},
     {{{4, 5}, {2}}, {{3, 6}, {4, 5, 5, 5, 5, 5, 5, 5, 5, 6}}, {{13, 6}, {7}}, {{4, 5}, {7}}, {{4, 4}, {7}}},
     {}},
    // Near its own goal on an open pitch: a step down to the last row lets the human in.
    {"in_front_of_its_own_goal", true, {11, 5}, {}, {}}};

std::vector<defence_case> defence_cases() {
    std::vector<defence_case> cases;
    for (const board_case& b : DEFENCE_BOARDS) {
        cases.push_back({b, "small_look_ahead", SMALL});
        cases.push_back({b, "bound_trips_at_once", {1, 4}});
        if (!b.open) cases.push_back({b, "own_listing_cut", {SMALL.node_budget, 4, 1, STRONG_ROOT_STEPS}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(boards, strong_defends, ::testing::ValuesIn(defence_cases()));

// One classification of a landing: the far end of the look-ahead (read without listing the
// turns) and the judgement of each listed turn one turn deeper value every landing alike.
// On these boards the side to move has one turn, so the two must agree exactly.
struct landing_case {
    const char* name;
    board_case board;
    int mover;  // 0 the computer (the bottom side), 1 the human (the top side, under its own lock test)
    landing_kind kind;
};

void PrintTo(const landing_case& c, std::ostream* os) { *os << c.name; }

class landing_classification : public headless_test, public ::testing::WithParamInterface<landing_case> {};

TEST_P(landing_classification, the_far_end_and_the_turn_judged_agree) {
    using namespace strong_detail;
    const landing_case& c = GetParam();
    build(c.board);
    start_search(value_board_of(v, xm, ym), AGAINST_HUMAN, INT64_MAX);
    const side_rules& mover = S.sides[c.mover];
    turn_list list;
    std::int64_t steps = 0;
    list_turns(S.b, mover.attacked_row, {1000, 100'000}, list, steps);
    ASSERT_EQ(list.results.size(), 1u) << "the board should leave one turn";
    const turn_result& r = list.results[0];
    EXPECT_EQ(classify_landing(mover, row_of(r.landing), r.locked), c.kind);
    const int judged = landing_value(mover, r.landing, r.locked);
    const int far_end = far_end_value(0, c.mover);
    if (judged == LOSING_LANDING_WORTH) {
        EXPECT_EQ(far_end, -STRONG_WIN) << "the far end should see a loss";
    } else {
        EXPECT_EQ(far_end, far_end_worth(judged, 1)) << "one landing, valued as the turn judged it";
    }
    // One turn deeper, through the look-ahead itself: the same landing decides the same.
    if (c.mover == 0) {
        const int one_turn = look_ahead_value(value_board_of(v, xm, ym), AGAINST_HUMAN, 1);
        switch (outcome_of(mover, c.kind)) {
        case outcome::win: EXPECT_EQ(one_turn, STRONG_WIN); break;
        case outcome::loss: EXPECT_EQ(one_turn, -STRONG_WIN); break;
        case outcome::open:
            EXPECT_NE(one_turn, STRONG_WIN);
            EXPECT_NE(one_turn, -STRONG_WIN);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    boards, landing_classification,
    ::testing::Values(
        // The goal corners have one free segment on the shipped board, so a landing there
        // leaves the ball locked: in the computer's own goal it is an own goal all the same.
        landing_case{"computer_into_its_own_goal_corner",
                     {"", false, {12, 5}, {{{12, 5}, {6}}}, {}},
                     0,
                     landing_kind::own_goal},
        landing_case{"computer_into_the_attacked_goal_corner",
                     {"", false, {2, 5}, {{{2, 5}, {8}}}, {}},
                     0,
                     landing_kind::goal_scored},
        // The human's own lock test runs before the goal is looked at.
        landing_case{"human_into_the_attacked_goal_corner",
                     {"", false, {12, 5}, {{{12, 5}, {6}}}, {}},
                     1,
                     landing_kind::lock},
        landing_case{"human_into_its_own_goal_corner",
                     {"", false, {2, 5}, {{{2, 5}, {8}}}, {}},
                     1,
                     landing_kind::lock},
        landing_case{"computer_into_the_middle_of_the_goal",
                     {"", false, {2, 5}, {{{2, 5}, {1}}, {{1, 5}, {3}}}, {}},
                     0,
                     landing_kind::goal_scored},
        landing_case{"human_into_the_middle_of_its_own_goal",
                     {"", false, {2, 5}, {{{2, 5}, {1}}, {{1, 5}, {3}}}, {}},
                     1,
                     landing_kind::own_goal},
        landing_case{"computer_locks_the_ball_on_the_pitch",
                     {"", false, {7, 5}, {{{7, 5}, {3}}}, {}},
                     0,
                     landing_kind::lock},
        landing_case{"human_locks_the_ball_on_the_pitch",
                     {"", false, {7, 5}, {{{7, 5}, {3}}}, {}},
                     1,
                     landing_kind::lock},
        landing_case{"computer_lands_on_the_pitch",
                     {"", false, {7, 5}, {{{7, 5}, {3}}, {{7, 6}, {3}}}, {}},
                     0,
                     landing_kind::ordinary},
        landing_case{"computer_through_a_touched_point_to_its_own_goal_corner",
                     {"", false, {11, 5}, {{{11, 5}, {5, 6}}}, {}},
                     0,
                     landing_kind::own_goal}));

// The strong computer on the board and on screen.
using strong_computer_turn = headless_test;

TEST_F(strong_computer_turn, strong_chooses_the_same_on_the_same_position) {
    // Positions of the benchmark corpus, each chosen from twice with another in between, so
    // that nothing left over from one choice can change the next.
    const std::vector<corpus_board> corpus = read_shipped_corpus();
    ASSERT_GE(corpus.size(), 40u);
    for (std::size_t k = 0; k < 40; k += 8) {
        SCOPED_TRACE(corpus[k].kind + " " + corpus[k].board);
        set_up_board(corpus[k]);
        const strong_choice first = choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN, SMALL);
        set_up_board(corpus[k + 1]);
        (void)choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN, SMALL);
        set_up_board(corpus[k]);
        const strong_choice again = choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN, SMALL);
        EXPECT_EQ(first.steps, again.steps);
        EXPECT_EQ(first.value, again.value);
        EXPECT_EQ(first.nodes, again.nodes);
        EXPECT_EQ(broken_turn_rule(first.steps), "");
    }
}

struct match_case {
    const char* name;
    match_player top, bottom;
    std::uint32_t seed;
};

void PrintTo(const match_case& c, std::ostream* os) { *os << c.name << "_seed_" << c.seed; }

class strong_matches : public headless_test, public ::testing::WithParamInterface<match_case> {};

TEST_P(strong_matches, every_path_is_a_turn_the_rules_allow_and_the_match_is_decided) {
    const match_case& c = GetParam();
    const match_record m =
        play_program_match(c.top, c.bottom, c.seed, c.top == match_player::defend ? 0 : OPENING_TURNS, SMALL);
    SCOPED_TRACE("steps " + m.steps);
    EXPECT_EQ(m.illegal, "");
    EXPECT_FALSE(m.strong_moves.empty());
    EXPECT_NE(m.winner, NO_SIDE) << m.how;
}

INSTANTIATE_TEST_SUITE_P(
    seeds, strong_matches,
    ::testing::Values(match_case{"strong_top", match_player::strong, match_player::classic, 1},
                      match_case{"strong_top", match_player::strong, match_player::classic, 2},
                      match_case{"strong_bottom", match_player::classic, match_player::strong, 1},
                      match_case{"strong_bottom", match_player::classic, match_player::strong, 2},
                      match_case{"against_defending_human", match_player::defend, match_player::strong, 1},
                      match_case{"against_defending_human", match_player::defend, match_player::strong, 2}));

// The classic computer's turn and the strong one's on a board with one path open to both:
// the same pixels, pauses, board and ball.
TEST_F(strong_computer_turn, strong_plays_its_path_on_screen_as_the_classic_computer_does) {
    const std::vector<int> dirs = {1, 2, 3};
    auto set_up = [&] { boards::lay_one_open_path(dirs); };
    set_up();
    const std::int64_t t0 = headless::now_ms();
    ASSERT_FALSE(computer());
    const std::int64_t classic_ms = headless::now_ms() - t0;
    const screen_shot classic_shot = take_shot();
    const board_snapshot classic_board = snapshot_board();
    const cell classic_ball{xm, ym};

    set_up();
    const std::int64_t t1 = headless::now_ms();
    ASSERT_FALSE(strong_computer(shared_board()));
    EXPECT_EQ(headless::now_ms() - t1, classic_ms);
    EXPECT_EQ(classic_ms, static_cast<std::int64_t>(dirs.size()) * STEP_PAUSE_MS);
    EXPECT_TRUE(same_picture(classic_shot, take_shot()));
    EXPECT_EQ(board_difference(classic_board, snapshot_board()), "");
    EXPECT_EQ((cell{xm, ym}), classic_ball);
    EXPECT_EQ(mingeY, v[xm][ym].getY());
}

TEST_F(strong_computer_turn, strong_without_a_turn_it_can_finish_loses_and_leaves_the_board) {
    // Every segment closed but one, which leads to a touched point with nothing beyond.
    boards::closed_board_ball_touched();
    set_segment(CENTRE_ROW, CENTRE_COL, 1, 0);
    v[CENTRE_ROW - 1][CENTRE_COL].setHIT(1);
    const board_snapshot before = snapshot_board();
    EXPECT_TRUE(strong_computer(shared_board()));
    EXPECT_EQ(board_difference(before, snapshot_board()), "");
    EXPECT_EQ((cell{xm, ym}), (cell{CENTRE_ROW, CENTRE_COL}));
}

// The window while the strong computer thinks, on a board whose look-ahead takes far more
// steps than pass between two looks at the window.
void long_think_board() {
    headless::reset();
    set_up_board({"built", "block4x5"});
}

TEST(strong_window, closing_the_window_while_it_thinks_ends_the_game_with_status_0) {
    EXPECT_EXIT(
        {
            long_think_board();
            headless::close_window(headless::now_ms() + 1);
            (void)choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN);
            std::exit(3);  // reached only if the look-ahead never let the window answer
        },
        testing::ExitedWithCode(0), "");
}

TEST(strong_window, input_while_it_thinks_is_kept_and_changes_nothing) {
    long_think_board();
    const strong_choice quiet = choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN, SMALL);
    EXPECT_FALSE(mouseup());

    long_think_board();
    const std::int64_t start = headless::now_ms();
    headless::click(120, 330, start + 1);
    headless::key('x', start + 2);
    const strong_choice busy = choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN, SMALL);
    EXPECT_EQ(headless::pending_events(), 0) << "the window was not looked at during the look-ahead";
    EXPECT_EQ(busy.nodes, quiet.nodes);
    EXPECT_EQ(busy.steps, quiet.steps);
    // Both are still there for whoever reads input next.
    EXPECT_TRUE(mouseup());
    EXPECT_EQ(mouseclickx(), 120);
    EXPECT_EQ(mouseclicky(), 330);
    ASSERT_TRUE(kbhit());
    EXPECT_EQ(getch(), 'x');
}

}  // namespace

// A turn's result as the rules see it: where it lands and which segments it used, each
// segment named by the cell and direction 1..4 it leaves from.
using turn_outcome = std::pair<int, std::set<std::pair<int, int>>>;

std::pair<int, int> segment_name(int row, int col, int d) {
    if (d <= 4) return {row * COLS + col, d};
    return {(row + dl[d]) * COLS + col + dc[d], opposite(d)};
}

// Every result of the turn from the ball, every order of steps tried.
std::set<turn_outcome> every_result() {
    std::set<turn_outcome> found;
    std::set<std::pair<int, int>> used;
    std::function<void(int, int)> from = [&](int r, int c) {
        for (int d = 1; d <= 8; ++d) {
            if (v[r][c].getV(d) != 0) continue;
            const int nr = r + dl[d], nc = c + dc[d];
            set_segment(r, c, d, 1);
            used.insert(segment_name(r, c, d));
            if (v[nr][nc].getHIT() == 0)
                found.insert({nr * COLS + nc, used});
            else
                from(nr, nc);
            used.erase(segment_name(r, c, d));
            set_segment(r, c, d, 0);
        }
    };
    from(xm, ym);
    return found;
}

// On the corpus's boards from short matches, the listing holds every result of the turn,
// each exactly once, each reached by a path the rules allow.
TEST(turn_listing, every_distinct_result_once) {
    using namespace strong_detail;
    int boards_checked = 0;
    std::size_t results_checked = 0;
    for (const corpus_board& b : read_shipped_corpus()) {
        if (b.kind != "random" && b.kind != "attack") continue;
        set_up_board(b);
        value_board board = at_turn_start(value_board_of(v, xm, ym));
        turn_list list;
        std::int64_t steps = 0;
        list_turns(board, TOP_GOAL_ROW, {1'000'000, 100'000'000}, list, steps);
        ASSERT_FALSE(list.cut) << b.board;
        std::set<turn_outcome> listed;
        for (const turn_result& r : list.results) {
            const std::vector<int> dirs(list.dirs.begin() + r.first, list.dirs.begin() + r.first + r.steps);
            ASSERT_EQ(broken_turn_rule(dirs), "") << b.board;
            std::set<std::pair<int, int>> used;
            int row = xm, col = ym;
            for (const int d : dirs) {
                used.insert(segment_name(row, col, d));
                row += dl[d];
                col += dc[d];
            }
            ASSERT_EQ(row * COLS + col, r.landing) << b.board;
            ASSERT_TRUE(listed.insert({r.landing, used}).second) << "a result listed twice: " << b.board;
        }
        ASSERT_EQ(listed, every_result()) << b.board;
        ++boards_checked;
        results_checked += listed.size();
    }
    // The corpus must really have given boards to compare, with more than trivial turns.
    EXPECT_GT(boards_checked, 100);
    EXPECT_GT(results_checked, static_cast<std::size_t>(boards_checked) * 3);
}
