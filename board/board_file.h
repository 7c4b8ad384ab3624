// The board file "points.data": reading it into the board, with every record checked
// before anything on the board changes.
#pragma once

#include <string>

// Name of the board file, looked up in the working directory first.
constexpr const char* BOARD_FILE_NAME = "points.data";

// Reads "points.data" into the board v. A missing or broken file leaves the board as
// it was and returns false; board_file_error() then says what is wrong.
bool setez_puncte();

// The message of the last failed read, e.g. "points.data: record 17: row 15 is outside 0..14".
const std::string& board_file_error();
