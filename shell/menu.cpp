// The main menu and the flow of screens: every screen runs inside the loop of meniu()
// and returns to it when it ends, so the whole order of screens reads in one place and
// the stack stays flat however long the game is played.
#include "shell/menu.h"

#include "gfx/graphics2.h"
#include "play/match.h"
#include "play/match_vs_computer.h"
#include "shell/online_screen.h"
#include "shell/rules_screen.h"
#include "shell/settings.h"

namespace {

// One choice of the menu: its text, written from the box's top-left corner, and the box
// a click selects it in.
struct hit_box {
    int left, right, top, bottom;  // bounds are inclusive
    menu_choice choice;
    const char* text;
};

// The four choices, drawn and tested in this order.
constexpr hit_box boxes[] = {
    {160, 355, 120, 190, CHOICE_PVP, "PvP"},
    {160, 355, 240, 310, CHOICE_PVC, "PvC"},
    {150, 360, 360, 430, CHOICE_HELP, "Help"},
    {160, 345, 480, 550, CHOICE_EXIT, "Exit"},
};

constexpr int TITLE_SIZE = 4;
constexpr int CREDIT_SIZE = 1;
constexpr int CHOICE_SIZE = 7;
constexpr int LINE_SIZE = 1;  // the score and the computer line

// A text's width and height in font 1 of a size, the text style left as it was.
int text_width_in(int size, const std::string& text) {
    const int font = gettextfont(), old = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, size);
    const int w = textwidth(text.c_str());
    settextstyle(font, HORIZ_DIR, old);
    return w;
}
int text_height_in(int size) {
    const int font = gettextfont(), old = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, size);
    const int h = textheight("");
    settextstyle(font, HORIZ_DIR, old);
    return h;
}

// The x at which a text in the current style stands centred across the window.
int centred_x(const std::string& text) { return (WINDOW_W - textwidth(text.c_str())) / 2; }

// The score, the computer's name and the online line, in the free space above "PvP",
// below "Exit" and below the credit.
void draw_added_lines() {
    settextstyle(SERIF_FONT, HORIZ_DIR, LINE_SIZE);
    const std::string score = score_line(), computer = computer_line();
    setbkcolor(SLATE);
    outtextxy(centred_x(score), SCORE_LINE_Y, score.c_str());
    setbkcolor(SEA_GREEN);
    outtextxy(centred_x(computer), COMPUTER_LINE_Y, computer.c_str());
    outtextxy(centred_x(ONLINE_LINE), ONLINE_LINE_Y, ONLINE_LINE);
}

// True for a click on a centred line of the menu at y, within the slack around its text.
bool on_line(const std::string& text, int line_y, int x, int y) {
    const int w = text_width_in(LINE_SIZE, text), h = text_height_in(LINE_SIZE);
    const int left = (WINDOW_W - w) / 2 - COMPUTER_BOX_SLACK;
    const int right = left + w - 1 + 2 * COMPUTER_BOX_SLACK;
    const int top = line_y - COMPUTER_BOX_SLACK;
    const int bottom = line_y + h - 1 + COMPUTER_BOX_SLACK;
    return x >= left && x <= right && y >= top && y <= bottom;
}

bool on_computer_line(int x, int y) { return on_line(computer_line(), COMPUTER_LINE_Y, x, y); }
bool on_online_line(int x, int y) { return on_line(ONLINE_LINE, ONLINE_LINE_Y, x, y); }

// The next level, weakest to strongest and then round, kept for the next runs too.
void switch_computer() {
    settings s = kept_settings();
    s.computer = next_level(chosen_computer_level());
    set_computer_level(s.computer);
    save_settings(s);
}

void draw_menu() {
    setcolor(SLATE);
    setbkcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    setbkcolor(SLATE);
    settextstyle(SERIF_FONT, HORIZ_DIR, TITLE_SIZE);
    outtextxy(90, 20, "Kalvora!");
    settextstyle(SERIF_FONT, HORIZ_DIR, CREDIT_SIZE);
    outtextxy(40, 600, "Proiect realizat de Quarnit");
    draw_added_lines();
    setbkcolor(SEA_GREEN);
    settextstyle(SERIF_FONT, HORIZ_DIR, CHOICE_SIZE);
    for (const hit_box& b : boxes) outtextxy(b.left, b.top, b.text);
}

// One visit of the menu: drops a click left pending, draws the menu and waits for a
// click on one of its boxes, the computer line or the online line, or the key C or O.
menu_choice choose() {
    if (mouseup()) {
        (void)mouseclickx();
        (void)mouseclicky();
    }
    draw_menu();
    menu_choice gata = NO_CHOICE;
    while (gata == NO_CHOICE) {
        if (mouseup()) {
            const int x = mouseclickx(), y = mouseclicky();
            gata = on_computer_line(x, y) ? CHOICE_COMPUTER
                   : on_online_line(x, y) ? CHOICE_ONLINE
                                          : menu_choice_at(x, y);
        } else if (key_queued()) {
            const int c = getch();
            if (c == 'c' || c == 'C') gata = CHOICE_COMPUTER;
            if (c == 'o' || c == 'O') gata = CHOICE_ONLINE;
        }
    }
    return gata;
}

}  // namespace

std::string computer_line() { return std::string("Computer: ") + level_name(chosen_computer_level()); }

std::string score_line() {
    const run_score& s = score_of_run();
    return "Two players " + std::to_string(s.top_wins) + "-" + std::to_string(s.bottom_wins) + "   You " +
           std::to_string(s.player_wins) + " - Computer " + std::to_string(s.computer_wins);
}

menu_choice menu_choice_at(int x, int y) {
    for (const hit_box& b : boxes)
        if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return b.choice;
    return NO_CHOICE;
}

void meniu() {
    // Menu, chosen screen, menu again, until "Exit".
    for (;;) {
        switch (choose()) {
        case CHOICE_PVP: joc(); break;
        case CHOICE_PVC: joc_PvC(); break;
        case CHOICE_HELP: help(); break;
        case CHOICE_COMPUTER: switch_computer(); break;
        case CHOICE_ONLINE: online_screen(); break;
        case CHOICE_EXIT: return;
        case NO_CHOICE: break;  // choose() returns only with a box clicked
        }
    }
}
