// The longest-trail bound the fast search prunes with, and the longest trail it counts when
// the bound is not enough, both checked against the longest trail found by trying every
// trail on small random pieces of board: a bound below the truth would make the search skip
// a path the plain search finds, one above it would send it hunting for paths that are not.
#include "ai/trail_bound.h"

#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "ai/longest_trail.h"
#include "ai/segment_bits.h"
#include "ai/trail_sweep.h"

namespace {

using namespace search_detail;

// A piece of board: the cells of one component, the segments a trail may use at each, and
// the cells a trail may end on.
struct piece {
    std::vector<int> cells;  // cells[0] is where the trail starts
    std::uint8_t out[CELLS]{};
    bool is_end[CELLS]{};
};

// The piece as the bounds and counts take it.
trail_component component_of(const piece& p) { return {p.cells, p.out, p.is_end}; }

// Frees the segment leaving `cell` in direction d at both ends.
void add_segment(piece& p, int cell, int d) {
    p.out[cell] |= dir_bit(d);
    p.out[cell + step_offset(d)] |= dir_bit(opposite(d));
}

// The longest trail from `here` to an end cell, every trail tried; -1 when none ends. With
// `never_back_to` a cell, trails never enter it.
int longest_trail(piece& p, int here, int steps, int never_back_to = -1) {
    int longest = p.is_end[here] ? steps : -1;
    for (int d = 1; d <= 8; ++d) {
        if (!(p.out[here] & dir_bit(d))) continue;
        const int to = here + step_offset(d);
        if (to == never_back_to) continue;
        p.out[here] &= static_cast<std::uint8_t>(~dir_bit(d));
        p.out[to] &= static_cast<std::uint8_t>(~dir_bit(opposite(d)));
        longest = std::max(longest, longest_trail(p, to, steps + 1, never_back_to));
        p.out[here] |= dir_bit(d);
        p.out[to] |= dir_bit(opposite(d));
    }
    return longest;
}

// A random piece inside a block of rows x cols cells: each segment of the block free with
// the given chance, the component of the block's first cell kept, ends chosen at random.
piece random_piece(std::mt19937& rng, int rows, int cols, int segment_percent, int end_percent) {
    std::uniform_int_distribution<int> percent(0, 99);
    piece all;
    const int top = 4, left = cols > 7 ? 1 : 3;
    auto inside = [&](int r, int c) { return r >= top && r < top + rows && c >= left && c < left + cols; };
    for (int r = top; r < top + rows; ++r)
        for (int c = left; c < left + cols; ++c)
            for (int d = 1; d <= 4; ++d)
                if (inside(r + STEP_DELTAS[d][0], c + STEP_DELTAS[d][1]) && percent(rng) < segment_percent)
                    add_segment(all, cell_of(r, c), d);
    // The component of the first cell, breadth first.
    piece p;
    bool seen[CELLS]{};
    const int start = cell_of(top + rows / 2, left + cols / 2);
    p.cells.push_back(start);
    seen[start] = true;
    for (std::size_t i = 0; i < p.cells.size(); ++i) {
        const int c = p.cells[i];
        p.out[c] = all.out[c];
        p.is_end[c] = percent(rng) < end_percent;
        for (int d = 1; d <= 8; ++d) {
            const int to = c + step_offset(d);
            if ((all.out[c] & dir_bit(d)) && !seen[to]) {
                seen[to] = true;
                p.cells.push_back(to);
            }
        }
    }
    return p;
}

// True when some cell of the piece splits it when taken out: the piece falls into blocks.
bool has_cut_cell(const piece& p) {
    for (const int cut : p.cells) {
        std::vector<int> reached;
        bool seen[CELLS]{};
        const int from = p.cells[0] == cut ? (p.cells.size() > 1 ? p.cells[1] : cut) : p.cells[0];
        if (from == cut) return false;
        seen[from] = seen[cut] = true;
        reached.push_back(from);
        for (std::size_t i = 0; i < reached.size(); ++i)
            for (int d = 1; d <= 8; ++d) {
                const int to = reached[i] + step_offset(d);
                if ((p.out[reached[i]] & dir_bit(d)) && !seen[to]) {
                    seen[to] = true;
                    reached.push_back(to);
                }
            }
        if (reached.size() + 1 < p.cells.size()) return true;
    }
    return false;
}

}  // namespace

