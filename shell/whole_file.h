// Reading a file of the player's whole, and replacing one whole.
#pragma once

#include <string>

// True when `path` names a file that could be read into `text`.
bool read_whole_file(const std::string& path, std::string& text);

// Writes `text` as the file `path` through a new file in the same folder, flushed to the
// disk, and a rename; "" when done, otherwise why not (the new file is then removed and
// the old one is as it was).
std::string replace_file(const std::string& path, const std::string& text);
