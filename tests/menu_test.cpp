// The main menu over the headless window: its boxes, the drain of stale clicks, its
// colours, "Exit", and a flat stack however many screens are visited.
#include "shell/menu.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "gfx/canvas.h"
#include "gfx/input_queue.h"
#include "play/match.h"
#include "play/match_vs_computer.h"
#include "tests/fixture.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"
#include "tests/scratch_folder.h"

namespace {

constexpr int EXIT_X = 160, EXIT_Y = 480;

// Runs the menu until "Exit"; true if every scripted click was used on the way, i.e.
// the menu really waited for the last one.
bool run_menu_to_exit() {
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    return headless::pending_events() == 0;
}

}  // namespace

TEST(menu_boxes, edges_are_inclusive_and_nothing_else_selects) {
    struct {
        int x, y;
        menu_choice expected;
    } cases[] = {
        {355, 190, CHOICE_PVP},  {160, 120, CHOICE_PVP},  {356, 190, NO_CHOICE},  {355, 191, NO_CHOICE},
        {159, 150, NO_CHOICE},   {160, 240, CHOICE_PVC},  {355, 310, CHOICE_PVC}, {355, 311, NO_CHOICE},
        {150, 360, CHOICE_HELP}, {360, 430, CHOICE_HELP}, {361, 400, NO_CHOICE},  {150, 120, NO_CHOICE},
        {160, 480, CHOICE_EXIT}, {345, 550, CHOICE_EXIT}, {346, 500, NO_CHOICE},  {200, 215, NO_CHOICE},
    };
    for (auto c : cases) EXPECT_EQ(menu_choice_at(c.x, c.y), c.expected) << c.x << "," << c.y;
}

// The menu, clicked.
using main_menu = headless_test;

TEST_F(main_menu, exit_returns_from_the_menu) { EXPECT_TRUE(run_menu_to_exit()); }

TEST_F(main_menu, clicks_outside_the_boxes_are_ignored) {
    headless::click(356, 190);
    headless::click(150, 120);
    headless::click(10, 690);
    EXPECT_TRUE(run_menu_to_exit());
}

TEST_F(main_menu, releases_pending_when_the_menu_opens_are_discarded_as_one) {
    // Several releases on "Exit" before the menu opens: one flag, dropped by the drain,
    // so the menu still waits for the scripted click.
    input_button_release(EXIT_X, EXIT_Y);
    input_button_release(EXIT_X, EXIT_Y);
    input_button_release(EXIT_X, EXIT_Y);
    EXPECT_TRUE(run_menu_to_exit());
}

TEST_F(main_menu, a_press_in_a_box_released_outside_selects_nothing) {
    headless::press(EXIT_X + 10, EXIT_Y + 10);
    headless::click(10, 10);
    EXPECT_TRUE(run_menu_to_exit());
}

TEST_F(main_menu, the_menu_is_drawn_in_its_colours) {
    run_menu_to_exit();
    EXPECT_EQ(palette[SLATE], 0x2F4F4Fu);
    EXPECT_EQ(palette[SEA_GREEN], 0x20B2AAu);
    EXPECT_EQ(palette[WHITE], 0xFFFFFFu);
    EXPECT_EQ(getpixel(5, 5), SLATE);
    EXPECT_EQ(getpixel(480, 690), SLATE);
    // Each choice stands on a sea-green box starting at its text's corner, with white text.
    struct {
        int x, y;
    } choices[] = {{160, 120}, {160, 240}, {150, 360}, {160, 480}};
    for (auto c : choices) {
        EXPECT_EQ(getpixel(c.x, c.y), SEA_GREEN) << c.x << "," << c.y;
        int white = 0;
        for (int y = c.y; y < c.y + 62; ++y)
            for (int x = c.x; x < c.x + 120; ++x) white += getpixel(x, y) == WHITE;
        EXPECT_GT(white, 200) << "text of the choice at " << c.x << "," << c.y;
    }
    // The title and the credit line are white on the background.
    int title = 0, credit = 0;
    for (int y = 20; y < 51; ++y)
        for (int x = 90; x < 260; ++x) title += getpixel(x, y) == WHITE;
    for (int y = 600; y < 618; ++y)
        for (int x = 40; x < 380; ++x) credit += getpixel(x, y) == WHITE;
    EXPECT_GT(title, 100);
    EXPECT_GT(credit, 100);
    EXPECT_EQ(getbkcolor(), SEA_GREEN);  // the menu leaves the choices' background set
}

