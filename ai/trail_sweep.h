// The row-by-row count at the heart of the longest trail: over one piece of a component (a
// block, or the whole component), the largest set of segments that a walk from the piece's
// first cell can take, with what hangs on the piece's other cells folded in as gains.
// ai/trail_counts.md shows it on a drawn example.
#pragma once

#include <cstdint>
#include <span>

#include "ai/segment_bits.h"

namespace search_detail {

// The value of a kind of set that no set of the piece has.
constexpr int NO_SET = -10000;
// An "enough" low enough that the sweep keeps every state that can still be finished.
constexpr int SWEEP_EXACT = NO_SET / 2;

// What a sweep found: the most a set can be worth that is even at the first cell (a closed
// walk back to it, or the empty set) and that is odd there (a walk to another cell);
// NO_SET for a kind no set has. `counted` is false when the piece was too wide or the count
// would outgrow its room; the values then mean nothing.
struct sweep_result {
    int closed;
    int open;
    bool counted;
};

// At the first cell, a finished set is worth `even` more when even there and `odd` more
// when odd (NO_SET: no such set is a result).
struct first_cell_gain {
    int even, odd;
};

// One piece to count: its cells, the first cell first, and by cell its segments (seen from
// both ends) and the gains of what hangs on the cell outside the piece. A set is worth its
// segments plus, at every cell c other than the first that it reaches, touched_gain[c], and
// where it is odd at c, end_gain[c] as well (NO_SET: the set may not be odd at c); at the
// first cell, first_gain. A view into the caller's arrays, as trail_component is.
struct trail_piece {
    std::span<const int> cells;
    std::span<const std::uint8_t, CELLS> segments;
    std::span<const int, CELLS> touched_gain;
    std::span<const int, CELLS> end_gain;
    first_cell_gain first_gain;
};

// Counts the piece. `start_once`: at most one segment at the first cell. States that
// cannot be worth more than `enough` are dropped, so a value at or below it may be below
// the truth (SWEEP_EXACT keeps them all). With `keep_trace`, the sweep keeps what
// trace_sweep needs.
sweep_result sweep_piece(const trail_piece& piece, int enough, bool start_once, bool keep_trace);

// After a sweep made with keep_trace that found a set of the kind asked for (`open` or
// closed), adds the segments of the most valuable such set to `chosen` (by cell, the
// segment's bit at both ends).
void trace_sweep(bool open, std::span<std::uint8_t, CELLS> chosen);

// Forgets the piece whose parity bounds are kept, so that the next sweep's work does not
// depend on the sweeps before it.
void forget_kept_piece();

// The work of the sweeps since the program started: the states they looked at and the
// parity bounds they worked out.
std::int64_t sweep_work();

}  // namespace search_detail
