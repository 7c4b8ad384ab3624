// The screen before the first menu when the online match of an earlier run is still kept
// (its window was closed, or the game stopped, mid-match): rejoin it, or resign it.
#pragma once

// Shows the screen when a kept online match exists, and returns once it is dealt with:
// resumed and played to its end, resigned, found over (how it ended is said), or put off
// with Escape (kept for the next start). Returns at once when none is kept.
void resume_kept_match();

// The screen's texts and where they stand: all centred across the window, each choice
// selected by a click in its text box, a message line under them and the keys' line at the
// bottom, in the free space of a plain screen.
constexpr const char* STILL_ON_TEXT = "Your online match is still on: Resume / Resign";
constexpr const char* RESUME_TEXT = "Resume";
constexpr const char* RESIGN_TEXT = "Resign";
constexpr const char* RESUME_KEYS = "Enter: resume   R: resign   Escape: later";
constexpr int STILL_ON_Y = 160;   // font 1 size 1
constexpr int KEPT_CODE_Y = 200;  // the match's code, bold monospaced size 3
constexpr int RESUME_Y = 290;     // the choices, font 1 size 4, on the choices' colour
constexpr int RESIGN_Y = 380;
constexpr int RESUME_MESSAGE_Y = 480;   // the first line of a message, font 1 size 1
constexpr int RESUME_MESSAGE2_Y = 510;  // its second line
constexpr int RESUME_KEYS_Y = 650;
