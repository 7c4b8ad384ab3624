// Storage of the board and the ball, and the direction tables.
#include "board/grid.h"

#include "rules/turn_rules.h"

punct v[ROWS][COLS];

// Read off the one table of deltas, so the two forms can never disagree.
const int dl[9] = {STEP_DELTAS[0][0], STEP_DELTAS[1][0], STEP_DELTAS[2][0],
                   STEP_DELTAS[3][0], STEP_DELTAS[4][0], STEP_DELTAS[5][0],
                   STEP_DELTAS[6][0], STEP_DELTAS[7][0], STEP_DELTAS[8][0]};
const int dc[9] = {STEP_DELTAS[0][1], STEP_DELTAS[1][1], STEP_DELTAS[2][1],
                   STEP_DELTAS[3][1], STEP_DELTAS[4][1], STEP_DELTAS[5][1],
                   STEP_DELTAS[6][1], STEP_DELTAS[7][1], STEP_DELTAS[8][1]};

// The ball's place is kept twice, as pixels here and as a grid cell in xm and ym. Nothing ties the
// pairs together, so code that moves the ball must set all four, as grid_board::put_ball does.
int mingeX;
int mingeY;
int xm;
int ym;

int modul(int x) { return x < 0 ? -x : x; }

// Any nonzero `used` counts as used. The punct_grid only points at v, so the change lands in the
// game's board itself.
void set_segment_used(int row, int col, int d, int used) {
    punct_grid grid{v};
    if (used != 0)
        use_segment(grid, cell_of(row, col), d);
    else
        free_segment(grid, cell_of(row, col), d);
}

// Holds pointers to the globals, not copies: a move made through it moves the game's ball.
grid_board shared_board() { return {v, &xm, &ym, &mingeX, &mingeY}; }

value_board value_board_of(const punct (*grid)[COLS], int ball_row, int ball_col) {
    value_board b = fresh_board();
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            // A board file need not name cells out of play, so their flags in the grid may read as
            // open; skipping them keeps the fresh board's closed ones.
            if (!is_point_of_play(r, c)) continue;
            b.closed[cell_of(r, c)] = used_ends_of(grid[r][c]);
            b.touched[cell_of(r, c)] = grid[r][c].getHIT() != 0;
        }
    b.ball = cell_of(ball_row, ball_col);
    return b;
}

value_board value_board_of(const grid_board& b) { return value_board_of(b.points, *b.row, *b.col); }

// b.ball is not carried over; the caller places the ball itself.
void fill_grid(punct (*grid)[COLS], const value_board& b) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            punct& p = grid[r][c];
            // x comes from the column and y from the row: row 2, column 3 lies at (150, 100).
            p.setX(CELL * c);
            p.setY(CELL * r);
            p.setHIT(b.touched[cell_of(r, c)] ? 1 : 0);
            for (int d = 1; d <= 8; ++d) p.setV((b.closed[cell_of(r, c)] & dir_bit(d)) != 0 ? 1 : 0, d);
        }
}
