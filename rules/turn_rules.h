// The rules of one turn on a board held as a plain value: what an online match's referee
// plays each side's turn on. No drawing and none of the game's shared board, so one
// process can keep many matches, and the rules are the ones the human turn follows.
#pragma once

#include <span>

#include "rules/sides.h"
#include "rules/value_board.h"

// The board as a match starts on the shipped board file: every segment between two points
// of play free unless it runs along the outline or outside it, every other one closed;
// the border's points and the centre touched; the ball on the centre.
value_board fresh_board();

// One step of a turn, as the human turn makes it: along the free segment in direction d
// (1..8) from the ball, which is used from then on, touching the point the ball leaves.
// False, with the board unchanged, when that segment is not free. Whether the turn goes on
// is the caller's test.
bool play_step(value_board& b, int d);

// How a match stands after a turn, as the game decides it.
enum class turn_verdict {
    illegal,  // not a whole legal turn from the position: the board is unchanged
    goes_on,  // the other side moves next
    goal,     // the turn ended with the ball on a goal line: that goal's side lost
    lock,     // the ball was left locked: the side that moved lost
};

// A turn's verdict, and the winner when it decided the match.
struct turn_result {
    turn_verdict verdict = turn_verdict::illegal;
    side winner = NO_SIDE;
};

// Plays side mover's turn, given as its steps (directions 1..8), when it is a whole legal
// turn: every step along a free segment, every step but the last onto a touched point
// that leaves the ball free, and the last one onto an untouched point or into a lock.
// Then the board holds the position after it, as the human turn leaves it; otherwise it
// is unchanged.
turn_result play_turn(value_board& board, side mover, std::span<const int> steps);