// Every piece of many random ones, sparse and dense, with few and many ends: the bound is
// never below the longest trail, whatever "enough" the caller passes; and no trail is
// reported possible only where one is.
TEST(trail_bound, never_below_the_longest_trail) {
    const struct {
        int rows, cols, segment_percent, end_percent, pieces;
    } kinds[] = {
        {3, 3, 60, 30, 1500}, {3, 4, 45, 20, 1500}, {4, 4, 33, 20, 800},
        {4, 4, 35, 5, 800},   {3, 5, 45, 50, 800},  {2, 6, 65, 10, 800},
    };
    std::mt19937 rng(31337);
    int tight = 0, checked = 0;
    for (const auto& k : kinds)
        for (int n = 0; n < k.pieces; ++n) {
            piece p = random_piece(rng, k.rows, k.cols, k.segment_percent, k.end_percent);
            const int longest = longest_trail(p, p.cells[0], 0);
            for (const int enough : {TIGHTEST_ANSWER, 0, longest - 1, longest, longest + 3}) {
                const int bound = most_trail_steps(component_of(p), enough);
                ASSERT_GE(bound, longest)
                    << k.rows << "x" << k.cols << " piece " << n << ", enough " << enough;
                if (longest < 0) {
                    ASSERT_EQ(bound, -1) << "no end in reach, piece " << n;
                }
                if (enough == TIGHTEST_ANSWER && longest >= 0) {
                    ++checked;
                    tight += bound == longest ? 1 : 0;
                }
            }
        }
    // The bound must be worth its cost: on most pieces it is the longest trail itself.
    EXPECT_GT(tight, checked * 3 / 4) << tight << " of " << checked;
}

// The counted longest trail is the longest trail itself on every piece, wide ones across the
// whole pitch included, whenever it is above "enough", and never below it otherwise; with the
// start usable once, it is the longest trail that never comes back to the start.
TEST(longest_trail, equals_every_trail_tried) {
    const struct {
        int rows, cols, segment_percent, end_percent, pieces;
    } kinds[] = {
        {3, 3, 60, 30, 800}, {3, 4, 45, 20, 800}, {4, 4, 33, 20, 600}, {4, 4, 35, 5, 600},
        {3, 5, 45, 50, 600}, {2, 9, 45, 20, 400}, {3, 9, 28, 30, 400}, {6, 3, 40, 25, 400},
    };
    std::mt19937 rng(4711);
    for (const auto& k : kinds)
        for (int n = 0; n < k.pieces; ++n) {
            piece p = random_piece(rng, k.rows, k.cols, k.segment_percent, k.end_percent);
            const int start = p.cells[0];
            for (const bool start_once : {false, true}) {
                const int longest = longest_trail(p, start, 0, start_once ? start : -1);
                for (const int enough : {TIGHTEST_ANSWER, -1, 0, longest - 1, longest, longest + 2}) {
                    const int counted = longest_trail_steps(component_of(p), enough, start_once);
                    const auto where = [&] {
                        return testing::Message() << k.rows << "x" << k.cols << " piece " << n << ", enough "
                                                  << enough << (start_once ? ", start once" : "");
                    };
                    if (longest > enough) {
                        ASSERT_EQ(counted, longest) << where();
                        // The trail it writes is one: free segments, each once, never back to a
                        // start used once, ending on an end cell, as long as it said.
                        std::uint8_t trail[GRID_SEGMENTS];
                        longest_trail_steps(component_of(p), enough, start_once, trail);
                        piece walked = p;
                        int here = start;
                        for (int step = 0; step < longest; ++step) {
                            const int d = trail[step];
                            ASSERT_TRUE(d >= 1 && d <= 8 && (walked.out[here] & dir_bit(d)))
                                << where() << ", step " << step;
                            walked.out[here] &= static_cast<std::uint8_t>(~dir_bit(d));
                            here += step_offset(d);
                            walked.out[here] &= static_cast<std::uint8_t>(~dir_bit(opposite(d)));
                            ASSERT_FALSE(start_once && here == start) << where() << ", step " << step;
                        }
                        ASSERT_TRUE(longest < 0 || p.is_end[here]) << where();
                    } else {
                        ASSERT_GE(counted, longest) << where();
                        ASSERT_LE(counted, enough) << where();
                    }
                }
            }
        }
}

