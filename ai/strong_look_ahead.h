// The strong computer's look-ahead, the parts its root (ai/strong_root.cpp) and its tests
// use: the search's state, the value of a landing, the far end's value and the alpha-beta
// search over whole turns.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ai/landing_kind.h"
#include "ai/strong_search.h"
#include "ai/turn_results.h"

namespace strong_detail {

// Beyond any value a position can have.
constexpr int INFINITE_VALUE = STRONG_WIN + 1;
// Room for the turns of one look-ahead: the chooser's, the answers, and the last listing.
constexpr int MOST_PLIES = STRONG_MAX_DEPTH + 2;
// A value at least this far from 0 is a decided match (a win or a loss some turns ahead).
constexpr int DECIDED = STRONG_WIN - MOST_PLIES;

// A landing's worth for the side that lands: rows away from its own goal count most, then
// nearness to the middle column, where the goals are.
constexpr int WORTH_PER_ROW = 8;
// Worth, above any landing on the pitch, of a landing that wins.
constexpr int WINNING_LANDING_WORTH = (BOTTOM_GOAL_ROW - TOP_GOAL_ROW + 1) * WORTH_PER_ROW;
// Worth, below any landing on the pitch, of a landing that loses.
constexpr int LOSING_LANDING_WORTH = -WINNING_LANDING_WORTH;

// Worth of an ordinary landing on `cell` for the side that defends `defended_row`.
int landing_worth(int cell, int defended_row);

// Worth of a landing for the side that lands, by its one classification: a win above every
// ordinary landing, a loss below them.
int landing_value(const side_rules& s, int cell, bool locked);

// Caps of the listings of the turns after the chooser's, of which there are many.
constexpr listing_caps INNER_CAPS = {3'000, 90'000};

// The state of the one look-ahead running (the game has one thread and one choice at a time).
struct searcher {
    side_rules sides[2];  // by side: 0 the chooser, 1 the other
    value_board b;
    search_detail::key128 used;  // keys of the segments the turns played since the root used
    std::int64_t nodes = 0;
    std::int64_t budget = 0;
    bool out_of_budget = false;
    int listings_cut = 0;
    std::array<turn_list, MOST_PLIES> lists;
    turn_list other_root;  // a second listing of the chooser's turns, when the first was cut
    std::array<std::vector<int>, MOST_PLIES> order;
    std::vector<int> worth;   // scratch of sort_by_worth, by result
    std::vector<int> sorted;  // scratch of sort_by_worth, the order being built
};

// The look-ahead's state.
extern searcher S;

// Sets the state up for a choice on `position`: the sides' rules, the board, no work done,
// the position table empty.
void start_search(const value_board& position, const strong_rules& rules, std::int64_t budget);

// The far end's weights: the best landing's worth counts this many times, and each distinct
// point the mover can land on adds one, up to ROOM_COUNTED. A side with few landings left is
// near to having none (a loss) or to having only ones that leave the other side a win, which
// the best landing alone does not show; the room never outweighs one step of worth.
constexpr int LANDING_WEIGHT = 4;
constexpr int ROOM_COUNTED = 16;
static_assert(ROOM_COUNTED < WORTH_PER_ROW * LANDING_WEIGHT, "the room would outweigh a row");

// The far end's value of a best landing `best` (a landing_value, above a loss) with `room`
// distinct landings: a win at once above every other value, whatever the room.
int far_end_worth(int best, int room);

// The far end of the look-ahead: how near its goal the mover (0 the chooser, 1 the other)
// can land this turn, and on how many points, read from the points it reaches through
// touched points without listing its turns, each landing valued by landing_value and the
// two weighed by far_end_worth. The walk meets every touched point once, so the path it
// reaches a landing by passes no point twice and is a turn; and every turn's landing is
// reached so: the best landing is that of the mover's turns, exactly, and none that keeps the
// mover in the match is -(STRONG_WIN - ply). The walk stops once the value is sure to be
// `beta` or more, and returns what it has then (beta or more), as alpha-beta may.
int far_end_value(int ply, int mover, int beta = INFINITE_VALUE);

// The best landing value the walk of far_end_value finds for the mover (LOSING_LANDING_WORTH
// when it finds none that keeps the mover in the match), or the first it finds of `enough`
// or more.
int best_reachable_landing(int mover, int enough = WINNING_LANDING_WORTH);

// True when the walk of far_end_value finds no landing that wins at once for the mover: a
// proof that it has no winning turn.
bool surely_no_winning_turn(int mover);

// Orders the results listed in `order` best first by landing worth for the side defending
// `defended`, equals in listing order; each worth is worked out once.
void sort_by_worth(std::vector<int>& order, const turn_list& list, int defended);

// Lists the mover's turns at `ply` into S.lists[ply] and puts in S.order[ply] the open ones
// the look-ahead weighs, `depth` turns ahead: at the last turn before the far end every one,
// best first by landing worth; further from it one a landing, the one after which the other
// side's best landing is lowest, those best first by that landing (a turn after which the
// other side wins at once left out while another is not). The table's best result for the
// position, `first`, or the one kept for its landing, goes first. Returns the outcome of the
// position for the mover when one of its results wins, or when a complete listing has none
// that leaves it in the match; otherwise outcome::open.
outcome weighed_turns(int ply, int mover, int depth, int first);

// Plays result r of the listing at `ply` on S.b, and takes it back.
void play_at(int ply, const turn_result& r);
void take_back_at(int ply, const turn_result& r, int start);
// The same for a result of any listing from the position on S.b (the proofs keep their own).
void play_listed(const turn_list& list, const turn_result& r);
void take_back_listed(const turn_list& list, const turn_result& r, int start);

// Value of the position on S.b for the mover, `depth` turns ahead, within (alpha, beta);
// 0 with S.out_of_budget set when the bound ended it.
int value_of(int ply, int mover, int depth, int alpha, int beta);

// The value for the side that moved into the position on S.b (the mover at `ply` being the
// other side), within (alpha, beta) for the side that moved: first a window of width one
// asks whether it beats alpha, and only a move that does is searched again in the whole
// window. A move that does not beat alpha gets a value no higher than alpha, as alpha-beta
// gives it.
int probe_then_search(int ply, int mover, int depth, int alpha, int beta);

// A value the look-ahead found decided but a proof did not confirm is worth this, less the
// turns to the claimed end, for the side it favours: above every undecided value, below
// every proved one, and far below the figures that read as a won match.
constexpr int UNPROVEN_WIN = STRONG_WIN / 2;

// Forgets what the proofs of the last choice found (start_search calls it).
void forget_proofs();

// What a proof found: proved, disproved, or not known for want of steps (or a defender's
// listing its caps cut).
enum class proof : std::uint8_t { won, not_won, unknown };

// Whether it is proved that the attacker (0 the chooser, 1 the other) wins within `turns`
// turns from the position on S.b, `mover` to move, against every result of every turn of the
// other side (every result of the defender's turns listed, one winning result of the
// attacker's enough). Counts its steps in S.nodes and gives up, unproved, after `max_steps`.
// S.b and S.used are left as they were.
proof proves_win(int mover, int attacker, int turns, std::int64_t max_steps);

// After proves_win proved a win for the side to move as the attacker, the result of its first
// turn that the proof's win starts with (a result of the position proves_win started from),
// or nullptr when the win was not proved that way.
const turn_result* first_turn_of_proof();

// The look-ahead's value of `position` for the side to move under `rules`, `turns` turns
// ahead, with no work bound (tests compare it with plain minimax).
int look_ahead_value(const value_board& position, const strong_rules& rules, int turns);

}  // namespace strong_detail
