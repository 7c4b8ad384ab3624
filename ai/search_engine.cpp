// The fast exact search. It walks the paths in the same order as the plain search and
// replaces Best under the same rule, so whatever it does not skip it finds in the same
// order; it skips only what cannot strictly beat Best, which the plain search would try
// and then reject, so the path chosen is the same.
//
// What can still happen from a point depends only on the touched points that the path can
// still reach from it over free segments (its component) and on those free segments: the
// untouched points where a path may land never change during a search, since a path that
// steps onto one ends there. Two ideas follow:
//  1. A position (point, free segments of its component) met again by a prefix no longer
//     than an earlier one offers the same continuations with no more steps, and cannot beat
//     what the earlier visit left in Best.
//  2. The component bounds every continuation: the best landing row and column from any of
//     its points, and the most steps (its free segments, less one for every two points of
//     odd degree that a trail cannot end on).
#include "ai/search_engine.h"

#include <bit>
#include <cassert>
#include <climits>

#include "ai/path_search.h"
#include "ai/segment_bits.h"
#include "ai/transposition.h"

namespace search_detail {
namespace {

constexpr key_tables KEYS = make_keys();
constexpr int MIDDLE_COL = 5;
// A landing row and column distance folded into one number: smaller is better.
constexpr int NO_LANDING = INT_MAX;
int landing_rank(int row, int col) { return row * 16 + modul(col - MIDDLE_COL); }
// A point with exactly this many segments not free is one the search refuses to enter.
constexpr int CLOSED_POINT_USED = 1;

// What the component of the point the path stands on still offers.
struct component {
    key128 key;        // names the position: the point and its component's free segments
    int segments;      // free segments between touched points in the component
    int odd_points;    // points of the component with an odd number of them
    int best_rank;     // best landing rank from any point of the component
    bool here_best;    // the point itself offers a landing of best_rank
    bool odd_best;     // another point with odd degree offers one
    bool even_best;    // another point with even degree offers one
    int here_degree;   // free segments at the point towards touched points
};

struct engine {
    compact_board b;
    int land_rank[CELLS];  // best landing rank offered directly from each touched cell
    bool avoid_closed;
    std::int64_t nodes;
    std::int64_t node_limit;
    bool stopped;
    // Scratch of the component scan.
    std::uint32_t seen[CELLS];
    std::uint32_t scan_mark;
    int queue[CELLS];
};

engine E;

// True when the search may step from `from` in direction d (free at this end) onto its
// neighbour, given the inchis refusal.
bool can_step(int from, int d) {
    if (E.b.closed[from] & dir_bit(d)) return false;
    const int to = from + step_offset(d);
    return !(E.avoid_closed && std::popcount(E.b.closed[to]) == CLOSED_POINT_USED);
}

// Sets or takes off the step from `from` in direction d at both ends.
void use_segment(int from, int d) {
    E.b.closed[from] |= dir_bit(d);
    E.b.closed[from + step_offset(d)] |= dir_bit(opposite(d));
}
void free_segment(int from, int d) {
    E.b.closed[from] &= static_cast<std::uint8_t>(~dir_bit(d));
    E.b.closed[from + step_offset(d)] &= static_cast<std::uint8_t>(~dir_bit(opposite(d)));
}

// Free segments from the cell to touched cells: the ones a path can pass along.
std::uint8_t live(int cell) { return static_cast<std::uint8_t>(~E.b.closed[cell] & E.b.to_touched[cell]); }

// Copies v into the compact board and fixes what does not change during the search.
void load_board(int start) {
    for (int c = 0; c < CELLS; ++c) {
        const punct& p = v[row_of(c)][col_of(c)];
        std::uint8_t closed = 0;
        for (int d = 1; d <= 8; ++d)
            if (p.getV(d) != 0) closed |= dir_bit(d);
        E.b.closed[c] = closed;
        E.b.touched[c] = p.getHIT() != 0;
    }
    E.b.touched[start] = true;
    for (int c = 0; c < CELLS; ++c) {
        std::uint8_t mask = 0;
        for (int d = 1; d <= 8; ++d) {
            const int r = row_of(c) + dl[d], k = col_of(c) + dc[d];
            if (is_in_grid(r, k) && E.b.touched[cell_of(r, k)]) mask |= dir_bit(d);
        }
        E.b.to_touched[c] = mask;
    }
    // Landings: a step from a touched cell to an untouched one, allowed by inchis.
    for (int c = 0; c < CELLS; ++c) {
        E.land_rank[c] = NO_LANDING;
        if (!E.b.touched[c]) continue;
        for (int d = 1; d <= 8; ++d) {
            if (E.b.to_touched[c] & dir_bit(d)) continue;
            if (!can_step(c, d)) continue;
            const int to = c + step_offset(d);
            const int rank = landing_rank(row_of(to), col_of(to));
            if (rank < E.land_rank[c]) E.land_rank[c] = rank;
        }
    }
}

// Checks what the search relies on: from every point of play a free segment leads to a
// point of play, whose end of it is free too.
[[maybe_unused]] bool board_is_consistent() {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            for (int d = 1; d <= 8; ++d) {
                if (v[r][c].getV(d) != 0) continue;
                if (!is_point_of_play(r + dl[d], c + dc[d])) return false;
                if (v[r + dl[d]][c + dc[d]].getV(opposite(d)) != 0) return false;
            }
        }
    return true;
}

// Scans the component of `here` over live segments.
component scan(int here) {
    component k{};
    k.key = KEYS.point[here];
    k.best_rank = NO_LANDING;
    const std::uint32_t mark = ++E.scan_mark;
    int head = 0, tail = 0;
    E.queue[tail++] = here;
    E.seen[here] = mark;
    while (head < tail) {
        const int c = E.queue[head++];
        const std::uint8_t out = live(c);
        const int degree = std::popcount(out);
        k.segments += std::popcount(static_cast<std::uint8_t>(out & OWN_DIRS));
        if (degree % 2 == 1) ++k.odd_points;
        for (int d = 1; d <= 4; ++d)
            if (out & dir_bit(d)) k.key ^= KEYS.segment[c][d];
        // Keep track of which points offer the best landing, by their degree.
        const int rank = E.land_rank[c];
        if (rank < k.best_rank) {
            k.best_rank = rank;
            k.here_best = k.odd_best = k.even_best = false;
        }
        if (rank == k.best_rank && rank != NO_LANDING) {
            if (c == here) k.here_best = true;
            else if (degree % 2 == 1) k.odd_best = true;
            else k.even_best = true;
        }
        if (c == here) k.here_degree = degree;
        for (int d = 1; d <= 8; ++d) {
            if (!(out & dir_bit(d))) continue;
            const int to = c + step_offset(d);
            if (E.seen[to] == mark) continue;
            E.seen[to] = mark;
            E.queue[tail++] = to;
        }
    }
    return k;
}

// The most steps a trail from `here` inside the component can take before the landing step
// from one of the points offering the best landing. A trail leaves an odd-degree point with
// an unused segment unless it starts or ends there (and an even one if it starts or ends
// there alone); each unused segment serves at most two such points.
int most_trail_steps(const component& k) {
    const int here_sign = k.here_degree % 2 == 1 ? -1 : 1;
    int fewest_left_over = INT_MAX;
    if (k.here_best) fewest_left_over = k.odd_points;
    if (k.odd_best) fewest_left_over = std::min(fewest_left_over, k.odd_points + here_sign - 1);
    if (k.even_best) fewest_left_over = std::min(fewest_left_over, k.odd_points + here_sign + 1);
    return k.segments - fewest_left_over / 2;
}

// True when no path from this position can strictly beat Best.
bool cannot_beat_best(const component& k) {
    if (k.best_rank == NO_LANDING) return true;
    if (Best[0].x == NO_PATH) return false;
    const int kept = landing_rank(Best[0].x, Best[0].y);
    if (k.best_rank != kept) return k.best_rank > kept;
    return ind + most_trail_steps(k) <= Best[0].dir;
}

// The search proper: the path stands on the touched cell `here`, with steps 1..ind-1 in M.
void explore(int here) {
    const component k = scan(here);
    if (cannot_beat_best(k)) return;
    if (seen_with_longer_prefix(k.key, ind)) return;
    const int row = row_of(here), col = col_of(here);
    for (int i = 1; i <= 8; ++i) {
        if (!can_step(here, i)) continue;
        if (E.nodes >= E.node_limit) {
            E.stopped = true;
            return;
        }
        ++E.nodes;
        const int to = here + step_offset(i);
        use_segment(here, i);
        M[ind] = {row, col, i};
        if (!E.b.touched[to]) {
            M[0] = {row_of(to), col_of(to), ind};
            if (best() == 1) {
                for (int j = 1; j <= M[0].dir; ++j) Best[j] = M[j];
                Best[0] = M[0];
            }
        } else {
            ++ind;
            explore(to);
            --ind;
        }
        free_segment(here, i);
        if (E.stopped) return;
    }
}

// Counts the continuous moves from `here`, every one of them.
std::int64_t count_from(int here) {
    std::int64_t paths = 0;
    for (int i = 1; i <= 8; ++i) {
        if (!can_step(here, i)) continue;
        const int to = here + step_offset(i);
        use_segment(here, i);
        paths += E.b.touched[to] ? count_from(to) : 1;
        free_segment(here, i);
    }
    return paths;
}

// Entry checks and board set-up shared by both searches.
int start_search(int row, int col, bool avoid_closed) {
    assert(ind == 1);
    assert(is_point_of_play(row, col));
    assert(board_is_consistent());
    v[row][col].setHIT(1);
    E.avoid_closed = avoid_closed;
    const int start = cell_of(row, col);
    load_board(start);
    return start;
}

}  // namespace

search_stats run_search(int row, int col, bool avoid_closed, std::int64_t node_limit) {
    const int start = start_search(row, col, avoid_closed);
    E.nodes = 0;
    E.node_limit = node_limit;
    E.stopped = false;
    forget_positions();
    explore(start);
    assert(ind == 1);
    return {E.nodes, E.stopped};
}

std::int64_t count_paths(int row, int col, bool avoid_closed) {
    return count_from(start_search(row, col, avoid_closed));
}

}  // namespace search_detail
