// A safe upper bound on the longest trail (a walk that uses each segment at most once) in
// one component of the search, from the point the path stands on to a point that offers
// the landing being chased.
#pragma once

#include <cstdint>

namespace search_detail {

// cells[0..count-1] is the component, cells[0] the cell the trail starts from; out[c] holds
// the directions of the segments a trail may use at cell c (bit d-1), each segment seen from
// both ends; is_end[c] marks the cells the trail may end on. Returns a number never below the
// longest trail's segments (-1 when no end cell can be reached); work is saved once the
// answer is known to be at most `enough`.
int most_trail_steps(const int* cells, int count, const std::uint8_t* out, const bool* is_end, int enough);

}  // namespace search_detail
