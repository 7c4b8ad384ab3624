// One turn of a human side, played with the mouse or the keys.
#pragma once

#include <vector>

#include "board/sides.h"

// Plays one turn of side jucator in a match of mode cati. True when a locked ball decided
// the match (the lock banner has been shown for its 4000 ms, except online, where the
// server's verdict brings it); false when the turn ended normally.
bool fac_mutare(side jucator, match_mode cati);

// The directions (1..8) of the steps of the turn fac_mutare last played or plays now, in
// order, steps taken back left out: what an online match sends as the turn.
const std::vector<int>& turn_steps_played();

// True when all eight segments at the ball's point are used.
bool ball_locked();
