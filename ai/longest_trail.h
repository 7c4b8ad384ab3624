// The longest trail itself (not a bound) in one component of the search, from the point
// the path stands on to a point that offers the landing being chased: what the search needs
// to know when the quick bounds of ai/trail_bound.h are not low enough to rule a position out.
// ai/trail_counts.md walks one drawn example through the bound, this count and its sweep.
#pragma once

#include <climits>
#include <cstdint>

#include "ai/trail_bound.h"

namespace search_detail {

// Returned when the count cannot be made: the component is too wide for it (never on the
// pitch, whose rows hold nine points), or it would hold more states than it has room for (a
// net: boards met in play stay far below). The caller then keeps its quick bound.
constexpr int TRAIL_NOT_COUNTED = INT_MAX;

// The same component as most_trail_steps takes. `start_once`: the trail may use only one
// segment at the start (it can never come back to it). Returns the most segments of a trail
// from the start to an end cell (-1 when none ends), with `enough` as ai/trail_bound.h
// states it: exact when above it, otherwise a number from the truth to `enough`.
//
// With `trail` not null (room for a step per segment of the grid), a longest trail is also
// written there, as its directions from the start, when the number returned is above
// `enough` (the caller then knows one such trail without counting again); when several are
// longest, the one written is any of them.
int longest_trail_steps(const trail_component& component, int enough, bool start_once,
                        std::uint8_t* trail = nullptr);

// Forgets the blocks counted so far and the parity bounds the counts keep; each search
// starts with none, so that its work never depends on the searches before it.
void forget_counted_blocks();

// The work of the counts since the program started (the states they looked at and the parity
// bounds they worked out): a measure that does not depend on the machine, for the search's
// work figures and its looks at the window.
std::int64_t trail_count_work();

}  // namespace search_detail
