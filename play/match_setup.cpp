// What both kinds of match share: the set-up (fresh pitch and board, ball on the centre
// point) and the result banner that ends a match with a goal.
#include "board/grid.h"
#include "board/pitch.h"
#include "board/timing.h"
#include "gfx/graphics2.h"
#include "play/match.h"
#include "shell/menu.h"

namespace {

constexpr int BANNER_X = 110, BANNER_Y = 300;
constexpr int BANNER_LENGTH = 20;  // room for the longest banner, "Computer wins!"

}  // namespace

bool start_match() {
    // The pitch drawing reloads the board; a board file that cannot be read leaves its
    // message on screen for a while and the match never starts.
    if (!desenez_tabel()) {
        delay(BANNER_PAUSE_MS);
        meniu();
        return false;
    }
    mingeX = CELL * CENTRE_COL;
    mingeY = CELL * CENTRE_ROW;
    xm = CENTRE_ROW;
    ym = CENTRE_COL;
    // Drawn in the colours the pitch left set: outline 15, inside 16.
    fillellipse(mingeX, mingeY, BALL_RADIUS, BALL_RADIUS);
    return true;
}

void show_result(const char* banner) {
    char nume[BANNER_LENGTH] = {};
    for (int i = 0; i + 1 < BANNER_LENGTH && banner[i] != '\0'; ++i) nume[i] = banner[i];
    setcolor(WHITE);
    setbkcolor(RED);
    // The text style is the one the last turn left.
    outtextxy(BANNER_X, BANNER_Y, nume);
    delay(BANNER_PAUSE_MS);
    meniu();
}
