// The drawn example of ai/trail_counts.md, built point by point, and what each stage of the
// trail counts gives on it: the quick bound, the count block by block, and the row sweep
// that counts each block. Read with the note: the figure each stage gives, as the note
// quotes it, is checked here.
#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "ai/longest_trail.h"
#include "ai/segment_bits.h"
#include "ai/trail_bound.h"
#include "ai/trail_sweep.h"

namespace {

using namespace search_detail;

/* The points of the drawing, by (row, column) on the pitch, and their free segments:

          c3  c4  c5
    r4    V---W
          |  /
    r5    U
          |
    r6    A---B
          |    \
    r7    S---H---E
              | \
    r8        P---Q

   S: where the path stands; E: the one point offering the landing chased; H: the hinge,
   the only point the triangle H-P-Q shares with the rest; A-U: a bridge to the triangle
   U-V-W, which holds no end. */
namespace drawing {
constexpr int V = cell_of(4, 3), W = cell_of(4, 4), U = cell_of(5, 3), A = cell_of(6, 3), B = cell_of(6, 4);
constexpr int S = cell_of(7, 3), H = cell_of(7, 4), E = cell_of(7, 5), P = cell_of(8, 4), Q = cell_of(8, 5);
}  // namespace drawing
using namespace drawing;

// One segment of the drawing: a point and the direction from it (1 up, clockwise to 8).
struct segment {
    int cell, dir;
};
constexpr segment BEYOND_BRIDGE[] = {{A, 1}, {U, 1}, {V, 3}, {W, 6}};  // A-U, then U-V-W-U
constexpr segment CYCLE[] = {{S, 1}, {A, 3}, {B, 4}, {S, 3}, {H, 3}};  // S-A-B-E-H-S
constexpr segment TRIANGLE[] = {{H, 5}, {P, 3}, {H, 4}};               // H-P-Q-H

// Sets the bits of the segment leaving `cell` in direction d at both of its ends, and
// clears them.
void join(std::uint8_t* bits, int cell, int d) {
    bits[cell] |= dir_bit(d);
    bits[cell + step_offset(d)] |= dir_bit(opposite(d));
}
void cut(std::uint8_t* bits, int cell, int d) {
    bits[cell] &= static_cast<std::uint8_t>(~dir_bit(d));
    bits[cell + step_offset(d)] &= static_cast<std::uint8_t>(~dir_bit(opposite(d)));
}

// A piece of the drawing as the counts read it: its cells, and by cell its free segments,
// whether it is an end (E only) and the gains a sweep folds in (none unless a test sets one).
struct board_piece {
    std::vector<int> cells;  // cells[0] is the first cell (the start)
    std::uint8_t free[CELLS]{};
    bool is_end[CELLS]{};
    int touched_gain[CELLS]{};
    int end_gain[CELLS];

    board_piece(std::vector<int> listed, std::initializer_list<std::span<const segment>> parts)
        : cells(std::move(listed)) {
        for (const std::span<const segment> part : parts)
            for (const segment s : part) join(free, s.cell, s.dir);
        is_end[E] = true;
        for (int& g : end_gain) g = NO_SET;
        end_gain[E] = 0;
    }
    trail_component component() const { return {cells, free, is_end}; }
    trail_piece piece(first_cell_gain first) const { return {cells, free, touched_gain, end_gain, first}; }
};

// The whole component of the drawing, and the same without what lies beyond the bridge.
board_piece whole() { return {{S, A, H, U, B, E, P, Q, V, W}, {BEYOND_BRIDGE, CYCLE, TRIANGLE}}; }
board_piece this_side_of_the_bridge() { return {{S, A, H, B, E, P, Q}, {CYCLE, TRIANGLE}}; }

// The longest trail from `here` to E, every trail tried: the truth the stages are measured by.
int longest_by_trying(std::uint8_t* free, int here) {
    int longest = here == E ? 0 : -1;
    for (int d = 1; d <= 8; ++d) {
        if (!(free[here] & dir_bit(d))) continue;
        cut(free, here, d);  // taken: not free for the rest of the trail
        const int further = longest_by_trying(free, here + step_offset(d));
        if (further >= 0) longest = std::max(longest, further + 1);
        join(free, here, d);
    }
    return longest;
}

}  // namespace

// The truth: five segments, S-H, round the triangle, H-E. The quick bound and the counts
// are measured against it.
TEST(trail_counts_example, the_longest_trail_by_trying_every_trail) {
    board_piece p = whole();
    EXPECT_EQ(longest_by_trying(p.free, S), 5);
}

// Stage 1, the quick bound. Parity alone: 12 segments, four cells of the wrong parity
// (A and U odd, S and E even), so at least two segments unused: 10. What lies beyond the
// bridge A-U is lost (no end there): without it, 8 segments and two wrong cells, S and E,
// give 7. S and E are two segments apart (S-H-E), so the segments left unused, which join
// them, are at least two: 6. That is the bound; the truth is 5.
TEST(trail_counts_example, stage_1_the_quick_bound) {
    const board_piece p = whole();
    // An "enough" of 10 is met by the parity bound already, which is returned as it is.
    EXPECT_EQ(most_trail_steps(p.component(), 10), 10);
    // Parity alone over what is left once the part beyond the bridge is lost.
    EXPECT_EQ(most_trail_steps(this_side_of_the_bridge().component(), 7), 7);
    // Asked for more, the lost part is dropped and S and E paired by distance.
    EXPECT_EQ(most_trail_steps(p.component(), 6), 6);
    EXPECT_EQ(most_trail_steps(p.component(), TIGHTEST_ANSWER), 6);
    EXPECT_EQ(most_trail_steps(this_side_of_the_bridge().component(), TIGHTEST_ANSWER), 6);
}

