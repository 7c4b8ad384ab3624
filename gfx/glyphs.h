// The glyphs text is drawn from, as plain two-colour bitmaps. Two sources provide them:
// FreeType at run time (the desktop game) or the tables baked from FreeType at build time
// (the browser page, which has no FreeType). The drawing in text.cpp is the same for both.
#pragma once

#include "gfx/graphics2.h"

// One glyph as drawn: bitmap placed relative to the pen on the baseline.
struct glyph_view {
    int advance;  // pixels to the next glyph
    int left;     // bitmap offset from the pen position
    int top;      // bitmap rows above the baseline
    int width, rows;
    const unsigned char* bits;  // width * rows bytes, row by row: 1 ink, 0 none
};

struct text_metrics {
    int height;     // character height in pixels
    int avg_width;  // average character width in pixels
};

// Character height and average width of a font and size: the classic measures the
// game's layouts are made in.
text_metrics metrics_for(int font, int size);

// The glyph of byte ch (code point ch) in a font and size; an empty one with no advance
// when the face has none.
glyph_view glyph_for(int font, int size, unsigned char ch);
// Baseline below the top of the text box.
int ascent_for(int font, int size);

// What the baked tables hold: the fonts and sizes the screens write in (labels and
// messages, undo, titles, menu choices, the rules' prompt, an online match's code), each
// for the printable ASCII characters, which are all the game's texts use.
struct font_size {
    int font, size;
};
constexpr font_size BAKED_FONT_SIZES[] = {
    {SERIF_FONT, 1}, {SERIF_FONT, 3},     {SERIF_FONT, 4},
    {SERIF_FONT, 7}, {BOLD_MONO_FONT, 3}, {BOLD_MONO_FONT, 5},
};
constexpr int BAKED_FIRST_CHAR = 32;
constexpr int BAKED_LAST_CHAR = 126;
