// The pitch drawn headless: background, the outline with its goal mouths, the 105 dots
// where the board says, a clean pitch for every match, and the message screen shown
// instead when the board file cannot be loaded.
#include "board/pitch.h"

#include <vector>

#include "tests/board_test_files.h"

namespace {

constexpr int DOT_REACH = 3;        // a dot covers this many pixels around its centre
constexpr int MESSAGE_MARGIN = 20;  // the message keeps clear of the window's sides

// True when (x, y) lies under the dot of a point of play at its usual position.
bool under_a_dot(int x, int y) {
    int col = (x + CELL / 2) / CELL, row = (y + CELL / 2) / CELL;
    return is_point_of_play(row, col) && std::abs(x - CELL * col) <= DOT_REACH &&
           std::abs(y - CELL * row) <= DOT_REACH;
}

class pitch_test : public board_file_test {
protected:
    void SetUp() override {
        board_file_test::SetUp();
        write_file(read_text(shipped_board_path()));
    }
};

}  // namespace

TEST_F(pitch_test, draws_the_105_dots_at_their_points_and_nowhere_else) {
    // The inside of one dot, measured on an empty window.
    fillellipse(100, 100, DOT_REACH, DOT_REACH);
    setcolor(SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    fillellipse(100, 100, DOT_REACH, DOT_REACH);
    const long one_dot = count_colour(take_shot(), NEAR_WHITE);
    ASSERT_GT(one_dot, 0);

    ASSERT_TRUE(desenez_tabel());
    EXPECT_EQ(count_colour(take_shot(), NEAR_WHITE), POINTS_OF_PLAY * one_dot);
    for (int y = 0; y < WINDOW_H; ++y)
        for (int x = 0; x < WINDOW_W; ++x)
            if (getpixel(x, y) == NEAR_WHITE) {
                ASSERT_TRUE(under_a_dot(x, y)) << x << "," << y;
            }
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (is_point_of_play(r, c)) {
                EXPECT_EQ(getpixel(CELL * c, CELL * r), NEAR_WHITE) << "row " << r << ", column " << c;
                EXPECT_EQ(getpixel(CELL * c + DOT_REACH, CELL * r), WHITE) << "outline of the dot";
            }
}

TEST_F(pitch_test, dots_go_where_the_board_says) {
    ASSERT_TRUE(desenez_tabel());
    setcolor(SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    v[CENTRE_ROW][CENTRE_COL].setX(262);
    v[CENTRE_ROW][CENTRE_COL].setY(337);
    setcolor(WHITE);
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    draw_point_dots();
    EXPECT_EQ(getpixel(262, 337), NEAR_WHITE);
    EXPECT_EQ(getpixel(250, 350), SLATE);
    EXPECT_EQ(getpixel(200, 350), NEAR_WHITE);  // its neighbours stay put
}

TEST_F(pitch_test, the_outline_has_open_goal_mouths_and_a_closed_box_behind_each) {
    ASSERT_TRUE(desenez_tabel());
    struct {
        int x0, y0, x1, y1;
    } lines[] = {
        {200, 50, 300, 50},  {50, 100, 200, 100},  {300, 100, 450, 100}, {200, 50, 200, 100},
        {300, 50, 300, 100}, {50, 100, 50, 600},   {450, 100, 450, 600}, {200, 650, 300, 650},
        {50, 600, 200, 600}, {300, 600, 450, 600}, {200, 600, 200, 650}, {300, 600, 300, 650},
    };
    for (auto l : lines)  // horizontal or vertical, so one of the two loops is a single pass
        for (int x = l.x0; x <= l.x1; ++x)
            for (int y = l.y0; y <= l.y1; ++y)
                if (!under_a_dot(x, y)) {
                    ASSERT_EQ(getpixel(x, y), WHITE) << x << "," << y;
                }
    // The mouths: no line between the posts, only the dots on them.
    for (int y : {100, 600})
        for (int x = 201; x < 300; ++x)
            if (!under_a_dot(x, y)) {
                EXPECT_EQ(getpixel(x, y), SLATE) << x << "," << y;
            }
    // Plain background all round and beside the goals.
    struct {
        int x, y;
    } outside[] = {{0, 0}, {499, 699}, {25, 350}, {475, 350}, {150, 75}, {350, 625}, {250, 25}};
    for (auto p : outside) EXPECT_EQ(getpixel(p.x, p.y), SLATE) << p.x << "," << p.y;
    EXPECT_EQ(getpixel(250, 75), SLATE);  // inside the top goal box
    // What the match loops draw the first ball with.
    EXPECT_EQ(getcolor(), WHITE);
    EXPECT_EQ(getbkcolor(), SLATE);
    EXPECT_EQ(getfillcolor(), NEAR_WHITE);
}

TEST_F(pitch_test, a_second_match_starts_on_a_clean_pitch_and_a_fresh_board) {
    ASSERT_TRUE(desenez_tabel());
    const screen_shot first = take_shot();
    const board_snapshot loaded = snapshot_board();

    // A played match: trail lines, a ball, pink marks, the text background changed, segments
    // used and points touched.
    setcolor(NEAR_WHITE);
    line(250, 350, 250, 300);
    line(250, 300, 300, 250);
    fillellipse(300, 250, 8, 8);
    setcolor(PINK);
    fillellipse(350, 250, 4, 4);
    setbkcolor(SEA_GREEN);
    v[CENTRE_ROW][CENTRE_COL].setV(1, 1);
    v[CENTRE_ROW - 1][CENTRE_COL].setV(1, 5);
    v[CENTRE_ROW - 1][CENTRE_COL].setHIT(1);
    ASSERT_NE(take_shot(), first);

    ASSERT_TRUE(desenez_tabel());
    EXPECT_TRUE(same_picture(first, take_shot())) << "the second pitch differs from the first";
    EXPECT_EQ(board_difference(loaded, snapshot_board()), "") << "the board was not reloaded";
}

TEST_F(pitch_test, a_board_file_that_cannot_be_loaded_shows_why_instead_of_the_pitch) {
    auto recs = shipped_records();
    recs[16][0] = 15;
    struct {
        const char* name;
        std::optional<std::string> text;
        std::vector<std::string> installed;
        int min_lines;  // of the message itself
    } cases[] = {
        {"broken record", records_text(recs), {}, 1},
        // A long path with no space in it: the line must be split inside the word.
        {"missing, long install path", std::nullopt, {"/" + std::string(120, 'x') + "/points.data"}, 3},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / BOARD_FILE_NAME);
        if (c.text) write_file(*c.text);
        set_installed_board_file_paths(c.installed);
        scribble_board();
        const board_snapshot before = snapshot_board();

        testing::internal::CaptureStderr();
        const std::string message = setez_puncte();
        testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(desenez_tabel());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, message + "\n") << "printed once, as it is";
        EXPECT_EQ(board_difference(before, snapshot_board()), "") << "the board changed";

        // Only white text on the background, inside the margins, in several lines.
        int lines = 0;
        bool in_line = false;
        for (int y = 0; y < WINDOW_H; ++y) {
            bool any_white = false;
            for (int x = 0; x < WINDOW_W; ++x) {
                int p = getpixel(x, y);
                ASSERT_TRUE(p == SLATE || p == WHITE) << "colour " << p << " at " << x << "," << y;
                if (p != WHITE) continue;
                any_white = true;
                ASSERT_GE(x, MESSAGE_MARGIN);
                ASSERT_LT(x, WINDOW_W - MESSAGE_MARGIN) << "at y " << y;
            }
            if (any_white && !in_line) ++lines;
            in_line = any_white;
        }
        EXPECT_GE(lines, c.min_lines + 1) << "the message and the line about the menu";
        EXPECT_EQ(getpixel(50, 350), SLATE) << "no outline";
        EXPECT_EQ(getcolor(), WHITE);
        EXPECT_EQ(getbkcolor(), SLATE);
        EXPECT_EQ(getfillcolor(), NEAR_WHITE);
    }
}
