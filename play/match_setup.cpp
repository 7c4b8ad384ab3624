// What both kinds of match share: the set-up (fresh pitch and board, ball on the centre
// point), the goal test and the result banner that ends a match with a goal.
#include "board/grid.h"
#include "board/match_texts.h"
#include "board/pitch.h"
#include "board/timing.h"
#include "gfx/graphics2.h"
#include "play/match.h"

bool start_match() {
    // The pitch drawing reloads the board; a board file that cannot be read leaves its
    // message on screen for a while and the match never starts.
    if (!desenez_tabel()) {
        delay(BANNER_PAUSE_MS);
        return false;
    }
    mingeX = CELL * CENTRE_COL;
    mingeY = CELL * CENTRE_ROW;
    xm = CENTRE_ROW;
    ym = CENTRE_COL;
    // Drawn in the colours the pitch left set: white outline, near-white inside.
    fillellipse(mingeX, mingeY, BALL_RADIUS, BALL_RADIUS);
    return true;
}

side goal_conceded() {
    if (mingeY == TOP_GOAL_Y) return TOP_SIDE;
    if (mingeY == BOTTOM_GOAL_Y) return BOTTOM_SIDE;
    return NO_SIDE;
}

void show_result(side winner, match_mode mode) {
    setcolor(WHITE);
    // The text style is the one the last turn left.
    show_banner(winner_banner(winner, mode));
}
