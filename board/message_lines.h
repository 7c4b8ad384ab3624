// Laying out the board file's message on screen: lines that fit the window, broken where
// a reader expects, with only paths ever shortened.
#pragma once

#include <string>
#include <vector>

// Breaks `text` into at most `max_lines` lines no wider than `width` pixels in the current
// text style. Lines break at spaces and, inside a path (a word with a '/'), after its
// separators. A path that still cannot fit, on one line or in the lines there are, loses
// the middle of what it names, shown as "...": the file name at its end, the record and
// the reason always stay whole.
std::vector<std::string> message_lines(const std::string& text, int width, int max_lines);
