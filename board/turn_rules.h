// The rules of one turn on a board held as a plain value: what an online match's referee
// plays each side's turn on. No drawing and none of the game's shared board, so one
// process can keep many matches, and the rules are the ones the human turn follows.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "board/grid.h"
#include "board/sides.h"

// A board as a value: the used or closed segments and the touched points of every grid
// cell, and the ball's point.
struct value_board {
    // Bit d - 1 set: the segment leaving the cell in direction d is used or closed.
    std::array<std::uint8_t, ROWS * COLS> used{};
    // The ball has touched the cell (or it is on the border, or the centre): a step onto
    // it lets the turn go on.
    std::array<bool, ROWS * COLS> touched{};
    int row = CENTRE_ROW;  // the ball's point
    int col = CENTRE_COL;

    bool operator==(const value_board&) const = default;
};

// The index of a grid cell in a value board's arrays.
constexpr int cell_index(int row, int col) { return row * COLS + col; }

// The board as a match starts on the shipped board file: every segment between two points
// of play free unless it runs along the outline or outside it, every other one closed;
// the border's points and the centre touched; the ball on the centre.
value_board fresh_board();

// A board of points laid out as the game's shared one (v) with its ball, as a value board:
// the segments and touched flags of the points of play over the fresh board, which keeps
// every segment off them closed.
value_board value_board_of(const punct (&grid)[ROWS][COLS], int ball_row, int ball_col);

// True when the segment leaving the ball in direction d (1..8) is free.
bool step_open(const value_board& b, int d);

// True when all eight segments at the ball's point are used: the side that left it there
// has lost.
bool ball_locked(const value_board& b);

// One step of a turn, as the human turn makes it: along the free segment in direction d,
// which is used from then on, touching the point the ball leaves. False, with the board
// unchanged, when that segment is not free. Whether the turn goes on is the caller's test.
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
