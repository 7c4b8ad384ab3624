// The main menu, hub of the program.
#pragma once

// Menu choices, as the menu's `gata` holds them.
enum menu_choice { NO_CHOICE = 0, CHOICE_EXIT = 1, CHOICE_HELP = 2, CHOICE_PVC = 3, CHOICE_PVP = 4 };

// The main menu: draws it, waits for a choice and runs the chosen screen. Called by
// main, and by every screen as its last action to come back to the menu.
void meniu();

// The choice a click at (x, y) selects, NO_CHOICE outside the four boxes.
menu_choice menu_choice_at(int x, int y);
