// The board: the grid of points, the eight directions and the ball's position.
// Every part of the game reads and changes this shared state.
#pragma once

#include "board/punct.h"

constexpr int ROWS = 15;       // grid rows 0..14
constexpr int COLS = 11;       // grid columns 0..10
constexpr int CELL = 50;       // pixels between neighbouring points
constexpr int CENTRE_ROW = 7;  // the ball's starting point, pixel (250, 350)
constexpr int CENTRE_COL = 5;
constexpr int TOP_GOAL_ROW = 1;  // goal rows, pixel y 50 and 650
constexpr int BOTTOM_GOAL_ROW = 13;
constexpr int GOAL_FIRST_COL = 4;  // goal columns 4..6, pixel x 200..300
constexpr int GOAL_LAST_COL = 6;
constexpr int PITCH_FIRST_ROW = 2, PITCH_LAST_ROW = 12;  // the pitch proper
constexpr int PITCH_FIRST_COL = 1, PITCH_LAST_COL = 9;
constexpr int POINTS_OF_PLAY = 105;                    // 99 pitch points and 6 goal points
constexpr int TOP_GOAL_Y = CELL * TOP_GOAL_ROW;        // 50: the ball here is a goal against the top side
constexpr int BOTTOM_GOAL_Y = CELL * BOTTOM_GOAL_ROW;  // 650: a goal against the bottom side
// Segments in the whole 15 by 11 grid: no path or turn can use more, since each is used once.
constexpr int GRID_SEGMENTS = ROWS * (COLS - 1) + (ROWS - 1) * COLS + 2 * (ROWS - 1) * (COLS - 1);
constexpr int DOT_RADIUS = 3;   // a point of play as drawn
constexpr int BALL_RADIUS = 5;  // the ball as drawn

// The board, indexed v[row][column]; static storage, so all zero at start.
extern punct v[ROWS][COLS];

// Row delta of each direction 1..8 (clockwise from up); index 0 unused.
extern const int dl[9];
// Column delta of each direction 1..8; index 0 unused.
extern const int dc[9];
// The same deltas for constant expressions, {row delta, column delta} by direction.
constexpr int STEP_DELTAS[9][2] = {{0, 0}, {-1, 0}, {-1, 1}, {0, 1},  {1, 1},
                                   {1, 0}, {1, -1}, {0, -1}, {-1, -1}};

// Pixel x of the ball.
extern int mingeX;
// Pixel y of the ball.
extern int mingeY;
// Grid row of the ball's point.
extern int xm;
// Grid column of the ball's point.
extern int ym;

// Absolute value of an int.
int modul(int x);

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

// Marks the segment leaving the point (row, col) in direction d used (1) or free (0) at
// both of its ends, as every step and every take-back does.
void set_segment_used(int row, int col, int d, int used);

// True for a cell inside the 15 by 11 grid.
constexpr bool is_in_grid(int row, int col) { return row >= 0 && row < ROWS && col >= 0 && col < COLS; }
