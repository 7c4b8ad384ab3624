// The screen behind the menu's "Play a friend online" line: create a match and read its
// code out to a friend, or join one with the friend's code; then the match itself.
#pragma once

#include <string>

// The server the game connects to when no --server is given.
constexpr const char* DEFAULT_SERVER = "ws://127.0.0.1:7613/play";

// Chooses the server of the online screen (a ws:// or wss:// address), for the rest of the run.
void set_online_server(const std::string& url);
// The server the online screen connects to.
const std::string& online_server();

// Runs the online screen: "Create a match" (C) or "Join" (J), each waiting for the server
// and the friend, then the match. Returns to the menu after the match, or when Escape is
// typed outside a match.
void online_screen();
// Runs the online screen with `code` typed in and joined at once (a --join or ?join= link).
void join_online(const std::string& code);

// The typed code: letters as they come, upper-cased; nothing for a key that is no letter of
// a room code, or when the code is complete.
std::string code_after_key(const std::string& code, int c);

// Where the screen's texts stand: the two choices centred across the window (each selected
// by a click in its text box), the message lines under them, the server's line and the
// keys' line at the bottom.
constexpr int ONLINE_TITLE_Y = 20;
constexpr int CREATE_Y = 140;
constexpr int JOIN_Y = 230;
constexpr int CHOICE_TEXT_SIZE = 4;
constexpr int MESSAGE_Y = 340;   // the first message line (font 1 size 1)
constexpr int CODE_Y = 390;      // the code, large
constexpr int CODE_SIZE = 5;     // in the bold monospaced font
constexpr int MESSAGE2_Y = 470;  // the second message line
constexpr int SERVER_LINE_Y = 620;
constexpr int KEYS_LINE_Y = 650;
constexpr const char* CREATE_TEXT = "Create a match";
// The keys' line at each moment: choosing, waiting for the server or the friend, typing.
constexpr const char* CHOICE_KEYS = "C: create   J: join   Escape: menu";
constexpr const char* WAIT_KEYS = "Escape: back";
constexpr const char* TYPE_KEYS = "Enter: join   Backspace: erase   Escape: back";
constexpr const char* JOIN_TEXT = "Join";
