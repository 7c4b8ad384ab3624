// The match against the computer: the human is the top side and moves first, the
// computer answers; the first turn to end on a goal line decides the match.
#include "play/match_vs_computer.h"

#include <vector>

#include "ai/computer_turn.h"
#include "board/match_texts.h"
#include "gfx/graphics2.h"
#include "play/human_move.h"
#include "play/leave_match.h"
#include "play/match.h"
#include "play/match_transcript.h"

namespace {

constexpr side HUMAN_SIDE = TOP_SIDE;        // defends the goal at y = 50, moves first
constexpr side COMPUTER_SIDE = BOTTOM_SIDE;  // attacks the top goal

computer_level opponent = DEFAULT_LEVEL;

// Throws away a click released and the keys typed while no human turn was listening, so
// that they never count as the human's next move (one flag holds all releases since the
// last poll).
void drop_pending_click() {
    if (mouseup()) {
        (void)mouseclickx();
        (void)mouseclicky();
    }
    while (key_queued()) (void)getch();
}

void play_match_against_computer() {
    if (!start_match()) return;
    // Every step of the match, the human's and the computer's: the weak levels draw their
    // misjudgements from it, so a match played again the same way is answered the same way.
    std::vector<int> history;
    side gata = NO_SIDE;
    side tura = HUMAN_SIDE;
    while (gata == NO_SIDE) {
        if (tura == HUMAN_SIDE) {
            drop_pending_click();
            if (ball_locked()) {
                // The computer's path ended where the ball cannot move: against the
                // computer that counts against the human, shown as the turn begins.
                draw_side_labels(HUMAN_SIDE, AGAINST_COMPUTER);
                setcolor(WHITE);
                end_match(COMPUTER_SIDE, AGAINST_COMPUTER, COMPUTER_LEFT_LOCK_REASON);
                return;
            }
            if (fac_mutare(HUMAN_SIDE, AGAINST_COMPUTER)) return;  // a lock decided it
            const std::vector<int>& steps = turn_steps_played();
            note_turn(steps);
            history.insert(history.end(), steps.begin(), steps.end());
            tura = COMPUTER_SIDE;
        } else {
            std::vector<int> played;
            if (level_computer(opponent, shared_board(), history, played)) {
                // The computer cannot move at all: that is its loss, shown like a goal's
                // banner with the reason under it.
                setcolor(WHITE);
                end_match(HUMAN_SIDE, AGAINST_COMPUTER, COMPUTER_HAS_NO_MOVE_REASON);
                return;
            }
            history.insert(history.end(), played.begin(), played.end());
            note_turn(played);
            tura = HUMAN_SIDE;
            drop_pending_click();
        }
        gata = goal_conceded();
    }
    show_result(other_side(gata), AGAINST_COMPUTER);
}

}  // namespace

void set_computer_level(computer_level level) { opponent = level; }

computer_level chosen_computer_level() { return opponent; }

void joc_PvC() { play_leavable_match(play_match_against_computer, AGAINST_COMPUTER); }
