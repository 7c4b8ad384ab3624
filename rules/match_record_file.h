// A finished match kept as a small text file of its turns' directions, to be opened again
// in the replay: the reader refuses a damaged file with its line number and the reason, and
// checks every turn with the rule book, so whatever it returns is a match the game can show.
// The format is described in docs/match_record.md.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/sides.h"

// Who played the match at this mouse: it names the side labels and how each side's turn
// was drawn (a human's trail, or the computer's played back).
enum class record_players {
    two_players,       // two humans at the same mouse
    against_computer,  // the human at the top, the computer at the bottom
};

// How the match ended.
enum class record_end {
    goal,     // the last turn ended with the ball on a goal line
    lock,     // the last turn left the ball locked
    stuck,    // the side to move could not finish a turn
    resign,   // a side left the match
    forfeit,  // a side stayed away too long
};

// A match as the record holds it: every turn's steps (directions 1..8), the first side's
// first and then alternately.
struct recorded_match {
    record_players players = record_players::two_players;
    std::vector<std::vector<int>> turns;
    side winner = NO_SIDE;
    record_end end = record_end::goal;
    side first = TOP_SIDE;  // the side that played the first turn (the computer may start)

    bool operator==(const recorded_match&) const = default;
};

// Why a file is not a match record: the line it stops at (from 1; 0 for the file as a
// whole) and the reason in words.
struct record_error {
    int line = 0;
    std::string reason;
};

// What reading a record gives: the match, or why not.
struct match_record_reading {
    std::optional<recorded_match> match;
    record_error error;
};

// The longest line a record may have: a turn uses each segment once at most, so no legal
// turn is longer; and the largest file, far above any match.
constexpr std::size_t RECORD_LINE_LIMIT = 600;
constexpr std::size_t RECORD_SIZE_LIMIT = 64 * 1024;
// The first line of a record: version 1 has the top side play first; version 2 names the
// side that played first on its third line. The game reads both and writes version 1
// whenever the top side started, so that a game that reads only version 1 still opens it.
constexpr std::string_view RECORD_HEADER = "kalvora match record 1";
constexpr std::string_view RECORD_HEADER_2 = "kalvora match record 2";

// Reads a record's text: its header, the players, in version 2 the side that played first,
// the turns (each played by the rule book from the fresh board) and the end line, which
// must agree with how the turns ended.
match_record_reading parse_match_record(std::string_view text);

// The text of a record, as parse_match_record reads it back.
std::string format_match_record(const recorded_match& m);

// Reads the record file at `path` (at most RECORD_SIZE_LIMIT bytes).
match_record_reading read_match_record(const std::string& path);

// Writes the record to `path` through a new file beside it and a rename, so a reader never
// sees half a record; returns "" or why it could not.
std::string write_match_record(const std::string& path, const recorded_match& m);

// How a finished match's turns, the first played by `first`, ended it, as the rules decide:
// the last turn's goal or lock, or, when the turns left the match open, that the side to
// move could not finish a turn.
record_end end_of_turns(const std::vector<std::vector<int>>& turns, side first = TOP_SIDE);

// The message of a refused record for a person: "FILE:LINE: REASON" (no line for 0).
std::string record_error_message(const std::string& path, const record_error& e);
