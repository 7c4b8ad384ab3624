// The computer's search: the same choice as the plain depth-first enumeration (directions
// 1..8 at every point, never onto a point with exactly one used segment, the best path by
// landing row, nearness to the middle column and length, the first found of equals), found
// with far fewer steps.
//
// Why the choice is the same. The plain search replaces Best only by a strictly better
// path, so it ends holding the first path, in its order, of those with the best value. This
// search walks the paths in that same order and replaces Best under that same rule; the
// only thing it adds is skipping, and it skips a subtree or a position only when nothing in
// it can strictly beat the Best held at that moment. The plain search would try those paths
// and reject every one of them, so Best evolves through the same paths, and the choice is
// the same. The hunt (hunt_from) keeps the same order too and skips only what cannot reach
// its target value, which gives the same path by the argument written there. Every test of
// "cannot strictly beat" rests on bounds that are never below the truth:
//
// What can still happen from a point depends only on the touched points that the path can
// still reach from it over free segments (its component) and on those free segments: the
// untouched points where a path may land never change during a search, since a path that
// steps onto one ends there, and a touched point with exactly one segment not free can
// never be entered again. Two ideas follow:
//  1. A position (point, free segments of its component) met again by a prefix no longer
//     than an earlier one offers the same continuations with no more steps, and cannot beat
//     what the earlier visit left in Best.
//  2. The component bounds every continuation: the best landing row and column from any of
//     its points, and the most steps a trail inside it can take (ai/trail_bound.h: parts
//     lost behind a bridge, and the segments a trail must leave unused at the points of the
//     wrong parity, paired up by distance; where those are not low enough, the longest
//     trail itself, counted by ai/longest_trail.h block by block: how it is counted, in what
//     order and from which length down it is asked, changes only its work, never the
//     number, which is the longest trail's in every case).
// Both are facts about the position, so the table keeps, with each position, the most steps
// a trail from it was shown to have. Where the plain order is slow (a long hunt for ever
// longer paths, each proof against a short Best costly), the search hands over to hunting
// for the best value from the top down (hunt_from), which finds the same path. The count
// also hands back one longest trail (any of them, when several are longest); the hunt then
// steps along it without counting again, which only spares a count: a trail known to be long
// enough is entered and tried in the plain order like any other.
//
// The safety bound on all the work (steps and the counts' work) is a net for boards nobody
// has met; when it trips, Best holds the best path found so far. Every so many steps the
// window takes in its pending events, which never feeds back into the search.
#include "ai/search_engine.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <climits>

#include "ai/longest_trail.h"
#include "ai/path_search.h"
#include "ai/segment_bits.h"
#include "ai/trail_bound.h"
#include "ai/transposition.h"
#include "ai/window_checks.h"
#include "gfx/graphics2.h"

