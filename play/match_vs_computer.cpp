// The match against the computer: the human is the top side and moves first unless the
// player chose to let the computer start; the first turn to end on a goal line decides
// the match. "Back" in a human turn takes the computer's last turn and the human's back.
#include "play/match_vs_computer.h"

#include <vector>

#include "ai/computer_turn.h"
#include "board/match_texts.h"
#include "gfx/graphics2.h"
#include "play/human_move.h"
#include "play/leave_match.h"
#include "play/match.h"
#include "play/match_transcript.h"
#include "play/take_back.h"

namespace {

constexpr side HUMAN_SIDE = TOP_SIDE;        // defends the goal at y = 50, moves first
constexpr side COMPUTER_SIDE = BOTTOM_SIDE;  // attacks the top goal

computer_level opponent = DEFAULT_LEVEL;
bool computer_first = false;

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
    if (!start_match(AGAINST_COMPUTER)) return;
    // Every step of the match, the human's and the computer's: the weak levels draw their
    // misjudgements from it, so a match played again the same way is answered the same way.
    std::vector<int> history;
    // The start of each human turn, for "Back".
    turn_starts starts;
    side gata = NO_SIDE;
    side tura = computer_first ? COMPUTER_SIDE : HUMAN_SIDE;
    while (gata == NO_SIDE) {
        if (tura == HUMAN_SIDE) {
            drop_pending_click();
            if (ball_locked()) {
                // The computer's path ended where the ball cannot move: against the
                // computer that counts against the human, shown as the turn begins.
                draw_side_labels(HUMAN_SIDE, AGAINST_COMPUTER);
                setcolor(WHITE);
                play_sound(sound_event::lock);
                end_match(COMPUTER_SIDE, AGAINST_COMPUTER, COMPUTER_LEFT_LOCK_REASON);
                return;
            }
            keep_turn_start(starts, shared_board(), history.size());
            turn_offers offers;
            offers.hint = true;
            offers.take_back = can_take_back(starts);
            const turn_end end = play_turn_offering(HUMAN_SIDE, AGAINST_COMPUTER, offers);
            if (end == turn_end::decided) return;  // a lock decided it
            if (end == turn_end::taken_back) {
                // The match as it stood before the human's last turn; that turn comes again.
                history.resize(take_back_turns(starts, shared_board()));
                take_back_noted_turns(2);  // the computer's answer and the human's turn
                count_take_back();
                continue;
            }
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
                play_sound(sound_event::lock);  // the ball as good as locked for the computer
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

void set_computer_starts(bool starts) { computer_first = starts; }

bool computer_starts() { return computer_first; }

void joc_PvC() {
    // "Play again" at the result starts the next match at once, at the same level and with
    // the same side starting.
    do play_leavable_match(play_match_against_computer, AGAINST_COMPUTER);
    while (rematch_asked());
}
