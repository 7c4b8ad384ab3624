// What both kinds of match share: the set-up (fresh pitch and board, ball on the centre
// point), the goal test, the result banner that ends a match and the record of results.
#include "board/grid.h"
#include "board/last_turn.h"
#include "board/match_texts.h"
#include "board/pitch.h"
#include "board/timing.h"
#include "gfx/graphics2.h"
#include "play/leave_match.h"
#include "play/match.h"
#include "play/match_transcript.h"
#include "play/match_vs_computer.h"

namespace {

match_record record;
void (*result_hook)() = nullptr;
bool started = false;  // the match being played got its board (its file could be read)
bool decided = false;
bool rematch = false;
match_facts facts;
long started_count = 0;

// The text box of the "Play again" line, with its slack.
struct line_box {
    int left, top, right, bottom;
};
line_box play_again_box() {
    const int font = gettextfont(), size = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    const int w = textwidth(PLAY_AGAIN_TEXT), h = textheight(PLAY_AGAIN_TEXT);
    settextstyle(font, HORIZ_DIR, size);
    const int left = (WINDOW_W - w) / 2;
    return {left, PLAY_AGAIN_Y, left + w - 1, PLAY_AGAIN_Y + h - 1};
}

// Writes "Play again" under the banner, the drawing state left as it was.
void draw_play_again() {
    const int colour = getcolor(), fill = getfillcolor(), background = getbkcolor();
    const int font = gettextfont(), size = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    setcolor(WHITE);
    setbkcolor(SEA_GREEN);
    outtextxy(play_again_box().left, PLAY_AGAIN_Y, PLAY_AGAIN_TEXT);
    setcolor(colour);
    setfillstyle(SOLID_FILL, fill);
    setbkcolor(background);
    settextstyle(font, HORIZ_DIR, size);
}

bool on_play_again(int x, int y) {
    const line_box b = play_again_box();
    return x >= b.left - PLAY_AGAIN_SLACK && x <= b.right + PLAY_AGAIN_SLACK &&
           y >= b.top - PLAY_AGAIN_SLACK && y <= b.bottom + PLAY_AGAIN_SLACK;
}

// The banner's pause, ended early by R or a click on "Play again". Other keys and clicks
// meanwhile are taken and dropped, as the menu after the pause would drop them.
bool wait_for_play_again(int ms) {
    int left = ms;
    while (left > 0) {
        left = delay_until_input(left);
        if (release_pending() && on_play_again(mouseclickx(), mouseclicky())) return true;
        while (key_queued()) {
            const int c = getch();
            if (c == 'r' || c == 'R') return true;
        }
    }
    return false;
}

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

bool start_match(match_mode mode) {
    started = false;
    decided = false;
    rematch = false;
    facts = {};
    // Keys typed before the match began (in the menu, say) are no moves of it.
    while (key_queued()) (void)getch();
    // A board file that cannot be read leaves its message on screen for a while and the
    // match never starts.
    if (!draw_match_start(mode)) {
        delay(BANNER_PAUSE_MS);
        return false;
    }
    started = true;
    ++started_count;
    return true;
}

bool draw_match_start(match_mode mode) {
    // A fresh match has no last turn to mark; the pitch drawing reloads the board.
    forget_turns();
    if (!desenez_tabel()) return false;
    mingeX = CELL * CENTRE_COL;
    mingeY = CELL * CENTRE_ROW;
    xm = CENTRE_ROW;
    ym = CENTRE_COL;
    // Drawn in the colours the pitch left set: white outline, near-white inside.
    fillellipse(mingeX, mingeY, BALL_RADIUS, BALL_RADIUS);
    draw_goal_labels(mode);
    draw_menu_control();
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
    note_winner(winner);
    if (is_online(mode)) {
        settextstyle(SERIF_FONT, HORIZ_DIR, BANNER_TEXT_SIZE);
        show_banner(winner_banner(winner, mode), reason.c_str());
        return;
    }
    draw_result(winner, mode, reason);
    rematch = wait_for_play_again(BANNER_PAUSE_MS);
}

void draw_result(side winner, match_mode mode, const std::string& reason) {
    settextstyle(SERIF_FONT, HORIZ_DIR, BANNER_TEXT_SIZE);
    draw_banner(winner_banner(winner, mode), reason.c_str());
    draw_play_again();
}

bool rematch_asked() { return rematch; }

const match_facts& facts_of_match() { return facts; }

long matches_started() { return started_count; }

void count_hint() { ++facts.hints; }

void count_take_back() { ++facts.turns_back; }

bool match_decided() { return decided; }

const match_record& record_of_matches() { return record; }

void set_record_of_matches(const match_record& r) { record = r; }

void set_result_hook(void (*hook)()) { result_hook = hook; }

void count_match_left(match_mode mode) {
    if (mode == AGAINST_COMPUTER && started && !decided) count_result(BOTTOM_SIDE, AGAINST_COMPUTER);
}

void count_resigned(match_mode mode) { count_result(other_side(online_side(mode)), mode); }
