// The board file shipped with the game: it loads, its closed segments and touched points
// follow the drawn outline, and both goals can be reached from the centre.
#include <queue>
#include <set>

#include "tests/board_test_files.h"

namespace {

// The drawn outline as pixel segments, and the area it encloses: the pitch rectangle and
// the two goal boxes.
struct pixel_line {
    int x0, y0, x1, y1;
};
constexpr pixel_line DRAWN[] = {
    {200, 50, 300, 50},  {50, 100, 200, 100},  {300, 100, 450, 100}, {200, 50, 200, 100},
    {300, 50, 300, 100}, {50, 100, 50, 600},   {450, 100, 450, 600}, {200, 650, 300, 650},
    {50, 600, 200, 600}, {300, 600, 450, 600}, {200, 600, 200, 650}, {300, 600, 300, 650},
};

// Points are in doubled pixels so the midpoint of a segment is whole.
bool on_drawn_line(int x2, int y2) {
    for (const pixel_line& l : DRAWN) {
        bool on_x = std::min(l.x0, l.x1) * 2 <= x2 && x2 <= std::max(l.x0, l.x1) * 2;
        bool on_y = std::min(l.y0, l.y1) * 2 <= y2 && y2 <= std::max(l.y0, l.y1) * 2;
        if (on_x && on_y) return true;  // every drawn line is horizontal or vertical
    }
    return false;
}

bool inside_outline(int x2, int y2) {
    bool pitch = 100 <= x2 && x2 <= 900 && 200 <= y2 && y2 <= 1200;
    bool goal = 400 <= x2 && x2 <= 600 && ((100 <= y2 && y2 <= 200) || (1200 <= y2 && y2 <= 1300));
    return pitch || goal;
}

class shipped_board : public board_file_test {
protected:
    void SetUp() override {
        board_file_test::SetUp();
        write_file(read_text(shipped_board_path()));
        ASSERT_EQ(setez_puncte(), "");
    }
};

}  // namespace

TEST_F(shipped_board, holds_exactly_123_records_naming_every_cell_once) {
    std::istringstream in(read_text(shipped_board_path()));
    long numbers = 0;
    for (long n; in >> n;) ++numbers;
    EXPECT_TRUE(in.eof()) << "something other than a number in the file";
    EXPECT_EQ(numbers, BOARD_NUMBERS);

    std::set<std::pair<int, int>> named;
    int in_play = 0;
    for (const record_numbers& r : shipped_records()) {
        EXPECT_TRUE(named.insert({r[0], r[1]}).second) << "row " << r[0] << ", column " << r[1] << " twice";
        in_play += is_point_of_play(r[0], r[1]);
    }
    EXPECT_EQ(in_play, POINTS_OF_PLAY);
}

TEST_F(shipped_board, a_segment_is_free_exactly_when_it_runs_inside_the_outline) {
    // Free: the inside of the pitch, across the goal mouths and into the goals. Closed:
    // along the outline, and past a goal post from outside the goal.
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            for (int d = 1; d <= 8; ++d) {
                int nr = r + dl[d], nc = c + dc[d];
                int mx2 = CELL * (c + nc), my2 = CELL * (r + nr);
                bool free = is_point_of_play(nr, nc) && inside_outline(mx2, my2) && !on_drawn_line(mx2, my2);
                EXPECT_EQ(v[r][c].getV(d), free ? 0 : 1)
                    << "row " << r << ", column " << c << ", direction " << d;
            }
        }
}

TEST_F(shipped_board, the_outline_and_the_centre_are_touched_and_the_goals_are_not) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            bool goal = r == TOP_GOAL_ROW || r == BOTTOM_GOAL_ROW;
            bool centre = r == CENTRE_ROW && c == CENTRE_COL;
            bool touched = centre || (!goal && on_drawn_line(2 * CELL * c, 2 * CELL * r));
            EXPECT_EQ(v[r][c].getHIT(), touched ? 1 : 0) << "row " << r << ", column " << c;
        }
}

TEST_F(shipped_board, every_point_of_play_and_both_goals_can_be_reached_from_the_centre) {
    bool seen[ROWS][COLS] = {};
    std::queue<std::pair<int, int>> todo;
    todo.push({CENTRE_ROW, CENTRE_COL});
    seen[CENTRE_ROW][CENTRE_COL] = true;
    int reached = 0;
    while (!todo.empty()) {
        auto [r, c] = todo.front();
        todo.pop();
        ++reached;
        ASSERT_TRUE(is_point_of_play(r, c)) << "the ball can leave play at row " << r << ", column " << c;
        for (int d = 1; d <= 8; ++d) {
            int nr = r + dl[d], nc = c + dc[d];
            if (v[r][c].getV(d) != 0 || v[nr][nc].getV(opposite(d)) != 0 || seen[nr][nc]) continue;
            seen[nr][nc] = true;
            todo.push({nr, nc});
        }
    }
    EXPECT_EQ(reached, POINTS_OF_PLAY);
    for (int c = GOAL_FIRST_COL; c <= GOAL_LAST_COL; ++c) {
        EXPECT_TRUE(seen[TOP_GOAL_ROW][c]) << "top goal, column " << c;
        EXPECT_TRUE(seen[BOTTOM_GOAL_ROW][c]) << "bottom goal, column " << c;
    }
}
