// The two-player match: turns alternate from the top side until a turn ends with the
// ball on a goal line, or a locked ball decides the match inside a turn.
#include "board/grid.h"
#include "play/human_move.h"
#include "play/match.h"

namespace {

constexpr int TWO_PLAYERS = 2;  // fac_mutare's `cati` for a match of two humans

}  // namespace

void joc() {
    // 1-5. Set-up; the top side moves first.
    int gata = 0;
    if (!start_match()) return;
    int tura = 1;

    // 6. Whole turns until the ball stands on a goal line when a turn ends.
    while (gata == 0) {
        if (fac_mutare(tura, TWO_PLAYERS)) return;  // a lock decided it; the menu has been shown
        tura = tura == 1 ? 2 : 1;
        if (mingeY == TOP_GOAL_Y)
            gata = 1;
        else if (mingeY == BOTTOM_GOAL_Y)
            gata = 2;
    }

    // 7-9. The side whose goal line holds the ball has lost, whoever put it there.
    show_result(gata == 1 ? "Player2 wins!" : "Player1 wins!");
}
