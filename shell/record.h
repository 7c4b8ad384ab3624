// The record of results, kept between runs in the user's state directory
// ($XDG_STATE_HOME/kalvora/record, ~/.local/state/kalvora/record when that is unset).
#pragma once

#include <string>

#include "play/match.h"

// Where the record file is; empty when neither XDG_STATE_HOME nor HOME says.
std::string record_path();

// What a record file's text gives: the record, or why the text is damaged ("line 3: ...").
struct record_reading {
    match_record values;
    std::string damage;  // "" when the text is a whole record
};

// Reads a record file's text: its first line "kalvora record 1", then one "kind=WINS LOSSES"
// a line for the kinds it holds (two-players, each computer level by name, online), each
// kind at most once. Anything else, and a number of more than 9 digits, is damage: the
// record is then empty.
record_reading parse_record(const std::string& text);

// The text of a record file holding `r`, every kind on a line of its own.
std::string record_text(const match_record& r);

// Reads the record file. A missing file gives an empty record; one that is damaged or
// cannot be read gives an empty record too, with one line on standard error naming it.
match_record read_record();

// Writes the record file whole (a new file that takes the old one's name), making its
// directory when needed; false, with one line on standard error, when it cannot.
bool save_record(const match_record& r);

// Loads the record file into the record of matches and saves it after every result.
void keep_record_of_matches();
