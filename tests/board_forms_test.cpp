// Every form the board is kept in plays a turn as the referee does: random matches from the
// fresh board, and at every turn the same steps played on the referee's value board, on a
// grid of points by the replay the computer and the online friend are shown with, and on the
// strong computer's board by its listing's play and take-back; and the classic search's
// chosen path, found on a grid of points, is a turn the referee accepts where it says it
// lands. (The human turn against the referee is in the server's turn rules test.)
#include <random>
#include <string>
#include <vector>

#include "ai/path_search.h"
#include "ai/search_engine.h"
#include "ai/segment_bits.h"
#include "ai/turn_results.h"
#include "board/turn_replay.h"
#include "rules/turn_rules.h"
#include "tests/fixture.h"

namespace {

// A grid of points holding the value board: the flags and touched flags of every cell, the
// points at their pixel positions, and the ball on it.
struct grid_copy {
    punct points[ROWS][COLS];
    int row = 0, col = 0, x = 0, y = 0;

    explicit grid_copy(const value_board& b) {
        fill_grid(points, b);
        board().put_ball(b.ball);
    }
    grid_copy(const grid_copy&) = delete;
    grid_copy& operator=(const grid_copy&) = delete;

    grid_board board() { return {points, &row, &col, &x, &y}; }
};

// The first cell where two boards differ, or "".
std::string difference(const value_board& want, const value_board& got) {
    if (want.ball != got.ball)
        return "ball at " + std::to_string(got.ball) + " instead of " + std::to_string(want.ball);
    for (int c = 0; c < CELLS; ++c) {
        if (!is_point_of_play(row_of(c), col_of(c))) continue;
        if (want.closed[c] != got.closed[c]) return "segments of cell " + std::to_string(c);
        if (want.touched[c] != got.touched[c]) return "touched flag of cell " + std::to_string(c);
    }
    return "";
}

// A random whole turn from b's ball, made by the referee's own step: open steps at random
// until one lands on an untouched point or locks the ball. Empty when the ball is stuck.
std::vector<int> random_turn(value_board b, std::mt19937& random) {
    std::vector<int> steps;
    for (;;) {
        std::vector<int> open;
        for (int d = 1; d <= 8; ++d)
            if (step_open(b, d)) open.push_back(d);
        if (open.empty()) return {};
        const int d = open[random() % open.size()];
        EXPECT_TRUE(play_step(b, d));
        steps.push_back(d);
        if (!b.touched[b.ball] || ball_locked(b)) return steps;
    }
}

// The turn replayed on a grid of points, as the computer's and the friend's are shown.
// The replay leaves the landing untouched, as the computer's turn does; the referee touches
// it at once unless the turn locked the ball.
value_board after_replay(const value_board& before, const std::vector<int>& steps, turn_verdict verdict) {
    grid_copy grid(before);
    replay_turn(grid.board(), steps);
    EXPECT_EQ(grid.x, CELL * grid.col) << "the ball's pixels follow it";
    EXPECT_EQ(grid.y, CELL * grid.row);
    if (verdict != turn_verdict::lock) grid.points[grid.row][grid.col].setHIT(1);
    return value_board_of(grid.points, grid.row, grid.col);
}

// Turns whose listing was complete, so that the listing's having them was checked.
int listings_checked = 0;

// The same steps as one listed result of the strong computer's board, played and taken back.
void check_listing_board(const value_board& before, const std::vector<int>& steps, const value_board& referee,
                         turn_verdict verdict) {
    using namespace strong_detail;
    value_board b = at_turn_start(before);
    const value_board start = b;
    turn_list list;
    list.dirs.assign(steps.begin(), steps.end());
    search_detail::key128 used{0, 0};
    int at = b.ball;
    for (const int d : steps) {
        used ^= search_detail::segment_key(at, d);
        at += step_offset(d);
    }
    // A turn that locks the ball on a touched point is no result of a listing: the listing
    // treats that point as a dead end, so its play and take-back are not for it.
    if (verdict == turn_verdict::lock && before.touched[at]) return;
    const strong_detail::turn_result r = {at, 0, static_cast<std::uint16_t>(steps.size()),
                                          ball_locked(referee), used};
    play_result(b, list, r);
    value_board want = referee;
    if (verdict == turn_verdict::lock) want.touched[want.ball] = true;  // the listing touches every landing
    EXPECT_EQ(difference(want, b), "") << "the strong computer's board after the turn";
    take_back_result(b, list, r, start.ball);
    EXPECT_EQ(difference(start, b), "") << "the strong computer's board after the take-back";

    // The listing itself has the turn, unless the listing was too big to finish (late in a
    // random match the touched region can be huge).
    turn_list all;
    std::int64_t counted = 0;
    list_turns(b, TOP_GOAL_ROW, {20'000, 200'000}, all, counted);
    EXPECT_EQ(difference(start, b), "") << "listing leaves the board as it was";
    if (all.cut) return;
    ++listings_checked;
    bool listed = false;
    for (const strong_detail::turn_result& x : all.results)
        listed = listed || (x.landing == at && x.used == used);
    EXPECT_TRUE(listed) << "the listing has the turn";
}

// The classic search's path from the position, found on a grid of points, is a whole turn
// by the referee's rules that lands where the search says.
void check_search_path(const value_board& before, side mover) {
    grid_copy grid(before);
    const search_result found = search_path(grid.points, grid.row, grid.col, step_rule::enter_closed);
    if (found.summary.dir == NO_PATH) return;
    std::vector<int> steps;
    for (int i = 1; i <= found.summary.dir; ++i) steps.push_back(Best[i].dir);
    value_board b = before;
    const turn_result r = play_turn(b, mover, steps);
    ASSERT_NE(r.verdict, turn_verdict::illegal) << "the search's path is a turn";
    EXPECT_EQ(b.ball, cell_of(found.summary.x, found.summary.y));
}

TEST(board_forms, every_form_plays_each_turn_as_the_referee_does) {
    constexpr unsigned MATCHES = 60;
    int turns = 0, locks = 0, goals = 0;
    headless::reset();
    int gd = 0, gm = 0;
    initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
    for (unsigned seed = 1; seed <= MATCHES; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        value_board referee = fresh_board();
        side mover = TOP_SIDE;
        for (bool over = false; !over; mover = other_side(mover)) {
            const value_board before = referee;
            const std::vector<int> steps = random_turn(before, random);
            if (steps.empty()) break;
            ++turns;
            const turn_result r = play_turn(referee, mover, steps);
            ASSERT_NE(r.verdict, turn_verdict::illegal) << "a turn made of the referee's own steps";
            EXPECT_EQ(difference(referee, after_replay(before, steps, r.verdict)), "") << "the replay's grid";
            check_listing_board(before, steps, referee, r.verdict);
            check_search_path(before, mover);
            if (HasFailure()) return;
            over = r.verdict != turn_verdict::goes_on;
            locks += r.verdict == turn_verdict::lock;
            goals += r.verdict == turn_verdict::goal;
        }
    }
    // Both endings came up, so the forms were compared on them too.
    EXPECT_GT(locks, 0);
    EXPECT_GT(goals, 0);
    EXPECT_GT(listings_checked, turns / 2);
    RecordProperty("turns", turns);
}

}  // namespace
