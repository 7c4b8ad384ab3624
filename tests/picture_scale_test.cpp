// Showing the picture in a resized window: where it stands, where a click lands on it, and
// that scaling keeps every line one thickness (whole factors) or fades it evenly (smaller).
#include "gfx/picture_scale.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "gfx/canvas.h"

namespace {

// Checks three steps of showing the picture in a window: placing it, mapping a window position
// back to a picture pixel, and scaling its colours into a buffer of window pixels. The placement
// comes first, since both the mapping and the scaling take it as input. The whole-factor test also
// uses the mapping to work out the colour it wants at a window pixel, so drawing and clicking have
// to agree.
struct place_case {
    int window_w, window_h;
    picture_place want;
};

TEST(picture_scale, the_picture_takes_a_whole_factor_when_it_can_and_fits_its_shape_when_smaller) {
    // Wanted places are x, y, width, height. At 1499x2099 a factor of 3 would need 1500x2100, so 2
    // is kept and the bars are 499 / 2 = 249 and 699 / 2 = 349, rounded down. At 499x700 no whole
    // factor fits: the height becomes 499 * 700 / 500 = 698.
    const place_case cases[] = {
        {500, 700, {0, 0, 500, 700}},       {1000, 1400, {0, 0, 1000, 1400}},
        {1100, 1500, {50, 50, 1000, 1400}}, {1499, 2099, {249, 349, 1000, 1400}},
        {1500, 2100, {0, 0, 1500, 2100}},   {900, 700, {200, 0, 500, 700}},
        {650, 910, {75, 105, 500, 700}},    {2000, 1400, {500, 0, 1000, 1400}},
        {400, 600, {0, 20, 400, 560}},      {250, 350, {0, 0, 250, 350}},
        {499, 700, {0, 1, 499, 698}},       {1000, 600, {286, 0, 428, 600}},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.window_w) + "x" + std::to_string(c.window_h));
        const picture_place p = place_picture(c.window_w, c.window_h);
        EXPECT_EQ(p.x, c.want.x);
        EXPECT_EQ(p.y, c.want.y);
        EXPECT_EQ(p.w, c.want.w);
        EXPECT_EQ(p.h, c.want.h);
    }
}

TEST(picture_scale, a_window_position_maps_to_the_picture_pixel_shown_there) {
    const picture_place p = place_picture(1100, 1500);  // twice the picture, bars of 50
    // Starting at -1, which is no picture pixel, shows up a call that returns true without setting
    // them.
    int x = -1, y = -1;
    ASSERT_TRUE(window_to_picture(p, 50, 50, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    // An odd offset of 501 is the second window pixel of its pair, and must still round down to
    // 501 / 2 = 250.
    ASSERT_TRUE(window_to_picture(p, 50 + 2 * 250 + 1, 50 + 2 * 350 + 1, x, y));
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 350);
    // The last window pixel inside the picture: (1049 - 50) / 2 = 499. One further, at 1050, the
    // bar begins.
    ASSERT_TRUE(window_to_picture(p, 1049, 1449, x, y));
    EXPECT_EQ(x, 499);
    EXPECT_EQ(y, 699);
    EXPECT_FALSE(window_to_picture(p, 49, 700, x, y)) << "the bar on the left";
    EXPECT_FALSE(window_to_picture(p, 1050, 700, x, y)) << "the bar on the right";
    EXPECT_FALSE(window_to_picture(p, 500, 1450, x, y)) << "the bar below";
    const picture_place half = place_picture(250, 350);
    ASSERT_TRUE(window_to_picture(half, 125, 175, x, y));
    EXPECT_EQ(x, 250);
    EXPECT_EQ(y, 350);
}

// A picture of one-pixel lines in every direction and a dot, on the background.
std::unique_ptr<canvas> lines_picture() {
    auto c = std::make_unique<canvas>();
    canvas_bar(*c, 0, 0, WINDOW_W - 1, WINDOW_H - 1, SLATE);
    canvas_line(*c, 50, 100, 50, 600, WHITE);
    canvas_line(*c, 50, 100, 450, 100, WHITE);
    canvas_line(*c, 50, 100, 450, 600, WHITE);
    canvas_fillellipse(*c, 250, 350, 3, 3, WHITE, NEAR_WHITE);
    return c;
}

TEST(picture_scale, a_whole_factor_makes_every_picture_pixel_the_same_square) {
    const auto c = lines_picture();
    for (int k : {2, 3}) {
        SCOPED_TRACE("factor " + std::to_string(k));
        // The spare stays far below another 500 by 700, so the factor remains k; for k = 2 the
        // window is 1007x1405.
        const int w = k * WINDOW_W + 7, h = k * WINDOW_H + 5;  // a little spare: bars
        const picture_place p = place_picture(w, h);
        ASSERT_EQ(p.w, k * WINDOW_W);
        // The filler is not black, so a bar pixel that scaling leaves unwritten is counted as
        // wrong.
        std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h, 0x123456);
        scale_picture(*c, p, out.data(), w, w, h);
        int wrong = 0;
        for (int wy = 0; wy < h; ++wy)
            for (int wx = 0; wx < w; ++wx) {
                int x = 0, y = 0;
                const std::uint32_t want =
                    window_to_picture(p, wx, wy, x, y) ? palette[c->px[y][x]] : 0x000000;
                if (out[static_cast<std::size_t>(wy) * w + wx] != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "window pixels that are not their picture pixel's colour (or black on a bar)";
    }
}

TEST(picture_scale, smaller_windows_average_so_thin_lines_fade_evenly) {
    auto c = std::make_unique<canvas>();
    canvas_bar(*c, 0, 0, WINDOW_W - 1, WINDOW_H - 1, SLATE);
    canvas_line(*c, 50, 0, 50, WINDOW_H - 1, WHITE);  // one column at x = 50
    const int w = 250, h = 350;
    const picture_place p = place_picture(w, h);
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    scale_picture(*c, p, out.data(), w, w, h);
    // Channels are averaged one by one below, so a carry cannot spill into the next, and halves
    // round down.
    const std::uint32_t slate = palette[SLATE], white = palette[WHITE];
    // Window column 25 covers picture columns 50 and 51: half white, half slate.
    const std::uint32_t half = (((((slate >> 16) + (white >> 16)) / 2) << 16) |
                                (((((slate >> 8) & 0xFF) + ((white >> 8) & 0xFF)) / 2) << 8) |
                                (((slate & 0xFF) + (white & 0xFF)) / 2));
    int other = 0;
    for (int wy = 0; wy < h; ++wy)
        for (int wx = 0; wx < w; ++wx) {
            const std::uint32_t px = out[static_cast<std::size_t>(wy) * w + wx];
            // The match is exact: columns 24 and 26 cover picture columns 48, 49 and 52, 53, and
            // must stay pure slate.
            if (px != (wx == 25 ? half : slate)) ++other;
        }
    EXPECT_EQ(other, 0) << "the line is one faded column the whole way down, the rest background";
}

}  // namespace
