// The two-player match, and the set-up and result banner both kinds of match share.
#pragma once

// A match between two human players, from a fresh pitch to the result and the menu.
void joc();

// Set-up of a match: a fresh pitch and board, the ball drawn on the centre point.
// False when the board file could not be read: the message has been shown for a few
// seconds and the menu asked for, and the caller returns at once.
bool start_match();

// The result: the banner on red for 4000 ms, then the menu. The caller returns after it.
void show_result(const char* banner);
