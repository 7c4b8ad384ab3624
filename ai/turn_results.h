// The distinct results of one turn: where the ball lands and which segments the turn used.
// Many orders of steps give the same result; each result is listed once, with one path to it.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/landing_kind.h"
#include "ai/segment_bits.h"

namespace strong_detail {

// Counts one step of a look-ahead in `steps`; every so many steps the window takes in its
// pending events, so that it can be closed while the computer thinks.
void count_look_ahead_step(std::int64_t& steps);

// The board as a turn from it starts: the ball's point counts as touched, since the walk
// leaves it.
inline value_board at_turn_start(value_board b) {
    b.touch(b.ball);
    return b;
}

// One distinct result of a turn.
struct turn_result {
    int landing;                 // cell where the turn ends (untouched before it)
    std::uint32_t first;         // index of its first step in turn_list::dirs
    std::uint16_t steps;         // number of steps
    bool locked;                 // every segment of the landing point used once the turn is played
    search_detail::key128 used;  // the exclusive-or of the keys of the segments it used
};

// The results of one turn from a position, in the order a depth-first walk first reaches them.
struct turn_list {
    std::vector<turn_result> results;
    std::vector<std::uint8_t> dirs;  // the steps of every result, one after the other
    bool cut = false;                // a cap ended the walk before every result was found
};

// Caps of one listing, so that a huge touched region cannot make a turn's listing endless.
struct listing_caps {
    int max_results;
    std::int64_t max_steps;  // steps tried in the walk
};

// Lists the distinct results of the turn of the side to move from b.ball into `out`,
// counting every step tried in `steps`; b is left as it was. A step may go along any free
// segment; a walk that reaches a touched point with every segment used is a dead end. At
// every point the walk tries first the steps towards `goal_row`, the goal the side attacks,
// so that a cap, when it ends the walk, leaves out the turns that head away from it.
void list_turns(value_board& b, int goal_row, const listing_caps& caps, turn_list& out, std::int64_t& steps);

// What a search for one winning turn found.
enum class turn_search { found, none, cut };

// Looks for a turn of the side to move from b.ball that wins at once under `rules` (a goal,
// or a lock the side is not under its own test for), walking as list_turns does and stopping
// at the first; `none` is a proof that there is no such turn, `cut` means the cap on steps
// ended the walk first. b is left as it was.
turn_search find_winning_turn(value_board& b, const side_rules& rules, std::int64_t max_steps,
                              std::int64_t& steps);

// Plays result r of `list` (listed from b.ball) on b: its segments used, the ball on the
// landing point, which becomes touched, as the next turn finds it.
void play_result(value_board& b, const turn_list& list, const turn_result& r);
// Takes back play_result: the ball back on `start`, the landing untouched, the segments free.
void take_back_result(value_board& b, const turn_list& list, const turn_result& r, int start);

}  // namespace strong_detail
