// The longest-trail bound. Three facts limit a trail from `here` to an end cell:
//  1. A part of the component that hangs on a single segment (a bridge) and holds no end
//     cell is lost entirely: once across that segment the trail could never come back.
//  2. In what is left, the segments the trail leaves unused have an odd number at exactly
//     the cells whose number of segments has the wrong parity for a trail from `here` to
//     its end (odd cells other than the two ends; an end when even, if the ends differ):
//     the unused segments contain paths that join those cells up in pairs. Counting one
//     segment per two such cells gives the parity bound.
//  3. Sharper: the pairs are joined by paths at least as long as their distance apart, so
//     the unused segments number at least the cheapest pairing of those cells by distance
//     (a minimum perfect matching: found exactly when the cells are few, bounded from
//     below by half the cheapest assignment of each to another when they are many).
#include "ai/trail_bound.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <span>

#include "ai/segment_bits.h"

namespace search_detail {
namespace {

// Most cells, the end counted as one, that the matching bound pairs exactly: the pairing is
// found over every subset of them, which doubles in cost with each cell more. Beyond it the
// pairing's cost is bounded from below instead (cheapest_pairing_at_least).
constexpr int MOST_PAIRED_EXACTLY = 10;
// Stands for "never": the cost of pairing a cell with itself.
constexpr int NEVER = 1 << 20;

// Everything the bounds work in, kept for the whole run (one thread, one bound at a time):
// a call reads only what it wrote first, so nothing is cleared between calls.
struct bound_scratch {
    // Depth-first scratch, by cell; `visit` tells this call's cells from earlier calls'.
    std::uint32_t visit[CELLS], visit_mark;
    int order[CELLS];  // depth-first discovery number
    int low[CELLS];    // lowest discovery number reachable by one back segment from the subtree
    int parent[CELLS];
    bool subtree_has_end[CELLS];
    bool dead[CELLS];  // in a part lost behind a bridge
    int preorder[CELLS];
    // The explicit stack: a cell and the directions still to try from it.
    int stack_cell[CELLS];
    unsigned stack_rest[CELLS];
    // The distance bound, by cell: distance to the nearest candidate cell and which one it
    // is, the distance from a candidate to the nearest other one, the breadth-first order,
    // and whether the cell has the wrong parity before the end is chosen.
    int dist[CELLS], source[CELLS], nearest[CELLS], bfs_queue[CELLS];
    bool in_set[CELLS];
    // The matching bound: the wrong-parity cells, each one's number among them (-1 for any
    // other cell), their distances apart (the end last), and the cheapest pairing of every
    // subset of a few.
    int odd_cell[CELLS], odd_number[CELLS], pair_cost[CELLS + 1][CELLS + 1];
    int walk_dist[CELLS];
    std::uint32_t walk_seen[CELLS], walk_mark;
    int cheapest[1 << MOST_PAIRED_EXACTLY];
    // The assignment's, 1-based as the method is usually written.
    int row_price[CELLS + 2], col_price[CELLS + 2], col_owner[CELLS + 2], came_from[CELLS + 2];
    int slack[CELLS + 2];
    bool col_used[CELLS + 2];
};

bound_scratch B;

// Finds the bridges below `here` whose far side holds no end cell, and marks that side dead.
void mark_lost_parts(const trail_component& k, int& visited) {
    const int here = k.start();
    const std::span<const std::uint8_t, CELLS> out = k.free_segments;
    const std::span<const bool, CELLS> is_end = k.is_end;
    const std::uint32_t mark = ++B.visit_mark;
    int depth = 0, counter = 0;
    B.visit[here] = mark;
    B.order[here] = B.low[here] = counter++;
    B.parent[here] = -1;
    B.subtree_has_end[here] = is_end[here];
    B.dead[here] = false;
    B.preorder[visited++] = here;
    B.stack_cell[0] = here;
    B.stack_rest[0] = out[here];
    while (depth >= 0) {
        const int c = B.stack_cell[depth];
        unsigned& rest = B.stack_rest[depth];
        if (rest != 0) {
            const int d = std::countr_zero(rest) + 1;
            rest &= rest - 1;
            const int to = c + step_offset(d);
            if (B.visit[to] != mark) {
                B.visit[to] = mark;
                B.order[to] = B.low[to] = counter++;
                B.parent[to] = c;
                B.subtree_has_end[to] = is_end[to];
                B.dead[to] = false;
                B.preorder[visited++] = to;
                ++depth;
                B.stack_cell[depth] = to;
                // The segment back to the parent is the tree segment itself, not a way round.
                B.stack_rest[depth] = out[to] & ~static_cast<unsigned>(dir_bit(opposite(d)));
            } else {
                B.low[c] = std::min(B.low[c], B.order[to]);
            }
            continue;
        }
        --depth;
        const int p = B.parent[c];
        if (p < 0) continue;
        B.low[p] = std::min(B.low[p], B.low[c]);
        B.subtree_has_end[p] = B.subtree_has_end[p] || B.subtree_has_end[c];
        if (B.low[c] > B.order[p] && !B.subtree_has_end[c]) B.dead[c] = true;  // lost behind the bridge p-c
    }
    // Everything below a lost part's root is lost with it (parents come first in preorder).
    for (int i = 1; i < visited; ++i) {
        const int c = B.preorder[i];
        if (B.dead[B.parent[c]]) B.dead[c] = true;
    }
}

// The segments at cell c a trail may still use (those whose other end is not lost); the
// ones c owns (directions 1..4, so each segment is counted once) are added to `segments`.
int live_degree(int c, std::span<const std::uint8_t, CELLS> out, const bool* lost, int& segments) {
    int degree = 0;
    for (unsigned rest = out[c]; rest != 0; rest &= rest - 1) {
        const int d = std::countr_zero(rest) + 1;
        if (lost != nullptr && lost[c + step_offset(d)]) continue;
        ++degree;
        if (d <= 4) ++segments;
    }
    return degree;
}

// The parity bound (fact 2) over the component's cells; `lost` marks the cells that do not
// count (none when null).
int parity_bound(const trail_component& k, const bool* lost) {
    const int here = k.start();
    const std::span<const std::uint8_t, CELLS> out = k.free_segments;
    const std::span<const bool, CELLS> is_end = k.is_end;
    int segments = 0, odd = 0, here_degree = 0;
    bool end_here = false, odd_end = false, even_end = false;
    for (const int c : k.cells) {
        if (lost != nullptr && lost[c]) continue;
        const int degree = live_degree(c, out, lost, segments);
        if (degree % 2 == 1) ++odd;
        if (c == here) {
            here_degree = degree;
            end_here = is_end[c];
        } else if (is_end[c]) {
            (degree % 2 == 1 ? odd_end : even_end) = true;
        }
    }
    const int here_sign = here_degree % 2 == 1 ? -1 : 1;
    int fewest_left_over = INT_MAX;
    if (end_here) fewest_left_over = odd;
    if (odd_end) fewest_left_over = std::min(fewest_left_over, odd + here_sign - 1);
    if (even_end) fewest_left_over = std::min(fewest_left_over, odd + here_sign + 1);
    if (fewest_left_over == INT_MAX) return -1;  // no end cell left: no trail can finish
    return segments - fewest_left_over / 2;
}

// The distance bound over the component's cells that are not lost. The unused segments have odd
// degree exactly where a cell's degree has the wrong parity for a trail from `here` to its
// end, so they hold a path from each such cell to another one: at least half the sum, over
// those cells, of the distance to the nearest other cell that could be one of them.
int distance_bound(const trail_component& k, const bool* lost) {
    const int here = k.start();
    const std::span<const std::uint8_t, CELLS> out = k.free_segments;
    const std::span<const bool, CELLS> is_end = k.is_end;
    int segments = 0, head = 0, tail = 0;
    auto alive = [&](int c) { return lost == nullptr || !lost[c]; };
    for (const int c : k.cells) {
        if (!alive(c)) continue;
        const int degree = live_degree(c, out, lost, segments);
        // Wrong parity before the end is chosen: odd cells other than the start, and the
        // start when even (a trail leaves it once more than it enters). The end flips its
        // own cell below; ending on the start flips it back.
        B.in_set[c] = (degree % 2 == 1) != (c == here);
        B.dist[c] = INT_MAX;
        B.nearest[c] = INT_MAX;
        if (B.in_set[c] || is_end[c]) {
            B.dist[c] = 0;
            B.source[c] = c;
            B.bfs_queue[tail++] = c;
        }
    }
    while (head < tail) {
        const int c = B.bfs_queue[head++];
        for (unsigned rest = out[c]; rest != 0; rest &= rest - 1) {
            const int to = c + step_offset(std::countr_zero(rest) + 1);
            if (!alive(to) || B.dist[to] != INT_MAX) continue;
            B.dist[to] = B.dist[c] + 1;
            B.source[to] = B.source[c];
            B.bfs_queue[tail++] = to;
        }
    }
    for (int i = 0; i < head; ++i) {
        const int c = B.bfs_queue[i];
        for (unsigned rest = out[c]; rest != 0; rest &= rest - 1) {
            const int to = c + step_offset(std::countr_zero(rest) + 1);
            if (!alive(to) || B.dist[to] == INT_MAX || B.source[to] == B.source[c]) continue;
            const int through = B.dist[c] + 1 + B.dist[to];
            B.nearest[B.source[c]] = std::min(B.nearest[B.source[c]], through);
            B.nearest[B.source[to]] = std::min(B.nearest[B.source[to]], through);
        }
    }
    // A candidate with no other in reach still needs one segment at least.
    auto near = [&](int c) { return B.nearest[c] == INT_MAX ? 1 : B.nearest[c]; };
    int total = 0;
    for (int i = 0; i < head; ++i)
        if (B.in_set[B.bfs_queue[i]]) total += near(B.bfs_queue[i]);
    // The end flips its own cell's parity.
    int fewest = INT_MAX;
    for (int i = 0; i < head; ++i) {
        const int c = B.bfs_queue[i];
        if (!is_end[c]) continue;
        fewest = std::min(fewest, total + (B.in_set[c] ? -near(c) : near(c)));
    }
    if (fewest == INT_MAX) return -1;
    return segments - (fewest + 1) / 2;
}

// The cheapest pairing of vertices 0..n-1 under pair_cost, over every even subset built up
// from smaller ones: the lowest member is paired with each other member in turn.
int cheapest_pairing(int n) {
    const unsigned all = (1u << n) - 1;
    B.cheapest[0] = 0;
    for (unsigned mask = 3; mask <= all; ++mask) {
        if (std::popcount(mask) % 2 != 0) continue;
        const int first = std::countr_zero(mask);
        const unsigned rest = mask & (mask - 1);
        int least = INT_MAX;
        for (unsigned others = rest; others != 0; others &= others - 1) {
            const int second = std::countr_zero(others);
            const int cost = B.cheapest[rest & ~(1u << second)] + B.pair_cost[first][second];
            if (cost < least) least = cost;
        }
        B.cheapest[mask] = least;
    }
    return B.cheapest[all];
}

// A lower bound on the cheapest pairing of vertices 0..n-1 (n even): every pairing, read as
// a permutation that swaps the two of each pair, is an assignment of every vertex to another
// one at twice its cost, so half the cheapest such assignment (the Hungarian method, O(n^3))
// can never exceed it.
int cheapest_pairing_at_least(int n) {
    for (int j = 0; j <= n; ++j) B.row_price[j] = B.col_price[j] = B.col_owner[j] = B.came_from[j] = 0;
    for (int i = 1; i <= n; ++i) {
        B.col_owner[0] = i;
        int j0 = 0;
        for (int j = 0; j <= n; ++j) {
            B.slack[j] = INT_MAX;
            B.col_used[j] = false;
        }
        do {
            B.col_used[j0] = true;
            const int i0 = B.col_owner[j0];
            int delta = INT_MAX, j1 = 0;
            for (int j = 1; j <= n; ++j) {
                if (B.col_used[j]) continue;
                const int cost =
                    (i0 == j ? NEVER : B.pair_cost[i0 - 1][j - 1]) - B.row_price[i0] - B.col_price[j];
                if (cost < B.slack[j]) {
                    B.slack[j] = cost;
                    B.came_from[j] = j0;
                }
                if (B.slack[j] < delta) {
                    delta = B.slack[j];
                    j1 = j;
                }
            }
            for (int j = 0; j <= n; ++j) {
                if (B.col_used[j]) {
                    B.row_price[B.col_owner[j]] += delta;
                    B.col_price[j] -= delta;
                } else {
                    B.slack[j] -= delta;
                }
            }
            j0 = j1;
        } while (B.col_owner[j0] != 0);
        do {
            const int j1 = B.came_from[j0];
            B.col_owner[j0] = B.col_owner[j1];
            j0 = j1;
        } while (j0 != 0);
    }
    return (-B.col_price[0] + 1) / 2;
}

// The matching bound (fact 3) over the component's cells that are not lost. Which end the trail
// takes is left open by one more vertex, "the end", whose distance from a cell is the
// distance to the nearest end cell: a cheapest pairing of the wrong-parity cells and the end
// is never dearer than the cheapest pairing for the best choice of end cell (pair the end's
// partner with that cell, or, if that cell is itself wrong, with that cell's partner), and
// never cheaper.
int matching_bound(const trail_component& k, const bool* lost) {
    const int here = k.start();
    const std::span<const std::uint8_t, CELLS> out = k.free_segments;
    const std::span<const bool, CELLS> is_end = k.is_end;
    auto alive = [&](int c) { return lost == nullptr || !lost[c]; };
    int segments = 0, odd = 0;
    for (const int c : k.cells) {
        B.odd_number[c] = -1;
        if (!alive(c)) continue;
        const int degree = live_degree(c, out, lost, segments);
        if ((degree % 2 == 1) != (c == here)) {
            B.odd_number[c] = odd;
            B.odd_cell[odd++] = c;
        }
    }
    // 1. Distances from every wrong-parity cell, breadth first over the living segments.
    for (int a = 0; a < odd; ++a) {
        const std::uint32_t mark = ++B.walk_mark;
        int head = 0, tail = 0;
        B.bfs_queue[tail++] = B.odd_cell[a];
        B.walk_seen[B.odd_cell[a]] = mark;
        B.walk_dist[B.odd_cell[a]] = 0;
        int to_end = INT_MAX;
        while (head < tail) {
            const int c = B.bfs_queue[head++];
            if (is_end[c] && B.walk_dist[c] < to_end) to_end = B.walk_dist[c];
            if (B.odd_number[c] >= 0) B.pair_cost[a][B.odd_number[c]] = B.walk_dist[c];
            for (unsigned rest = out[c]; rest != 0; rest &= rest - 1) {
                const int to = c + step_offset(std::countr_zero(rest) + 1);
                if (!alive(to) || B.walk_seen[to] == mark) continue;
                B.walk_seen[to] = mark;
                B.walk_dist[to] = B.walk_dist[c] + 1;
                B.bfs_queue[tail++] = to;
            }
        }
        if (to_end == INT_MAX) return -1;  // no end cell in reach: no trail can finish
        B.pair_cost[a][odd] = B.pair_cost[odd][a] = to_end;
    }
    // 2. Pair them up, the end last.
    const int vertices = odd + 1;
    const int unused =
        vertices <= MOST_PAIRED_EXACTLY ? cheapest_pairing(vertices) : cheapest_pairing_at_least(vertices);
    return segments - unused;
}

}  // namespace

int most_trail_steps(const trail_component& component, int enough) {
    // The parity bound alone is cheap; the search for lost parts and the distance bound run
    // only when it is not already low enough. Over the same cells the distance bound never
    // gives more than the parity bound, which is not run again on what is left.
    const int quick = parity_bound(component, nullptr);
    if (quick <= enough) return quick;
    int visited = 0;
    mark_lost_parts(component, visited);
    // The cells the walk for lost parts reached, the start first: the same component, read
    // with its lost parts marked.
    const trail_component reached{std::span<const int>(B.preorder, static_cast<std::size_t>(visited)),
                                  component.free_segments, component.is_end};
    const int spread = std::min(quick, distance_bound(reached, B.dead));
    if (spread <= enough) return spread;
    return std::min(spread, matching_bound(reached, B.dead));
}

}  // namespace search_detail
