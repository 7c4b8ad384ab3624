// The grid the game is played on, as the rules see it: its size, the points of play, the
// eight directions and the cell numbers and direction bits every board form is kept in.
// Plain numbers only: nothing here knows pixels, points on screen or the shared board.
#pragma once

#include <cstdint>

constexpr int ROWS = 15;  // grid rows 0..14
constexpr int COLS = 11;  // grid columns 0..10
constexpr int CELLS = ROWS * COLS;
constexpr int CENTRE_ROW = 7;  // the ball's starting point
constexpr int CENTRE_COL = 5;
constexpr int TOP_GOAL_ROW = 1;  // the goal rows: a turn that ends here loses for its side
constexpr int BOTTOM_GOAL_ROW = 13;
constexpr int GOAL_FIRST_COL = 4;  // goal columns 4..6
constexpr int GOAL_LAST_COL = 6;
constexpr int PITCH_FIRST_ROW = 2, PITCH_LAST_ROW = 12;  // the pitch proper
constexpr int PITCH_FIRST_COL = 1, PITCH_LAST_COL = 9;
constexpr int POINTS_OF_PLAY = 105;  // 99 pitch points and 6 goal points
// Segments in the whole 15 by 11 grid: no path or turn can use more, since each is used once.
constexpr int GRID_SEGMENTS = ROWS * (COLS - 1) + (ROWS - 1) * COLS + 2 * (ROWS - 1) * (COLS - 1);

// {row delta, column delta} of each direction 1..8, clockwise from up; index 0 unused.
constexpr int STEP_DELTAS[9][2] = {{0, 0}, {-1, 0}, {-1, 1}, {0, 1},  {1, 1},
                                   {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// The direction opposite d: (d + 4) mod 8, with 0 read as 8.
constexpr int opposite(int d) {
    int o = (d + 4) % 8;
    return o == 0 ? 8 : o;
}

// True for the 105 cells on which the ball can stand: the pitch and the two goals.
constexpr bool is_point_of_play(int row, int col) {
    if (row >= PITCH_FIRST_ROW && row <= PITCH_LAST_ROW)
        return col >= PITCH_FIRST_COL && col <= PITCH_LAST_COL;
    if (row == TOP_GOAL_ROW || row == BOTTOM_GOAL_ROW) return col >= GOAL_FIRST_COL && col <= GOAL_LAST_COL;
    return false;
}

// True for a cell inside the 15 by 11 grid.
constexpr bool is_in_grid(int row, int col) { return row >= 0 && row < ROWS && col >= 0 && col < COLS; }

// Cell number of (row, col), row first as everywhere on the board, and back.
constexpr int cell_of(int row, int col) { return row * COLS + col; }
constexpr int row_of(int cell) { return cell / COLS; }
constexpr int col_of(int cell) { return cell % COLS; }

// Cell-number offset of a step in direction d.
constexpr int step_offset(int d) { return STEP_DELTAS[d][0] * COLS + STEP_DELTAS[d][1]; }

// Bit of direction d (1..8) in a byte of segment bits; all eight set: every segment used.
constexpr std::uint8_t dir_bit(int d) { return static_cast<std::uint8_t>(1u << (d - 1)); }
constexpr std::uint8_t ALL_DIRECTIONS = 0xFF;
