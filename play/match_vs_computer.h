// The match of a human against the computer.
#pragma once

// A match of the human (top side, moving first) against the computer.
void joc_PvC();
