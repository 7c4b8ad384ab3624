// Glyphs from the tables baked at build time, for the browser page: the same bitmaps
// FreeType gives the desktop game, with no font lookup at run time. A font, size or
// character outside the tables draws nothing and takes no room.
#include <vector>

#include "gfx/baked_glyphs.h"
#include "gfx/canvas.h"

namespace {

// Index of a font and size in the tables; -1 when it was not baked.
int face_index(int font, int size) {
    if (size < 1) size = 1;
    for (int f = 0; f < BAKED_FACES; ++f)
        if (BAKED_FONT_SIZES[f].font == font && BAKED_FONT_SIZES[f].size == size) return f;
    return -1;
}

// Every baked glyph unpacked to one byte a pixel, the form the drawing reads.
std::vector<unsigned char> unpacked[BAKED_FACES * BAKED_CHARS];

}  // namespace

void fonts_load() {}

glyph_view glyph_for(int font, int size, unsigned char ch) {
    int f = face_index(font, size);
    if (f < 0 || ch < BAKED_FIRST_CHAR || ch > BAKED_LAST_CHAR) return {0, 0, 0, 0, 0, nullptr};
    int i = f * BAKED_CHARS + (ch - BAKED_FIRST_CHAR);
    const baked_glyph& b = baked_glyphs[i];
    std::vector<unsigned char>& px = unpacked[i];
    if (px.empty() && b.width > 0 && b.rows > 0) {
        px.resize(static_cast<std::size_t>(b.width) * static_cast<std::size_t>(b.rows));
        const unsigned char* row = baked_bits + b.offset;
        int row_bytes = (b.width + 7) / 8;
        for (int r = 0; r < b.rows; ++r, row += row_bytes)
            for (int col = 0; col < b.width; ++col)
                px[static_cast<std::size_t>(r * b.width + col)] = (row[col >> 3] >> (7 - (col & 7))) & 1;
    }
    return {b.advance, b.left, b.top, b.width, b.rows, px.data()};
}

int ascent_for(int font, int size) {
    int f = face_index(font, size);
    return f < 0 ? 0 : baked_ascents[f];
}
