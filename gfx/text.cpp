// Text for the canvas: glyphs of a serif face (font 1) and a bold monospaced face
// (font 10) drawn as plain two-colour bitmaps, so every pixel stays a colour number. Each
// size is scaled to the classic character height and average width, which the game's
// layouts are measured in. Where the glyphs come from is glyphs.h's business.
#include "gfx/canvas.h"
#include "gfx/glyphs.h"

text_metrics metrics_for(int font, int size) {
    if (size < 1) size = 1;
    if (font == BOLD_MONO_FONT) {
        if (size == 3) return {24, 14};
        return {8 * size, (14 * size + 1) / 3};
    }
    switch (size) {
    case 1: return {18, 13};
    case 3: return {23, 16};
    case 4: return {31, 22};
    case 7: return {62, 44};
    default: return {(62 * size + 3) / 7, (44 * size + 3) / 7};
    }
}

int text_height(int font, int size) { return metrics_for(font, size).height; }

int text_width(int font, int size, const char* s) {
    fonts_load();
    int w = 0;
    for (const char* p = s; *p; ++p) w += glyph_for(font, size, static_cast<unsigned char>(*p)).advance;
    return w;
}

void canvas_text(canvas& c, int x, int y, int font, int size, const char* s, int fg, int bg) {
    fonts_load();
    int w = text_width(font, size, s);
    int h = text_height(font, size);
    if (w > 0) canvas_bar(c, x, y, x + w - 1, y + h - 1, bg);
    int baseline = y + ascent_for(font, size);
    int pen = x;
    for (const char* p = s; *p; ++p) {
        glyph_view g = glyph_for(font, size, static_cast<unsigned char>(*p));
        for (int r = 0; r < g.rows; ++r)
            for (int col = 0; col < g.width; ++col)
                if (g.bits[r * g.width + col]) canvas_plot(c, pen + g.left + col, baseline - g.top + r, fg);
        pen += g.advance;
    }
}
