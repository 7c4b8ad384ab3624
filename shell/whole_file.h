// Whole small files of the game's own (its settings, the record of results, the online match
// it plays): read at once, and replaced through a new file and a rename so that a crash or a
// full disk never leaves half a file under the name.
#pragma once

#include <string>

// Where the game keeps its own file `name` of the settings' kind ($XDG_CONFIG_HOME/kalvora/NAME,
// or ~/.config/kalvora/NAME) and of the state's kind ($XDG_STATE_HOME/kalvora/NAME, or
// ~/.local/state/kalvora/NAME); "" when neither the variable nor HOME is set.
std::string config_file_path(const char* name);
std::string state_file_path(const char* name);

// True when `path` names a file that could be read into `text`.
bool read_whole_file(const std::string& path, std::string& text);

// Writes `text` as the file `path` (mode 0600) through a new file in the same folder, flushed
// to the disk, and a rename; "" when done, otherwise why not (the new file is then removed).
std::string replace_file(const std::string& path, const std::string& text);
