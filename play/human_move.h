// One turn of a human side, played with the mouse or the keys.
#pragma once

#include "board/sides.h"

// Plays one turn of side jucator in a match of mode cati. True when a locked ball decided
// the match (the lock banner has been shown for its 4000 ms); false when the turn ended
// normally.
bool fac_mutare(side jucator, match_mode cati);

// True when all eight segments at the ball's point are used.
bool ball_locked();
