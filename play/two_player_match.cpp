// The two-player match: turns alternate from the top side until a turn ends with the
// ball on a goal line, or a locked ball decides the match inside a turn; Escape offers
// to leave it at any moment.
#include "play/human_move.h"
#include "play/leave_match.h"
#include "play/match.h"
#include "play/match_transcript.h"

namespace {

void play_two_player_match() {
    // 1. A fresh pitch with the ball on the centre point; the top side moves first.
    if (!start_match(TWO_PLAYERS)) return;
    side tura = TOP_SIDE;
    side gata = NO_SIDE;

    // 2. Whole turns until a turn ends with the ball on a goal line.
    while (gata == NO_SIDE) {
        if (fac_mutare(tura, TWO_PLAYERS)) return;  // a lock decided it; its banner has been shown
        note_turn(turn_steps_played());
        tura = other_side(tura);
        gata = goal_conceded();
    }

    // 3. The side whose goal line holds the ball has lost, whoever put it there.
    show_result(other_side(gata), TWO_PLAYERS);
}

}  // namespace

void joc() {
    // "Play again" at the result starts the next match at once.
    do play_leavable_match(play_two_player_match, TWO_PLAYERS);
    while (rematch_asked());
}
