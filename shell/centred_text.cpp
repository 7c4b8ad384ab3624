// Centring a text across the window: its width in its own font and size, measured without
// disturbing the style the caller drew with.
#include "shell/centred_text.h"

#include "gfx/graphics2.h"

text_box centred_box(const char* text, int font, int size, int y) {
    const int f = gettextfont(), s = gettextsize();
    settextstyle(font, HORIZ_DIR, size);
    const int w = textwidth(text), h = textheight(text);
    settextstyle(f, HORIZ_DIR, s);
    const int left = (WINDOW_W - w) / 2;
    return {left, y, left + w - 1, y + h - 1};
}

bool inside(const text_box& b, int x, int y) {
    return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

void write_centred(const char* text, int font, int size, int y, int background) {
    const text_box b = centred_box(text, font, size, y);
    settextstyle(font, HORIZ_DIR, size);
    setbkcolor(background);
    outtextxy(b.left, y, text);
}