namespace search_detail {
namespace {

// A landing row and column distance folded into one number, smaller is better: the row
// counts first, since a distance is at most 5.
constexpr int RANK_PER_ROW = 16;
constexpr int NO_LANDING = INT_MAX;
int landing_rank(int row, int col) { return row * RANK_PER_ROW + modul(col - MIDDLE_COL); }
// A point with exactly this many segments not free is one the search refuses to enter.
constexpr int CLOSED_POINT_USED = 8 - FREE_SEGMENTS_OF_A_CLOSED_POINT;
// The same for the longest-trail counts, in states looked at (some milliseconds' worth).
constexpr std::int64_t COUNT_WORK_BETWEEN_WINDOW_CHECKS = 1'000'000;

// What the component of the point the path stands on still offers.
struct component {
    key128 key;     // names the position: the point and its component's free segments
    int best_rank;  // best landing rank from any point of the component
    int cells;      // cells of the component, listed in E.queue
};

// The state of the one search running (the game has one thread and one search at a time).
struct engine {
    compact_board b;
    int land_rank[CELLS];  // best landing rank offered directly from each touched cell
    bool avoid_closed;
    std::int64_t nodes;
    std::int64_t node_limit;               // on all the work: steps and the counts' states
    std::int64_t states_at_start;          // trail_count_work() when the search began
    std::int64_t count_work;               // the counts' work in this search, after the last count
    std::int64_t count_work_at_last_look;  // count_work when the window last answered
    bool stopped;
    // Scratch of the component scan.
    std::uint32_t seen[CELLS];
    std::uint32_t scan_mark;
    int queue[CELLS];
    std::uint8_t out[CELLS];  // segments a path may pass along, for the component's cells
    bool is_end[CELLS];       // the cell offers the landing being chased
    // The hunt's goal: the landing rank and the fewest steps of the path it looks for.
    int target_rank;
    int target;
    // A longest trail the count found from the position the hunt stood on at depth
    // `trail_depth` (0: none), as directions; the hunt is at its step `trail_next` when it is
    // at that depth. It shows a position's trail long enough without counting again.
    std::uint8_t trail[PATH_ENTRIES];
    int trail_steps;
    int trail_depth;
    int trail_next;
};

engine E;

// True when the inchis refusal keeps the search off the cell: it has exactly one segment not
// free. For a touched cell that only changes by entering or leaving it, so it holds for the
// whole subtree.
bool blocked(int cell) { return E.avoid_closed && count_bits(E.b.closed[cell]) == CLOSED_POINT_USED; }

// True when the search may step from `from` in direction d (free at this end) onto its
// neighbour, given the inchis refusal.
bool can_step(int from, int d) { return !(E.b.closed[from] & dir_bit(d)) && !blocked(from + step_offset(d)); }

// Counts one tentative step. Every so many steps the window takes in its pending events,
// so that it can be closed while a long search runs; what the window does is never read
// back, so the steps tried and the path chosen do not depend on it.
void count_step() {
    if (++E.nodes % STEPS_BETWEEN_WINDOW_CHECKS == 0) handle_pending_events();
}

// All the work of this search so far: its steps and its counts' work (kept up to date by
// every count, so the bound's test at every step stays two loads and an add).
std::int64_t work_done() { return E.nodes + E.count_work; }

// Free segments from the cell to touched cells: the ones a path can pass along.
std::uint8_t live(int cell) { return static_cast<std::uint8_t>(~E.b.closed[cell] & E.b.to_touched[cell]); }

// Reads the board searched into the compact board and fixes what does not change during
// the search.
void load_board(const value_board& board, int start) {
    static_cast<value_board&>(E.b) = board;
    for (int c = 0; c < CELLS; ++c) {
        E.b.to_touched[c] = 0;
        E.land_rank[c] = NO_LANDING;
    }
    E.b.touched[start] = true;
    for (int c = 0; c < CELLS; ++c) {
        if (!E.b.touched[c]) continue;
        // A free segment always leads to a point of play, so only those are looked at.
        const std::uint8_t free_dirs = static_cast<std::uint8_t>(~E.b.closed[c]);
        for (unsigned rest = free_dirs; rest != 0; rest &= rest - 1) {
            const int d = std::countr_zero(rest) + 1;
            const int to = c + step_offset(d);
            if (E.b.touched[to]) {
                E.b.to_touched[c] |= dir_bit(d);
            } else if (can_step(c, d)) {
                // A landing: a step from a touched cell to an untouched one, allowed by inchis.
                const int rank = landing_rank(row_of(to), col_of(to));
                if (rank < E.land_rank[c]) E.land_rank[c] = rank;
            }
        }
    }
}

// Scans the component of `here`: the touched cells a path can still reach over free
// segments, never through a blocked cell. The key also names the free segments towards
// blocked cells, since they count in the inchis test of the cells at their other end.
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
        std::uint8_t out = live(c);
        for (unsigned rest = out; rest != 0; rest &= rest - 1) {
            const int d = std::countr_zero(rest) + 1;
            const int to = c + step_offset(d);
            if (to != here && blocked(to)) {
                out &= static_cast<std::uint8_t>(~dir_bit(d));
                k.key ^= segment_key(c, d);
                continue;
            }
            if (d <= 4) k.key ^= KEYS.segment[c][d];
            if (E.seen[to] != mark) {
                E.seen[to] = mark;
                E.queue[tail++] = to;
            }
        }
        E.out[c] = out;
        if (E.land_rank[c] < k.best_rank) k.best_rank = E.land_rank[c];
    }
    k.cells = tail;
    return k;
}

