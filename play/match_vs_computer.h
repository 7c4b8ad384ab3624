// The match of a human against the computer.
#pragma once

#include "ai/computer_turn.h"

// Chooses the computer the next matches are played against (the classic one by default).
void set_computer_kind(computer_kind kind);
// The computer the matches are played against.
computer_kind chosen_computer_kind();

// A match of the human (top side, moving first) against the computer, from a fresh
// pitch to its result; returns when the result has been shown.
void joc_PvC();
