// The match of a human against the computer.
#pragma once

// A match of the human (top side, moving first) against the computer, from a fresh
// pitch to its result; returns when the result has been shown.
void joc_PvC();