// Records that no trail from the position to a cell offering a landing of rank `rank` takes
// more than `steps` steps; a bound for a worse rank is of no more use and is replaced.
void note_trail_bound(position_memory* memory, int rank, int steps) {
    if (memory == nullptr) return;
    if (memory->bound_rank != rank || steps < memory->step_bound) {
        memory->step_bound = steps;
        memory->bound_rank = rank;
    }
}

// The landing rank of Best, or NO_LANDING while it holds no path.
int kept_rank() { return Best[0].x == NO_PATH ? NO_LANDING : landing_rank(Best[0].x, Best[0].y); }

// The component just scanned as the trail bounds and counts read it: a view of the scan's
// cells, segments and end cells.
trail_component trail_component_of(const component& k) {
    return {std::span<const int>(E.queue, static_cast<std::size_t>(k.cells)), E.out, E.is_end};
}

// The most steps a trail through the component just scanned can take to a cell offering a
// landing of rank `rank`, with `enough` as ai/trail_bound.h states it: the quick bounds
// first, and the longest trail itself when they do not show it to be at most `enough`. The
// longest trail the count finds is kept as the hunt's known trail from depth ind.
int most_steps_to(const component& k, int rank, int enough) {
    for (int i = 0; i < k.cells; ++i) E.is_end[E.queue[i]] = E.land_rank[E.queue[i]] == rank;
    const trail_component view = trail_component_of(k);
    const int quick = most_trail_steps(view, enough);
    if (quick <= enough) return quick;
    // A start with no segment used yet can never be entered again once left.
    const int here = E.queue[0];
    const bool start_once = E.avoid_closed && E.b.closed[here] == 0;
    const auto count = [&](int below) {
        const int longest = longest_trail_steps(view, below, start_once, E.trail);
        E.count_work = trail_count_work() - E.states_at_start;
        if (E.count_work - E.count_work_at_last_look >= COUNT_WORK_BETWEEN_WINDOW_CHECKS) {
            E.count_work_at_last_look = E.count_work;
            handle_pending_events();
        }
        return longest;
    };
    int longest = 0;
    if (enough != TIGHTEST_ANSWER) {
        longest = count(enough);
    } else {
        // Asked for the exact number, the count is made for ever shorter trails from two
        // below the quick bound down: a count that only has to tell whether a trail reaches a
        // given length drops most of its states early, and one that succeeds gives the exact
        // number, which is most often the quick bound itself or up to two less; asking for
        // two less costs hardly more than asking for one less, and a count that fails costs
        // as much as one that succeeds.
        for (int below = std::max(quick - 3, TIGHTEST_ANSWER);;
             below = std::max(below - 1, TIGHTEST_ANSWER)) {
            longest = count(below);
            if (longest == TRAIL_NOT_COUNTED || longest > below || below == TIGHTEST_ANSWER) break;
        }
    }
    if (longest == TRAIL_NOT_COUNTED) return quick;
    if (longest > enough) {
        E.trail_steps = longest;
        E.trail_depth = ind;
        E.trail_next = 0;
    }
    return longest;
}

// Steps of the known trail still ahead when the hunt stands on its way at this depth; -1
// when it does not.
int known_trail_ahead() { return E.trail_depth == ind ? E.trail_steps - E.trail_next : -1; }

