// The main menu: the one loop that runs the program's screens.
#pragma once

// Menu choices, as the menu's `gata` holds them.
enum menu_choice { NO_CHOICE = 0, CHOICE_EXIT = 1, CHOICE_HELP = 2, CHOICE_PVC = 3, CHOICE_PVP = 4 };

// The main menu: draws it, waits for a choice and runs the chosen screen; when the
// screen returns, the menu is shown again. Returns when "Exit" is chosen.
void meniu();

// The choice a click at (x, y) selects, NO_CHOICE outside the four boxes.
menu_choice menu_choice_at(int x, int y);
