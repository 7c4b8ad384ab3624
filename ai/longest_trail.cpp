// The longest trail of a component, counted block by block. A walk from the start that
// uses each segment once can cross a cut cell (one whose removal splits the component)
// only into the part beyond it and back, or into it to end there: what it does in each
// block (a largest part with no cut cell of its own) depends on the rest only through the
// block's cut cells. So for the blocks hanging below a cut cell u, seen from the start,
// two numbers say all: the most segments of a closed walk from u back to u in them (0 when
// it stays out), and of a walk from u that ends on an end cell in them. Those are counted
// once per block, from the farthest blocks in, each block's cut cells bringing in what hangs
// below them as gains (ai/trail_sweep.h): reaching u is worth its closed walks, and being
// odd at u (the walk's end lying beyond it) is worth the best walk that ends there instead
// of its closed walk. The blocks at the start are counted last, with the caller's "enough".
// What lies beyond a bridge with no end cell beyond it is left out: a trail that crossed the
// bridge could not come back over it to end.
// A block and all it holds below are named by a key, so a block met again in the same
// search, as every sibling position meets most of its parent's, is not counted again.
#include "ai/longest_trail.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "ai/segment_bits.h"
#include "ai/trail_sweep.h"

namespace search_detail {
namespace {

// One segment, by a cell at its end and its direction from there.
struct edge {
    int cell, dir;
};

// One block of the component, with the start's side of it first.
struct block {
    int attach;                         // its cell nearest the start (the start itself for the first blocks)
    int first_cell, cells;              // its cells in `block_cells`, `attach` first
    int first_edge, edges;              // its segments in `block_edges`
    key128 key;                         // its segments, its end cells and all it holds below
    int closed, open;                   // the two numbers for what hangs below `attach` through it
    const struct counted_block* known;  // its memory, for a block below the start
    bool upper;                         // counted in the count from the start (see mark_upper_blocks)
    bool unusable;                      // no trail from the start can use it (see mark_unusable_blocks)
};

// Blocks with more segments than this are not counted alone, exactly, but in the count from
// the start, where the caller's bound drops what cannot matter: an exact count of a large
// block costs far more than that.
constexpr int MOST_SEGMENTS_COUNTED_ALONE = 40;

// Memory of blocks counted in this search, by key and attachment.
struct key_hash {
    std::size_t operator()(const key128& k) const { return static_cast<std::size_t>(k.hi ^ (k.lo >> 1)); }
};
struct counted_block {
    int closed, open;
    std::vector<edge> closed_set, open_set;  // the segments of its best walk of each kind
};
// Blocks kept before the memory is emptied: a net, far above a search's needs.
constexpr std::size_t MOST_REMEMBERED_BLOCKS = std::size_t{1} << 16;

// Everything the counts work in, kept from count to count for the whole run (one thread,
// one count at a time); the memory of blocks lives for one search.
struct trail_scratch {
    // The depth-first walk that finds the blocks.
    std::uint32_t seen[CELLS];
    std::uint32_t mark = 0;
    int order[CELLS], low[CELLS];
    std::vector<block> blocks;
    std::vector<int> block_cells;
    std::vector<edge> block_edges;
    std::vector<edge> edge_stack;
    std::uint32_t in_block[CELLS];
    std::uint32_t block_mark = 0;
    bool upper_below[CELLS];    // a block counted from the start hangs below the cell
    bool end_below[CELLS];      // an end cell lies in the blocks hanging below the cell
    bool unusable_cell[CELLS];  // the cell lies in an unusable block, not as its attachment
    block upper;                // the blocks counted from the start, as one piece
    // By cell: what hangs below it (closed walks summed, the best gain of ending beyond it
    // and the block that gives it, the keys of its blocks), and the gains the sweeps read.
    int closed_below[CELLS], best_end_below[CELLS], end_block[CELLS];
    key128 key_below[CELLS];
    int touched_gain[CELLS], end_gain[CELLS];
    std::uint8_t piece_out[CELLS];
    std::unordered_map<key128, counted_block, key_hash> remembered;
    // The longest trail's segments by cell, a block's own while it is traced, and the
    // breadth-first scratch of walking them.
    std::uint8_t chosen[CELLS], piece_chosen[CELLS];
    int reach_queue[CELLS];
    std::uint32_t reach_seen[CELLS], reach_mark = 0;
};

trail_scratch T;

// The key of an end cell, apart from the keys of segments and of cells used as attachments.
key128 end_key(int cell) { return {std::rotl(KEYS.point[cell].lo, 17), std::rotl(KEYS.point[cell].hi, 31)}; }

// Pops the segments of the block that the segment (attach, dir) opens off the stack.
void close_block(int attach, int dir) {
    block b{};
    b.attach = attach;
    b.first_cell = static_cast<int>(T.block_cells.size());
    b.first_edge = static_cast<int>(T.block_edges.size());
    const std::uint32_t mark = ++T.block_mark;
    T.block_cells.push_back(attach);
    T.in_block[attach] = mark;
    for (;;) {
        const edge e = T.edge_stack.back();
        T.edge_stack.pop_back();
        T.block_edges.push_back(e);
        for (const int c : {e.cell, e.cell + step_offset(e.dir)})
            if (T.in_block[c] != mark) {
                T.in_block[c] = mark;
                T.block_cells.push_back(c);
            }
        if (e.cell == attach && e.dir == dir) break;
    }
    b.cells = static_cast<int>(T.block_cells.size()) - b.first_cell;
    b.edges = static_cast<int>(T.block_edges.size()) - b.first_edge;
    T.blocks.push_back(b);
}

// Finds the blocks of the component from the start (Tarjan's walk), each listed once its
// blocks below are: the farthest first.
void find_blocks(int start, std::span<const std::uint8_t, CELLS> out) {
    struct frame {
        int cell, next_dir, from_dir;
    };
    frame stack[CELLS];
    int depth = 0, time = 0;
    const std::uint32_t mark = ++T.mark;
    T.blocks.clear();
    T.block_cells.clear();
    T.block_edges.clear();
    T.edge_stack.clear();
    T.seen[start] = mark;
    T.order[start] = T.low[start] = time++;
    stack[depth++] = {start, 1, 0};
    while (depth > 0) {
        frame& f = stack[depth - 1];
        const int c = f.cell;
        int d = f.next_dir;
        const int back_dir = f.from_dir == 0 ? 0 : opposite(f.from_dir);  // the segment it came by
        while (d <= 8 && (!(out[c] & dir_bit(d)) || d == back_dir)) ++d;
        if (d > 8) {
            --depth;
            if (depth > 0) {
                const int parent = stack[depth - 1].cell;
                T.low[parent] = std::min(T.low[parent], T.low[c]);
                if (T.low[c] >= T.order[parent]) close_block(parent, f.from_dir);
            }
            continue;
        }
        f.next_dir = d + 1;
        const int to = c + step_offset(d);
        if (T.seen[to] != mark) {
            T.seen[to] = mark;
            T.order[to] = T.low[to] = time++;
            T.edge_stack.push_back({c, d});
            stack[depth++] = {to, 1, d};
        } else if (T.order[to] < T.order[c]) {
            T.edge_stack.push_back({c, d});
            T.low[c] = std::min(T.low[c], T.order[to]);
        }
    }
}

// Marks the blocks no trail from the start can use: a bridge with no end cell beyond it, and
// every block beyond such a bridge. A trail that crossed it could not come back over it to
// end, and a closed walk never crosses a bridge. Left in, they would only loosen the bounds
// of the count that holds them, and a large one would pull the blocks between it and the
// start into the count from the start.
void mark_unusable_blocks(std::span<const bool, CELLS> is_end) {
    // 1. From the farthest blocks in: whether an end cell lies beyond each block's attachment.
    for (block& b : T.blocks) {
        bool ends_beyond = false;
        for (int k = 1; k < b.cells; ++k) {
            const int c = T.block_cells[b.first_cell + k];
            ends_beyond = ends_beyond || is_end[c] || T.end_below[c];
        }
        if (ends_beyond) T.end_below[b.attach] = true;
        b.unusable = b.edges == 1 && !ends_beyond;
    }
    // 2. From the start out: what hangs below an unusable block is unusable too.
    for (auto b = T.blocks.rbegin(); b != T.blocks.rend(); ++b) {
        b->unusable = b->unusable || T.unusable_cell[b->attach];
        if (!b->unusable) continue;
        b->closed = 0;
        b->open = NO_SET;
        for (int k = 1; k < b->cells; ++k) T.unusable_cell[T.block_cells[b->first_cell + k]] = true;
    }
}

// Marks the blocks counted from the start: the large ones and every block between one of
// them and the start (what is counted alone hangs below what is counted from the start);
// the largest block at the start when there is none such. False when no block is usable.
bool mark_upper_blocks(int start) {
    int largest_at_start = -1;
    for (std::size_t i = 0; i < T.blocks.size(); ++i) {
        block& b = T.blocks[i];
        b.upper = false;
        if (b.unusable) continue;
        b.upper = b.edges > MOST_SEGMENTS_COUNTED_ALONE;
        for (int k = 1; k < b.cells && !b.upper; ++k)
            b.upper = T.upper_below[T.block_cells[b.first_cell + k]];
        if (b.upper) T.upper_below[b.attach] = true;
        if (b.attach == start &&
            (largest_at_start < 0 || b.edges > T.blocks[static_cast<std::size_t>(largest_at_start)].edges))
            largest_at_start = static_cast<int>(i);
    }
    if (largest_at_start >= 0 && !T.upper_below[start])
        T.blocks[static_cast<std::size_t>(largest_at_start)].upper = true;
    return largest_at_start >= 0 || T.upper_below[start];
}

// Gathers the blocks counted from the start into one piece, the start first.
void gather_upper_piece(int start) {
    block& u = T.upper;
    u = block{};
    u.attach = start;
    u.first_cell = static_cast<int>(T.block_cells.size());
    u.first_edge = static_cast<int>(T.block_edges.size());
    u.upper = true;
    const std::uint32_t mark = ++T.block_mark;
    T.block_cells.push_back(start);
    T.in_block[start] = mark;
    for (std::size_t i = 0; i < T.blocks.size(); ++i) {
        const block b = T.blocks[i];  // a copy: the lists below grow
        if (!b.upper) continue;
        for (int k = 0; k < b.cells; ++k) {
            const int c = T.block_cells[static_cast<std::size_t>(b.first_cell + k)];
            if (T.in_block[c] == mark) continue;
            T.in_block[c] = mark;
            T.block_cells.push_back(c);
        }
        for (int k = 0; k < b.edges; ++k)
            T.block_edges.push_back(T.block_edges[static_cast<std::size_t>(b.first_edge + k)]);
    }
    u.cells = static_cast<int>(T.block_cells.size()) - u.first_cell;
    u.edges = static_cast<int>(T.block_edges.size()) - u.first_edge;
}

// The block's cells, its attachment first.
std::span<const int> cells_of(const block& b) {
    return std::span<const int>(T.block_cells)
        .subspan(static_cast<std::size_t>(b.first_cell), static_cast<std::size_t>(b.cells));
}

// The gain of a walk's end at the cell: ending there, or beyond it below.
int end_gain_at(int cell, std::span<const bool, CELLS> is_end) {
    return std::max(is_end[cell] ? 0 : NO_SET, T.best_end_below[cell]);
}

// Sets the block's segments into piece_out and the gains of its cells below the attachment.
void prepare_block(const block& b, std::span<const bool, CELLS> is_end) {
    for (int i = 0; i < b.cells; ++i) {
        const int c = T.block_cells[b.first_cell + i];
        T.piece_out[c] = 0;
        T.touched_gain[c] = T.closed_below[c];
        T.end_gain[c] = end_gain_at(c, is_end);
    }
    for (int i = 0; i < b.edges; ++i) {
        const edge e = T.block_edges[b.first_edge + i];
        T.piece_out[e.cell] |= dir_bit(e.dir);
        T.piece_out[e.cell + step_offset(e.dir)] |= dir_bit(opposite(e.dir));
    }
}

// The two numbers of a block whose cells below the attachment are ready, with the gains of
// its attachment; false when the block cannot be counted.
bool count_block(block& b, std::span<const bool, CELLS> is_end, first_cell_gain at_attach, int enough,
                 bool start_once, bool keep_trace) {
    if (b.edges == 1) {
        // A bridge: crossed once to walk on beyond it, never part of a closed walk.
        const int far = T.block_cells[b.first_cell + 1];
        const int end = end_gain_at(far, is_end);
        b.closed = at_attach.even;
        b.open =
            end == NO_SET || at_attach.odd == NO_SET ? NO_SET : 1 + T.closed_below[far] + end + at_attach.odd;
        return true;
    }
    prepare_block(b, is_end);
    const sweep_result r = sweep_piece({cells_of(b), T.piece_out, T.touched_gain, T.end_gain, at_attach},
                                       enough, start_once, keep_trace);
    b.closed = r.closed;
    b.open = r.open;
    return r.counted;
}

// The gains of an attachment below the start: none.
constexpr first_cell_gain PLAIN_ATTACHMENT{0, 0};

// Forgets what was chosen in the block being traced.
void clear_traced(const block& b) {
    for (int i = 0; i < b.cells; ++i) T.piece_chosen[T.block_cells[b.first_cell + i]] = 0;
}

// Marks one segment chosen for the block being traced, at both its ends.
void choose(const edge& e) {
    T.piece_chosen[e.cell] |= dir_bit(e.dir);
    T.piece_chosen[e.cell + step_offset(e.dir)] |= dir_bit(opposite(e.dir));
}

// The segments of the block's best walk of one kind, from the trace its count just kept.
void keep_traced_set(const block& b, bool open, std::vector<edge>& set) {
    clear_traced(b);
    trace_sweep(open, T.piece_chosen);
    for (int i = 0; i < b.edges; ++i) {
        const edge e = T.block_edges[b.first_edge + i];
        if (T.piece_chosen[e.cell] & dir_bit(e.dir)) set.push_back(e);
    }
}

// Counts every block below the start, farthest first, and folds each into its attachment.
bool count_blocks_below(int start, std::span<const bool, CELLS> is_end) {
    for (block& b : T.blocks) {
        b.key = {};
        for (int i = 0; i < b.edges; ++i)
            b.key ^= segment_key(T.block_edges[b.first_edge + i].cell, T.block_edges[b.first_edge + i].dir);
        for (int i = 1; i < b.cells; ++i) {
            const int c = T.block_cells[b.first_cell + i];
            b.key ^= T.key_below[c];
            if (is_end[c]) b.key ^= end_key(c);
        }
        if (b.attach == start || b.upper || b.unusable) continue;
        key128 named = b.key;
        named ^= KEYS.point[b.attach];
        auto known = T.remembered.find(named);
        if (known == T.remembered.end()) {
            // Counted with its trace, so that a trail through it never needs it counted again.
            if (!count_block(b, is_end, PLAIN_ATTACHMENT, SWEEP_EXACT, false, true)) return false;
            counted_block counted{b.closed, b.open, {}, {}};
            if (b.edges > 1) {
                if (b.closed != NO_SET) keep_traced_set(b, false, counted.closed_set);
                if (b.open != NO_SET) keep_traced_set(b, true, counted.open_set);
            }
            known = T.remembered.emplace(named, std::move(counted)).first;
        }
        b.closed = known->second.closed;
        b.open = known->second.open;
        b.known = &known->second;
        const int index = static_cast<int>(&b - T.blocks.data());
        T.closed_below[b.attach] += b.closed;
        T.key_below[b.attach] ^= b.key;
        if (b.open != NO_SET && b.open - b.closed > T.best_end_below[b.attach]) {
            T.best_end_below[b.attach] = b.open - b.closed;
            T.end_block[b.attach] = index;
        }
    }
    return true;
}

void trace_block(int index, bool open, bool start_once, std::span<const bool, CELLS> is_end);

// Adds what hangs below a cell the trail reaches: the closed walks of its blocks, and the
// walk that ends beyond it when the trail is odd there for that reason.
void trace_below(int cell, bool odd, std::span<const bool, CELLS> is_end) {
    const bool ends_beyond = odd && !(is_end[cell] && T.best_end_below[cell] <= 0);
    for (std::size_t i = 0; i < T.blocks.size(); ++i) {
        const block& b = T.blocks[i];
        if (b.attach != cell || b.upper) continue;
        const bool the_end = ends_beyond && T.end_block[cell] == static_cast<int>(i);
        if (the_end || b.closed > 0) trace_block(static_cast<int>(i), the_end, false, is_end);
    }
}

// Adds the block's traced segments (in piece_chosen) to the trail, then what hangs below
// the cells they reach; the cells are read first, as the blocks below reuse piece_chosen.
void add_traced(const block& b, std::span<const bool, CELLS> is_end) {
    int reached[CELLS];
    bool odd[CELLS];
    int n = 0;
    for (int i = 0; i < b.cells; ++i) {
        const int c = T.block_cells[b.first_cell + i];
        T.chosen[c] |= T.piece_chosen[c];
        if (i == 0 || T.piece_chosen[c] == 0) continue;
        reached[n] = c;
        odd[n++] = (std::popcount(T.piece_chosen[c]) & 1) != 0;
    }
    for (int k = 0; k < n; ++k) trace_below(reached[k], odd[k], is_end);
}

// Adds the segments of the block's best walk of the kind asked for to the trail, and what
// hangs below the cells it reaches: as its memory kept them, or counted again with a trace.
void trace_block(int index, bool open, bool start_once, std::span<const bool, CELLS> is_end) {
    const block& b = T.blocks[static_cast<std::size_t>(index)];
    clear_traced(b);
    if (b.edges == 1) {
        if (open) choose(T.block_edges[b.first_edge]);  // a bridge is crossed or left out
    } else if (b.known != nullptr) {
        for (const edge e : open ? b.known->open_set : b.known->closed_set) choose(e);
    } else {
        block copy = b;
        count_block(copy, is_end, start_once ? first_cell_gain{NO_SET, 0} : PLAIN_ATTACHMENT, SWEEP_EXACT,
                    start_once, true);
        trace_sweep(open, T.piece_chosen);
    }
    add_traced(b, is_end);
}

// The same for the piece counted from the start, whose count kept its trace.
void trace_upper(bool open, std::span<const bool, CELLS> is_end) {
    const block& b = T.upper;
    clear_traced(b);
    if (b.edges == 1) {
        if (open) choose(T.block_edges[static_cast<std::size_t>(b.first_edge)]);
    } else {
        trace_sweep(open, T.piece_chosen);
    }
    add_traced(b, is_end);
}

// True when `to` can still reach `from` over the chosen segments, the one between them
// apart: stepping along it then does not cut the rest of the trail off.
bool reachable_without(int from, int d) {
    const int to = from + step_offset(d);
    const std::uint32_t mark = ++T.reach_mark;
    int head = 0, tail = 0;
    T.reach_queue[tail++] = to;
    T.reach_seen[to] = mark;
    while (head < tail) {
        const int c = T.reach_queue[head++];
        if (c == from) return true;
        for (unsigned rest = T.chosen[c]; rest != 0; rest &= rest - 1) {
            const int e = std::countr_zero(rest) + 1;
            if (c == to && e == opposite(d)) continue;
            const int next = c + step_offset(e);
            if (T.reach_seen[next] == mark) continue;
            T.reach_seen[next] = mark;
            T.reach_queue[tail++] = next;
        }
    }
    return false;
}

// Walks every chosen segment once from `start` (Fleury's rule: never along a segment that
// would leave the rest unreachable while another is open), the smaller direction first.
// Returns the steps walked.
int walk_chosen(int start, std::uint8_t* trail) {
    int here = start, steps = 0;
    while (T.chosen[here] != 0) {
        int take = 0;
        for (unsigned rest = T.chosen[here]; rest != 0; rest &= rest - 1) {
            const int d = std::countr_zero(rest) + 1;
            if (std::popcount(T.chosen[here]) == 1 || reachable_without(here, d)) {
                take = d;
                break;
            }
        }
        const int to = here + step_offset(take);
        T.chosen[here] &= static_cast<std::uint8_t>(~dir_bit(take));
        T.chosen[to] &= static_cast<std::uint8_t>(~dir_bit(opposite(take)));
        trail[steps++] = static_cast<std::uint8_t>(take);
        here = to;
    }
    return steps;
}

// How the blocks at the start make the longest trail: the piece counted from the start, the
// other blocks at the start, and the one the trail ends in.
struct start_choice {
    std::vector<int> others;
    int other_end = -1;  // the other block the trail ends in; -1: none, or the start itself
    int longest = -1;    // -1 when no trail ends
    bool ends_in_upper = false, ends_in_other = false;
};

// The blocks at the start. The trail takes one of them to its end and closed walks in the
// others (only the one, when it may use the start once); or closed walks alone, when the
// start is an end cell itself. The piece counted from the start is counted last, with the
// caller's bound and the other blocks' numbers as the start's gains, keeping its trace when
// one is wanted. False when a block cannot be counted.
bool count_blocks_at_start(int start, std::span<const bool, CELLS> is_end, int enough, bool start_once,
                           bool keep_trace, start_choice& c) {
    for (std::size_t i = 0; i < T.blocks.size(); ++i)
        if (T.blocks[i].attach == start && !T.blocks[i].upper && !T.blocks[i].unusable)
            c.others.push_back(static_cast<int>(i));
    int closed_sum = 0;                           // the others' closed walks
    int best_other = is_end[start] ? 0 : NO_SET;  // ending at the start, or in the best other block
    for (const int i : c.others) {
        block& b = T.blocks[static_cast<std::size_t>(i)];
        const first_cell_gain own = start_once ? first_cell_gain{NO_SET, 0} : PLAIN_ATTACHMENT;
        if (!count_block(b, is_end, own, SWEEP_EXACT, start_once, false)) return false;
        const int gain = b.open == NO_SET ? NO_SET : start_once ? b.open : b.open - b.closed;
        if (!start_once) closed_sum += b.closed;
        if (gain > best_other) {
            best_other = gain;
            c.other_end = i;
        }
    }
    // With the start used once, a walk in one block leaves the others out.
    const first_cell_gain at_start =
        start_once ? first_cell_gain{NO_SET, 0}
                   : first_cell_gain{best_other == NO_SET ? NO_SET : closed_sum + best_other, closed_sum};
    block& u = T.upper;
    if (!count_block(u, is_end, at_start, enough, start_once, keep_trace)) return false;
    const int in_upper = std::max(u.open, u.closed);
    c.longest = start_once ? std::max(in_upper, best_other) : in_upper;
    c.ends_in_upper = u.open >= u.closed && u.open != NO_SET;
    c.ends_in_other = start_once && c.other_end >= 0 && best_other > in_upper;
    if (c.longest == NO_SET) c.longest = -1;
    return true;
}

// Gathers the longest trail's segments, block by block from the start, into `chosen`. The
// piece counted from the start kept its trace; the other blocks at the start are counted
// again to trace them.
void trace_longest(const start_choice& c, bool start_once, std::span<const bool, CELLS> is_end) {
    if (start_once) {
        if (c.ends_in_other)
            trace_block(c.other_end, true, true, is_end);
        else if (T.upper.open != NO_SET && T.upper.open == c.longest)
            trace_upper(true, is_end);
        return;
    }
    trace_upper(c.ends_in_upper, is_end);
    for (const int i : c.others) {
        const bool the_end = !c.ends_in_upper && i == c.other_end;
        if (the_end || T.blocks[static_cast<std::size_t>(i)].closed > 0)
            trace_block(i, the_end, false, is_end);
    }
}

}  // namespace

int longest_trail_steps(const trail_component& component, int enough, bool start_once, std::uint8_t* trail) {
    const int start = component.start();
    const std::span<const bool, CELLS> is_end = component.is_end;
    // 1. The blocks, and the numbers of every one below the start.
    for (const int c : component.cells) {
        T.closed_below[c] = 0;
        T.best_end_below[c] = NO_SET;
        T.end_block[c] = -1;
        T.key_below[c] = {};
        T.chosen[c] = 0;
        T.upper_below[c] = false;
        T.end_below[c] = false;
        T.unusable_cell[c] = false;
    }
    // The memory is emptied between counts only, so that a block's memory stays put in one.
    if (T.remembered.size() >= MOST_REMEMBERED_BLOCKS) T.remembered.clear();
    find_blocks(start, component.free_segments);
    // No segment to walk, or none a trail can use.
    if (T.blocks.empty()) return std::max(is_end[start] ? 0 : -1, enough);
    mark_unusable_blocks(is_end);
    if (!mark_upper_blocks(start)) return std::max(is_end[start] ? 0 : -1, enough);
    if (!count_blocks_below(start, is_end)) return TRAIL_NOT_COUNTED;
    gather_upper_piece(start);
    // 2. The blocks at the start, and with them the longest trail.
    start_choice choice;
    if (!count_blocks_at_start(start, is_end, enough, start_once, trail != nullptr, choice))
        return TRAIL_NOT_COUNTED;
    if (trail == nullptr || choice.longest <= enough || choice.longest < 0)
        return std::max(choice.longest, enough);
    // 3. The trail: its segments, then walked.
    trace_longest(choice, start_once, is_end);
    const int walked = walk_chosen(start, trail);
    assert(walked == choice.longest);
    (void)walked;
    return choice.longest;
}

void forget_counted_blocks() {
    T.remembered.clear();
    forget_kept_piece();
}

std::int64_t trail_count_work() { return sweep_work(); }

}  // namespace search_detail
