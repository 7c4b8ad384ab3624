// The player's settings, kept between runs in the user's configuration file
// ($XDG_CONFIG_HOME/kalvora/settings, ~/.config/kalvora/settings when that is unset).
#pragma once

#include <string>

#include "ai/computer_turn.h"

// What the settings file holds.
struct settings {
    computer_kind computer = computer_kind::classic;  // the computer "PvC" plays against
};

// Where the settings file is; empty when neither XDG_CONFIG_HOME nor HOME says.
std::string settings_path();

// Reads the settings file. A file that is missing, unreadable or malformed gives the
// defaults and one line on standard error saying why; it never stops the game.
settings read_settings();

// Writes the settings file, making its directory when needed. False, with one line on
// standard error, when it cannot be written.
bool save_settings(const settings& s);

// The settings as the file's text, and read back from it: false for a text that is not
// one (unknown lines or values); every line is "name=value", blank lines are allowed.
std::string settings_text(const settings& s);
bool parse_settings(const std::string& text, settings& s);
