// The fast search's memory of positions already searched: a fixed table, reused by every
// search, that maps a position's key to what earlier visits of it showed.
#pragma once

#include <cstdint>

#include "ai/segment_bits.h"

namespace search_detail {

// Marks a continuation bound not known yet.
constexpr std::int32_t NO_STEP_BOUND = INT32_MAX;

// What the search knows of one position.
struct position_memory {
    key128 key;
    std::uint32_t generation;   // the search that wrote it; 0 never matches
    std::int32_t prefix_steps;  // the longest path prefix that reached it so far
    // Most steps a trail from here to a cell offering a landing of rank `bound_rank` can
    // take, the landing step not counted, as a bound or a finished visit showed
    // (NO_STEP_BOUND when none did).
    std::int32_t step_bound;
    std::int32_t bound_rank;
};

// Forgets every position of the previous search (a new generation, nothing cleared).
void forget_positions();

// The memory of the position named by `key`, made fresh (prefix_steps 0, no step bound)
// when it is met for the first time; nullptr when the table has no room for it, in which
// case the position is simply not remembered. The entry stays put until the next search.
position_memory* remember(const key128& key);

}  // namespace search_detail
