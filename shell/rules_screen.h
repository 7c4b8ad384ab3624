// The rules screen behind the menu's "Help".
#pragma once

#include <string>
#include <vector>

// Shows the rules with four animated examples until a key is typed, then returns. A click
// on its bottom line shows the rules in words instead, until a key is typed.
void help();

// The line at the bottom of the rules screen, and the box a click on it is taken in: the
// line's text box, centred across the window, and this many pixels around it.
constexpr const char* WORDS_LINE = "Click for the rules in words";
constexpr int WORDS_LINE_Y = 668;
constexpr int WORDS_LINE_SLACK = 4;

// The rules in words as the page writes them: each paragraph broken into lines at spaces
// to fit between x = 20 and 480 in font 1 size 1, from y = 64 down.
struct words_line {
    int y;
    std::string text;
};
std::vector<words_line> rules_in_words();

// Where the page's lines start, and how far they may reach.
constexpr int WORDS_LEFT = 20;
constexpr int WORDS_RIGHT = 480;
constexpr int WORDS_TOP = 64;
