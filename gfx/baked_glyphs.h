// The glyph tables the glyph baker writes at build time (baked_glyphs.cpp in the build
// tree), for a front end without FreeType: every font and size of BAKED_FONT_SIZES, each
// with the characters BAKED_FIRST_CHAR..BAKED_LAST_CHAR in order.
#pragma once

#include "gfx/glyphs.h"

constexpr int BAKED_FACES = sizeof BAKED_FONT_SIZES / sizeof BAKED_FONT_SIZES[0];
constexpr int BAKED_CHARS = BAKED_LAST_CHAR - BAKED_FIRST_CHAR + 1;

// One baked glyph; its bitmap starts at byte `offset` of baked_bits, eight pixels a byte
// with the leftmost in the high bit, each row starting on a new byte.
struct baked_glyph {
    int advance, left, top, width, rows;
    int offset;
};

// Baseline of each face, in BAKED_FONT_SIZES order.
extern const int baked_ascents[BAKED_FACES];
// The glyphs of face f at [f * BAKED_CHARS + (ch - BAKED_FIRST_CHAR)].
extern const baked_glyph baked_glyphs[BAKED_FACES * BAKED_CHARS];
extern const unsigned char baked_bits[];
