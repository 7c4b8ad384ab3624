// Start-up: opens the window, marks the centre point touched and enters the menu.
#include "board/grid.h"
#include "gfx/graphics2.h"
#include "shell/menu.h"

int main() {
    int gd = 0, gm = 0;
    initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
    v[CENTRE_ROW][CENTRE_COL].setHIT(1);
    meniu();
    return 0;
}
