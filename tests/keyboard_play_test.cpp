// Playing a turn with the keys: each direction key against a click on the neighbour it
// names, on a table of positions, and Undo by key against a click on "Undo". A key does
// what that click does when its step is open, and nothing at all when it is not.
#include <string>
#include <vector>

#include "play/human_move.h"
#include "tests/play_fixture.h"

using namespace play_test;

namespace {

// The keys of each direction 1..8 (up, then clockwise): keypad digit, letter, its capital.
struct direction_keys {
    int direction;
    char digit, letter, capital;
};
constexpr direction_keys KEYS[] = {
    {1, '8', 'w', 'W'}, {2, '9', 'e', 'E'}, {3, '6', 'd', 'D'}, {4, '3', 'c', 'C'},
    {5, '2', 'x', 'X'}, {6, '1', 'z', 'Z'}, {7, '4', 'a', 'A'}, {8, '7', 'q', 'Q'},
};

// A position: the ball's point and how the board around it is laid.
struct position_case {
    const char* name;
    cell ball;
    std::vector<int> used;      // segments at the ball already used
    std::vector<cell> touched;  // neighbours a step onto goes on with the turn
};

void PrintTo(const position_case& c, std::ostream* os) { *os << c.name; }

void lay(const position_case& p) {
    open_pitch();
    touch_border();
    for (int d : p.used) set_segment(p.ball.row, p.ball.col, d, 1);
    for (cell t : p.touched) v[t.row][t.col].setHIT(1);
    place_ball(p.ball);
    draw_board();
}

// What a turn ended with.
struct turn_seen {
    bool decided = false, waiting = false;
    board_snapshot board{};
    cell ball{};
    screen_shot screen;
};

turn_seen play(const position_case& p, void (*script)(const position_case&, int), int arg) {
    headless::reset();
    int gd = 0, gm = 0;
    initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
    clear_board();
    lay(p);
    script(p, arg);
    turn_seen t;
    try {
        t.decided = fac_mutare(TOP_SIDE, TWO_PLAYERS);
    } catch (const headless::script_exhausted&) {
        t.waiting = true;
    }
    t.board = snapshot_board();
    t.ball = {xm, ym};
    t.screen = take_shot();
    return t;
}

void click_neighbour(const position_case& p, int d) {
    headless::click(px_x(p.ball) + CELL * dc[d], px_y(p.ball) + CELL * dl[d]);
}
void type(const position_case&, int c) { headless::key(c); }
void nothing(const position_case&, int) {}

::testing::AssertionResult same_turn(const turn_seen& a, const turn_seen& b) {
    if (a.decided != b.decided || a.waiting != b.waiting)
        return ::testing::AssertionFailure() << "other outcome";
    if (!(a.ball == b.ball)) return ::testing::AssertionFailure() << "ball elsewhere";
    const std::string diff = board_difference(a.board, b.board);
    if (!diff.empty()) return ::testing::AssertionFailure() << diff;
    return same_picture(a.screen, b.screen);
}

class direction_key : public headless_test, public ::testing::WithParamInterface<position_case> {};

TEST_P(direction_key, steps_as_a_click_on_its_neighbour_or_does_nothing) {
    const position_case& p = GetParam();
    lay(p);
    bool open[9] = {};
    for (int d = 1; d <= 8; ++d)
        open[d] = v[p.ball.row][p.ball.col].getV(d) == 0 &&
                  v[p.ball.row + dl[d]][p.ball.col + dc[d]].getV(opposite(d)) == 0;
    const turn_seen untouched = play(p, nothing, 0);
    for (const direction_keys& k : KEYS) {
        const turn_seen by_click = play(p, click_neighbour, k.direction);
        for (char c : {k.digit, k.letter, k.capital}) {
            SCOPED_TRACE(std::string("key '") + c + "', direction " + std::to_string(k.direction));
            const turn_seen by_key = play(p, type, c);
            EXPECT_TRUE(same_turn(by_key, open[k.direction] ? by_click : untouched));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    positions, direction_key,
    ::testing::Values(position_case{"centre_all_open", {7, 5}, {}, {}},
                      position_case{"half_used_with_touched_neighbours", {7, 5}, {1, 4, 6}, {{6, 6}, {7, 6}}},
                      position_case{"beside_the_left_touchline", {7, 2}, {5}, {}},
                      position_case{"in_the_top_goal_mouth", {2, 5}, {3}, {}},
                      position_case{"locked_but_one", {5, 5}, {1, 2, 3, 4, 5, 6, 7}, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

using undo_key = headless_test;

// Two steps up onto touched points, then the last one taken back: by `undo` (a key), or
// by a click on "Undo" when it is -1.
void two_steps_then_undo(const position_case&, int undo) {
    headless::key('w');
    headless::key('w');
    if (undo < 0)
        headless::click(UNDO_X, UNDO_Y);
    else
        headless::key(undo);
}

TEST_F(undo_key, takes_back_the_last_step_as_a_click_on_undo_does) {
    const position_case p{"two_touched_steps", {7, 5}, {}, {{6, 5}, {5, 5}}};
    const turn_seen by_click = play(p, two_steps_then_undo, -1);
    EXPECT_TRUE(by_click.waiting);
    EXPECT_EQ(by_click.ball, (cell{6, 5})) << "one of two steps taken back";
    for (int c : {8, int{'u'}, int{'U'}}) {
        SCOPED_TRACE("key " + std::to_string(c));
        EXPECT_TRUE(same_turn(play(p, two_steps_then_undo, c), by_click));
    }
}

}  // namespace
