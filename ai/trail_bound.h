// A safe upper bound on the longest trail (a walk that uses each segment at most once) in
// one component of the search, from the point the path stands on to a point that offers
// the landing being chased. ai/trail_counts.md walks one drawn example through it.
#pragma once

#include <cstdint>
#include <span>

#include "ai/segment_bits.h"

namespace search_detail {

// One component as the trail bounds and counts see it: its cells, the start first, and by
// cell the segments a trail may use and whether it may end there. A view: it points into
// the caller's arrays (the search's scan fills them once per position), so making one
// costs nothing and copies nothing.
struct trail_component {
    // cells[0] is where the trail starts.
    std::span<const int> cells;
    // By cell, bit d-1: the segment towards direction d may be used (seen from both ends).
    std::span<const std::uint8_t, CELLS> free_segments;
    // By cell: the trail may end there.
    std::span<const bool, CELLS> is_end;

    int start() const { return cells[0]; }
};

// What "enough" means to the trail bounds and counts here: the caller only needs to know
// whether a trail longer than `enough` segments exists. An answer above `enough` is then
// the exact figure asked for (a bound for most_trail_steps, the longest trail itself for
// longest_trail_steps); an answer at or below it only says that no trail is longer, and the
// work of telling such answers apart is saved. TIGHTEST_ANSWER asks for the exact figure
// whatever it is (-1, no trail at all, is above it).
constexpr int TIGHTEST_ANSWER = -2;

// Returns a number never below the longest trail's segments from the component's start to
// one of its end cells (-1 when no end cell can be reached), with `enough` as above.
int most_trail_steps(const trail_component& component, int enough);

}  // namespace search_detail
