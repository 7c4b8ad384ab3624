// What the online screen's parts share: its drawing, its message lines, and the waits on the
// server that answer Escape and "Menu" and drop stray clicks ("Play a friend" in
// online_screen.cpp, "Play anyone" and the leaderboard in play_anyone.cpp).
#pragma once

#include <optional>
#include <string>

#include "net/protocol.h"
#include "play/leave_match.h"
#include "play/online_match.h"
#include "shell/player_file.h"

// The screen without messages: title, the choices, the player's rating when known, the
// server and the keys.
void draw_screen(const char* keys);

// The message area between the choices and the server's line, cleared and written: a line,
// the code (or the text being typed) large, and a second line.
void show_message(const std::string& first, const std::string& code = {}, const std::string& second = {});

// The next notice, skipping messages that are none; nothing on Escape; a closed or failed
// link as `lost` with why.
struct server_answer {
    std::optional<net::notice> notice;
    bool escaped = false;
    std::string lost;  // why the link is gone, when it is
};
server_answer next_notice();
// The next notice; nothing, with the link closed and why on screen, when Escape or a lost
// link ends the wait.
std::optional<net::notice> next_notice_or_close();

// Connects and sends one request once the link is open; false with a message shown when
// that fails or Escape is typed. `shard`: the instance a rejoin goes to, "" for any.
bool connect_and_send(const net::request& r, const std::string& shard = "");

// Connects and tells the server who plays here (`player`); its rating then stands on the
// choices. False, with why on screen and the link closed, when that fails.
bool identify_player(const player_id& who);
// On a friend's match's connection, just opened: tells the server who plays here when the
// player file holds a whole player (never making one), so that the match is kept in this
// player's history; its answer is waited for, a refusal changing nothing. False, the link
// closed and why on screen, when Escape or a lost link ends the wait.
bool tell_player_if_kept();

// What the screen says of a refusal.
std::string refusal_text(net::refusal why);

// Waits for the notice of kind `wanted`. Escape, a lost link, a refusal or the end of the
// room (the server closes one nobody joins) close the link, show why (under `code` when
// one was typed) and give nothing.
std::optional<net::notice> await_notice(net::notice_kind wanted, const std::string& code = {});

// Waits for "start" and plays the match, kept on disk while it is played so that a closed
// window can come back to it; false with a message when the wait ends first. `code` is the
// room's, "" for a match the queue made.
bool start_and_play(const online_seat& seat, const std::string& code);
// Rejoins a rated match the shared queue made on the instance of the seat's shard (the
// notice "paired-on") and plays it from its "state", kept on disk as start_and_play's; false
// with a message when the rejoin fails.
bool rejoin_and_play(const online_seat& seat);

// "Play anyone": the player (made and named on first use) identified, the queue waited in,
// then the match it pairs. True when a match was played; false when the wait was left or
// failed, its message on screen.
bool play_anyone();
// The leaderboard, asked of the server and shown until a key or a click. False when it
// could not be had, why on screen.
bool show_leaderboard();
