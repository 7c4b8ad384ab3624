// The board: the grid of points, the eight directions and the ball's position.
// Every part of the game reads and changes this shared state.
#pragma once

#include <cstdint>

#include "board/punct.h"
#include "rules/geometry.h"
#include "rules/step_rules.h"
#include "rules/value_board.h"

constexpr int CELL = 50;                               // pixels between neighbouring points
constexpr int TOP_GOAL_Y = CELL * TOP_GOAL_ROW;        // 50: the ball here is a goal against the top side
constexpr int BOTTOM_GOAL_Y = CELL * BOTTOM_GOAL_ROW;  // 650: a goal against the bottom side
constexpr int DOT_RADIUS = 3;                          // a point of play as drawn
constexpr int BALL_RADIUS = 5;                         // the ball as drawn

// The board, indexed v[row][column]; static storage, so all zero at start.
extern punct v[ROWS][COLS];

// Row delta of each direction 1..8 (clockwise from up); index 0 unused.
extern const int dl[9];
// Column delta of each direction 1..8; index 0 unused.
extern const int dc[9];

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

// A grid of points laid out as the game's board v, seen as a board form of the rules: the
// flags of a cell's segments and its touched flag, in its point.
// The directions whose segment is used or closed at the point, as direction bits.
inline std::uint8_t used_ends_of(const punct& p) {
    std::uint8_t used = 0;
    for (int d = 1; d <= 8; ++d)
        if (p.getV(d) != 0) used = static_cast<std::uint8_t>(used | dir_bit(d));
    return used;
}

struct punct_grid {
    punct (*points)[COLS];  // rows of the grid

    punct& at(int cell) const { return points[row_of(cell)][col_of(cell)]; }
    std::uint8_t used_ends(int cell) const { return used_ends_of(at(cell)); }
    void set_end(int cell, int d, bool used) const { at(cell).setV(used ? 1 : 0, d); }
    bool is_touched(int cell) const { return at(cell).getHIT() != 0; }
    void touch(int cell) const { at(cell).setHIT(1); }
};
static_assert(board_form<punct_grid>);

// The board a screen plays on: a grid of points and the ball on it, by grid cell and pixel
// position. The game's own is v with xm, ym, mingeX and mingeY (shared_board); the code
// beyond the game's own turns is handed one and reaches no global.
struct grid_board {
    punct (*points)[COLS];
    int* row;  // the ball's grid row and column
    int* col;
    int* pixel_x;  // the ball's pixel position
    int* pixel_y;

    punct_grid grid() const { return {points}; }
    int ball() const { return cell_of(*row, *col); }
    // The ball on `cell`, at the position the board stores for that point.
    void put_ball(int cell) const {
        *row = row_of(cell);
        *col = col_of(cell);
        *pixel_x = grid().at(cell).getX();
        *pixel_y = grid().at(cell).getY();
    }
};

// The game's board: v and the ball's globals.
grid_board shared_board();

// A grid of points with its ball, as a value board: the segments and touched flags of the
// points of play over the fresh board, which keeps every segment off them closed.
value_board value_board_of(const punct (*grid)[COLS], int ball_row, int ball_col);
// The same of a screen's board.
value_board value_board_of(const grid_board& b);
// The other way: a value board laid out as a grid of points, every cell's segment and
// touched flags, each point at its pixel position (50 times its column and row).
void fill_grid(punct (*grid)[COLS], const value_board& b);

// Marks the segment leaving the point (row, col) of v in direction d used (1) or free (0)
// at both of its ends.
void set_segment_used(int row, int col, int d, int used);
