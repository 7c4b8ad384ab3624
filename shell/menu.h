// The main menu: the one loop that runs the program's screens.
#pragma once

#include <string>
#include <vector>

// Menu choices, as the menu's `gata` holds them.
enum menu_choice {
    NO_CHOICE = 0,
    CHOICE_EXIT = 1,
    CHOICE_HELP = 2,
    CHOICE_PVC = 3,
    CHOICE_PVP = 4,
    CHOICE_COMPUTER = 5,
    CHOICE_ONLINE = 6,
    CHOICE_STARTS = 7,
    CHOICE_SOUND = 8
};

// The main menu: draws it, waits for a choice and runs the chosen screen; when the
// screen returns, the menu is shown again. Returns when "Exit" is chosen. The computer
// line below "Exit" (or the key C) goes to the next level of the computer "PvC" plays
// against and keeps the choice in the settings file. The online line under the credit (or
// the key O) opens the online screen. The who-starts line under the computer line switches
// between "You start" and "Computer starts", kept in the settings file too. The sound line
// above the online line (or the key M) turns the match's sounds off or on again, kept in the
// settings file too.
void meniu();

// The choice a click at (x, y) selects, NO_CHOICE outside the four boxes.
menu_choice menu_choice_at(int x, int y);

// The choice a key selects in the menu (P, V, H, O, C, M, either case), NO_CHOICE for any
// other key. Escape is no key here: "Exit" is left to a click, so an Escape typed once too
// often after a match never ends the game.
menu_choice menu_choice_of_key(int c);

// The line naming the computer "PvC" plays against, e.g. "Computer: strong".
std::string computer_line();
// The line saying who plays the first turn against the computer: "You start" or
// "Computer starts".
const char* starts_line();
// The line saying whether the match's sounds are on: "Sound: on" or "Sound: off".
std::string sound_line();
// The lines of the record under the title: the two players' wins by side, the player's
// against the computer level "PvC" plays and that level's, and, once any were played, the
// online results, on one line while they fit the window, e.g. "Player1 2 - Player2 1   You
// 3 - classic 5"; the first line stands at SCORE_LINE_Y, or a line higher when there are three.
std::vector<std::string> score_lines();

// Where the lines stand: each centred across the window, the record's under the title
// on the background, the computer line between "Exit" and the credit line on the
// choices' colour, selected by a click within its box (bounds inclusive).
constexpr int SCORE_LINE_Y = 72;
constexpr int COMPUTER_LINE_Y = 562;
constexpr int COMPUTER_BOX_SLACK = 4;  // pixels around the line's text that still select it
// The who-starts line, just below the computer line and above the credit: centred on the
// choices' colour, selected by a click on its text box (its width with the same slack, its
// height without, since the lines above and below are that close).
constexpr int STARTS_LINE_Y = 582;
constexpr const char* YOU_START_TEXT = "You start";
constexpr const char* COMPUTER_STARTS_TEXT = "Computer starts";
// The line that opens the online screen: below the credit line, centred, on the choices'
// colour, selected as the computer line is.
constexpr const char* ONLINE_LINE = "Play a friend online";
constexpr int ONLINE_LINE_Y = 668;
// The sound line: between the credit line (y 600) and the online line, centred, on the
// choices' colour, selected as the computer line is.
constexpr int SOUND_LINE_Y = 636;