// True when no path through the component, which offers Best's own landing rank and none
// better, can be longer than Best.
bool cannot_be_longer(const component& k, int kept) {
    for (int i = 0; i < k.cells; ++i) E.is_end[E.queue[i]] = E.land_rank[E.queue[i]] == kept;
    const int enough = Best[0].dir - ind;  // a trail this long or shorter cannot beat Best
    return most_trail_steps(trail_component_of(k), enough) <= enough;
}

void back(int xm, int ym);

// The search proper: the path stands on the touched cell `here`, with steps 1..ind-1 in M.
void explore(int here) {
    const component k = scan(here);
    const int kept = kept_rank();
    if (k.best_rank == NO_LANDING || k.best_rank > kept) return;
    position_memory* const memory = remember(k.key);
    if (memory != nullptr && memory->prefix_steps >= ind) return;
    // Best's landing rank is the best this component offers: only a longer path can beat it.
    // Whatever this visit does, afterwards every such path from here is at most Best's
    // length minus the prefix: the search either found the longest or skipped it as no
    // longer than Best. A later visit with Best still no shorter than its prefix plus that
    // bound can skip the position whatever its prefix.
    const bool same_rank = k.best_rank == kept;
    if (same_rank) {
        const bool known_short = memory != nullptr && memory->step_bound != NO_STEP_BOUND &&
                                 memory->bound_rank == kept && ind + memory->step_bound <= Best[0].dir;
        if (known_short || cannot_be_longer(k, kept)) {
            note_trail_bound(memory, kept, Best[0].dir - ind);
            return;
        }
    }
    if (memory != nullptr) memory->prefix_steps = ind;
    back(row_of(here), col_of(here));
    if (same_rank && !E.stopped) note_trail_bound(memory, kept, Best[0].dir - ind);
}

// Tries every step from the point (xm, ym) the path has reached, in direction order, with
// steps 1..ind-1 in M; goes deeper from touched points and keeps in Best what beats it.
void back(int xm, int ym) {
    const int here = cell_of(xm, ym);
    for (int i = 1; i <= 8; ++i) {
        if (!can_step(here, i)) continue;
        // The work bound ends the search only once a path is held: stopping with none
        // would leave the computer without a move it has.
        if (work_done() >= E.node_limit && Best[0].x != NO_PATH) {
            E.stopped = true;
            return;
        }
        count_step();
        const int to = here + step_offset(i);
        use_segment(E.b, here, i);
        M[ind] = {xm, ym, i};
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
        free_segment(E.b, here, i);
        if (E.stopped) return;
    }
}

// The hunt for the first path, in the plain search's order, that lands at E.target_rank
// (the best rank the board offers) with at least E.target steps. It skips every position
// whose trails are too short, which is all the search may skip when Best is a path one
// step shorter than the target. Returns true once the path is in Best.
bool hunt(int here) {
    const component k = scan(here);
    if (k.best_rank != E.target_rank) return false;
    position_memory* const memory = remember(k.key);
    const int enough = E.target - 1 - ind;  // trails this long or shorter fall short
    if (memory != nullptr && memory->bound_rank == E.target_rank && memory->step_bound <= enough)
        return false;
    const int known = known_trail_ahead();
    const int most = known > enough ? known : most_steps_to(k, E.target_rank, enough);
    if (most <= enough) {
        note_trail_bound(memory, E.target_rank, most);
        return false;
    }
    const int row = row_of(here), col = col_of(here);
    for (int i = 1; i <= 8; ++i) {
        if (!can_step(here, i)) continue;
        if (work_done() >= E.node_limit) {
            E.stopped = true;
            return false;
        }
        count_step();
        const int to = here + step_offset(i);
        use_segment(E.b, here, i);
        M[ind] = {row, col, i};
        bool found = false;
        if (!E.b.touched[to]) {
            if (landing_rank(row_of(to), col_of(to)) == E.target_rank) {
                M[0] = {row_of(to), col_of(to), ind};
                found = ind >= E.target;
                // A shorter path that still beats Best is kept too, for a search the work
                // bound ends; when a hunt succeeds its path replaces it, and when none does
                // no path beat Best.
                if (found || best() == 1) {
                    for (int j = 1; j <= ind; ++j) Best[j] = M[j];
                    Best[0] = M[0];
                }
            }
        } else {
            // Along the known trail, the child stands on its way one step on.
            const bool on_trail = known_trail_ahead() > 0 && E.trail[E.trail_next] == i;
            if (on_trail) {
                ++E.trail_depth;
                ++E.trail_next;
            }
            ++ind;
            found = hunt(to);
            --ind;
            if (on_trail && !found) E.trail_depth = 0;
        }
        free_segment(E.b, here, i);
        if (found) return true;
        if (E.stopped) return false;
    }
    // Every trail from here was tried and fell short.
    note_trail_bound(memory, E.target_rank, enough);
    return false;
}

