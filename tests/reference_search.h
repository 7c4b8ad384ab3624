// The computer's search written out step by step, exactly as the game's rules state it,
// with its own path records: the yardstick the game's fast search is measured against.
#pragma once

#include <cstdint>
#include <string>

#include "ai/path_search.h"

namespace reference {

// No limit on the number of steps tried.
constexpr std::int64_t UNLIMITED = INT64_MAX;

// What one literal search found.
struct outcome {
    elem best[PATH_ENTRIES];  // best[0] the summary, best[1..n] the steps, as Best holds them
    std::int64_t nodes;       // tentative steps set on the board
    std::int64_t paths;       // continuous moves finished (each compared with the best)
    bool finished;            // false when the search stopped at the node limit
};

// Searches from (row, col) on the live board exactly as the rules state, from the sentinel
// on, and leaves the board as it found it (the start point apart, which becomes touched).
// avoid_closed = false lifts the refusal of points with exactly one used segment.
outcome search(int row, int col, bool avoid_closed = true, std::int64_t node_limit = UNLIMITED);

// Checks that path[1..n] with summary path[0] is a continuous move the search may choose
// from (row, col) on the live board: each step along a free segment used once, onto a point
// not refused, through touched points only, ending on an untouched one. Returns "" when it
// is, else what is wrong. The board is left as it was.
std::string path_error(const elem* path, int row, int col, bool avoid_closed = true);

}  // namespace reference
