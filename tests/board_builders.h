// Helpers that build and replay boards for the search tests and the benchmark: the
// shipped board, boards built to be hard, and whole matches played out by policies.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "board/grid.h"
#include "tools/corpus.h"

// Directions a human could step in from the ball now: both ends of the segment free.
std::vector<int> open_steps();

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

// Runs the game's search from the ball as the computer turn does: sentinel, ind 1, back,
// and the unrestricted search when nothing was found. Returns false when even that fails.
bool run_game_search();

// Applies the path in Best to the board as the computer turn plays it; the landing point
// is marked touched at once, which is what the human's next step would do.
void apply_best();
