// The leave box: drawn over whatever the match shows, in the menu's colours, answered by a
// key or a click, and taken off again without a trace when the match goes on.
#include "play/leave_match.h"

#include "gfx/graphics2.h"
#include "play/match.h"
#include "play/match_transcript.h"

namespace {

constexpr const char* QUESTION = "Leave the match? (Y/N)";
constexpr int TEXT_SIZE = 1;

enum class answer { none, yes, no };

bool inside(const leave_box_layout& b, int x, int y) {
    return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

// Writes text centred across [left, right] at y, on a background of its own colour.
void centred(const char* text, int left, int right, int y) {
    outtextxy(left + (right - left + 1 - textwidth(text)) / 2, y, text);
}

void draw_button(const leave_box_layout& b, const char* text) {
    setfillstyle(SOLID_FILL, SEA_GREEN);
    bar(b.left, b.top, b.right, b.bottom);
    setbkcolor(SEA_GREEN);
    centred(text, b.left, b.right, b.top + (b.bottom - b.top + 1 - textheight(text)) / 2);
}

void draw_box() {
    const leave_box_layout& b = LEAVE_BOX;
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(b.left, b.top, b.right, b.bottom);
    setcolor(WHITE);
    line(b.left, b.top, b.right, b.top);
    line(b.right, b.top, b.right, b.bottom);
    line(b.right, b.bottom, b.left, b.bottom);
    line(b.left, b.bottom, b.left, b.top);
    settextstyle(SERIF_FONT, HORIZ_DIR, TEXT_SIZE);
    setbkcolor(SLATE);
    centred(QUESTION, b.left, b.right, LEAVE_QUESTION_Y);
    draw_button(LEAVE_YES, "Yes");
    draw_button(LEAVE_NO, "No");
}

answer answer_of_key(int c) {
    if (c == 'y' || c == 'Y') return answer::yes;
    if (c == 'n' || c == 'N' || c == ESCAPE_KEY) return answer::no;
    return answer::none;
}

answer answer_of_click(int x, int y) {
    if (inside(LEAVE_YES, x, y)) return answer::yes;
    if (inside(LEAVE_NO, x, y)) return answer::no;
    return answer::none;
}

// Escape during a match: ask, and leave on "Yes".
void on_escape() {
    if (ask_to_leave()) throw match_left{};
}

}  // namespace

leave_on_escape::leave_on_escape() {
    set_escape_handler(on_escape);
    set_escape_area(MENU_CONTROL.left, MENU_CONTROL.top, MENU_CONTROL.right, MENU_CONTROL.bottom);
}

leave_on_escape::~leave_on_escape() {
    set_escape_handler(nullptr);
    set_escape_area(0, 0, -1, -1);
}

bool on_menu_control(int x, int y) { return inside(MENU_CONTROL, x, y); }

void draw_menu_control() {
    const int colour = getcolor(), fill = getfillcolor(), background = getbkcolor();
    const int font = gettextfont(), size = gettextsize();
    setcolor(WHITE);
    settextstyle(SERIF_FONT, HORIZ_DIR, TEXT_SIZE);
    draw_button(MENU_CONTROL, "Menu");
    setcolor(colour);
    setfillstyle(SOLID_FILL, fill);
    setbkcolor(background);
    settextstyle(font, HORIZ_DIR, size);
}

bool ask_to_leave() {
    // 1. Keep what the box covers and the drawing state, then draw the box.
    const screen_area under = save_area(LEAVE_BOX.left, LEAVE_BOX.top, LEAVE_BOX.right, LEAVE_BOX.bottom);
    const int colour = getcolor(), fill = getfillcolor(), background = getbkcolor();
    const int font = gettextfont(), size = gettextsize();
    draw_box();

    // 2. Wait for an answer; other keys and clicks elsewhere are dropped.
    answer a = answer::none;
    while (a == answer::none) {
        if (mouseup()) a = answer_of_click(mouseclickx(), mouseclicky());
        while (a == answer::none && key_queued()) a = answer_of_key(getch());
    }

    // 3. The screen and the drawing state as they were.
    restore_area(under);
    setcolor(colour);
    setfillstyle(SOLID_FILL, fill);
    setbkcolor(background);
    settextstyle(font, HORIZ_DIR, size);
    return a == answer::yes;
}

void play_leavable_match(void (*match)(), match_mode mode) {
    leave_on_escape leaving;
    begin_transcript(mode);
    try {
        match();
    } catch (const match_left&) {
        count_match_left(mode);
    }
    save_finished_match();
}
