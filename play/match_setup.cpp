// What both kinds of match share: the set-up (fresh pitch and board, ball on the centre
// point), the goal test, the result banner that ends a match and the record of results.
#include "board/grid.h"
#include "board/match_texts.h"
#include "board/pitch.h"
#include "board/timing.h"
#include "gfx/graphics2.h"
#include "play/match.h"
#include "play/match_vs_computer.h"

namespace {

match_record record;
void (*result_hook)() = nullptr;
bool started = false;  // the match being played got its board (its file could be read)
bool decided = false;

void count_result(side winner, match_mode mode) {
    if (is_online(mode))
        ++(winner == online_side(mode) ? record.online.wins : record.online.losses);
    else if (mode == TWO_PLAYERS)
        ++(winner == TOP_SIDE ? record.top_wins : record.bottom_wins);
    else {
        wins_losses& level = record.against[static_cast<int>(chosen_computer_level())];
        ++(winner == TOP_SIDE ? level.wins : level.losses);
    }
    if (result_hook != nullptr) result_hook();
}

}  // namespace

bool start_match() {
    started = false;
    decided = false;
    // Keys typed before the match began (in the menu, say) are no moves of it.
    while (key_queued()) (void)getch();
    // The pitch drawing reloads the board; a board file that cannot be read leaves its
    // message on screen for a while and the match never starts.
    if (!desenez_tabel()) {
        delay(BANNER_PAUSE_MS);
        return false;
    }
    started = true;
    mingeX = CELL * CENTRE_COL;
    mingeY = CELL * CENTRE_ROW;
    xm = CENTRE_ROW;
    ym = CENTRE_COL;
    // Drawn in the colours the pitch left set: white outline, near-white inside.
    fillellipse(mingeX, mingeY, BALL_RADIUS, BALL_RADIUS);
    return true;
}

side goal_conceded() {
    // The ball's pixel row stands for its grid row (y = 50 the top goal, 650 the bottom one).
    return mingeY % CELL == 0 ? goal_line_side(mingeY / CELL) : NO_SIDE;
}

void show_result(side winner, match_mode mode) {
    play_sound(sound_event::goal);
    setcolor(WHITE);
    end_match(winner, mode, goal_reason(other_side(winner), mode));
}

void end_match(side winner, match_mode mode, const std::string& reason) {
    // Counted before the banner: leaving while it shows leaves the result as it is.
    decided = true;
    count_result(winner, mode);
    settextstyle(SERIF_FONT, HORIZ_DIR, BANNER_TEXT_SIZE);
    show_banner(winner_banner(winner, mode), reason.c_str());
}

bool match_decided() { return decided; }

const match_record& record_of_matches() { return record; }

void set_record_of_matches(const match_record& r) { record = r; }

void set_result_hook(void (*hook)()) { result_hook = hook; }

void count_match_left(match_mode mode) {
    if (mode == AGAINST_COMPUTER && started && !decided) count_result(BOTTOM_SIDE, AGAINST_COMPUTER);
}

void count_resigned(match_mode mode) { count_result(other_side(online_side(mode)), mode); }
