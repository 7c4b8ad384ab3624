// One turn of a human side: labels, marks on the reachable neighbours, clicks snapped
// to grid points, touches taken for the nearest open neighbour, or direction keys, steps drawn as they are
// made, take-backs through "Undo" (or its keys), and the loss by a locked ball.
#include "play/human_move.h"

#include <cassert>

#include "board/grid.h"
#include "board/last_turn.h"
#include "board/match_texts.h"
#include "gfx/graphics2.h"
#include "play/hint.h"
#include "play/match.h"

namespace {

// The "Undo" text and its click box (bounds inclusive).
constexpr int UNDO_TEXT_X = 320, UNDO_TEXT_Y = 50;
constexpr int UNDO_TEXT_SIZE = 4;
constexpr int UNDO_LEFT = 320, UNDO_RIGHT = 440, UNDO_TOP = 50, UNDO_BOTTOM = 83;

// Click tests: a click counts as on a grid line (and on the ball) within this many pixels.
constexpr int CLICK_SLACK = 10;
// A finger is no pointer: a touch counts for the open neighbour nearest it when that one is
// at most half a cell away.
constexpr int TOUCH_REACH = CELL / 2;
// Snapping: a remainder above this goes up to the next multiple of CELL...
constexpr int SNAP_UP_ABOVE = 40;
// ...and one up to this goes down to the multiple below; 10 to 40 stay where they are.
constexpr int SNAP_DOWN_UPTO = 9;

// Take-back entries: entry 0 is never used, entries 1..z hold the steps of the turn. Every
// step uses a segment that was free at both ends and only a take-back frees it again, so
// no turn can hold more steps than the grid has segments.
constexpr int UNDO_ENTRIES = GRID_SEGMENTS + 1;

// The grid point the ball stood on before a step.
struct undo_entry {
    int x;  // row
    int y;  // column
};

punct& ball_point() { return v[xm][ym]; }
punct& neighbour(int d) { return v[xm + dl[d]][ym + dc[d]]; }

// The game's board as the rules see it.
punct_grid board_form_of_v() { return {v}; }

// A step in direction d is open when the segment is free at both of its ends.
bool segment_free(int d) { return step_open(board_form_of_v(), cell_of(xm, ym), d); }

// Draws the dots of the ball's neighbours again in the current colours, which takes the
// marks off. Only points of play have dots: a cell outside play is never drawn, so no dot
// appears where the ball can never go.
void redraw_neighbour_dots() {
    for (int d = 1; d <= 8; ++d)
        if (is_point_of_play(xm + dl[d], ym + dc[d]))
            fillellipse(neighbour(d).getX(), neighbour(d).getY(), DOT_RADIUS, DOT_RADIUS);
}

// A box of the turn: filled with the choices' colour, its text white in font 1 size 1,
// centred; the drawing state is left as it was.
void draw_turn_box(const turn_box& b, const char* text) {
    const int colour = getcolor(), fill = getfillcolor(), background = getbkcolor();
    const int font = gettextfont(), size = gettextsize();
    setfillstyle(SOLID_FILL, SEA_GREEN);
    bar(b.left, b.top, b.right, b.bottom);
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    setcolor(WHITE);
    setbkcolor(SEA_GREEN);
    outtextxy(b.left + (b.right - b.left + 1 - textwidth(text)) / 2,
              b.top + (b.bottom - b.top + 1 - textheight(text)) / 2, text);
    setcolor(colour);
    setfillstyle(SOLID_FILL, fill);
    setbkcolor(background);
    settextstyle(font, HORIZ_DIR, size);
}

bool inside(const turn_box& b, int x, int y) {
    return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// The marks on the reachable neighbours: the dot in pink with a pink ring around it, on the
// dot's own place. What each mark covers is kept while the marks are up, so that taking
// them off puts back every trail line under a ring.
constexpr int MARK_RING_RADIUS = 5;
std::vector<screen_area> under_marks;

bool within_slack_of_line(int c) { return c % CELL <= CLICK_SLACK || c % CELL >= CELL - CLICK_SLACK; }

// One axis of the distance test: on the ball's line, or about one cell away.
bool one_cell_or_less(int ball, int click) {
    int d = modul(ball - click);
    return d <= CLICK_SLACK || (d >= CELL - CLICK_SLACK && d <= CELL);
}

// The five tests a move click must pass to be looked at at all.
bool click_accepted(int mouseX, int mouseY) {
    bool off_ball = modul(mouseX - mingeX) > CLICK_SLACK || modul(mouseY - mingeY) > CLICK_SLACK;
    return off_ball && within_slack_of_line(mouseX) && within_slack_of_line(mouseY) &&
           one_cell_or_less(mingeX, mouseX) && one_cell_or_less(mingeY, mouseY);
}

// One coordinate to its grid line; remainders of 10 to 40 are left as they are.
int snap(int c) {
    int r = c % CELL;
    if (r > SNAP_UP_ABOVE) return c + (CELL - r);
    if (r <= SNAP_DOWN_UPTO) return c - r;
    return c;
}

// The first direction whose neighbour stands at the snapped click and is open; 0 if none.
int step_direction(int mouseX, int mouseY) {
    for (int d = 1; d <= 8; ++d)
        if (neighbour(d).getX() == mouseX && neighbour(d).getY() == mouseY && segment_free(d)) return d;
    return 0;
}

// The open neighbour of the ball nearest a touch at (x, y), when it is at most TOUCH_REACH
// away; the lower direction number wins a tie. 0 when there is none (a touch on the ball
// is half a cell or more from every neighbour, and only exactly half counts).
int touched_direction(int x, int y) {
    int best = 0;
    int best_squared = TOUCH_REACH * TOUCH_REACH + 1;
    for (int d = 1; d <= 8; ++d) {
        if (!segment_free(d)) continue;
        const int dx = neighbour(d).getX() - x, dy = neighbour(d).getY() - y;
        if (dx * dx + dy * dy < best_squared) {
            best = d;
            best_squared = dx * dx + dy * dy;
        }
    }
    return best;
}

// The ball back to the point of entry `from` over the step in direction d, its trail drawn
// over in the background colour and the segment freed at both ends. Touched flags stay as
// they are.
void take_back(undo_entry from, int d) {
    int x9 = v[from.x][from.y].getX(), y9 = v[from.x][from.y].getY();
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    line(x9, y9, mingeX, mingeY);
    fillellipse(mingeX, mingeY, BALL_RADIUS, BALL_RADIUS);
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    setcolor(NEAR_WHITE);
    fillellipse(mingeX, mingeY, DOT_RADIUS, DOT_RADIUS);
    fillellipse(x9, y9, BALL_RADIUS, BALL_RADIUS);
    mingeX = x9;
    mingeY = y9;

    const int back_at = take_back_step(board_form_of_v(), cell_of(xm, ym), d);
    assert(back_at == cell_of(from.x, from.y));
    xm = row_of(back_at);
    ym = col_of(back_at);
}

// The side to move has lost: the other side's banner, in the drawing colour the turn
// left, with who locked the ball under it.
void show_lock_banner(side jucator, match_mode cati) {
    play_sound(sound_event::lock);
    end_match(other_side(jucator), cati, lock_reason(jucator, cati));
}

// The keys that step the ball, by direction (1 up, then clockwise): the numeric keypad's
// 8 9 6 3 2 1 4 7 and the letters around S, W E D C X Z A Q, in either case.
constexpr char KEYPAD_KEYS[9] = {0, '8', '9', '6', '3', '2', '1', '4', '7'};
constexpr char LETTER_KEYS[9] = {0, 'w', 'e', 'd', 'c', 'x', 'z', 'a', 'q'};
constexpr int BACKSPACE_KEY = 8;

// The direction a key steps in; 0 for any other key.
int key_direction(int c) {
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    for (int d = 1; d <= 8; ++d)
        if (c == KEYPAD_KEYS[d] || c == LETTER_KEYS[d]) return d;
    return 0;
}

bool is_undo_key(int c) { return c == BACKSPACE_KEY || c == 'u' || c == 'U'; }
bool is_hint_key(int c) { return c == 'h' || c == 'H'; }
bool is_back_key(int c) { return c == 't' || c == 'T'; }

// The steps of the turn being played, for turn_steps_played.
std::vector<int> steps_played;

// What one pass of the turn reads: a click, or a key already turned into the click on
// the neighbour it names, or Undo from either.
enum class turn_input { nothing, undo, click, hint, back };

}  // namespace

const std::vector<int>& turn_steps_played() { return steps_played; }

void draw_turn_start(side jucator, match_mode cati, const turn_offers& offers) {
    // No marks are up yet; the drawing colour is whatever the previous turn left.
    under_marks.clear();
    draw_side_labels(jucator, cati);
    if (offers.hint) draw_turn_box(HINT_BOX, HINT_TEXT);
    if (cati == AGAINST_COMPUTER) draw_turn_box(BACK_BOX, BACK_TEXT);
    settextstyle(SERIF_FONT, HORIZ_DIR, UNDO_TEXT_SIZE);
    outtextxy(UNDO_TEXT_X, UNDO_TEXT_Y, "Undo");
    mark_last_turn(shared_board());
}

void draw_marks() {
    if (!under_marks.empty()) return;  // up already: the same pixels
    for (int d = 1; d <= 8; ++d)
        if (segment_free(d)) {
            const int x = neighbour(d).getX(), y = neighbour(d).getY();
            under_marks.push_back(save_area(x - MARK_RING_RADIUS, y - MARK_RING_RADIUS, x + MARK_RING_RADIUS,
                                            y + MARK_RING_RADIUS));
        }
    setcolor(PINK);
    for (int d = 1; d <= 8; ++d)
        if (segment_free(d)) {
            fillellipse(neighbour(d).getX(), neighbour(d).getY(), DOT_RADIUS, DOT_RADIUS);
            circle(neighbour(d).getX(), neighbour(d).getY(), MARK_RING_RADIUS);
        }
}

void clear_marks() {
    for (auto a = under_marks.rbegin(); a != under_marks.rend(); ++a) restore_area(*a);
    under_marks.clear();
    setcolor(WHITE);
    redraw_neighbour_dots();
}

void make_step(int d) {
    unmark_last_turn();
    int altX = mingeX, altY = mingeY;
    const int landing = play_step(board_form_of_v(), cell_of(xm, ym), d);
    xm = row_of(landing);
    ym = col_of(landing);
    mingeX = ball_point().getX();
    mingeY = ball_point().getY();

    setcolor(NEAR_WHITE);
    line(altX, altY, mingeX, mingeY);
    // Erasing the old ball also takes the first pixels of the new trail; the dot comes back.
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    fillellipse(altX, altY, BALL_RADIUS, BALL_RADIUS);
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    setcolor(NEAR_WHITE);
    fillellipse(altX, altY, DOT_RADIUS, DOT_RADIUS);
    fillellipse(mingeX, mingeY, BALL_RADIUS, BALL_RADIUS);
}

void finish_turn(int from, std::span<const int> steps) {
    ball_point().setHIT(1);
    remember_turn(from, steps);
}

bool ball_locked() { return ball_locked(board_form_of_v(), cell_of(xm, ym)); }

bool fac_mutare(side jucator, match_mode cati) {
    turn_offers offers;
    offers.hint = !is_online(cati);
    return play_turn_offering(jucator, cati, offers) == turn_end::decided;
}

turn_end play_turn_offering(side jucator, match_mode cati, const turn_offers& offers) {
    // 1. A fresh take-back stack; the turn goes on until a step lands on an untouched point.
    undo_entry undo[UNDO_ENTRIES];
    int z = 0;
    steps_played.clear();
    const int turn_from = cell_of(xm, ym);
    bool stepped = false;  // a step of this turn has been made (and maybe taken back)
    int ok = 1;

    // 2. Labels, highlight on the side to move, the offered boxes, "Undo"; the other side's
    // last turn marked until the first step.
    draw_turn_start(jucator, cati, offers);

    while (ok == 1) {
        // 3. Mark the neighbours the ball may step to.
        draw_marks();

        // 4. One poll per pass: a click, or else a typed key. A direction key is the click
        // right on the neighbour it names, and only when that step is open; any other
        // key is dropped.
        int mouseX = 0, mouseY = 0;
        turn_input got = turn_input::nothing;
        if (mouseup()) {
            mouseX = mouseclickx();
            mouseY = mouseclicky();
            const bool on_undo =
                mouseX >= UNDO_LEFT && mouseX <= UNDO_RIGHT && mouseY >= UNDO_TOP && mouseY <= UNDO_BOTTOM;
            got = on_undo                                                        ? turn_input::undo
                  : offers.hint && inside(HINT_BOX, mouseX, mouseY)              ? turn_input::hint
                  : cati == AGAINST_COMPUTER && inside(BACK_BOX, mouseX, mouseY) ? turn_input::back
                                                                                 : turn_input::click;
            // A touch is the click right on the neighbour it selects, or nothing at all.
            if (got == turn_input::click && mouseclick_by_touch()) {
                const int d = touched_direction(mouseX, mouseY);
                got = d != 0 ? turn_input::click : turn_input::nothing;
                if (d != 0) {
                    mouseX = neighbour(d).getX();
                    mouseY = neighbour(d).getY();
                }
            }
        } else if (key_queued()) {
            const int c = getch();
            const int d = key_direction(c);
            if (is_undo_key(c)) {
                got = turn_input::undo;
            } else if (offers.hint && is_hint_key(c)) {
                got = turn_input::hint;
            } else if (cati == AGAINST_COMPUTER && is_back_key(c)) {
                got = turn_input::back;
            } else if (d != 0 && segment_free(d)) {
                mouseX = neighbour(d).getX();
                mouseY = neighbour(d).getY();
                got = turn_input::click;
            } else if (d != 0) {
                play_sound(sound_event::refused);  // a direction whose step is not open
            }
        }
        if (got == turn_input::nothing) continue;

        // 5. "Hint" shows the strongest level's turn from here for a while; nothing is played.
        if (got == turn_input::hint) {
            const grid_board board = shared_board();
            show_hint(board, hint_steps(board, jucator, cati));
            count_hint();
            continue;
        }

        // 6. "Back" before the first step: the match loop takes the last two turns back.
        if (got == turn_input::back) {
            if (offers.take_back && !stepped) return turn_end::taken_back;
            continue;
        }

        // 7. "Undo" takes back the last step of this turn.
        if (got == turn_input::undo) {
            // Clear the marks; with steps recorded, take the last one back.
            clear_marks();
            if (z > 0) {
                take_back(undo[z], steps_played.back());
                --z;
                steps_played.pop_back();
            }
            continue;
        }

        // 8. A move click that fails a test is dropped without any drawing.
        if (!click_accepted(mouseX, mouseY)) {
            play_sound(sound_event::refused);
            continue;
        }

        // 9. Clear the marks.
        clear_marks();

        // 10. Snap the click and look for the neighbour it names.
        mouseX = snap(mouseX);
        mouseY = snap(mouseY);
        int d = step_direction(mouseX, mouseY);
        if (d != 0) {
            // 11. Record where the ball was. The stack holds every step a turn can have:
            // each uses a segment free at both ends, and the grid has no more.
            assert(z + 1 < UNDO_ENTRIES);
            ++z;
            undo[z] = {xm, ym};
            // 12. The other side's last turn as it was drawn, then the step on the board and
            // on screen.
            stepped = true;
            make_step(d);
            play_sound(sound_event::step);
            steps_played.push_back(d);
            // 13. An untouched landing point ends the turn after this pass.
            if (ball_point().getHIT() == 0) ok = 0;
        } else if (!ball_locked()) {
            play_sound(sound_event::refused);  // near the ball, but no open step to there
        }

        // 14. Lock test after every accepted click, step or not.
        if (ball_locked()) {
            // The mover loses, and the match is decided (online, when the server says so).
            if (!is_online(cati)) show_lock_banner(jucator, cati);
            return turn_end::decided;
        }
    }

    // 15. The point where the turn ends is touched from now on; the turn is the last one
    // played, to be marked for the other side.
    finish_turn(turn_from, steps_played);
    play_sound(sound_event::turn_over);
    return turn_end::played;
}
