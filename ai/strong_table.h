// The strong computer's table of positions: what the look-ahead found for a position (its
// value at a depth, and the result of the turn that was best there), shared by every
// deepening iteration of one choice and by every order of turns that reaches the position.
#pragma once

#include <cstdint>

#include "ai/segment_bits.h"

namespace strong_detail {

// What a stored value says of the position's true value at that depth.
enum class value_bound : std::uint8_t { exact, at_least, at_most };

// One position's entry.
struct table_entry {
    search_detail::key128 key;
    std::uint32_t stamp;  // the choice that wrote it; 0 never matches
    std::int32_t value;   // for the side to move, wins counted from the position itself
    std::int16_t depth;   // turns looked ahead from the position for `value`; -1: no value
    value_bound bound;
    std::int32_t best;  // index of the best result in the position's listing, -1 when none
};

// Forgets every position: a new choice starts (a new stamp, nothing cleared).
void forget_table();

// The entry of the position `key` of the current choice, or nullptr.
const table_entry* find_position(const search_detail::key128& key);

// Records what a look-ahead found for the position. Deterministic: the slot is fixed by the
// key, and a value from a deeper look-ahead is not replaced by a shallower one.
void record_position(const search_detail::key128& key, int depth, int value, value_bound bound, int best);

}  // namespace strong_detail
