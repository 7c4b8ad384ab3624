// The main menu and the flow of screens: every screen runs inside the loop of meniu()
// and returns to it when it ends, so the whole order of screens reads in one place and
// the stack stays flat however long the game is played.
#include "shell/menu.h"

#include "gfx/graphics2.h"
#include "play/match.h"
#include "play/match_vs_computer.h"
#include "shell/rules_screen.h"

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
    setbkcolor(SEA_GREEN);
    settextstyle(SERIF_FONT, HORIZ_DIR, CHOICE_SIZE);
    for (const hit_box& b : boxes) outtextxy(b.left, b.top, b.text);
}

// One visit of the menu: drops a click left pending, draws the menu and waits for a
// click on one of its boxes.
menu_choice choose() {
    if (mouseup()) {
        (void)mouseclickx();
        (void)mouseclicky();
    }
    draw_menu();
    menu_choice gata = NO_CHOICE;
    while (gata == NO_CHOICE)
        if (mouseup()) gata = menu_choice_at(mouseclickx(), mouseclicky());
    return gata;
}

}  // namespace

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
        case CHOICE_EXIT: return;
        case NO_CHOICE: break;  // choose() returns only with a box clicked
        }
    }
}
