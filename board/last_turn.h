// The turn played just before the one being played, kept so that the player can see what
// the other side did: its trail stands out in yellow from the moment the player's turn
// begins until the player's first step, and is then drawn back exactly as it was.
#pragma once

#include <span>
#include <vector>

#include "board/grid.h"

// A whole turn: the cell it started from and its steps (directions 1..8).
struct played_turn {
    bool known = false;  // false at the start of a match, before any turn
    int from = 0;
    std::vector<int> steps;
};

// The pixels the marking changed, with the colours they had before it.
struct changed_pixel {
    int x, y;
    int was;
};

// The last turn played in this match, and the marking of it on screen while it shows.
struct last_turn_state {
    played_turn turn;
    std::vector<changed_pixel> marked;  // empty while no marking shows
};

// The match's last turn as it stands now; a take-back puts an earlier one back.
last_turn_state& last_turn();

// Records the turn just played from `from` (a new match starts with none).
void remember_turn(int from, std::span<const int> steps);
// Forgets every turn: a new match.
void forget_turns();

// Draws the last turn's trail in yellow over the pitch of `board` when the ball stands on
// its landing, the dots and the ball on its points left as they were. Nothing when there
// is no such turn or it already shows.
void mark_last_turn(const grid_board& board);
// Puts back every pixel the marking changed: the trail exactly as the turn drew it.
void unmark_last_turn();
