// The screen behind the menu's "Play a friend online" line: create a match and read its
// code out to a friend, or join one with the friend's code, or play anyone waiting on the
// server in a rated match; then the match itself. Its leaderboard lists the best players.
#pragma once

#include <cstddef>
#include <string>

// The server the game connects to when no --server is given.
constexpr const char* DEFAULT_SERVER = "ws://127.0.0.1:7613/play";

// Chooses the server of the online screen (a ws:// or wss:// address), for the rest of the run.
void set_online_server(const std::string& url);
// The server the online screen connects to.
const std::string& online_server();

// Runs the online screen: "Play anyone" (A), "Create a match" (C) or "Join" (J), each
// waiting for the server and the other player, then the match; or the "Leaderboard" (L). Returns to the menu
// after the match, or when Escape is typed outside a match.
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
constexpr int PLAY_ANYONE_Y = 70;
constexpr int RATING_Y = 112;  // the player's rating, once the server has said it (font 1 size 1)
constexpr int CREATE_Y = 140;
constexpr int JOIN_Y = 230;
constexpr int LEADERBOARD_Y = 285;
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
// The same where the player may change the server (the desktop): S, or a click on the
// server's line.
constexpr const char* CHOICE_AND_SERVER_KEYS = "C: create   J: join   S: server   Escape: menu";
// The keys of the rated choices, on a line of their own under the choices' keys.
constexpr const char* RATED_KEYS = "A: play anyone   L: leaderboard";
constexpr int RATED_KEYS_Y = 674;
constexpr const char* WAIT_KEYS = "Escape: back";
constexpr const char* TYPE_KEYS = "Enter: join   Backspace: erase   Escape: back";
constexpr const char* JOIN_TEXT = "Join";
constexpr const char* PLAY_ANYONE_TEXT = "Play anyone";
constexpr const char* LEADERBOARD_TEXT = "Leaderboard";

// "Play anyone": the name asked once (typed on the code's line, why it is refused on the
// second message line), then the wait in the queue: the counts on the second line, the long
// wait's note on the invitation's lines.
constexpr const char* NAME_PROMPT = "Choose the name other players will see:";
constexpr const char* NAME_KEYS = "Enter: take it   Backspace: erase   Escape: back";
constexpr std::size_t NAME_TYPED_MAX = 20;  // typed beyond 16, so that "at most 16" can be said
// Under the path of a player file that cannot be used.
constexpr const char* MOVE_IT_AWAY_TEXT = "Move it away to start as a new player.";
constexpr const char* QUEUE_TEXT = "Looking for another player...";
// The long wait's note, on two lines from INVITE_Y since it is as wide as the window in one.
constexpr const char* WAITING_LONG_TEXT = "Nobody else is waiting yet. You may keep waiting.";
constexpr const char* WAITING_LONG_FIRST = "Nobody else is waiting yet.";
constexpr const char* WAITING_LONG_SECOND = "You may keep waiting.";
// The counts of a "waiting" notice, e.g. "Players online: 5   waiting: 2".
std::string waiting_text(long online, long waiting);
// The player's rating line, e.g. "Your rating: 1500 (0 rated matches)".
std::string rating_text(int rating, long games);
// The rating line drawn on the choices (empty until the server has said it).
const std::string& rating_line();

// The leaderboard: its title, one line a leader (place, rating, name, matches) from LEADERS_Y, LEADER_LINE_H
// apart, at most LEADERS_SHOWN, the player's own place under them, and the keys.
constexpr int LEADERS_Y = 80;
constexpr int LEADER_PLACE_X = 40, LEADER_RATING_X = 90, LEADER_NAME_X = 160, LEADER_GAMES_X = 330;
constexpr int LEADER_LINE_H = 24;
constexpr int LEADERS_SHOWN = 10;
constexpr int OWN_PLACE_Y = 340;
constexpr const char* LEADERS_KEYS = "Any key or click: back";
// The player's own place, e.g. "You: place 7, rating 1512" ("You: no rated match yet").
std::string own_place_text(long place, int rating);

// Changing the server: the address typed (or pasted) on the code's line, why it cannot be
// used on the two lines from MESSAGE2_Y, and the keys.
constexpr const char* SERVER_PROMPT = "Type or paste (Ctrl+V) the server's address:";
constexpr const char* SERVER_KEYS = "Enter: use it   Backspace: erase   Escape: back";
constexpr const char* SERVER_REFUSED = "That address cannot be used:";
constexpr int REFUSED_WHY_Y = 495;  // the second line, under MESSAGE2_Y
constexpr const char* SERVER_CHANGED = "Server changed, and kept for the next runs.";
constexpr const char* SERVER_CHANGED_NOT_KEPT = "Server changed for this run only.";

// The invitation on "Create a match": the hint under the waiting line, then what became of
// the link (copied, or offered to share) with the link itself under it.
constexpr const char* INVITE_HINT = "Click the code or Ctrl+C: invitation link";
constexpr const char* INVITE_COPIED = "Invitation link copied to the clipboard:";
constexpr const char* INVITE_SHARED = "Invitation link offered for sharing:";
constexpr const char* INVITE_FAILED = "The clipboard cannot be used; the link is:";
constexpr int INVITE_Y = 520;
constexpr int INVITE_LINK_Y = 545;

// The address as the server line or the typing line shows it: whole when it fits in
// `width` pixels of font 1 size 1, otherwise its end after "...".
std::string fitted_address(const std::string& address, int width);
