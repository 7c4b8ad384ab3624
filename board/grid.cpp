// Storage of the board and the ball, and the direction tables.
#include "board/grid.h"

punct v[ROWS][COLS];

const int dl[9] = {0, -1, -1, 0, 1, 1, 1, 0, -1};
const int dc[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};

int mingeX;
int mingeY;
int xm;
int ym;

int modul(int x) { return x < 0 ? -x : x; }
