// Storage of the board and the ball, and the direction tables.
#include "board/grid.h"

punct v[ROWS][COLS];

// Read off the one table of deltas, so the two forms can never disagree.
const int dl[9] = {STEP_DELTAS[0][0], STEP_DELTAS[1][0], STEP_DELTAS[2][0],
                   STEP_DELTAS[3][0], STEP_DELTAS[4][0], STEP_DELTAS[5][0],
                   STEP_DELTAS[6][0], STEP_DELTAS[7][0], STEP_DELTAS[8][0]};
const int dc[9] = {STEP_DELTAS[0][1], STEP_DELTAS[1][1], STEP_DELTAS[2][1],
                   STEP_DELTAS[3][1], STEP_DELTAS[4][1], STEP_DELTAS[5][1],
                   STEP_DELTAS[6][1], STEP_DELTAS[7][1], STEP_DELTAS[8][1]};

int mingeX;
int mingeY;
int xm;
int ym;

int modul(int x) { return x < 0 ? -x : x; }

void set_segment_used(int row, int col, int d, int used) {
    v[row][col].setV(used, d);
    v[row + dl[d]][col + dc[d]].setV(used, opposite(d));
}
