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

// Searches from (row, col) into M, Best and ind, with Best[0] as the caller set it and ind 1.
// avoid_closed applies inchis; node_limit bounds the steps tried, after which Best keeps the
// best path found so far.
search_stats run_search(int row, int col, bool avoid_closed, std::int64_t node_limit);

// Counts every continuous move open from (row, col) with the search's own step rules, no
// pruning at all; the board is left as it was (the start point becomes touched).
std::int64_t count_paths(int row, int col, bool avoid_closed);

}  // namespace search_detail
