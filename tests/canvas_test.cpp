// The drawing layer: primitives over the framebuffer, text boxes, the drawing state,
// the input queue and the headless window's clock.
#include "gfx/canvas.h"

#include <cstdio>
#include <string>

#include "gfx/input_queue.h"
#include "tests/fixture.h"
#include "tests/scratch_folder.h"

namespace {

// Both corners are included, so l..r by t..b covers (r - l + 1) * (b - t + 1) pixels. Each match
// adds 1 through the comparison's bool, and a rectangle with r < l or b < t gives 0.
int count_colour(int l, int t, int r, int b, int colour) {
    int n = 0;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) n += getpixel(x, y) == colour;
    return n;
}

}  // namespace

// The drawing layer over the headless window.
using canvas_drawing = headless_test;

TEST_F(canvas_drawing, bar_fills_both_corners_and_clips_to_the_window) {
    setcolor(RED);
    // Both corners are filled: columns 10..12 by rows 20..21 make 3 * 2 = 6 pixels.
    bar(10, 20, 12, 21);
    EXPECT_EQ(count_colour(0, 0, 30, 30, RED), 6);
    EXPECT_EQ(getpixel(10, 20), RED);
    EXPECT_EQ(getpixel(12, 21), RED);
    EXPECT_EQ(getpixel(13, 21), BLACK);
    setcolor(SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);  // the game's whole-window fill reaches one past the edge
    EXPECT_EQ(count_colour(0, 0, WINDOW_W - 1, WINDOW_H - 1, SLATE), WINDOW_W * WINDOW_H);
    setcolor(PINK);
    bar(490, 690, 600, 800);
    // Of the 20 by 20 pixels counted, the bar covers columns 490..499 and rows 690..699, hence 10
    // * 10; the rest of it runs off the window.
    EXPECT_EQ(count_colour(480, 680, 499, 699, PINK), 100);
}

