// The fast search's memory of positions already searched: a fixed table, reused by every
// search, that maps a position's key to the longest path prefix that reached it.
#pragma once

#include "ai/segment_bits.h"

namespace search_detail {

// Forgets every position of the previous search (a new generation, nothing cleared).
void forget_positions();

// True when the position named by `key` was reached before in this search by a path
// prefix at least `prefix_steps` long; otherwise records this prefix and returns false.
bool seen_with_longer_prefix(const key128& key, int prefix_steps);

}  // namespace search_detail
