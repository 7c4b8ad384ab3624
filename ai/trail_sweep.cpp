// The line-by-line count of one piece of a component. A set of segments is the trail of
// some walk from the piece's first cell exactly when it is connected, holds that cell, and
// has an odd number of its segments at no cell but the two ends (at none at all when the
// walk comes back): Euler's rule. So the count goes through the cells in an order (by rows
// or by columns, from either end), deciding for each segment, when its later end is reached,
// whether the set takes it. Of what is decided so far only this matters for what may follow:
// at each cell that still has segments to come (the frontier, about a line of the piece),
// whether the set has reached it, with what parity, and which of those cells the set joins
// up already; and whether the odd end has been spent. Equal such states keep only their
// largest worth. A cell leaving the frontier must have its final parity right, and a part of
// the set that can no longer be joined to the first cell's part (it leaves the frontier, or
// the segments still to come cannot reach it) is refused. The first cell stays in the
// frontier to the end, which keeps its part alive and its parity open until everything is
// decided. What hangs on a cell outside the piece comes in as that cell's gains when it
// leaves the frontier, reached or odd.
#include "ai/trail_sweep.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

#include "ai/frontier_state.h"
#include "ai/segment_bits.h"

namespace search_detail {
namespace {

using namespace frontier;

// The budgets of states a sweep in one order gets: the first, how it grows when no order
// finished within it, and the one from which an order runs to its end.
constexpr std::int64_t FIRST_SWEEP_BUDGET = 65536;
constexpr std::int64_t SWEEP_BUDGET_GROWTH = 2;
constexpr std::int64_t LAST_SWEEP_BUDGET = std::int64_t{1} << 24;
// The largest parity bounds of one order kept from one budget round to the next.
constexpr std::size_t MOST_KEPT_PARITY_ENTRIES = std::size_t{1} << 21;
// Room for the count: states at one moment, and origins kept for tracing a trail back.
constexpr std::size_t MOST_STATES = std::size_t{1} << 20;
constexpr std::size_t MOST_ORIGINS = std::size_t{1} << 24;
// What the count did at each moment, kept only when a trail is wanted: the segment decided
// (the cell it was decided at and its direction from there; cell -1 when a cell left the
// frontier instead) and, for every state of the moment after, where it came from.
struct moment {
    int cell, dir;
    std::size_t first;  // its states' origins start here in `origins`
};

// One step of the count, the same for every state: a segment decided between two frontier
// slots, or a cell leaving the frontier.
struct plan_step {
    int cell;   // the cell whose segment is decided, or the cell leaving
    int dir;    // the segment's direction from `cell`; 0 when the cell leaves
    int a, b;   // the segment's slots, `a` the cell's; for a cell leaving, `a` is its slot
    int slots;  // frontier slots before the step
};
// At most four segments to earlier cells and one leaving, by cell.
constexpr int MOST_PLAN_STEPS = 5 * CELLS;

// The worth the steps from each one on can still add, given only the parity at each frontier
// slot and whether the odd end is spent, with no regard to joining up: the parity rule
// alone, counted backwards from the end, every gain taken as if the set reached its cell. A
// state that cannot beat "enough" even so is dropped. Step m's table has one entry per
// parity pattern (bit j: slot j odd) and spent flag.
constexpr std::int16_t IMPOSSIBLE = -10000;

// The orders the cells may be counted in: by rows or by columns, each from either end. The
// frontier is about as wide as the piece is across the order's lines, so the narrowest
// way through a piece is the cheapest.
constexpr int ORDERS = 4;

// Everything one sweep works in, kept from sweep to sweep so it only grows while the
// program runs (the game has one thread and one count at a time).
struct sweep_scratch {
    state_set sets[2];
    state_set* last = nullptr;  // the states after the last step of the last sweep
    std::int64_t work = 0;      // states looked at and parity bounds worked out, for the whole run
    // What the sweep did at each moment, kept only when a trace is wanted.
    std::vector<moment> moments;
    std::vector<std::uint32_t> origins;
    // The piece in board order: place of each cell, the place after which none of its
    // segments is left to decide, its frontier slot.
    int place[CELLS], last_place[CELLS], slot_of_cell[CELLS];
    int in_order[CELLS];
    plan_step plan[MOST_PLAN_STEPS];
    int steps = 0;
    // Before each step, the cell of every frontier slot, and for every slot the slots it can
    // still be joined to by segments not decided yet (bit k: slot k), through any cells.
    int slot_cell_at[MOST_PLAN_STEPS][MOST_SLOTS];
    std::uint16_t joinable[MOST_PLAN_STEPS][MOST_SLOTS];
    bool all_joinable[MOST_PLAN_STEPS];  // every slot can still be joined to the first
    int joined_root[CELLS];              // union-find over cells, for `joinable`
    // The parity bounds of the plan in use, and of each order's plan of the piece counted
    // last, so that neither a round with a larger budget nor the next count of the same
    // piece works them out again (one table more for those too large to keep).
    std::vector<std::int16_t> parity_of_order[ORDERS + 1];
    bool parity_ready[ORDERS] = {};
    const std::int16_t* parity_most = nullptr;
    std::size_t parity_table_at[MOST_PLAN_STEPS + 1];
    // The best final state of each kind in `last` (SIZE_MAX: none).
    std::size_t best_closed = SIZE_MAX, best_open = SIZE_MAX;
    // The piece the kept parity bounds are of, as it was asked for: its cells in order, and
    // by cell its segments and gains. The hunt asks for one piece with one "enough" after
    // another, and its bounds and the order that finished it do not depend on "enough".
    std::vector<int> kept_cells, kept_segments_and_gains;
    first_cell_gain kept_first_gain{NO_SET, NO_SET};
    int finished_order = -1;  // the order that last finished the kept piece; -1: none yet
};

sweep_scratch W;

void keep_moment(int cell, int dir, const state_set& after) {
    W.moments.push_back({cell, dir, W.origins.size()});
    W.origins.insert(W.origins.end(), after.came_from.begin(), after.came_from.end());
}

std::int16_t parity_bound_at(int m, unsigned pattern, bool spent) {
    return W.parity_most[W.parity_table_at[m] + (pattern << 1 | (spent ? 1u : 0u))];
}

// Adds a gain to a bound, an impossible one staying impossible.
std::int16_t plus(std::int16_t bound, int gain) {
    return bound == IMPOSSIBLE || gain == NO_SET ? IMPOSSIBLE : static_cast<std::int16_t>(bound + gain);
}

int order_key(int order, int cell) {
    const int by_rows = row_of(cell) * COLS + col_of(cell), by_cols = col_of(cell) * ROWS + row_of(cell);
    switch (order) {
    case 0: return by_rows;
    case 1: return -by_rows;
    case 2: return by_cols;
    default: return -by_cols;
    }
}

// Builds the plan for one order, cell by cell: the cell joins the frontier, its segments to
// cells counted before it are decided, and the cells with nothing left to decide leave.
// False when the frontier would be wider than a state can describe.
bool make_plan_in_order(const trail_piece& piece, int order) {
    const int first = piece.cells[0];
    const int count = static_cast<int>(piece.cells.size());
    const std::span<const std::uint8_t, CELLS> out = piece.segments;
    std::copy(piece.cells.begin(), piece.cells.end(), W.in_order);
    std::sort(W.in_order, W.in_order + count,
              [order](int a, int b) { return order_key(order, a) < order_key(order, b); });
    for (int i = 0; i < count; ++i) W.place[W.in_order[i]] = i;
    for (int i = 0; i < count; ++i) {
        const int c = W.in_order[i];
        W.last_place[c] = i;
        for (unsigned rest = out[c]; rest != 0; rest &= rest - 1)
            W.last_place[c] = std::max(W.last_place[c], W.place[c + step_offset(std::countr_zero(rest) + 1)]);
    }
    int slot_cell[MOST_SLOTS];
    int slots = 1;
    slot_cell[0] = first;
    W.slot_of_cell[first] = 0;
    W.steps = 0;
    for (int i = 0; i < count; ++i) {
        const int c = W.in_order[i];
        if (c != first) {
            if (slots == MOST_SLOTS) return false;
            slot_cell[slots] = c;  // a new slot reads 0 in every key already
            W.slot_of_cell[c] = slots++;
        }
        for (unsigned rest = out[c]; rest != 0; rest &= rest - 1) {
            const int d = std::countr_zero(rest) + 1;
            const int to = c + step_offset(d);
            if (W.place[to] > i) continue;  // decided when `to` is reached
            std::copy(slot_cell, slot_cell + slots, W.slot_cell_at[W.steps]);
            W.plan[W.steps++] = {c, d, W.slot_of_cell[c], W.slot_of_cell[to], slots};
        }
        for (int j = slots - 1; j >= 1; --j) {
            if (W.last_place[slot_cell[j]] != i) continue;
            std::copy(slot_cell, slot_cell + slots, W.slot_cell_at[W.steps]);
            W.plan[W.steps++] = {slot_cell[j], 0, j, j, slots};
            for (int k = j; k + 1 < slots; ++k) {
                slot_cell[k] = slot_cell[k + 1];
                W.slot_of_cell[slot_cell[k]] = k;
            }
            --slots;
        }
    }
    return true;
}

// What a plan is likely to cost: its steps weighed by how many frontier states each may hold.
double plan_cost() {
    double cost = 0;
    for (int m = 0; m < W.steps; ++m) cost += static_cast<double>(1u << (2 * W.plan[m].slots));
    return cost;
}

// The orders a piece can be counted in, the one likely to cost least first (the first of
// equals); `n` of them, none when every order's frontier is too wide.
int rank_orders(const trail_piece& piece, int* orders) {
    double costs[ORDERS];
    int n = 0;
    for (int order = 0; order < ORDERS; ++order) {
        if (!make_plan_in_order(piece, order)) continue;
        costs[n] = plan_cost();
        orders[n++] = order;
    }
    for (int i = 1; i < n; ++i)
        for (int k = i; k > 0 && costs[k] < costs[k - 1]; --k) {
            std::swap(costs[k], costs[k - 1]);
            std::swap(orders[k], orders[k - 1]);
        }
    return n;
}

int joined_root_of(int cell) {
    while (W.joined_root[cell] != cell) cell = W.joined_root[cell] = W.joined_root[W.joined_root[cell]];
    return cell;
}

// Fills `joinable` from the last step back to the first, adding each step's segment to the
// segments still to come.
void find_joinable_slots(std::span<const int> cells) {
    for (const int c : cells) W.joined_root[c] = c;
    for (int m = W.steps - 1; m >= 0; --m) {
        const plan_step& p = W.plan[m];
        if (p.dir != 0) W.joined_root[joined_root_of(p.cell)] = joined_root_of(p.cell + step_offset(p.dir));
        int root[MOST_SLOTS];
        for (int j = 0; j < p.slots; ++j) root[j] = joined_root_of(W.slot_cell_at[m][j]);
        for (int j = 0; j < p.slots; ++j) {
            std::uint16_t together = 0;
            for (int k = 0; k < p.slots; ++k)
                if (root[k] == root[j]) together |= static_cast<std::uint16_t>(1u << k);
            W.joinable[m][j] = together;
        }
        W.all_joinable[m] = W.joinable[m][0] == (1u << p.slots) - 1;
    }
}

// True when a part of the state without the first cell can no longer be joined to the first
// cell's part by the segments still to come, directly or through other parts (a part joins
// whatever its slots can be joined to): the state can never be finished.
bool cut_off(std::uint64_t key, int m, int slots) {
    if (W.all_joinable[m]) return false;  // the usual case, told without looking at the state
    const int first_label = label_at(key, 0);
    std::uint16_t first_reach = W.joinable[m][0];
    std::uint16_t reach[NEW_LABEL + 1] = {};
    std::uint32_t floating = 0;  // bit L: label L is a part without the first cell
    for (int j = 1; j < slots; ++j) {
        const int label = label_at(key, j);
        if (label == 0) continue;
        if (label == first_label) {
            first_reach |= W.joinable[m][j];
        } else {
            reach[label] |= W.joinable[m][j];
            floating |= 1u << label;
        }
    }
    // The first cell's reach grows by every part it meets, until no part is left to meet.
    for (bool grew = true; grew && floating != 0;) {
        grew = false;
        for (std::uint32_t rest = floating; rest != 0; rest &= rest - 1) {
            const int label = std::countr_zero(rest);
            if ((reach[label] & first_reach) == 0) continue;
            first_reach |= reach[label];
            floating &= ~(1u << label);
            grew = true;
        }
    }
    return floating != 0;
}

// Fills the parity tables for the steps of the plan, from the last back to the first.
void count_parity_bounds(const trail_piece& piece, int order) {
    const std::span<const int, CELLS> touched_gain = piece.touched_gain, end_gain = piece.end_gain;
    const first_cell_gain first_gain = piece.first_gain;
    std::size_t size = 0;
    for (int m = 0; m <= W.steps; ++m) {
        W.parity_table_at[m] = size;
        size += std::size_t{2} << (m < W.steps ? W.plan[m].slots : 1);
    }
    const bool kept = size <= MOST_KEPT_PARITY_ENTRIES;
    std::vector<std::int16_t>& table = W.parity_of_order[kept ? order : ORDERS];
    W.parity_most = nullptr;
    if (kept && W.parity_ready[order]) {
        W.parity_most = table.data();
        return;
    }
    table.resize(size);
    W.parity_ready[order] = kept;
    W.work += static_cast<std::int64_t>(size);  // working them out is work of the count too
    // After the last step only the first cell is left: odd with the end spent elsewhere, or
    // even with none spent, back where the walk began; each with the first cell's gain.
    std::int16_t* const most_of = table.data();
    W.parity_most = most_of;
    std::int16_t* last = &most_of[W.parity_table_at[W.steps]];
    last[0] = plus(0, first_gain.even);  // even, not spent
    last[1] = IMPOSSIBLE;                // even, spent: an odd cell left alone
    last[2] = IMPOSSIBLE;                // odd, not spent
    last[3] = plus(0, first_gain.odd);   // odd, spent
    for (int m = W.steps - 1; m >= 0; --m) {
        const plan_step& p = W.plan[m];
        std::int16_t* here = &most_of[W.parity_table_at[m]];
        for (unsigned pattern = 0; pattern < (1u << p.slots); ++pattern)
            for (unsigned spent = 0; spent < 2; ++spent) {
                std::int16_t most = IMPOSSIBLE;
                if (p.dir != 0) {
                    const std::int16_t left = parity_bound_at(m + 1, pattern, spent);
                    const std::int16_t taken =
                        parity_bound_at(m + 1, pattern ^ (1u << p.a) ^ (1u << p.b), spent);
                    most = std::max(left, plus(taken, 1));
                } else {
                    const unsigned below = (1u << p.a) - 1;
                    const unsigned rest = (pattern & below) | ((pattern >> (p.a + 1)) << p.a);
                    if (((pattern >> p.a) & 1) == 0)
                        most = plus(parity_bound_at(m + 1, rest, spent), touched_gain[p.cell]);
                    else if (!spent)
                        most = plus(plus(parity_bound_at(m + 1, rest, true), touched_gain[p.cell]),
                                    end_gain[p.cell]);
                }
                here[pattern << 1 | spent] = most;
            }
    }
}

// Keeps the parity bounds worked out and the order that finished when the piece is the one
// counted last; otherwise it becomes that piece, with neither.
void start_piece(const trail_piece& piece) {
    const std::span<const int> cells = piece.cells;
    const std::span<const std::uint8_t, CELLS> out = piece.segments;
    const std::span<const int, CELLS> touched_gain = piece.touched_gain, end_gain = piece.end_gain;
    const first_cell_gain first_gain = piece.first_gain;
    bool same = cells.size() == W.kept_cells.size() && first_gain.even == W.kept_first_gain.even &&
                first_gain.odd == W.kept_first_gain.odd;
    for (std::size_t i = 0; i < cells.size() && same; ++i) {
        const int c = cells[i];
        same = c == W.kept_cells[i] && out[c] == W.kept_segments_and_gains[3 * i] &&
               touched_gain[c] == W.kept_segments_and_gains[3 * i + 1] &&
               end_gain[c] == W.kept_segments_and_gains[3 * i + 2];
    }
    if (same) return;
    W.kept_cells.assign(cells.begin(), cells.end());
    W.kept_segments_and_gains.clear();
    for (const int c : cells)
        W.kept_segments_and_gains.insert(W.kept_segments_and_gains.end(),
                                         {out[c], touched_gain[c], end_gain[c]});
    W.kept_first_gain = first_gain;
    std::fill(W.parity_ready, W.parity_ready + ORDERS, false);
    W.finished_order = -1;
}

// How a sweep in one order ended.
enum class sweep_end { done, out_of_room, over_budget };

// The states, step by step; a state that stays too short whatever follows is dropped. Ends
// early when they outgrow their room, or when more than `budget` states have been looked at.
sweep_end run_plan(const trail_piece& piece, int enough, bool start_once, bool keep_trace,
                   std::int64_t budget) {
    // Copies of the views, so the loop below keeps them in registers.
    const std::span<const int, CELLS> touched_gain = piece.touched_gain, end_gain = piece.end_gain;
    std::int64_t looked_at = 0;
    state_set* now = &W.sets[0];
    state_set* next = &W.sets[1];
    now->clear();
    now->offer(0, 0, 0);
    W.moments.clear();
    W.origins.clear();
    for (int m = 0; m < W.steps; ++m) {
        const plan_step& p = W.plan[m];
        W.work += static_cast<std::int64_t>(now->keys.size());
        looked_at += static_cast<std::int64_t>(now->keys.size());
        if (looked_at > budget) return sweep_end::over_budget;
        next->clear();
        for (std::size_t k = 0; k < now->keys.size(); ++k) {
            const int worth = now->counts[k];
            const auto from = static_cast<std::uint32_t>(2 * k);
            const std::uint64_t key = now->keys[k];
            if (cut_off(key, m, p.slots)) continue;
            const unsigned pattern = parity_pattern(key, p.slots);
            const bool spent = (key >> END_SPENT_BIT) & 1;
            if (p.dir != 0) {
                if (worth + parity_bound_at(m + 1, pattern, spent) > enough) next->offer(key, worth, from);
                if (worth + 1 + parity_bound_at(m + 1, pattern ^ (1u << p.a) ^ (1u << p.b), spent) <= enough)
                    continue;
                if ((p.a == 0 || p.b == 0) && start_once && label_at(key, 0) != 0) continue;
                next->offer(with_segment(key, p.a, p.b, p.slots), worth + 1, from + 1);
                continue;
            }
            const int code = code_at(key, p.a);
            const int gain = code == 0 ? 0 : touched_gain[p.cell] + ((code & 1) ? end_gain[p.cell] : 0);
            std::uint64_t after = 0;
            if (retire(key, p.a, p.slots, end_gain[p.cell] != NO_SET, after))
                next->offer(after, worth + gain, from);
        }
        if (next->keys.size() > MOST_STATES) return sweep_end::out_of_room;
        if (keep_trace) {
            if (W.origins.size() + next->keys.size() > MOST_ORIGINS) return sweep_end::out_of_room;
            keep_moment(p.dir != 0 ? p.cell : -1, p.dir, *next);
        }
        std::swap(now, next);
    }
    W.last = now;
    return sweep_end::done;
}

}  // namespace

sweep_result sweep_piece(const trail_piece& piece, int enough, bool start_once, bool keep_trace) {
    const first_cell_gain first_gain = piece.first_gain;
    sweep_result r{NO_SET, NO_SET, false};
    W.best_closed = W.best_open = SIZE_MAX;
    W.last = nullptr;
    // 1. The orders, cheapest-looking first; when the piece is the one counted last, its
    // parity bounds are kept and the order that finished it goes first.
    start_piece(piece);
    int orders[ORDERS];
    int live = rank_orders(piece, orders);
    if (live == 0) return r;
    int* const known = std::find(orders, orders + live, W.finished_order);
    if (known != orders + live) std::rotate(orders, known, known + 1);
    r.counted = true;
    // 2. The sweep. Which order is cheapest is hard to tell beforehand (how soon the parts
    // that cannot join the first cell's are dropped depends on it), so each order in turn
    // gets a budget of states, and all of them a larger one when none finished, until one
    // does: at most a few times the cost of the cheapest order.
    bool done = false, first = true;
    for (std::int64_t budget = FIRST_SWEEP_BUDGET; !done && live > 0; budget *= SWEEP_BUDGET_GROWTH) {
        const bool last_round = budget >= LAST_SWEEP_BUDGET;
        for (int i = 0; i < live && !done;) {
            make_plan_in_order(piece, orders[i]);
            count_parity_bounds(piece, orders[i]);
            if (first && parity_bound_at(0, 0, false) <= enough) {
                // Nothing can beat "enough", in any order: say so without a sweep (the empty
                // set is still closed).
                r.closed = first_gain.even;
                return r;
            }
            first = false;
            find_joinable_slots(piece.cells);
            const sweep_end end =
                run_plan(piece, enough, start_once, keep_trace, last_round ? INT64_MAX : budget);
            done = end == sweep_end::done;
            if (done) W.finished_order = orders[i];
            if (end == sweep_end::out_of_room) {
                std::copy(orders + i + 1, orders + live, orders + i);  // this order cannot do it
                --live;
            } else {
                ++i;
            }
        }
    }
    if (!done) {
        r.counted = false;
        return r;
    }
    // 3. Only the first cell's part is left: even and unspent for a walk back to it (or the
    // empty set), odd for a walk that spent its odd end elsewhere.
    const state_set& last = *W.last;
    for (std::size_t k = 0; k < last.keys.size(); ++k) {
        const int code = code_at(last.keys[k], 0);
        const bool spent = (last.keys[k] >> END_SPENT_BIT) & 1;
        if ((code & 1) && spent) {
            if (first_gain.odd != NO_SET && last.counts[k] + first_gain.odd > r.open) {
                r.open = last.counts[k] + first_gain.odd;
                W.best_open = k;
            }
        } else if (!(code & 1) && !spent && first_gain.even != NO_SET &&
                   last.counts[k] + first_gain.even > r.closed) {
            r.closed = last.counts[k] + first_gain.even;
            W.best_closed = k;
        }
    }
    return r;
}

void trace_sweep(bool open, std::span<std::uint8_t, CELLS> chosen) {
    std::size_t best = open ? W.best_open : W.best_closed;
    for (std::size_t m = W.moments.size(); best != SIZE_MAX && m-- > 0;) {
        const std::uint32_t from = W.origins[W.moments[m].first + best];
        if (from & 1) {
            const moment& at = W.moments[m];
            chosen[at.cell] |= dir_bit(at.dir);
            chosen[at.cell + step_offset(at.dir)] |= dir_bit(opposite(at.dir));
        }
        best = from >> 1;
    }
}

void forget_kept_piece() {
    W.kept_cells.clear();
    W.kept_first_gain = {NO_SET, NO_SET};
    std::fill(W.parity_ready, W.parity_ready + ORDERS, false);
    W.finished_order = -1;
}

std::int64_t sweep_work() { return W.work; }

}  // namespace search_detail