namespace {

// Events delivered so far, and the deepest stack seen once the first 100 visits were made.
long events_seen = 0;
std::uintptr_t low_after_100_visits = 0;

void note_stack_after_100_visits() {
    if (++events_seen == 200) low_after_100_visits = headless::lowest_stack();
}

}  // namespace

TEST_F(main_menu, ten_thousand_screen_visits_keep_the_stack_flat) {
    for (int i = 0; i < 10000; ++i) {
        headless::click(150, 360);  // "Help", then a key back to the menu
        headless::key('x');
    }
    events_seen = 0;
    headless::on_event(note_stack_after_100_visits);
    EXPECT_TRUE(run_menu_to_exit());
    ASSERT_NE(low_after_100_visits, 0u);
    // Menus nested inside screens would grow the stack by hundreds of bytes a visit,
    // megabytes over 9,900 more visits; a flat chain adds nothing.
    EXPECT_LT(low_after_100_visits - headless::lowest_stack(), 4096u);
}

TEST(whole_program, exit_in_the_first_menu_ends_with_status_zero) {
    std::string cmd = "KALVORA_SCRIPT='click 160 480' " KALVORA_BIN_DIR "/kalvora_headless";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(whole_program, closing_the_window_ends_with_status_zero) {
    std::string cmd = "KALVORA_SCRIPT='click 10 10; close' " KALVORA_BIN_DIR "/kalvora_headless";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(whole_program, a_script_that_runs_out_fails_instead_of_hanging) {
    std::string cmd = "KALVORA_SCRIPT='click 10 10' " KALVORA_BIN_DIR "/kalvora_headless 2>/dev/null";
    int status = std::system(cmd.c_str());
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(whole_program, a_scripted_picture_is_the_window_as_the_menu_shows_it) {
    // What other front ends' tests compare with: the picture written when the menu waits.
    const scratch_folder folder("menu_picture");
    const std::string file = (folder / "menu.ppm").string();
    std::string cmd =
        "KALVORA_SCRIPT='picture " + file + "; click 160 480' " KALVORA_BIN_DIR "/kalvora_headless";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(file, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, depth = 0;
    in >> magic >> w >> h >> depth;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(w, WINDOW_W);
    ASSERT_EQ(h, WINDOW_H);
    ASSERT_EQ(depth, 255);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w * h * 3));
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    ASSERT_TRUE(in) << "the picture is cut short";
    auto at = [&](int x, int y) {
        const unsigned char* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
        return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    };
    EXPECT_EQ(at(5, 5), palette[SLATE]);
    EXPECT_EQ(at(160, 120), palette[SEA_GREEN]);  // the corner of "PvP"'s box
    std::remove(file.c_str());
}

TEST(whole_program, a_scripted_picture_that_cannot_be_written_ends_with_status_2) {
    std::string cmd = "KALVORA_SCRIPT='picture /nonexistent/dir/menu.ppm; click 160 480' " KALVORA_BIN_DIR
                      "/kalvora_headless 2>/dev/null";
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// The record's line under the title: centred, white on the background, naming who has
// what; one more loss against the computer once a match is left with Escape ("Yes").
TEST_F(headless_test, the_menu_shows_the_record_under_the_title) {
    const auto shown = [](const std::string& text, int y = SCORE_LINE_Y) {
        const int w = text_width(SERIF_FONT, 1, text.c_str());
        return play_test::shows_text(take_shot(), (WINDOW_W - w) / 2, y, text.c_str(), WHITE, SLATE,
                                     SERIF_FONT, 1);
    };
    match_record r;
    r.top_wins = 2;
    r.bottom_wins = 1;
    r.against[static_cast<int>(computer_level::classic)] = {3, 5};
    r.against[static_cast<int>(computer_level::strong)] = {0, 7};
    set_record_of_matches(r);
    EXPECT_TRUE(run_menu_to_exit());
    EXPECT_EQ(score_lines(), std::vector<std::string>{"Player1 2 - Player2 1   You 3 - classic 5"});
    EXPECT_TRUE(shown("Player1 2 - Player2 1   You 3 - classic 5"));
    {
        const match_folder folder("menu_pvc");
        folder.use_shipped_board();
        headless::click(200, 270);  // "PvC"
        headless::key(27);
        headless::key('y');
        EXPECT_TRUE(run_menu_to_exit());
    }
    EXPECT_TRUE(shown("Player1 2 - Player2 1   You 3 - classic 6"));
    // The line names the level "PvC" plays, with that level's results; online ones join it
    // once there are any.
    set_computer_level(computer_level::strong);
    r = record_of_matches();
    r.online = {4, 1};
    set_record_of_matches(r);
    EXPECT_TRUE(run_menu_to_exit());
    EXPECT_TRUE(shown("Player1 2 - Player2 1   You 0 - strong 7", SCORE_LINE_Y));
    EXPECT_TRUE(shown("Online: you 4 - friends 1", SCORE_LINE_Y + text_height(SERIF_FONT, 1)));
    // Large counts still keep every line inside the window, between the title's letters
    // (down to y 44) and "PvP" (from y 120): a third line starts a line higher.
    const int h = text_height(SERIF_FONT, 1);
    struct {
        int count;
        std::size_t lines;
    } sizes[] = {{99, 2}, {1234, 3}, {999999999, 3}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.count);
        r = {size.count, size.count, {}, {size.count, size.count}};
        for (wins_losses& w : r.against) w = {size.count, size.count};
        set_record_of_matches(r);
        EXPECT_TRUE(run_menu_to_exit());
        const std::vector<std::string> lines = score_lines();
        ASSERT_EQ(lines.size(), size.lines);
        const int top = lines.size() == 3 ? SCORE_LINE_Y - h : SCORE_LINE_Y;
        EXPECT_GT(top, 44);
        EXPECT_LE(top + static_cast<int>(lines.size()) * h, 120);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            EXPECT_LE(text_width(SERIF_FONT, 1, lines[i].c_str()), WINDOW_W - 20);
            EXPECT_TRUE(shown(lines[i], top + static_cast<int>(i) * h));
        }
    }
    set_computer_level(computer_level::classic);
    set_record_of_matches({});
}

// The menu's keys, either case, each open its screen, and a stray Escape or another letter
// opens nothing: "Exit" stays a click. Each case is the key, how its screen is left, and
// a text that screen shows.
TEST_F(headless_test, the_menu_s_keys_open_their_screens_and_escape_opens_none) {
    struct key_case {
        int key;
        std::vector<int> leave;  // keys that go back to the menu from the screen
        int x, y;                // where the screen's text stands, centred across when x < 0
        const char* text;
        int font, size, background;
    } cases[] = {
        {'p', {27, 'y'}, 50, 620, "Player2", SERIF_FONT, 1, SLATE},
        {'V', {27, 'y'}, 50, 620, "Computer", SERIF_FONT, 1, SLATE},
        {'h', {'x'}, 70, 50, "Rules! Kalvora", SERIF_FONT, 3, SLATE},
        {'O', {27}, -1, 20, "Play a friend", SERIF_FONT, 4, SLATE},
    };
    const match_folder folder("menu_keys");
    folder.use_shipped_board();
    for (const key_case& c : cases) {
        SCOPED_TRACE(static_cast<char>(c.key));
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        play_test::record_deliveries();
        headless::key(27);   // no Exit, nothing at all
        headless::key('z');  // no key of the menu
        headless::key(c.key);
        for (int k : c.leave) headless::key(k);
        EXPECT_TRUE(run_menu_to_exit());
        ASSERT_GE(play_test::deliveries.size(), 4u);
        // When the first key of the leaving arrived, the screen was up.
        const screen_shot& shown = play_test::deliveries[3].screen;
        const int x = c.x >= 0 ? c.x : (WINDOW_W - text_width(c.font, c.size, c.text)) / 2;
        EXPECT_TRUE(play_test::shows_text(shown, x, c.y, c.text, WHITE, c.background, c.font, c.size));
        // Escape and the other letter left the menu as it was.
        EXPECT_EQ(play_test::deliveries[2].screen, play_test::deliveries[0].screen);
    }
    headless::on_event(nullptr);
}
