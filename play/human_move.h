// One turn of a human side, played with the mouse or the keys.
#pragma once

#include <span>
#include <vector>

#include "board/sides.h"

// Plays one turn of side jucator in a match of mode cati, with a hint offered away from
// online play. True when a locked ball decided the match (the lock banner has been shown
// for its 4000 ms, except online, where the server's verdict brings it); false when the
// turn ended normally.
bool fac_mutare(side jucator, match_mode cati);

// What a human turn offers beyond its steps.
struct turn_offers {
    bool hint = false;       // "Hint" (or H) shows the strongest level's turn from here
    bool take_back = false;  // "Back" (or T) before the first step asks for the last two turns back
};

// How a human turn ended.
enum class turn_end {
    played,      // a step landed on an untouched point
    decided,     // a locked ball decided the match, as fac_mutare's true
    taken_back,  // "Back" before the first step: nothing of this turn was played
};

// fac_mutare with the offers given. Against the computer the "Back" box is drawn in every
// turn, and answers only when `offers.take_back`.
turn_end play_turn_offering(side jucator, match_mode cati, const turn_offers& offers);

// The "Hint" and "Back" boxes at the top right of the match screen, beside the top goal's
// name and above "Undo" (bounds inclusive; a click anywhere in a box selects it).
struct turn_box {
    int left, top, right, bottom;
};
constexpr turn_box HINT_BOX{360, 6, 425, 40};
constexpr turn_box BACK_BOX{432, 6, 495, 40};
constexpr const char* HINT_TEXT = "Hint";
constexpr const char* BACK_TEXT = "Back";

// The directions (1..8) of the steps of the turn fac_mutare last played or plays now, in
// order, steps taken back left out: what an online match sends as the turn.
const std::vector<int>& turn_steps_played();

// True when all eight segments at the ball's point are used.
bool ball_locked();

// The drawing of a human turn on the game's board, in the order the turn calls it; the
// replay calls the same to show a recorded turn as the match showed it.
// The turn's beginning: both labels with the mover's on the highlight, the boxes the turn
// offers, "Undo", and the other side's last turn in yellow.
void draw_turn_start(side jucator, match_mode cati, const turn_offers& offers);
// The marks on the ball's open neighbours, a pink dot in a pink ring (nothing if up already).
void draw_marks();
// Takes the marks off: what they covered back, then the neighbours' dots in white.
void clear_marks();
// The open step in direction d on the board and on screen, after the other side's last turn
// is drawn back as it was; recording it for a take-back is the caller's.
void make_step(int d);
// A whole turn played from cell `from`: its landing point touched, the turn kept to be
// marked for the other side.
void finish_turn(int from, std::span<const int> steps);
