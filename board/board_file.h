// The board file "points.data": reading it into the board, with every record checked
// before anything on the board changes.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

// Name of the board file, looked up in the working directory first.
constexpr const char* BOARD_FILE_NAME = "points.data";

// The largest board file read; a larger one is refused unread. The shipped file is
// about 4.4 KB, so this leaves room for any spacing and comments after the records.
constexpr std::size_t MAX_BOARD_FILE_BYTES = 1024 * 1024;

constexpr int BOARD_RECORDS = 123;  // records read; anything after them is ignored
constexpr int RECORD_NUMBERS = 13;  // row, column, touched, x, y, then directions 1..8
constexpr int BOARD_NUMBERS = BOARD_RECORDS * RECORD_NUMBERS;

// One record of the board file as read: grid row and column, touched flag, pixel
// position and the flags of directions 1..8 (flag[0] unused).
struct board_record {
    int row, col, hit, x, y;
    int flag[9];
};

// The records of a board file, in file order.
using board_records = std::array<board_record, BOARD_RECORDS>;

// Reads the first 123 records from `in` and checks them: every number an integer, rows
// and columns in the grid, every point of play named at its own pixel position, both
// ends of each segment alike, every way out of play closed, goal points untouched,
// flags 0 or 1. Returns "" when the records may be loaded, else what is wrong (without
// the file name; what it quotes of the file is printable). Reads at most 1599 integers;
// changes nothing but `out`.
std::string parse_board_file(std::istream& in, board_records& out);

// Writes the records into the board v in file order: a later record for a cell
// replaces an earlier one, cells no record names keep their contents.
void apply_board_records(const board_records& records);

// Reads "points.data" into the board v. Returns "" when it did; for a missing or broken
// file it leaves the board as it was, prints the message on standard error and returns
// it, naming the file read with its directory, e.g.
// "/home/ana/points.data: record 17: row 15 is outside 0..14". Only a plain file of at
// most MAX_BOARD_FILE_BYTES is read.
std::string setez_puncte();

// `text` as it may be shown on screen or written to a terminal: printable ASCII as it is,
// a backslash doubled, every other byte as \xNN.
std::string printable(const std::string& text);

// Where the copy installed with the game is looked for, in order, when the working
// directory has no "points.data": beside the program in ../share/kalvora, then the
// directory the game was built to be installed in.
std::vector<std::string> installed_board_file_paths();

// Replaces that list (tests use an empty one to make the file missing); nullopt
// restores the default.
void set_installed_board_file_paths(std::optional<std::vector<std::string>> paths);
