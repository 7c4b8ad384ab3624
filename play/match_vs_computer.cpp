// The match against the computer: the human is the top side and moves first, the
// computer answers; the first turn to end on a goal line decides the match.
#include "play/match_vs_computer.h"

#include "ai/computer_turn.h"
#include "board/grid.h"
#include "gfx/graphics2.h"
#include "play/human_move.h"
#include "play/match.h"

namespace {

constexpr int HUMAN_SIDE = 1;        // the top side, defending the goal at y = 50
constexpr int COMPUTER_SIDE = 2;     // the bottom side, attacking the top goal
constexpr int AGAINST_COMPUTER = 1;  // fac_mutare's labels and banners for this match

// Throws away a click released while no human turn was listening, so that it never
// counts as the human's next click (one flag holds all releases since the last poll).
void drop_pending_click() {
    if (mouseup()) {
        (void)mouseclickx();
        (void)mouseclicky();
    }
}

}  // namespace

void joc_PvC() {
    if (!start_match()) return;
    int gata = 0;
    int tura = HUMAN_SIDE;
    while (gata == 0) {
        if (tura == HUMAN_SIDE) {
            drop_pending_click();
            if (fac_mutare(HUMAN_SIDE, AGAINST_COMPUTER)) return;  // a lock decided it
            tura = COMPUTER_SIDE;
        } else {
            if (computer()) {
                // The computer cannot move at all: that is its loss.
                show_result("Player wins!");
                return;
            }
            tura = HUMAN_SIDE;
            drop_pending_click();
        }
        if (mingeY == TOP_GOAL_Y)
            gata = 1;
        else if (mingeY == BOTTOM_GOAL_Y)
            gata = 2;
    }
    show_result(gata == 1 ? "Computer wins!" : "Player wins!");
}
