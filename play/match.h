// The two-player match, and what both kinds of match share: the set-up, the goal test
// and the result banner.
#pragma once

#include "board/match_texts.h"

// A match between two human players, from a fresh pitch to its result; returns when the
// result has been shown (or the board file could not be read).
void joc();

// Set-up of a match: a fresh pitch and board, the ball drawn on the centre point. False
// when the board file could not be read: its message has been shown for a few seconds,
// and the caller returns at once.
bool start_match();

// The goal test after a turn: the side whose goal line holds the ball, which has lost,
// or NO_SIDE when the ball stands on neither.
side goal_conceded();

// The result: the winner's banner, white on red, for 4000 ms, in the text size the last
// turn left.
void show_result(side winner, match_mode mode);
