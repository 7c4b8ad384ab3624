// Texts centred across the window, as the plain screens (the online screen, the kept
// match's screen) lay out their lines and choices, and the boxes a click selects them by.
#pragma once

// A text's box on the window, bounds inclusive.
struct text_box {
    int left, top, right, bottom;
};

// The box of `text` in that font and size, centred across the window with its top at y;
// the text style is left as it was.
text_box centred_box(const char* text, int font, int size, int y);
// True when (x, y) is inside the box.
bool inside(const text_box& b, int x, int y);
// Writes `text` centred across the window with its top at y, in the drawing colour on
// `background`, leaving that font and size set.
void write_centred(const char* text, int font, int size, int y, int background);
