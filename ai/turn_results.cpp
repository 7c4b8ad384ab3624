// Listing a turn's distinct results: a depth-first walk over steps that never goes twice
// through the same state (the point it stands on and the segments the turn has used), so
// that every result is reached by one order of steps only.
#include "ai/turn_results.h"

#include <cassert>

#include "gfx/graphics2.h"

namespace strong_detail {
namespace {

using namespace search_detail;

// Steps between two calls that let the window answer while a long look-ahead runs.
constexpr std::int64_t STEPS_BETWEEN_WINDOW_CHECKS = 4096;

// The states met in one listing, by their 128-bit names: an open-addressing table whose
// entries belong to the listing whose stamp they carry, so a new listing starts empty
// without clearing anything.
constexpr int STATE_TABLE_BITS = 17;
constexpr std::uint32_t STATE_TABLE_SIZE = 1u << STATE_TABLE_BITS;
// A listing stops when its table is this full, long before probing gets slow.
constexpr std::uint32_t MOST_STATES = STATE_TABLE_SIZE / 2;

struct state_entry {
    key128 key;
    std::uint32_t stamp;
};

struct listing {
    state_entry table[STATE_TABLE_SIZE];
    std::uint32_t stamp = 0;
    std::uint32_t states = 0;
    std::uint8_t path[GRID_SEGMENTS];
    int depth = 0;
};

listing L;

// True when the state is new to this listing (it is then recorded), false when met before
// or when the table is full (the listing is then cut).
bool first_visit(const key128& key, bool& full) {
    if (L.states >= MOST_STATES) {
        full = true;
        return false;
    }
    std::uint32_t i = static_cast<std::uint32_t>(key.lo) & (STATE_TABLE_SIZE - 1);
    while (L.table[i].stamp == L.stamp) {
        if (L.table[i].key == key) return false;
        i = (i + 1) & (STATE_TABLE_SIZE - 1);
    }
    L.table[i] = {key, L.stamp};
    ++L.states;
    return true;
}

// The order of the steps tried at every point: straight towards the goal first, then
// aslant, across, aslant away and straight away.
constexpr int UP_FIRST[8] = {1, 2, 8, 3, 7, 4, 6, 5};
constexpr int DOWN_FIRST[8] = {5, 4, 6, 3, 7, 2, 8, 1};

struct walk {
    const int* order;
    play_board& b;
    const listing_caps& caps;
    turn_list& out;
    std::int64_t& steps;
    std::int64_t steps_at_start;
};

// Tries every step from `here`, the turn's segments named by `used`.
void walk_from(walk& w, int here, const key128& used) {
    for (int k = 0; k < 8; ++k) {
        const int d = w.order[k];
        if (w.b.closed[here] & dir_bit(d)) continue;
        if (static_cast<int>(w.out.results.size()) >= w.caps.max_results ||
            w.steps - w.steps_at_start >= w.caps.max_steps) {
            w.out.cut = true;
            return;
        }
        count_look_ahead_step(w.steps);
        const int to = here + step_offset(d);
        // The segments used name the state: the point a walk stands on is where the trail
        // they make ends (the one point besides the ball with an odd number of them, or the
        // ball when there is none).
        key128 next = used;
        next ^= segment_key(here, d);
        use_segment(w.b.closed, here, d);
        L.path[L.depth++] = static_cast<std::uint8_t>(d);
        bool full = false;
        if (!w.b.touched[to]) {
            // An untouched point ends the turn: a result, unless this one was found already.
            if (first_visit(next, full)) {
                const auto first = static_cast<std::uint32_t>(w.out.dirs.size());
                w.out.dirs.insert(w.out.dirs.end(), L.path, L.path + L.depth);
                w.out.results.push_back(
                    {to, first, static_cast<std::uint16_t>(L.depth), w.b.closed[to] == 0xFF});
            }
        } else if (w.b.closed[to] != 0xFF && first_visit(next, full)) {
            walk_from(w, to, next);
        }
        --L.depth;
        free_segment(w.b.closed, here, d);
        if (full) w.out.cut = true;
        if (w.out.cut) return;
    }
}

}  // namespace

void count_look_ahead_step(std::int64_t& steps) {
    // What the window does is never read back, so the look-ahead does not depend on it.
    if (++steps % STEPS_BETWEEN_WINDOW_CHECKS == 0) handle_pending_events();
}

play_board board_from_globals() {
    assert(board_is_consistent());
    play_board b{};
    read_board(b.closed, b.touched);
    b.ball = cell_of(xm, ym);
    b.touched[b.ball] = true;
    return b;
}

void list_turns(play_board& b, int goal_row, const listing_caps& caps, turn_list& out, std::int64_t& steps) {
    assert(b.touched[b.ball]);
    out.results.clear();
    out.dirs.clear();
    out.cut = false;
    if (++L.stamp == 0) {
        // The stamp went round: every entry would look current, so clear them once.
        for (state_entry& e : L.table) e.stamp = 0;
        L.stamp = 1;
    }
    L.states = 0;
    L.depth = 0;
    walk w{goal_row < row_of(b.ball) ? UP_FIRST : DOWN_FIRST, b, caps, out, steps, steps};
    walk_from(w, b.ball, key128{0, 0});
    assert(L.depth == 0);
}

void play_result(play_board& b, const turn_list& list, const turn_result& r) {
    int at = b.ball;
    for (std::uint32_t i = r.first; i < r.first + r.steps; ++i) {
        use_segment(b.closed, at, list.dirs[i]);
        at += step_offset(list.dirs[i]);
    }
    assert(at == r.landing);
    b.ball = r.landing;
    b.touched[r.landing] = true;
}

void take_back_result(play_board& b, const turn_list& list, const turn_result& r, int start) {
    b.touched[r.landing] = false;
    int at = start;
    for (std::uint32_t i = r.first; i < r.first + r.steps; ++i) {
        free_segment(b.closed, at, list.dirs[i]);
        at += step_offset(list.dirs[i]);
    }
    b.ball = start;
}

}  // namespace strong_detail