// The search for boards the plain order makes slow. The path the plain search chooses is
// the first, in its order, of those with the best value: the best landing rank the board
// offers and, at that rank, the most steps. Hunting for a path of at least n steps for
// n = the most steps any trail could take, then one fewer and so on, the first hunt that
// succeeds finds exactly that path; each failing hunt skips all that falls short of its
// target, far more than the plain search can skip while Best is still short. Best holds
// the first of the paths the plain search found before it handed over: if no hunt down to
// one step longer than it succeeds, it is the choice.
void hunt_from(int start) {
    const component k = scan(start);
    E.target_rank = k.best_rank;
    E.trail_depth = 0;
    const int most = most_steps_to(k, E.target_rank, TIGHTEST_ANSWER);
    const int shortest = kept_rank() == E.target_rank ? Best[0].dir + 1 : 1;
    for (E.target = most + 1; E.target >= shortest; --E.target) {
        assert(ind == 1);
        if (hunt(start) || E.stopped) return;
    }
    assert(kept_rank() == E.target_rank);
}

// Counts the continuous moves from `here`, every one of them.
std::int64_t count_from(int here) {
    std::int64_t paths = 0;
    for (int i = 1; i <= 8; ++i) {
        if (!can_step(here, i)) continue;
        const int to = here + step_offset(i);
        use_segment(E.b, here, i);
        paths += E.b.touched[to] ? count_from(to) : 1;
        free_segment(E.b, here, i);
    }
    return paths;
}

// Entry checks and board set-up shared by both searches.
int start_search(punct (*grid)[COLS], int row, int col, bool avoid_closed) {
    assert(is_point_of_play(row, col));
    grid[row][col].setHIT(1);
    const value_board board = value_board_of(grid, row, col);
    assert(board_is_consistent(board));
    E.avoid_closed = avoid_closed;
    const int start = cell_of(row, col);
    load_board(board, start);
    return start;
}

}  // namespace
}  // namespace search_detail

search_result search_path(int row, int col, step_rule rule, search_limits limits) {
    return search_path(v, row, col, rule, limits);
}

search_result search_path(punct (*grid)[COLS], int row, int col, step_rule rule, search_limits limits) {
    using namespace search_detail;
    Best[0].x = Best[0].y = Best[0].dir = NO_PATH;
    ind = 1;
    const int start = start_search(grid, row, col, rule == step_rule::avoid_closed);
    E.nodes = 0;
    E.states_at_start = trail_count_work();
    E.count_work = 0;
    E.count_work_at_last_look = 0;
    E.node_limit = std::min(limits.node_limit, limits.plain_order_steps);
    E.stopped = false;
    forget_positions();
    forget_counted_blocks();
    explore(start);
    assert(ind == 1);
    if (E.stopped && work_done() < limits.node_limit) {
        // The plain order used up its share of steps: hunt from the top down.
        E.node_limit = limits.node_limit;
        E.stopped = false;
        hunt_from(start);
        assert(ind == 1);
    }
    return {Best[0], E.nodes, E.stopped, E.count_work};
}

std::int64_t count_continuous_moves(int row, int col, step_rule rule) {
    using namespace search_detail;
    return count_from(start_search(v, row, col, rule == step_rule::avoid_closed));
}