// Stage 2, the count block by block: the bridge A-U and what lies beyond it are unusable, the triangle
// below the hinge H is counted alone (a closed walk of 3 from H, no walk that ends in it),
// and the cycle at the start is counted with reaching H worth those 3: the trail S-H, the
// triangle, H-E, 5 segments. The exact figure, which the quick bound could not give.
TEST(trail_counts_example, stage_2_the_count_block_by_block) {
    const board_piece p = whole();
    for (const bool start_once : {false, true}) {  // the trail never comes back to S anyway
        forget_counted_blocks();
        EXPECT_EQ(longest_trail_steps(p.component(), TIGHTEST_ANSWER, start_once), 5);
        // Asked only whether a trail longer than 4 exists, the answer is still exact.
        EXPECT_EQ(longest_trail_steps(p.component(), 4, start_once), 5);
        // Asked whether one is longer than 5 or 6: no; the answer says only that, a number
        // from the truth up to what was asked.
        for (const int enough : {5, 6}) {
            const int answer = longest_trail_steps(p.component(), enough, start_once);
            EXPECT_GE(answer, 5) << enough;
            EXPECT_LE(answer, enough) << enough;
        }
    }
    // The trail it writes takes exactly the five segments of the longest trail, each once,
    // and ends on E (the order round the triangle is its own choice).
    forget_counted_blocks();
    std::uint8_t trail[GRID_SEGMENTS];
    ASSERT_EQ(longest_trail_steps(p.component(), TIGHTEST_ANSWER, false, trail), 5);
    std::uint8_t walked[CELLS]{};
    int here = S;
    for (int step = 0; step < 5; ++step) {
        const int d = trail[step];
        ASSERT_TRUE(d >= 1 && d <= 8 && (p.free[here] & dir_bit(d)) && !(walked[here] & dir_bit(d))) << step;
        join(walked, here, d);
        here += step_offset(d);
    }
    EXPECT_EQ(here, E);
    board_piece expected({}, {TRIANGLE});
    join(expected.free, S, 3);
    join(expected.free, H, 3);
    for (int c = 0; c < CELLS; ++c) EXPECT_EQ(walked[c], expected.free[c]) << "cell " << c;
    // Counted again, as a sibling position of the search would: the triangle is remembered
    // and the cycle's parity bounds kept, so the count costs less than the first.
    forget_counted_blocks();
    std::int64_t before = trail_count_work();
    longest_trail_steps(p.component(), TIGHTEST_ANSWER, false);
    const std::int64_t first = trail_count_work() - before;
    before = trail_count_work();
    EXPECT_EQ(longest_trail_steps(p.component(), TIGHTEST_ANSWER, false), 5);
    const std::int64_t again = trail_count_work() - before;
    EXPECT_GT(again, 0);
    EXPECT_LT(again, first);
}

// Stage 3, the row sweep, on each block as the count block by block asks for it and on the
// whole component at once: the most a set of segments is worth that a walk from the first
// cell can take, closed (back to it) or open (ending on E), with what hangs outside the
// piece as gains.
TEST(trail_counts_example, stage_3_the_row_sweep) {
    const board_piece triangle({H, P, Q}, {TRIANGLE});
    board_piece cycle({S, A, B, H, E}, {CYCLE});
    const board_piece all = whole();
    constexpr first_cell_gain BELOW_START{0, 0};       // a block below the start: no gain at H
    constexpr first_cell_gain AT_START{NO_SET, 0};     // S offers no landing: no closed result
    constexpr first_cell_gain START_AN_END_TOO{0, 0};  // were S to offer it as well
    const struct {
        const char* what;
        const board_piece* piece;
        int touched_gain_at_h;
        first_cell_gain first;
        int closed, open;
    } cases[] = {
        // The triangle from H: round it and back, 3; no end in it, so no open walk.
        {"triangle", &triangle, 0, BELOW_START, 3, NO_SET},
        // The cycle alone: the longest walk from S to E is the top way, S-A-B-E.
        {"cycle, triangle left out", &cycle, 0, AT_START, NO_SET, 3},
        // With reaching H worth the triangle's 3, the short way S-H-E is worth 2 + 3.
        {"cycle, triangle folded in", &cycle, 3, AT_START, NO_SET, 5},
        // A closed walk takes the whole cycle and the triangle: 5 + 3.
        {"cycle, start an end too", &cycle, 3, START_AN_END_TOO, 8, 5},
        // The whole component in one sweep, nothing folded in: the same 5. The triangle beyond
        // the bridge joins in only by the bridge, which would leave U odd.
        {"whole component", &all, 0, AT_START, NO_SET, 5},
    };
    for (const auto& c : cases) {
        forget_kept_piece();
        cycle.touched_gain[H] = c.touched_gain_at_h;
        const sweep_result r = sweep_piece(c.piece->piece(c.first), SWEEP_EXACT, false, false);
        ASSERT_TRUE(r.counted) << c.what;
        EXPECT_EQ(r.closed, c.closed) << c.what;
        EXPECT_EQ(r.open, c.open) << c.what;
    }
    // The sweep's trace of the open walk with the triangle folded in: the cycle's own
    // segments of it, S-H and H-E (the triangle's come from its own block).
    cycle.touched_gain[H] = 3;
    ASSERT_EQ(sweep_piece(cycle.piece(AT_START), SWEEP_EXACT, false, true).open, 5);
    std::uint8_t chosen[CELLS]{};
    trace_sweep(true, chosen);
    board_piece expected({}, {});
    join(expected.free, S, 3);
    join(expected.free, H, 3);
    for (int c = 0; c < CELLS; ++c) EXPECT_EQ(chosen[c], expected.free[c]) << "cell " << c;
}
