// Drawing primitives over the framebuffer. Each clips inside canvas_plot, so callers
// may draw partly or wholly off the window.
#include "gfx/canvas.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

const std::uint32_t palette[PALETTE_SIZE] = {
    0x000000,  // 0 black
    0x0000AA,  // 1 blue
    0x00AA00,  // 2 green
    0x00AAAA,  // 3 cyan
    0xFF0000,  // 4 red: banners
    0xAA00AA,  // 5 magenta
    0xAA5500,  // 6 brown
    0xAAAAAA,  // 7 light grey
    0x2F4F4F,  // 8 dark slate grey: every screen's background
    0x5555FF,  // 9 light blue
    0x20B2AA,  // 10 sea green: side to move, menu choices
    0x55FFFF,  // 11 light cyan
    0xFF5555,  // 12 light red
    0xDB7093,  // 13 pink: reachable neighbours
    0xFFFF55,  // 14 yellow
    0xFFFFFF,  // 15 white
    0xF0F8FF,  // 16 near-white: dots, the human's ball and trail
};

canvas screen;

void canvas_bar(canvas& c, int l, int t, int r, int b, int colour) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    if (l < 0) l = 0;
    if (t < 0) t = 0;
    if (r >= WINDOW_W) r = WINDOW_W - 1;
    if (b >= WINDOW_H) b = WINDOW_H - 1;
    if (l > r || t > b) return;
    // Whole rows at a time: screens fill the window often, and the menu is drawn anew on
    // every visit. A row that already holds the colour is left alone, so repainting the
    // same picture does not count as a change.
    std::uint8_t row[WINDOW_W];
    std::memset(row, colour, sizeof row);
    auto n = static_cast<std::size_t>(r - l + 1);
    for (int y = t; y <= b; ++y) {
        std::uint8_t* dst = &c.px[y][l];
        if (std::memcmp(dst, row, n) != 0) {
            std::memcpy(dst, row, n);
            c.dirty = true;
        }
    }
}

void canvas_line(canvas& c, int x0, int y0, int x1, int y1, int colour) {
    // Bresenham; a zero-length line is one pixel.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        canvas_plot(c, x0, y0, colour);
        if (x0 == x1 && y0 == y1) return;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// Whether the pixel at offset (dx, dy) from the centre lies inside the ellipse. The
// half-pixel margin, dx^2/(rx+1/2)^2 + dy^2/(ry+1/2)^2 <= 1 kept in integers, makes a
// circle of radius r reach exactly r pixels on each axis.
static bool inside_ellipse(int dx, int dy, int rx, int ry) {
    std::int64_t ex = 2 * rx + 1, ey = 2 * ry + 1;
    return 4 * std::int64_t{dx} * dx * ey * ey + 4 * std::int64_t{dy} * dy * ex * ex <= ex * ex * ey * ey;
}

namespace {

constexpr int NO_FILL = -1;  // an ellipse drawn as its outline alone

// The ellipse of canvas_fillellipse; with fill_colour NO_FILL the inside is left as it is.
void draw_ellipse(canvas& c, int cx, int cy, int rx, int ry, int outline_colour, int fill_colour) {
    rx = std::abs(rx);
    ry = std::abs(ry);
    // An ellipse taller than the window is drawn no bigger than the window allows
    // (nothing the game draws comes near); that bounds the table of rows below.
    if (ry > WINDOW_H) ry = WINDOW_H;
    if (rx > 2 * WINDOW_W) rx = 2 * WINDOW_W;
    // Half-width of the ellipse on each row; -1 marks the rows above and below it.
    int span[2 * WINDOW_H + 3];
    auto half = [&](int dy) -> int& { return span[dy + ry + 1]; };
    half(-ry - 1) = half(ry + 1) = -1;
    for (int dy = -ry; dy <= ry; ++dy) {
        int w = rx;
        while (w > 0 && !inside_ellipse(w, dy, rx, ry)) --w;
        half(dy) = w;
    }
    for (int dy = -ry; dy <= ry; ++dy) {
        int w = half(dy);
        for (int dx = -w; dx <= w; ++dx) {
            int a = std::abs(dx);
            // On the outline when a pixel next to it, across or up and down, is outside.
            bool edge = a == w || a > half(dy - 1) || a > half(dy + 1);
            if (edge)
                canvas_plot(c, cx + dx, cy + dy, outline_colour);
            else if (fill_colour != NO_FILL)
                canvas_plot(c, cx + dx, cy + dy, fill_colour);
        }
    }
}

}  // namespace

void canvas_fillellipse(canvas& c, int cx, int cy, int rx, int ry, int outline_colour, int fill_colour) {
    draw_ellipse(c, cx, cy, rx, ry, outline_colour, fill_colour);
}

void canvas_ellipse(canvas& c, int cx, int cy, int rx, int ry, int colour) {
    draw_ellipse(c, cx, cy, rx, ry, colour, NO_FILL);
}

void canvas_reset(canvas& c) {
    for (auto& row : c.px)
        for (auto& p : row) p = BLACK;
    c.dirty = true;
    c.draw_colour = WHITE;
    c.fill_colour = WHITE;
    c.bk_colour = BLACK;
    c.font = SERIF_FONT;
    c.text_size = 1;
}

bool canvas_write_ppm(const canvas& c, const char* path) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", WINDOW_W, WINDOW_H);
    for (const auto& row : c.px)
        for (auto p : row) {
            std::uint32_t rgb = palette[p < PALETTE_SIZE ? p : 0];
            unsigned char bytes[3] = {static_cast<unsigned char>(rgb >> 16),
                                      static_cast<unsigned char>(rgb >> 8), static_cast<unsigned char>(rgb)};
            std::fwrite(bytes, 1, 3, f);
        }
    return std::fclose(f) == 0;
}
