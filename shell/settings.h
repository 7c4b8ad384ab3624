// The player's settings, kept between runs in the user's configuration file
// ($XDG_CONFIG_HOME/kalvora/settings, ~/.config/kalvora/settings when that is unset).
#pragma once

#include <string>
#include <vector>

#include "ai/computer_levels.h"

// What the settings file holds.
struct settings {
    computer_level computer = DEFAULT_LEVEL;  // the level "PvC" plays against
    bool computer_starts = false;             // "PvC" lets the computer play the first turn
    bool sound = true;                        // the match's sounds, "sound=on" or "sound=off"
    std::string server;                       // the online matches' server; "" for the default
};

// Where the settings file is; empty when neither XDG_CONFIG_HOME nor HOME says.
std::string settings_path();

// A line of a settings file the game skipped, and why ("unknown setting 'colour'").
struct settings_problem {
    int line;  // from 1
    std::string why;
};

// What a settings file's text gives: the settings its good lines set (the defaults for the
// others) and the lines skipped.
struct settings_reading {
    settings values;
    std::vector<settings_problem> skipped;
};

// Reads a settings file's text: one "name=value" a line (a CR before the line's end and a
// last line without one are allowed, blank lines are passed over). A line with an unknown
// name, a bad value or no '=' is skipped and the other lines still count; of two lines
// setting one name, the last counts.
settings_reading parse_settings(const std::string& text);

// The text to write for `s` over a file that held `old_text`: every line the game does not
// know kept as it was, in order, the value of each setting on the line of its first
// mention, and the settings the old text did not mention after them.
std::string settings_text(const settings& s, const std::string& old_text = "");

// Reads the settings file. A file that is missing or unreadable gives the defaults and one
// line on standard error saying why; each line skipped gives one line naming the file and
// the line. It never stops the game.
settings read_settings();

// The settings as the file held them when last read or written in this run (the defaults
// before either): what a change of one setting starts from, so that it keeps the others.
const settings& kept_settings();

// Writes the settings file, making its directory when needed: the new text goes to a new
// file in the same folder, flushed to the disk, which then takes the old one's name, so a
// crash or a full disk leaves the old file whole. False, with one line on standard error,
// when it cannot be written (the new file removed, the old one as it was).
bool save_settings(const settings& s);
