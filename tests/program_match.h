// Whole matches from the shipped board with both sides played by programs: the strong
// computer, the classic computer (on either side), any computer level, a reference player
// or a scripted human policy. Seeded, so
// every match can be played again; the strong computer's every path is checked against the
// board's rules before it is played.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ai/computer_levels.h"
#include "ai/strong_search.h"
#include "board/sides.h"
#include "tests/board_builders.h"

// Who plays a side.
enum class match_player {
    strong,    // the strong computer
    classic,   // the classic computer (on the top side it attacks the bottom goal, as mirrored)
    defend,    // the looking-ahead human of the benchmarks (top side only)
    two_turn,  // the full two-turn minimax searcher (tests/two_turn_searcher.h)
    // The reference players of tests/reference_players.h, on either side.
    random,
    greedy,
    reach_two_turn,
    three_turn,
    level,  // a computer level through choose_level_turn (mirrored for the top side)
};

// A side's player: a program, and the level when the program is a computer level.
struct match_entrant {
    match_player who;
    computer_level level = DEFAULT_LEVEL;
};

// What one choice of the strong computer cost.
struct strong_move_cost {
    std::int64_t nodes;
    int depth;
    bool tripped;
    bool own_turns_cut;
    int listings_cut;
    int refuted_moves, safe_moves, unchecked_moves;  // as strong_choice has them
    bool gave_a_win;  // it played a move whose answer wins at once, another being safe (safety_audit)
    double ms;        // wall time of the choice, the median of its repeats (figures only, never asserted)
};

// How a match went.
struct match_record {
    side winner = NO_SIDE;  // NO_SIDE: the turn limit ended it
    std::string how;        // "goal", "lock", "no move", "turn limit"
    int turns = 0;          // turns played, the opening's included
    std::string steps;      // every step, as digits of directions
    std::vector<strong_move_cost> strong_moves;
    std::string illegal;           // the first rule a program's path broke, "" when none
    std::vector<std::string> log;  // one line a turn after the opening: who, the steps, the landing
};

// Turns played at random (by the seed) before the programs take over, so that seeded
// matches between two deterministic programs differ.
constexpr int OPENING_TURNS = 4;
// Turns after which a match is given up as drawn.
constexpr int MATCH_TURN_LIMIT = 300;

// Plays a match, the top side first. A side that cannot move, or that finds the ball locked
// when its turn comes, loses; a human policy also loses when its own step locks the ball.
// The strong computer chooses within `limits` (the game's own by default); each of its
// choices is made `time_repeats` times and timed by the median.
match_record play_program_match(match_player top, match_player bottom, std::uint32_t seed,
                                int opening_turns = OPENING_TURNS, const strong_limits& limits = {},
                                int time_repeats = 1);

// The same with the strong computer's limits by side (for a strong computer on both sides),
// with `audit` set every strong move checked by safety_audit, and with `quiet_opening` set
// an opening that leaves the side to move a win at once (or no move) played again with the
// seed's next numbers: from such an opening whoever moves first wins, whatever its strength.
match_record play_program_match(match_player top, match_player bottom, std::uint32_t seed, int opening_turns,
                                const strong_limits& top_limits, const strong_limits& bottom_limits,
                                int time_repeats, bool audit, bool quiet_opening);

// The same between any two entrants, the game's limits for the strong computer, each choice
// made once; with `quiet_opening` as above.
match_record play_program_match(const match_entrant& top, const match_entrant& bottom, std::uint32_t seed,
                                int opening_turns = OPENING_TURNS, bool quiet_opening = true);

// True when the path (directions from the ball) lets the other side win at once by a goal
// or a lock while another turn of the mover would not: every result of the mover's turn and
// every answer walked in full. The board is left as it was.
bool safety_audit(const std::vector<int>& dirs, int attacked_row, bool opponent_is_human);

// Checks that the path (directions from the ball) is a turn the rules allow on the live
// board: every step along a segment free at both ends, every point but the last touched when
// reached, the last untouched. Returns the first rule broken, or "".
std::string broken_turn_rule(const std::vector<int>& dirs);

// Mirrors the board top to bottom (rows, directions, pixel y and the ball), so that a
// program written for the bottom side can play the top one. Mirroring twice restores it.
void mirror_board();
