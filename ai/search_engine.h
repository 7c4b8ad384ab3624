// The computer's search over continuous moves: one call prepares the path records, finds
// the path the plain depth-first enumeration would choose and reports what it cost.
#pragma once

#include <cstdint>

#include "ai/path_search.h"

// Which points a search may step onto.
enum class step_rule {
    avoid_closed,  // never onto a point with exactly one used segment (inchis)
    enter_closed,  // the refusal lifted: the computer's fallback when nothing else is open
};

// Work a search may do before it stops and the best path found so far is played: its steps
// and the work of its longest-trail counts (states and parity bounds), together. Counted in work, not time,
// so the choice never depends on the machine; it is a net for boards nobody has met, about ten times what the
// hardest board found by the hunts for slow searches needs.
constexpr std::int64_t SEARCH_NODE_LIMIT = 50'000'000;

// Steps a search tries in the plain order, keeping the best path as it goes, before it hands
// over to hunting for the best value from the top down; most boards finish well within it.
constexpr std::int64_t PLAIN_ORDER_STEPS = 500;

// The work bounds of one search (tests vary them; the game uses the defaults).
struct search_limits {
    std::int64_t node_limit = SEARCH_NODE_LIMIT;
    std::int64_t plain_order_steps = PLAIN_ORDER_STEPS;  // the same path is chosen whatever it is
};

// What one search found and what it cost.
struct search_result {
    elem summary;             // Best[0]: landing row, landing column, steps; NO_PATH in all three when none
    std::int64_t nodes;       // tentative steps set on the board
    bool stopped;             // true when the node limit ended it before it was complete
    std::int64_t count_work;  // the longest-trail counts' work: states looked at, parity bounds worked out
    // All the work the search did, steps and the counts' work together: what the bound counts.
    std::int64_t work() const { return nodes + count_work; }
};

// Searches from (row, col) on the live board: Best[0] set to the sentinel and ind to 1,
// then the chosen path left in Best (Best[0] the summary, Best[1..n] the steps). The board
// is left as it was, the start point apart, which becomes touched.
search_result search_path(int row, int col, step_rule rule = step_rule::avoid_closed,
                          search_limits limits = {});
// The same search on another grid of points (the start point is touched on it).
search_result search_path(punct (*grid)[COLS], int row, int col, step_rule rule = step_rule::avoid_closed,
                          search_limits limits = {});

// Number of continuous moves open from (row, col) under the search's own step rules, all of
// them counted, no pruning; leaves the board as it was, the start point touched.
std::int64_t count_continuous_moves(int row, int col, step_rule rule = step_rule::avoid_closed);
