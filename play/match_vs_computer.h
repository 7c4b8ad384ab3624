// The match of a human against the computer.
#pragma once

#include "ai/computer_turn.h"

// Chooses the level the next matches are played against (DEFAULT_LEVEL, classic, at first).
void set_computer_level(computer_level level);
// The level the matches are played against.
computer_level chosen_computer_level();

// Chooses whether the computer plays the first turn of the next matches (the human first at
// first); the human is the top side either way.
void set_computer_starts(bool starts);
// True when the computer plays the first turn.
bool computer_starts();

// A match of the human (top side) against the computer, from a fresh pitch to its result;
// returns when the result has been shown (and no other match was asked for at once).
void joc_PvC();
