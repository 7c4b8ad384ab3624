// The main menu and the flow of screens: every screen runs inside the loop of meniu()
// and returns to it when it ends, so the whole order of screens reads in one place and
// the stack stays flat however long the game is played.
#include "shell/menu.h"

#include <vector>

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
constexpr int LINE_SIZE = 1;                   // the score and the computer line
constexpr const char* SCORE_PART_GAP = "   ";  // between the kinds of match on a score line
constexpr int SCORE_MARGIN = 10;               // a score line keeps this far from the window's sides
constexpr std::size_t SCORE_LINES = 2;         // score lines from SCORE_LINE_Y down; a third goes above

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

// The record, the computer's name and the online line, in the free space above "PvP",
// below "Exit" and below the credit.
void draw_added_lines() {
    settextstyle(SERIF_FONT, HORIZ_DIR, LINE_SIZE);
    const std::string computer = computer_line();
    setbkcolor(SLATE);
    const std::vector<std::string> scores = score_lines();
    int y = SCORE_LINE_Y - (scores.size() > SCORE_LINES ? textheight("") : 0);
    for (const std::string& score : scores) {
        outtextxy(centred_x(score), y, score.c_str());
        y += textheight(score.c_str());
    }
    setbkcolor(SEA_GREEN);
    outtextxy(centred_x(computer), COMPUTER_LINE_Y, computer.c_str());
    outtextxy(centred_x(starts_line()), STARTS_LINE_Y, starts_line());
    outtextxy(centred_x(ONLINE_LINE), ONLINE_LINE_Y, ONLINE_LINE);
    const std::string sound = sound_line();
    outtextxy(centred_x(sound), SOUND_LINE_Y, sound.c_str());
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

bool on_starts_line(int x, int y) {
    return on_line(starts_line(), STARTS_LINE_Y, x, y) && y >= STARTS_LINE_Y &&
           y < STARTS_LINE_Y + text_height_in(LINE_SIZE);
}

bool on_online_line(int x, int y) { return on_line(ONLINE_LINE, ONLINE_LINE_Y, x, y); }
bool on_sound_line(int x, int y) { return on_line(sound_line(), SOUND_LINE_Y, x, y); }

// The settings as the menu has them now.
settings current_settings() {
    settings s = kept_settings();  // the server's line, chosen on the online screen, stays
    s.computer = chosen_computer_level();
    s.computer_starts = computer_starts();
    s.sound = sound_on();
    return s;
}

// The next level, weakest to strongest and then round, kept for the next runs too.
void switch_computer() {
    set_computer_level(next_level(chosen_computer_level()));
    save_settings(current_settings());
}

// The other side starts the next matches against the computer, kept for the next runs too.
void switch_starts() {
    set_computer_starts(!computer_starts());
    save_settings(current_settings());
}

// Sounds off, or on again, kept for the next runs too.
void switch_sound() {
    set_sound_on(!sound_on());
    save_settings(current_settings());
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
// click on one of its boxes, the computer line or the online line, or a key of the menu.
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
            gata = on_starts_line(x, y)     ? CHOICE_STARTS
                   : on_computer_line(x, y) ? CHOICE_COMPUTER
                   : on_online_line(x, y)   ? CHOICE_ONLINE
                   : on_sound_line(x, y)    ? CHOICE_SOUND
                                            : menu_choice_at(x, y);
        } else if (key_queued()) {
            gata = menu_choice_of_key(getch());
        }
    }
    return gata;
}

}  // namespace

const char* starts_line() { return computer_starts() ? COMPUTER_STARTS_TEXT : YOU_START_TEXT; }
std::string sound_line() { return sound_on() ? "Sound: on" : "Sound: off"; }

std::string computer_line() { return std::string("Computer: ") + level_name(chosen_computer_level()); }

std::vector<std::string> score_lines() {
    const match_record& r = record_of_matches();
    const computer_level level = chosen_computer_level();
    const wins_losses& computer = r.against[static_cast<int>(level)];
    std::vector<std::string> parts = {
        "Player1 " + std::to_string(r.top_wins) + " - Player2 " + std::to_string(r.bottom_wins),
        "You " + std::to_string(computer.wins) + " - " + level_name(level) + " " +
            std::to_string(computer.losses)};
    // Online results once there are any: most players never play online.
    if (r.online.wins + r.online.losses > 0)
        parts.push_back("Online: you " + std::to_string(r.online.wins) + " - friends " +
                        std::to_string(r.online.losses));
    // The parts joined on a line while it fits the window, else each on a line of its own
    // (one alone always fits: its counts have 9 digits at most).
    std::vector<std::string> lines{parts[0]};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string longer = lines.back() + SCORE_PART_GAP + parts[i];
        if (text_width_in(LINE_SIZE, longer) <= WINDOW_W - 2 * SCORE_MARGIN)
            lines.back() = longer;
        else
            lines.push_back(parts[i]);
    }
    return lines;
}

menu_choice menu_choice_of_key(int c) {
    const int lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
    switch (lower) {
    case 'p': return CHOICE_PVP;
    case 'v': return CHOICE_PVC;
    case 'h': return CHOICE_HELP;
    case 'o': return CHOICE_ONLINE;
    case 'c': return CHOICE_COMPUTER;
    case 'm': return CHOICE_SOUND;
    default: return NO_CHOICE;
    }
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
        case CHOICE_STARTS: switch_starts(); break;
        case CHOICE_ONLINE: online_screen(); break;
        case CHOICE_SOUND: switch_sound(); break;
        case CHOICE_EXIT: return;
        case NO_CHOICE: break;  // choose() returns only with a box clicked
        }
    }
}
