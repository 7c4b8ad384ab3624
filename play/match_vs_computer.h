// The match of a human against the computer.
#pragma once

#include "ai/computer_turn.h"

// Chooses the level the next matches are played against (DEFAULT_LEVEL, classic, at first).
void set_computer_level(computer_level level);
// The level the matches are played against.
computer_level chosen_computer_level();

// A match of the human (top side, moving first) against the computer, from a fresh
// pitch to its result; returns when the result has been shown.
void joc_PvC();
