// Showing the 500 by 700 picture in a window of any size: where it stands, how a window
// position maps back onto it, and the scaled pixels themselves. Plain framebuffer code,
// shared by every backend that shows the picture in a resizable window.
#pragma once

#include <cstdint>

struct canvas;

// Where the picture stands in the window, in window pixels.
struct picture_place {
    int x, y, w, h;
};

// In a window at least as large as the picture, the largest whole multiple of it that
// fits, centred, so every picture pixel becomes the same square of window pixels; in a
// smaller window, as large as fits with its shape kept, centred.
picture_place place_picture(int window_w, int window_h);

// The picture pixel under window position (wx, wy); false off the picture (on a bar).
bool window_to_picture(const picture_place& p, int wx, int wy, int& x, int& y);

// Fills a window_w by window_h buffer of 0xRRGGBB pixels (`stride` pixels a row) with the
// picture at p and black around it: whole squares scaled up, and scaled down by averaging
// the picture pixels each window pixel covers, so thin lines fade instead of vanishing.
void scale_picture(const canvas& c, const picture_place& p, std::uint32_t* out, int stride, int window_w,
                   int window_h);
