// A safe upper bound on the longest trail (a walk that uses each segment at most once) in
// one component of the search, from the point the path stands on to a point that offers
// the landing being chased.
#pragma once

#include <cstdint>

namespace search_detail {

// What "enough" means to the trail bounds and counts here: the caller only needs to know
// whether a trail longer than `enough` segments exists. An answer above `enough` is then
// the exact figure asked for (a bound for most_trail_steps, the longest trail itself for
// longest_trail_steps); an answer at or below it only says that no trail is longer, and the
// work of telling such answers apart is saved. TIGHTEST_ANSWER asks for the exact figure
// whatever it is (-1, no trail at all, is above it).
constexpr int TIGHTEST_ANSWER = -2;

// cells[0..count-1] is the component, cells[0] the cell the trail starts from; out[c] holds
// the directions of the segments a trail may use at cell c (bit d-1), each segment seen from
// both ends; is_end[c] marks the cells the trail may end on. Returns a number never below the
// longest trail's segments (-1 when no end cell can be reached), with `enough` as above.
int most_trail_steps(const int* cells, int count, const std::uint8_t* out, const bool* is_end, int enough);

}  // namespace search_detail