// On pieces too large to try every trail, counting block by block gives what one count over
// the whole piece gives (the count the blocks are made of, with nothing folded in), for
// every "enough" and with the start usable once or not; the trail it writes is as long.
TEST(longest_trail, block_by_block_equals_one_count_over_the_whole_piece) {
    const struct {
        int rows, cols, segment_percent, end_percent, pieces;
    } kinds[] = {{5, 9, 42, 10, 30}, {6, 9, 38, 6, 20}, {7, 7, 40, 8, 20}, {4, 9, 50, 15, 30}};
    std::mt19937 rng(8128);
    int decomposed = 0;  // pieces with more than one block, the case this is about
    for (const auto& k : kinds)
        for (int n = 0; n < k.pieces; ++n) {
            piece p = random_piece(rng, k.rows, k.cols, k.segment_percent, k.end_percent);
            int end_gain[CELLS], touched_gain[CELLS] = {};
            for (const int c : p.cells) end_gain[c] = p.is_end[c] ? 0 : NO_SET;
            const int start = p.cells[0];
            for (const bool start_once : {false, true}) {
                const first_cell_gain at_start{p.is_end[start] && !start_once ? 0 : NO_SET, 0};
                const sweep_result whole = sweep_piece({p.cells, p.out, touched_gain, end_gain, at_start},
                                                       SWEEP_EXACT, start_once, false);
                if (!whole.counted) continue;
                int longest = std::max(whole.open, whole.closed);
                if (start_once && p.is_end[start]) longest = std::max(longest, 0);
                if (longest == NO_SET) longest = -1;
                for (const int enough : {TIGHTEST_ANSWER, longest - 1, longest}) {
                    std::uint8_t trail[GRID_SEGMENTS];
                    const int counted = longest_trail_steps(component_of(p), enough, start_once, trail);
                    const auto where = [&] {
                        return testing::Message() << k.rows << "x" << k.cols << " piece " << n << ", enough "
                                                  << enough << (start_once ? ", start once" : "");
                    };
                    if (longest > enough) {
                        ASSERT_EQ(counted, longest) << where();
                        piece walked = p;
                        int here = start;
                        for (int step = 0; step < longest; ++step) {
                            const int d = trail[step];
                            ASSERT_TRUE(d >= 1 && d <= 8 && (walked.out[here] & dir_bit(d))) << where();
                            walked.out[here] &= static_cast<std::uint8_t>(~dir_bit(d));
                            here += step_offset(d);
                            walked.out[here] &= static_cast<std::uint8_t>(~dir_bit(opposite(d)));
                        }
                        ASSERT_TRUE(longest < 0 || p.is_end[here]) << where();
                    } else {
                        ASSERT_EQ(counted, enough) << where();
                    }
                }
            }
            decomposed += has_cut_cell(p) ? 1 : 0;
        }
    EXPECT_GT(decomposed, 60) << "too few pieces fell into blocks";
}

namespace {

// Frees every segment inside the rectangle of rows r0..r1 and columns c0..c1, but for those
// the seeded chance drops (so the region is not a plain grid).
void add_region(piece& p, int r0, int r1, int c0, int c1, int drop_percent, std::mt19937& rng) {
    std::uniform_int_distribution<int> percent(0, 99);
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
            for (int d = 1; d <= 4; ++d) {
                const int to_r = r + STEP_DELTAS[d][0], to_c = c + STEP_DELTAS[d][1];
                if (to_r >= r0 && to_r <= r1 && to_c >= c0 && to_c <= c1 && percent(rng) >= drop_percent)
                    add_segment(p, cell_of(r, c), d);
            }
}

// The cells that the free segments join to `start`, `start` first.
void gather_cells(piece& p, int start) {
    bool seen[CELLS]{};
    p.cells = {start};
    seen[start] = true;
    for (std::size_t i = 0; i < p.cells.size(); ++i)
        for (int d = 1; d <= 8; ++d) {
            const int to = p.cells[i] + step_offset(d);
            if ((p.out[p.cells[i]] & dir_bit(d)) && !seen[to]) {
                seen[to] = true;
                p.cells.push_back(to);
            }
        }
}

}  // namespace

