// The main menu. Screens end by calling meniu() again; instead of nesting one more
// menu inside the screen (a chain that grows with every screen visited), such a call
// only asks for the menu, the screen returns as it always does right after meniu(),
// and the loop below shows the fresh menu. The screens appear in the same order and
// "Exit" still ends the program at once, while the stack stays flat however long
// the game is played.
#include "shell/menu.h"

#include "gfx/graphics2.h"
#include "play/match.h"
#include "play/match_vs_computer.h"
#include "shell/rules_screen.h"

namespace {

struct hit_box {
    int left, right, top, bottom;
    menu_choice choice;
};

// The four boxes, tested in this order; bounds are inclusive.
constexpr hit_box boxes[] = {
    {160, 355, 120, 190, CHOICE_PVP},
    {160, 355, 240, 310, CHOICE_PVC},
    {150, 360, 360, 430, CHOICE_HELP},
    {160, 345, 480, 550, CHOICE_EXIT},
};

bool screen_running = false;  // a screen chosen in the menu loop is on the stack

void draw_menu() {
    setcolor(SLATE);
    setbkcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    setbkcolor(SLATE);
    settextstyle(SERIF_FONT, HORIZ_DIR, 4);
    outtextxy(90, 20, "Kalvora!");
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    outtextxy(40, 600, "Proiect realizat de Quarnit");
    setbkcolor(SEA_GREEN);
    settextstyle(SERIF_FONT, HORIZ_DIR, 7);
    outtextxy(160, 120, "PvP");
    outtextxy(160, 240, "PvC");
    outtextxy(150, 360, "Help");
    outtextxy(160, 480, "Exit");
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

void run_screen(menu_choice gata) {
    switch (gata) {
    case CHOICE_HELP: help(); break;
    case CHOICE_PVC: joc_PvC(); break;
    case CHOICE_PVP: joc(); break;
    default: break;
    }
}

// Marks a screen as running for as long as it is on the stack, even when a test's
// script runs out in the middle of it.
struct running_screen {
    running_screen() { screen_running = true; }
    ~running_screen() { screen_running = false; }
    running_screen(const running_screen&) = delete;
    running_screen& operator=(const running_screen&) = delete;
};

}  // namespace

menu_choice menu_choice_at(int x, int y) {
    for (const hit_box& b : boxes)
        if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return b.choice;
    return NO_CHOICE;
}

void meniu() {
    if (screen_running) return;  // a screen asks for the menu: the loop below shows it next
    for (;;) {
        menu_choice gata = choose();
        if (gata == CHOICE_EXIT) return;
        running_screen guard;
        run_screen(gata);
    }
}
