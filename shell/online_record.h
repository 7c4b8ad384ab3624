// The online match this game plays, kept on disk while it is played
// ($XDG_STATE_HOME/kalvora/online, ~/.local/state/kalvora/online when that is unset; in the
// page, its local storage), so that a window closed or a game killed mid-match can rejoin
// it at the next start.
#pragma once

#include <optional>
#include <string>

// What is kept of a match: enough to rejoin it.
struct online_record {
    std::string server;  // the address it is played on
    std::string code;    // its room code, shown to the player
    std::string token;   // this game's secret token
    // A rated match ("Play anyone", which has no code): the players' names, this game's own
    // first; both empty for a friend's match.
    std::string name{}, opponent{};
    // A rated match hosted on another instance than the one first reached: its letter.
    std::string shard{};

    bool operator==(const online_record&) const = default;
};

// Where the record is kept; empty when neither XDG_STATE_HOME nor HOME says.
std::string online_record_path();

// The record's text: "server=...", "code=..." and "token=..." lines, and "name=..." and
// "opponent=..." for a rated match, with "shard=..." when another instance hosts it.
std::string online_record_text(const online_record& r);
// Reads a record's text; nothing unless it holds exactly those lines with a server address,
// a room code (empty in a rated match) and a token the protocol takes, and names that are
// players' names (and in a rated match, maybe a shard: one letter of a code's).
std::optional<online_record> parse_online_record(const std::string& text);

// Keeps the record (mode 0600, through a new file and a rename, its folder made when
// needed); false, with one line on standard error, when it cannot be written.
bool save_online_record(const online_record& r);
// The record kept, if any. A record that cannot be read as one is removed, with one line
// on standard error.
std::optional<online_record> read_online_record();
// Removes the record: its match has ended.
void forget_online_record();
