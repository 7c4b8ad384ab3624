// Boards set up from the shipped board file and from the benchmark corpus: what the
// checking programs of tools/, the tests and the benchmarks all start their boards from.
#pragma once

#include <string>
#include <vector>

#include "tools/board_setup.h"

// Reads a board file of 123 records (row, column, touched, x, y, eight flags) into v.
// Returns false when the file cannot be opened or holds too few numbers.
bool load_points_file(const std::string& path);

// Loads the shipped data/points.data and puts the ball on the centre point, as a match
// starts. Aborts the program when the file cannot be read.
void load_shipped_board();

// One human step from the ball in direction d, as a click does it: the segment used at
// both ends, the point left touched, the ball moved. Returns true when the step landed on
// an untouched point, i.e. the turn ends; the landing point is then marked touched, as at
// the end of every turn.
bool take_step(int d);

// Boards built to be hard: an open pitch with a block of touched points around the ball.
// Names are "block<rows>x<cols>"; returns false for an unknown name.
bool build_named_board(const std::string& name);

// Loads the shipped board and replays the given steps (digits 1..8) with the turn rule.
void replay(const std::string& steps);

// One board of the benchmark corpus: where it comes from, and how to set it up: the steps
// of a match from the shipped board, or (for kind "built") the name of a built board.
struct corpus_board {
    std::string kind;       // e.g. "random", "defend", "two-player", "built"
    std::string board;      // digits of the steps, or the built board's name
    std::string path = {};  // where known, the directions of the path the search must choose there
};

// Reads a corpus file: one board a line, "<kind> <steps or name> [path]"; '#' starts a comment.
std::vector<corpus_board> read_corpus(const std::string& path);

// The shipped corpus, bench/boards/corpus.txt.
std::vector<corpus_board> read_shipped_corpus();

// Sets up the board and the ball for a corpus entry, its start point touched.
void set_up_board(const corpus_board& b);