TEST_F(canvas_drawing, lines_include_both_ends) {
    // The pixel count is the longer of the two axis distances plus one, as both ends are drawn: x
    // from 200 to 300 gives 101, and the diagonal's 50 steps give 51.
    struct {
        int x0, y0, x1, y1, pixels;
    } cases[] = {
        {200, 50, 300, 50, 101},   // horizontal
        {50, 100, 50, 600, 501},   // vertical
        {250, 350, 300, 300, 51},  // diagonal
        {100, 100, 100, 100, 1},   // zero length: one pixel
    };
    for (auto c : cases) {
        // The count below takes in the whole window, so the previous case's line must be wiped
        // first. The bar takes its black from setcolor(), which also sets the fill.
        setcolor(BLACK);
        bar(0, 0, WINDOW_W, WINDOW_H);
        setcolor(WHITE);
        line(c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(count_colour(0, 0, WINDOW_W - 1, WINDOW_H - 1, WHITE), c.pixels) << c.x0 << "," << c.y0;
        EXPECT_EQ(getpixel(c.x0, c.y0), WHITE);
        EXPECT_EQ(getpixel(c.x1, c.y1), WHITE);
    }
    // No wipe is needed here: the last case left its one white pixel in row 100, and the count
    // looks at row 10 alone.
    line(-100, 10, 600, 10);  // off-window parts are dropped
    EXPECT_EQ(count_colour(0, 10, WINDOW_W - 1, 10, WHITE), WINDOW_W);
}

TEST_F(canvas_drawing, fillellipse_has_an_outline_in_the_drawing_colour_and_an_inside_in_the_fill) {
    setcolor(WHITE);
    // This must come after setcolor(), which would otherwise overwrite the fill and make the
    // inside white as well.
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    fillellipse(100, 100, 3, 3);
    EXPECT_EQ(getpixel(100, 100), NEAR_WHITE);
    EXPECT_EQ(getpixel(101, 101), NEAR_WHITE);
    for (auto [x, y] : {std::pair{103, 100}, {97, 100}, {100, 103}, {100, 97}})
        EXPECT_EQ(getpixel(x, y), WHITE);
    // Just outside the radius on each axis, and a corner of the enclosing square: 3 * 3 + 3 * 3 =
    // 18 is more than 3 * 3 = 9.
    for (auto [x, y] : {std::pair{104, 100}, {100, 104}, {103, 103}}) EXPECT_EQ(getpixel(x, y), BLACK);
    // The radius-5 ball covers the dot completely and reaches 5 pixels on each axis.
    setcolor(PINK);
    // With no setfillstyle() since setcolor(PINK), outline and inside are both pink. The counted
    // square reaches 6 pixels from the centre, one past the ball.
    fillellipse(100, 100, 5, 5);
    EXPECT_EQ(count_colour(94, 94, 106, 106, WHITE) + count_colour(94, 94, 106, 106, NEAR_WHITE), 0);
    EXPECT_EQ(getpixel(105, 100), PINK);
    EXPECT_EQ(getpixel(106, 100), BLACK);
    // Ellipses far larger than the window are clipped like any other drawing.
    setcolor(SEA_GREEN);
    setfillstyle(SOLID_FILL, SLATE);
    // The window's corner (0, 0) is 250 and 350 pixels from the centre, and (250/900)² +
    // (350/1400)² is about 0.14, well below 1. The whole window is therefore inside, with no
    // outline pixel in view.
    fillellipse(250, 350, 900, 1400);
    EXPECT_EQ(count_colour(0, 0, WINDOW_W - 1, WINDOW_H - 1, SLATE), WINDOW_W * WINDOW_H);
    setcolor(BLACK);
    bar(0, 0, WINDOW_W, WINDOW_H);
    // Radius 0 is a single pixel of outline.
    setcolor(RED);
    fillellipse(300, 300, 0, 0);
    EXPECT_EQ(count_colour(290, 290, 310, 310, RED), 1);
}

TEST_F(canvas_drawing, setcolor_sets_the_fill_too_but_setfillstyle_only_the_fill) {
    // Starts with a fill other than pink, so that the check of getfillcolor() shows setcolor()
    // replacing it.
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    setcolor(PINK);
    EXPECT_EQ(getcolor(), PINK);
    EXPECT_EQ(getfillcolor(), PINK);
    setfillstyle(SOLID_FILL, SLATE);
    EXPECT_EQ(getcolor(), PINK);
    EXPECT_EQ(getfillcolor(), SLATE);
    fillellipse(50, 50, 5, 5);
    EXPECT_EQ(getpixel(55, 50), PINK);
    EXPECT_EQ(getpixel(50, 50), SLATE);
}

TEST_F(canvas_drawing, text_stands_on_an_opaque_box_of_the_background_colour) {
    struct {
        int font, size, height, avg_width;
    } cases[] = {
        {SERIF_FONT, 1, 18, 13}, {SERIF_FONT, 3, 23, 16},     {SERIF_FONT, 4, 31, 22},
        {SERIF_FONT, 7, 62, 44}, {BOLD_MONO_FONT, 3, 24, 14},
    };
    // Twelve characters, so the expected width is 12 averages: 14 * 12 = 168 pixels, give or take
    // 12, for the monospaced font, and 13 * 12 = 156, give or take 52, for the serif at size 1.
    const char* sample = "Player1 wins";
    for (auto c : cases) {
        // Wipes the previous box. The 62-pixel one of size 7 would otherwise still show below the
        // 24-pixel box that follows, where black is expected.
        setcolor(BLACK);
        bar(0, 0, WINDOW_W, WINDOW_H);
        settextstyle(c.font, HORIZ_DIR, c.size);
        setcolor(WHITE);
        setbkcolor(RED);
        outtextxy(10, 100, sample);
        int w = textwidth(sample);
        EXPECT_EQ(textheight(sample), c.height);
        // Widths follow the average character width: exactly so in the monospaced font,
        // and for the serif face the text is no wider than that average allows.
        if (c.font == BOLD_MONO_FONT)
            EXPECT_NEAR(w, c.avg_width * 12, 12);
        else
            EXPECT_NEAR(w, c.avg_width * 12, c.avg_width * 4) << "size " << c.size;
        EXPECT_EQ(getpixel(10, 100), RED);
        EXPECT_EQ(getpixel(10 + w - 1, 100 + c.height - 1), RED);
        EXPECT_EQ(getpixel(10 + w, 100), BLACK);
        EXPECT_EQ(getpixel(10, 100 + c.height), BLACK);
        int ink = count_colour(10, 100, 10 + w - 1, 100 + c.height - 1, WHITE);
        EXPECT_GT(ink, c.height * 4) << "font " << c.font << " size " << c.size;
        // The sum also rules out blended shades at the edges of letters, since such a pixel would
        // match neither colour.
        EXPECT_EQ(ink + count_colour(10, 100, 10 + w - 1, 100 + c.height - 1, RED), w * c.height)
            << "every pixel of the box is text or background";
    }
}

TEST_F(canvas_drawing, the_screens_texts_fit_the_places_laid_out_for_them) {
    struct {
        int font, size;
        const char* text;
        int left, right;
    } cases[] = {
        {SERIF_FONT, 4, "Undo", 320, 440},                      // its click box
        {SERIF_FONT, 1, "When your name is active:", 40, 389},  // "Name" follows at 390
        {SERIF_FONT, 1, "Proiect realizat de Quarnit", 40, 499},
        {SERIF_FONT, 7, "Help", 150, 360},            // the menu's hit box
        {SERIF_FONT, 4, "Computer wins!", 110, 499},  // the result banner
        {BOLD_MONO_FONT, 3, "Press any key to continue!", 60, 499},
    };
    for (auto c : cases) {
        settextstyle(c.font, HORIZ_DIR, c.size);
        // left + width is the first column after the text, so it may equal right + 1: "Undo" has
        // columns 320..440, 121 pixels.
        EXPECT_LE(c.left + textwidth(c.text), c.right + 1) << c.text;
        // A lower bound as well, so that a zero or tiny measured width cannot pass: "Undo" must be
        // wider than 120 / 3 = 40 pixels.
        EXPECT_GT(textwidth(c.text), (c.right - c.left) / 3) << c.text;
    }
}

TEST_F(canvas_drawing, the_picture_is_shown_only_when_a_pixel_changed) {
    setcolor(WHITE);
    fillellipse(100, 100, 3, 3);
    headless::click(1, 1, 0);
    mouseup();
    // Read after mouseup() has had its chance to show the first ball, so that showing is not
    // counted against the redraw below.
    long shown = headless::presents();
    fillellipse(100, 100, 3, 3);  // the same pixels again, as a waiting turn redraws its marks
    mouseup();
    EXPECT_EQ(headless::presents(), shown);
    setcolor(PINK);
    fillellipse(100, 100, 3, 3);
    mouseup();
    EXPECT_EQ(headless::presents(), shown + 1);
}

TEST_F(canvas_drawing, one_release_flag_and_the_latest_button_position) {
    input_button_release(10, 20);
    input_button_release(30, 40);
    // A press moves the reported position too, but it neither sets nor clears the release flag.
    input_button_press(50, 60);
    EXPECT_TRUE(mouseup());
    EXPECT_EQ(mouseclickx(), 50);
    EXPECT_EQ(mouseclicky(), 60);
    EXPECT_FALSE(mouseup());  // several releases counted once
}

TEST_F(canvas_drawing, the_key_queue_keeps_the_newest_255_characters) {
    // Codes run from 1 to 200 and start over, so none is 0. Of the 300 typed, 300 - 255 = 45 do
    // not fit.
    for (int i = 0; i < 300; ++i) input_char(i % 200 + 1);
    EXPECT_TRUE(kbhit());
    EXPECT_EQ(getch(), 45 % 200 + 1);  // the 46th typed: the first 45 were dropped
    // Starts at 1 for the character getch() has just taken; the loop counts the rest until a
    // negative result says the queue is empty.
    int left = 1;
    while (input_take_char() >= 0) ++left;
    EXPECT_EQ(left, KEY_QUEUE_SIZE);
    EXPECT_FALSE(kbhit());
}

TEST_F(canvas_drawing, getch_waits_for_a_typed_character) {
    headless::key('q', 700);
    EXPECT_EQ(getch(), 'q');
    // At least 700, not exactly: the wait may carry the clock past the moment the key was due.
    EXPECT_GE(headless::now_ms(), 700);
}

TEST_F(canvas_drawing, delay_moves_the_virtual_clock_and_takes_in_events_meanwhile) {
    headless::click(100, 200, 1500);
    headless::key('a', 3999);
    headless::key('b', 4001);
    delay(4000);
    EXPECT_EQ(headless::now_ms(), 4000);
    EXPECT_TRUE(mouseup());
    EXPECT_EQ(mouseclickx(), 100);
    EXPECT_EQ(getch(), 'a');
    // The 'b' due at 4001 is still in the script, one millisecond beyond the delay, and getch()
    // did not need to wait for it because 'a' was already queued.
    EXPECT_EQ(headless::pending_events(), 1);
}

TEST_F(canvas_drawing, a_waiting_click_arrives_only_once_the_program_sits_waiting) {
    // Without a time, the click is held back until the program has polled repeatedly; here the
    // third mouseup() gets it.
    headless::click(7, 8);
    EXPECT_FALSE(mouseup());  // a single drain does not take it
    EXPECT_FALSE(mouseup());
    EXPECT_TRUE(mouseup());
    EXPECT_EQ(mouseclickx(), 7);
    // With no event left to come, the endless wait ends in an exception instead of hanging the
    // test.
    EXPECT_THROW(
        {
            while (!mouseup()) {
            }
        },
        headless::script_exhausted);
}

TEST_F(canvas_drawing, a_screenshot_holds_the_colours_of_the_picture) {
    setcolor(SEA_GREEN);
    // Equal corners fill one pixel, the top left, which is the first one stored in the image.
    bar(0, 0, 0, 0);
    const scratch_folder folder("shot");
    const std::string path = (folder / "shot.ppm").string();
    ASSERT_TRUE(writeimagefile(path.c_str()));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0, max = 0;
    ASSERT_EQ(std::fscanf(f, "P6 %d %d %d", &w, &h, &max), 3);
    // Skips the single whitespace byte that ends the header. fscanf() leaves it unread, and it
    // would otherwise be taken for the red value.
    std::fgetc(f);
    unsigned char rgb[3] = {};
    ASSERT_EQ(std::fread(rgb, 1, 3, f), 3u);
    std::fclose(f);
    EXPECT_EQ(w, WINDOW_W);
    EXPECT_EQ(h, WINDOW_H);
    // The bytes are in the order red, green, blue; with red and blue swapped the file would start
    // 170, 178, 32.
    EXPECT_EQ(rgb[0], 32);
    EXPECT_EQ(rgb[1], 178);
    EXPECT_EQ(rgb[2], 170);
}