// A large region hanging below a bridge, as on the two-player boards the hunts found: with no
// end cell beyond the bridge, a trail that crosses it can never come back to end, so the
// count gives what it gives without the region and costs no more; with an end in the region,
// the trail must cross the bridge and end there. Both as one count over the whole piece says.
TEST(longest_trail, a_region_beyond_a_bridge_counts_only_when_an_end_lies_in_it) {
    std::mt19937 rng(2203);
    piece near;  // rows 2..4, the start and the ends in them
    add_region(near, 2, 4, 2, 7, 30, rng);
    piece far = near;  // the same, and a bridge down to rows 5..9 (over 40 segments)
    add_segment(far, cell_of(4, 5), 5);
    add_region(far, 5, 9, 3, 7, 15, rng);
    const int start = cell_of(3, 2);
    const int near_end = cell_of(2, 6), deep_end = cell_of(9, 4);
    for (piece* p : {&near, &far}) {
        gather_cells(*p, start);
        p->is_end[near_end] = true;
    }
    ASSERT_EQ(far.cells.size(), near.cells.size() + 25);
    const auto count = [](piece& p, int enough, bool start_once, std::int64_t* work) {
        forget_counted_blocks();
        const std::int64_t before = trail_count_work();
        const int n = longest_trail_steps(component_of(p), enough, start_once);
        if (work != nullptr) *work = trail_count_work() - before;
        return n;
    };
    // What one count over the whole piece gives, every gain plain.
    const auto whole = [](piece& p, bool start_once) {
        int end_gain[CELLS], touched_gain[CELLS] = {};
        for (const int c : p.cells) end_gain[c] = p.is_end[c] ? 0 : NO_SET;
        const first_cell_gain at_start{p.is_end[p.cells[0]] && !start_once ? 0 : NO_SET, 0};
        const sweep_result r =
            sweep_piece({p.cells, p.out, touched_gain, end_gain, at_start}, SWEEP_EXACT, start_once, false);
        EXPECT_TRUE(r.counted);
        return std::max(r.open, r.closed);
    };
    for (const bool start_once : {false, true}) {
        const int longest = whole(near, start_once);
        ASSERT_GT(longest, 0);
        ASSERT_EQ(whole(far, start_once), longest) << "start once " << start_once;
        for (const int enough : {TIGHTEST_ANSWER, longest - 3, longest - 1}) {
            std::int64_t near_work = 0, far_work = 0;
            EXPECT_EQ(count(near, enough, start_once, &near_work), longest) << enough;
            EXPECT_EQ(count(far, enough, start_once, &far_work), longest) << enough;
            EXPECT_EQ(far_work, near_work) << "the region beyond the bridge was counted, enough " << enough;
        }
        far.is_end[deep_end] = true;
        const int through = whole(far, start_once);
        EXPECT_GT(through, longest);
        EXPECT_EQ(count(far, TIGHTEST_ANSWER, start_once, nullptr), through) << "start once " << start_once;
        far.is_end[deep_end] = false;
    }
}

// The count keeps the parity bounds of the piece it counted last for the next count of the
// same piece: the same cells counted right after with far larger gains, at a cell or at the
// first cell, give what a count from nothing gives, for every "enough" (bounds kept from
// the smaller gains would drop the sets that need the larger ones).
TEST(trail_sweep, a_piece_counted_again_gives_what_a_fresh_count_gives) {
    std::mt19937 rng(9001);
    int tight = 0;  // counts where "enough" was just below the longest
    for (int n = 0; n < 60; ++n) {
        piece p = random_piece(rng, 4, 7, 45, 15);
        const int count = static_cast<int>(p.cells.size());
        if (count < 3) continue;
        int end_gain[CELLS], touched_gain[CELLS] = {};
        for (const int c : p.cells) end_gain[c] = p.is_end[c] ? 0 : NO_SET;
        const int some = p.cells[1 + n % (count - 1)];
        struct setting {
            int touched, end;  // the gains at `some`
            first_cell_gain first;
        };
        const setting settings[] = {{0, end_gain[some], {NO_SET, 0}},
                                    {25, end_gain[some], {NO_SET, 0}},
                                    {25, 25, {NO_SET, 0}},
                                    {25, 25, {25, 0}},
                                    {25, 25, {25, 10}}};
        const auto sweep = [&](const setting& s, int enough) {
            touched_gain[some] = s.touched;
            end_gain[some] = s.end;
            return sweep_piece({p.cells, p.out, touched_gain, end_gain, s.first}, enough, false, false);
        };
        for (std::size_t i = 1; i < std::size(settings); ++i) {
            forget_kept_piece();
            const sweep_result exact = sweep(settings[i], SWEEP_EXACT);
            if (!exact.counted) continue;
            const int longest = std::max(exact.open, exact.closed);
            for (const int enough : {SWEEP_EXACT, longest - 1, longest - 3}) {
                forget_kept_piece();
                sweep(settings[i - 1], enough);
                const sweep_result again = sweep(settings[i], enough);
                forget_kept_piece();
                const sweep_result fresh = sweep(settings[i], enough);
                const auto where = [&] {
                    return testing::Message() << "piece " << n << ", setting " << i << ", enough " << enough;
                };
                ASSERT_TRUE(again.counted) << where();
                ASSERT_EQ(again.closed, fresh.closed) << where();
                ASSERT_EQ(again.open, fresh.open) << where();
                tight += enough == longest - 1 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(tight, 60);
}
