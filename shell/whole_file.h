// Whole small files of the game's own (its settings, the record of results, the online match
// it plays): read at once, and replaced through a new file and a rename so that a crash or a
// full disk never leaves half a file under the name.
#pragma once

#include <string>

// True when `path` names a file that could be read into `text`.
bool read_whole_file(const std::string& path, std::string& text);

// Writes `text` as the file `path` (mode 0600) through a new file in the same folder, flushed
// to the disk, and a rename; "" when done, otherwise why not (the new file is then removed).
std::string replace_file(const std::string& path, const std::string& text);
