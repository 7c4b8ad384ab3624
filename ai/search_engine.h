// The fast exact search behind back(): the same choice as the plain depth-first search,
// found by skipping positions and subtrees that provably cannot strictly beat Best.
#pragma once

#include <cstdint>

namespace search_detail {

// What one search did.
struct search_stats {
    std::int64_t nodes;  // tentative steps set on the board
    bool stopped;        // true when the node limit ended it before it was complete
};

// Steps a search tries in the plain order, keeping the best path as it goes, before it hands
// over to hunting for the best value from the top down; most boards finish well within it.
constexpr std::int64_t PLAIN_ORDER_STEPS = 3'000;

// Searches from (row, col) into M, Best and ind, with Best[0] as the caller set it and ind 1.
// avoid_closed applies inchis; node_limit bounds the steps tried, after which Best keeps the
// best path found so far; plain_order_steps is when the search starts hunting (the same path
// is chosen whatever it is).
search_stats run_search(int row, int col, bool avoid_closed, std::int64_t node_limit,
                        std::int64_t plain_order_steps = PLAIN_ORDER_STEPS);

// Counts every continuous move open from (row, col) with the search's own step rules, no
// pruning at all; the board is left as it was (the start point becomes touched).
std::int64_t count_paths(int row, int col, bool avoid_closed);

}  // namespace search_detail
