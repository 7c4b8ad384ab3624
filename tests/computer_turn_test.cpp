// The computer's turn on small boards built so that one path is open to it: the path
// replayed step by step with its pauses, what it draws, what it leaves on the board
// and in the ball, and what it does when the search finds no path.
#include "ai/computer_turn.h"

#include <set>
#include <vector>

#include "ai/path_search.h"
#include "board/timing.h"
#include "tests/computer_boards.h"
#include "tests/fixture.h"

namespace {

using boards::cell;

constexpr cell CENTRE{CENTRE_ROW, CENTRE_COL};
constexpr int RING = 4;  // pixels from a point: inside the ball (radius 5), outside the dot (radius 3)

cell step_from(cell p, int d) { return {p.row + dl[d], p.col + dc[d]}; }

// The points of a path from the centre: the ball's point, each point reached, the landing last.
std::vector<cell> points_of(const std::vector<int>& dirs) {
    std::vector<cell> pts{CENTRE};
    for (int d : dirs) pts.push_back(step_from(pts.back(), d));
    return pts;
}

// The colour RING pixels from point k of the path, straight out in an orthogonal
// direction that no trail line at that point takes: the ball's colour when the ball is
// drawn there, the background once it has been painted over.
int ring_colour(const std::vector<int>& dirs, std::size_t k) {
    std::set<int> trails;
    if (k < dirs.size()) trails.insert(dirs[k]);
    if (k > 0) trails.insert(opposite(dirs[k - 1]));
    const std::vector<cell> pts = points_of(dirs);
    const punct& p = v[pts[k].row][pts[k].col];
    for (int d : {1, 3, 5, 7})
        if (!trails.count(d)) return getpixel(p.getX() + RING * dc[d], p.getY() + RING * dl[d]);
    ADD_FAILURE() << "no free side at point " << k;
    return -1;
}

// The colours found in the box a size-1 label occupies at (x, y).
std::set<int> colours_in_label(int x, int y, const char* text) {
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    std::set<int> found;
    for (int px = x; px < x + textwidth(text); ++px)
        for (int py = y; py < y + textheight(text); ++py) found.insert(getpixel(px, py));
    return found;
}

// The screen and drawing state a human turn leaves: its own label highlighted, the
// other plain, text size 4, drawing in near-white on the background colour.
void as_after_a_human_turn() {
    boards::draw_pitch_and_ball();
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    setcolor(WHITE);
    outtextxy(50, 620, "Computer");
    setbkcolor(SEA_GREEN);
    outtextxy(50, 60, "Player");
    setbkcolor(SLATE);
    settextstyle(SERIF_FONT, HORIZ_DIR, 4);  // the human turn ends with "Undo" in size 4
    outtextxy(320, 50, "Undo");
    setcolor(NEAR_WHITE);
}

// What a click in the middle of a pause sees: the ball's grid position and which
// points of the path show the ball.
struct sample {
    cell ball;
    std::vector<std::size_t> showing;
};
std::vector<int> sampled_dirs;
std::vector<sample> samples;

void take_sample() {
    sample s{{xm, ym}, {}};
    for (std::size_t k = 0; k <= sampled_dirs.size(); ++k)
        if (ring_colour(sampled_dirs, k) == WHITE) s.showing.push_back(k);
    samples.push_back(s);
}

struct path_case {
    const char* name;
    std::vector<int> dirs;  // from the centre; every point before the last is touched
};

void PrintTo(const path_case& c, std::ostream* os) { *os << c.name; }

class computer_path : public headless_test, public ::testing::WithParamInterface<path_case> {};

TEST_P(computer_path, replays_each_step_with_a_pause_and_leaves_the_ball_on_the_landing_point) {
    const std::vector<int>& dirs = GetParam().dirs;
    const std::size_t n = dirs.size();
    const std::vector<cell> pts = points_of(dirs);
    const cell landing = pts.back();

    boards::closed_board_ball_touched();
    for (std::size_t k = 0; k < n; ++k) {
        set_segment(pts[k].row, pts[k].col, dirs[k], 0);
        v[pts[k].row][pts[k].col].setHIT(1);
    }
    as_after_a_human_turn();

    board_snapshot expected = snapshot_board();
    for (std::size_t k = 0; k < n; ++k) {
        expected.flag[pts[k].row][pts[k].col][dirs[k]] = 1;
        expected.flag[pts[k + 1].row][pts[k + 1].col][opposite(dirs[k])] = 1;
    }

    // A click in the middle of each pause (away from the pitch) looks at the screen.
    const std::int64_t t0 = headless::now_ms();
    for (std::size_t k = 0; k < n; ++k)
        headless::click(5, 5, t0 + static_cast<std::int64_t>(k) * STEP_PAUSE_MS + STEP_PAUSE_MS / 2);
    sampled_dirs = dirs;
    samples.clear();
    headless::on_event(take_sample);
    const bool decided = computer();
    headless::on_event(nullptr);

    EXPECT_FALSE(decided);
    EXPECT_EQ(headless::now_ms() - t0, static_cast<std::int64_t>(n) * STEP_PAUSE_MS);
    ASSERT_EQ(samples.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
        SCOPED_TRACE("pause after step " + std::to_string(k + 1));
        EXPECT_EQ(samples[k].showing, std::vector<std::size_t>{k + 1});
        // The ball globals follow only with the last step.
        EXPECT_EQ(samples[k].ball, k + 1 < n ? CENTRE : landing);
    }

    EXPECT_EQ(board_difference(expected, snapshot_board()), "");
    EXPECT_EQ(v[landing.row][landing.col].getHIT(), 0);
    EXPECT_EQ((cell{xm, ym}), landing);
    EXPECT_EQ(mingeX, v[landing.row][landing.col].getX());
    EXPECT_EQ(mingeY, v[landing.row][landing.col].getY());

    // Dots back in white where the ball passed, the old near-white ball gone, the
    // ball in white on the landing point only, and the trail in white.
    for (std::size_t k = 0; k <= n; ++k) {
        SCOPED_TRACE("point " + std::to_string(k));
        const punct& p = v[pts[k].row][pts[k].col];
        EXPECT_EQ(getpixel(p.getX(), p.getY()), WHITE);
        EXPECT_EQ(ring_colour(dirs, k), k == n ? WHITE : SLATE);
        if (k < n) {
            const punct& q = v[pts[k + 1].row][pts[k + 1].col];
            EXPECT_EQ(getpixel((p.getX() + q.getX()) / 2, (p.getY() + q.getY()) / 2), WHITE);
        }
    }

    // The clicks made meanwhile are still pending for the match loop to drop.
    EXPECT_TRUE(mouseup());
}

INSTANTIATE_TEST_SUITE_P(paths, computer_path,
                         ::testing::Values(path_case{"one_step", {1}}, path_case{"three_steps", {1, 2, 8}},
                                           path_case{"into_the_bottom_goal", {5, 5, 5, 5, 5, 5}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class computer_turn : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        boards::closed_board_ball_touched();
    }
};

TEST_F(computer_turn, labels_move_the_highlight_to_the_computer_and_leave_size_1_white_on_slate) {
    set_segment(CENTRE_ROW, CENTRE_COL, 1, 0);
    as_after_a_human_turn();
    computer();
    // Both labels in the colour the human turn left; only "Computer" on the highlight.
    EXPECT_EQ(colours_in_label(50, 60, "Player"), (std::set<int>{SLATE, NEAR_WHITE}));
    EXPECT_EQ(colours_in_label(50, 620, "Computer"), (std::set<int>{SEA_GREEN, NEAR_WHITE}));
    EXPECT_EQ(gettextsize(), 1);
    EXPECT_EQ(gettextfont(), SERIF_FONT);
    EXPECT_EQ(getbkcolor(), SLATE);
    EXPECT_EQ(getcolor(), WHITE);
}

TEST_F(computer_turn, ball_and_trail_go_to_the_landing_points_stored_position) {
    // A point stored off its grid position: the ball follows the stored one.
    v[6][5].setX(262);
    v[6][5].setY(288);
    set_segment(CENTRE_ROW, CENTRE_COL, 1, 0);
    as_after_a_human_turn();
    computer();
    EXPECT_EQ((cell{xm, ym}), (cell{6, 5}));
    EXPECT_EQ(mingeX, 262);
    EXPECT_EQ(mingeY, 288);
    EXPECT_EQ(getpixel(262, 288), WHITE);
    EXPECT_EQ(getpixel(262 + RING, 288), WHITE);
    EXPECT_EQ(getpixel(250, 300 + RING), SLATE);  // nothing drawn where the grid would put it
}

// Frees every segment of (6, 5) but the one to its upper left: a point with exactly one
// used segment, which the ordinary search refuses to enter.
void refused_point_above_the_ball() {
    for (int d = 1; d <= 7; ++d) set_segment(6, 5, d, 0);
}

struct no_path_case {
    const char* name;
    void (*build)();
    bool moves;    // whether the computer still has a move
    cell landing;  // where it lands when it has one
};

void PrintTo(const no_path_case& c, std::ostream* os) { *os << c.name; }

class computer_without_path : public headless_test, public ::testing::WithParamInterface<no_path_case> {};

TEST_P(computer_without_path, falls_back_or_gives_up_with_board_and_ball_consistent) {
    const no_path_case& tc = GetParam();
    boards::closed_board_ball_touched();
    tc.build();
    as_after_a_human_turn();
    const board_snapshot before = snapshot_board();
    const std::int64_t t0 = headless::now_ms();

    const bool decided = computer();

    EXPECT_EQ(ind, 1);
    if (tc.moves) {
        EXPECT_FALSE(decided);
        EXPECT_EQ((cell{xm, ym}), tc.landing);
        EXPECT_EQ(headless::now_ms() - t0, STEP_PAUSE_MS);
        board_snapshot expected = before;
        int d = 1;
        while (step_from(CENTRE, d) != tc.landing) ++d;
        expected.flag[CENTRE_ROW][CENTRE_COL][d] = 1;
        expected.flag[tc.landing.row][tc.landing.col][opposite(d)] = 1;
        EXPECT_EQ(board_difference(expected, snapshot_board()), "");
    } else {
        // The loss is the caller's to show; nothing of the board or the ball moved.
        EXPECT_TRUE(decided);
        EXPECT_EQ((cell{xm, ym}), CENTRE);
        EXPECT_EQ(mingeX, 250);
        EXPECT_EQ(mingeY, 350);
        EXPECT_EQ(headless::now_ms(), t0);
        EXPECT_EQ(board_difference(before, snapshot_board()), "");
        EXPECT_EQ(getpixel(250 + RING, 350), NEAR_WHITE);  // the human's ball is still drawn
    }
    EXPECT_EQ(getbkcolor(), SLATE);
}

INSTANTIATE_TEST_SUITE_P(cases, computer_without_path,
                         ::testing::Values(no_path_case{"only_a_refused_point_the_fallback_enters_it",
                                                        refused_point_above_the_ball,
                                                        true,
                                                        {6, 5}},
                                           no_path_case{
                                               "an_ordinary_path_is_kept_over_a_better_refused_point",
                                               [] {
                                                   refused_point_above_the_ball();
                                                   set_segment(CENTRE_ROW, CENTRE_COL, 3, 0);
                                               },
                                               true,
                                               {7, 6}},
                                           no_path_case{"a_touched_dead_end",
                                                        [] {
                                                            set_segment(CENTRE_ROW, CENTRE_COL, 1, 0);
                                                            v[6][5].setHIT(1);
                                                        },
                                                        false,
                                                        {}},
                                           no_path_case{"the_ball_locked", [] {}, false, {}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
