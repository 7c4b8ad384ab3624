// The window's picture as a plain framebuffer of colour numbers, with the drawing
// state and the primitives the game draws with. Knows nothing of any window system.
#pragma once

#include <cstdint>

#include "gfx/graphics2.h"

constexpr int PALETTE_SIZE = 17;  // colour numbers 0..16

// RGB of each colour number, packed 0xRRGGBB.
extern const std::uint32_t palette[PALETTE_SIZE];

struct canvas {
    std::uint8_t px[WINDOW_H][WINDOW_W] = {};  // colour number of every pixel
    bool dirty = true;                         // a pixel changed since the picture was last shown
    int draw_colour = WHITE;
    int fill_colour = WHITE;
    int bk_colour = BLACK;
    int font = SERIF_FONT;
    int text_size = 1;
};

// The one picture of the window.
extern canvas screen;

// Sets one pixel; off-canvas pixels are ignored. Marks the canvas dirty only on a change.
inline void canvas_plot(canvas& c, int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= WINDOW_W || y >= WINDOW_H) return;
    auto col = static_cast<std::uint8_t>(colour);
    if (c.px[y][x] != col) {
        c.px[y][x] = col;
        c.dirty = true;
    }
}

// Fills the rectangle with both corners included, in colour.
void canvas_bar(canvas& c, int l, int t, int r, int b, int colour);
// A 1-pixel line with both ends included.
void canvas_line(canvas& c, int x0, int y0, int x1, int y1, int colour);
// An ellipse: 1-pixel outline in outline_colour, inside in fill_colour.
void canvas_fillellipse(canvas& c, int cx, int cy, int rx, int ry, int outline_colour, int fill_colour);
// An ellipse's outline alone, in colour: the pixels canvas_fillellipse draws as the outline.
void canvas_ellipse(canvas& c, int cx, int cy, int rx, int ry, int colour);
// Resets the picture to black and the drawing state to its defaults.
void canvas_reset(canvas& c);
// Writes the picture as a binary PPM; false on a write error.
bool canvas_write_ppm(const canvas& c, const char* path);

// Text, rendered from the fonts found at start-up.

// Finds and loads the serif and bold monospaced faces; on failure prints which
// packages to install and exits with status 1.
void fonts_load();
// Width and height in pixels of s in the given font and size.
int text_width(int font, int size, const char* s);
int text_height(int font, int size);
// Draws s with its top-left corner at (x, y): glyphs in fg on a box of bg.
void canvas_text(canvas& c, int x, int y, int font, int size, const char* s, int fg, int bg);
