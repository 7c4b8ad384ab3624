// Helpers that build and replay boards for the search tests and the benchmark: the
// shipped board, boards built to be hard, and whole matches played out by policies.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board/grid.h"
#include "tests/board_setup.h"

// Reads a board file of 123 records (row, column, touched, x, y, eight flags) into v.
// Returns false when the file cannot be opened or holds too few numbers.
bool load_points_file(const std::string& path);

// Loads the shipped data/points.data and puts the ball on the centre point, as a match
// starts. Aborts the program when the file cannot be read.
void load_shipped_board();

// Directions a human could step in from the ball now: both ends of the segment free.
std::vector<int> open_steps();

// One human step from the ball in direction d, as a click does it: the segment used at
// both ends, the point left touched, the ball moved. Returns true when the step landed on
// an untouched point, i.e. the turn ends; the landing point is then marked touched, as at
// the end of every turn.
bool take_step(int d);

// How the human side chooses its steps in a play-out.
enum class human_policy {
    random,  // any open step
    attack,  // mostly towards the bottom goal, which the top side attacks
    defend,  // keeps the ball low: of a few tried turns, the one after which the computer lands lowest
    widest,  // of a few tried turns that do not let the computer score, the one after which
             // the computer's search is largest
};

// One match played out from the shipped board. Steps are recorded as the digits of their
// directions, so any position is the prefix of `steps` up to a turn boundary.
struct playout {
    std::string steps;                     // every step of the match, in order
    std::vector<std::size_t> turn_starts;  // prefix lengths where a computer turn begins
};

// Plays a match against the computer: the human (top side) chooses by `policy`, the
// computer plays what the game's search chooses (with the same fallback as the game).
// Stops at a goal, a lock, or after max_turns turns.
playout play_against_computer(human_policy policy, std::mt19937& rng, int max_turns = 200);

// Plays a two-player match with both sides choosing by `policy`; every turn boundary is
// recorded as a position to search from.
playout play_two_players(human_policy policy, std::mt19937& rng, int max_turns = 200);

// Plays one turn of a human side (1 top, 2 bottom) by `policy`, recording its steps.
// Returns false when the ball was locked before the turn could end.
bool play_human_turn(human_policy policy, int side, std::mt19937& rng, std::string& steps);

// Plays one turn of the human as the top side of a match against the computer, as
// play_against_computer does: the looking-ahead policies try several turns and keep the one
// the computer's answer is worst after. Returns false when the ball was locked.
bool play_top_human_turn(human_policy policy, std::mt19937& rng, std::string& steps);

// True when the ball stands on one of the goal lines.
bool ball_in_goal();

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

// Runs the game's search from the ball as the computer turn does: sentinel, ind 1, back,
// and the unrestricted search when nothing was found. Returns false when even that fails.
bool run_game_search();

// Applies the path in Best to the board as the computer turn plays it; the landing point
// is marked touched at once, which is what the human's next step would do.
void apply_best();
