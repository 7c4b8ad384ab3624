// A board as a plain value: a byte of segment bits and a touched flag per cell of the grid,
// and the ball's cell. The form the referee keeps each match in and the searches play on.
#pragma once

#include <cstdint>

#include "rules/geometry.h"
#include "rules/step_rules.h"

struct value_board {
    // Bit d - 1 set: the segment leaving the cell in direction d is used or closed.
    std::uint8_t closed[CELLS]{};
    // The ball has touched the cell (or it was touched when the match began): a step onto
    // it lets the turn go on.
    bool touched[CELLS]{};
    int ball = cell_of(CENTRE_ROW, CENTRE_COL);  // cell of the ball's point

    int row() const { return row_of(ball); }  // the ball's row and column
    int col() const { return col_of(ball); }

    // The board form the rules work through.
    std::uint8_t used_ends(int cell) const { return closed[cell]; }
    void set_end(int cell, int d, bool used) {
        if (used)
            closed[cell] |= dir_bit(d);
        else
            closed[cell] &= static_cast<std::uint8_t>(~dir_bit(d));
    }
    bool is_touched(int cell) const { return touched[cell]; }
    void touch(int cell) { touched[cell] = true; }

    bool operator==(const value_board&) const = default;
};
static_assert(board_form<value_board>);

// The segment in direction d leaving the ball, free at both ends. Any d and any ball are
// answered (a turn read off the network names its own directions): no step leaves the grid.
inline bool step_open(const value_board& b, int d) {
    if (d < 1 || d > 8 || b.ball < 0 || b.ball >= CELLS) return false;
    if (!is_in_grid(b.row() + STEP_DELTAS[d][0], b.col() + STEP_DELTAS[d][1])) return false;
    return step_open(b, b.ball, d);
}
// True when all eight segments at the ball's point are used.
inline bool ball_locked(const value_board& b) { return ball_locked(b, b.ball); }
