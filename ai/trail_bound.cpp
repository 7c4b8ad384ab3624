// The longest-trail bound. Two facts limit a trail from `here` to an end cell:
//  1. A part of the component that hangs on a single segment (a bridge) and holds no end
//     cell is lost entirely: once across that segment the trail could never come back.
//  2. In what is left, every cell with an odd number of segments, other than where the trail
//     starts or ends, keeps at least one segment unused (and so does the start or the end if
//     its number is even, when they differ); one unused segment serves two such cells.
//  3. Sharper than fact 2: the unused segments have odd degree exactly at the cells whose
//     degree has the wrong parity for the trail, so they join those cells up in pairs by
//     paths; a cell whose nearest possible partner is k segments away needs k of them.
#include "ai/trail_bound.h"

#include <algorithm>
#include <bit>
#include <climits>

#include "ai/segment_bits.h"

namespace search_detail {
namespace {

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

// Finds the bridges below `here` whose far side holds no end cell, and marks that side dead.
void mark_lost_parts(int here, const std::uint8_t* out, const bool* is_end, int& visited) {
    const std::uint32_t mark = ++visit_mark;
    int depth = 0, counter = 0;
    visit[here] = mark;
    order[here] = low[here] = counter++;
    parent[here] = -1;
    subtree_has_end[here] = is_end[here];
    dead[here] = false;
    preorder[visited++] = here;
    stack_cell[0] = here;
    stack_rest[0] = out[here];
    while (depth >= 0) {
        const int c = stack_cell[depth];
        unsigned& rest = stack_rest[depth];
        if (rest != 0) {
            const int d = std::countr_zero(rest) + 1;
            rest &= rest - 1;
            const int to = c + step_offset(d);
            if (visit[to] != mark) {
                visit[to] = mark;
                order[to] = low[to] = counter++;
                parent[to] = c;
                subtree_has_end[to] = is_end[to];
                dead[to] = false;
                preorder[visited++] = to;
                ++depth;
                stack_cell[depth] = to;
                // The segment back to the parent is the tree segment itself, not a way round.
                stack_rest[depth] = out[to] & ~static_cast<unsigned>(dir_bit(opposite(d)));
            } else {
                low[c] = std::min(low[c], order[to]);
            }
            continue;
        }
        --depth;
        const int p = parent[c];
        if (p < 0) continue;
        low[p] = std::min(low[p], low[c]);
        subtree_has_end[p] = subtree_has_end[p] || subtree_has_end[c];
        if (low[c] > order[p] && !subtree_has_end[c]) dead[c] = true;  // lost behind the bridge p-c
    }
    // Everything below a lost part's root is lost with it (parents come first in preorder).
    for (int i = 1; i < visited; ++i) {
        const int c = preorder[i];
        if (dead[parent[c]]) dead[c] = true;
    }
}

// The parity bound (fact 2) over the cells listed, with `alive` telling which count.
int parity_bound(int here, const int* cells, int count, const std::uint8_t* out, const bool* is_end,
                 const bool* lost) {
    int segments = 0, odd = 0, here_degree = 0;
    bool end_here = false, odd_end = false, even_end = false;
    for (int i = 0; i < count; ++i) {
        const int c = cells[i];
        if (lost != nullptr && lost[c]) continue;
        int degree = 0;
        for (unsigned rest = out[c]; rest != 0; rest &= rest - 1) {
            const int d = std::countr_zero(rest) + 1;
            if (lost != nullptr && lost[c + step_offset(d)]) continue;
            ++degree;
            if (d <= 4) ++segments;
        }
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

// Scratch of the distance bound, by cell: distance to the nearest candidate cell and which
// one it is, the distance from a candidate to the nearest other one, the breadth-first
// order, and whether the cell has the wrong parity before the end is chosen.
int dist[CELLS], source[CELLS], nearest[CELLS], bfs_queue[CELLS];
bool in_set[CELLS];

// The distance bound over the cells listed that are not lost. The unused segments have odd
// degree exactly where a cell's degree has the wrong parity for a trail from `here` to its
// end, so they hold a path from each such cell to another one: at least half the sum, over
// those cells, of the distance to the nearest other cell that could be one of them.
int distance_bound(int here, const int* cells, int count, const std::uint8_t* out, const bool* is_end,
                   const bool* lost) {
    int segments = 0, head = 0, tail = 0;
    auto alive = [&](int c) { return lost == nullptr || !lost[c]; };
    for (int i = 0; i < count; ++i) {
        const int c = cells[i];
        if (!alive(c)) continue;
        int degree = 0;
        for (unsigned rest = out[c]; rest != 0; rest &= rest - 1) {
            const int d = std::countr_zero(rest) + 1;
            if (!alive(c + step_offset(d))) continue;
            ++degree;
            if (d <= 4) ++segments;
        }
        // Wrong parity before the end is chosen: odd cells other than the start, and the
        // start when even (a trail leaves it once more than it enters). The end flips its
        // own cell below; ending on the start flips it back.
        in_set[c] = (degree % 2 == 1) != (c == here);
        dist[c] = INT_MAX;
        nearest[c] = INT_MAX;
        if (in_set[c] || is_end[c]) {
            dist[c] = 0;
            source[c] = c;
            bfs_queue[tail++] = c;
        }
    }
    while (head < tail) {
        const int c = bfs_queue[head++];
        for (unsigned rest = out[c]; rest != 0; rest &= rest - 1) {
            const int to = c + step_offset(std::countr_zero(rest) + 1);
            if (!alive(to) || dist[to] != INT_MAX) continue;
            dist[to] = dist[c] + 1;
            source[to] = source[c];
            bfs_queue[tail++] = to;
        }
    }
    for (int i = 0; i < head; ++i) {
        const int c = bfs_queue[i];
        for (unsigned rest = out[c]; rest != 0; rest &= rest - 1) {
            const int to = c + step_offset(std::countr_zero(rest) + 1);
            if (!alive(to) || dist[to] == INT_MAX || source[to] == source[c]) continue;
            const int through = dist[c] + 1 + dist[to];
            nearest[source[c]] = std::min(nearest[source[c]], through);
            nearest[source[to]] = std::min(nearest[source[to]], through);
        }
    }
    // A candidate with no other in reach still needs one segment at least.
    auto near = [&](int c) { return nearest[c] == INT_MAX ? 1 : nearest[c]; };
    int total = 0;
    for (int i = 0; i < head; ++i)
        if (in_set[bfs_queue[i]]) total += near(bfs_queue[i]);
    // The end flips its own cell's parity.
    int fewest = INT_MAX;
    for (int i = 0; i < head; ++i) {
        const int c = bfs_queue[i];
        if (!is_end[c]) continue;
        fewest = std::min(fewest, total + (in_set[c] ? -near(c) : near(c)));
    }
    if (fewest == INT_MAX) return -1;
    return segments - (fewest + 1) / 2;
}

}  // namespace

int most_trail_steps(const int* cells, int count, const std::uint8_t* out, const bool* is_end, int enough) {
    // The parity bound alone is cheap; the search for lost parts and the distance bound run
    // only when it is not already low enough. Over the same cells the distance bound never
    // gives more than the parity bound, which is not run again on what is left.
    const int quick = parity_bound(cells[0], cells, count, out, is_end, nullptr);
    if (quick <= enough) return quick;
    int visited = 0;
    mark_lost_parts(cells[0], out, is_end, visited);
    return std::min(quick, distance_bound(cells[0], preorder, visited, out, is_end, dead));
}

}  // namespace search_detail
