// Listing a turn's distinct results: a depth-first walk over steps that never goes twice
// through the same state (the point it stands on and the segments the turn has used), so
// that every result is reached by one order of steps only.
#include "ai/turn_results.h"

#include <cassert>
#include <vector>

#include "ai/window_checks.h"
#include "gfx/graphics2.h"

namespace strong_detail {
namespace {

using namespace search_detail;

// The states met in one listing, by their 128-bit names: an open-addressing table whose
// entries belong to the listing whose stamp they carry, so a new listing starts empty
// without clearing anything. A listing starts on a small front part of the table, which
// stays in the processor's cache, and doubles it when half full, up to a most, so that only
// a board with a huge touched region costs the memory and the slower probes.
constexpr int FIRST_TABLE_BITS = 10;
constexpr int MOST_TABLE_BITS = 20;

struct state_entry {
    key128 key;
    std::uint32_t stamp;
};

// The scratch state of the one listing running, kept for the whole run of the program.
struct listing {
    std::vector<state_entry> table = std::vector<state_entry>(std::size_t{1} << FIRST_TABLE_BITS);
    std::uint32_t mask = 0;  // the listing uses entries 0..mask
    std::uint32_t stamp = 0;
    std::uint32_t states = 0;
    std::vector<key128> moving;  // the entries of a listing while its part of the table doubles
    std::uint8_t path[GRID_SEGMENTS];
    int depth = 0;
    turn_list nothing_listed;  // the walk's output while it looks for one winning turn
};

listing L;

// A new stamp: every entry belongs to an earlier listing.
void new_stamp() {
    if (++L.stamp == 0) {
        // The stamp went round: every entry would look current, so clear them once.
        for (state_entry& e : L.table) e.stamp = 0;
        L.stamp = 1;
    }
}

// Puts an entry of the current listing into its slot; the key is not in the table.
void insert_state(const key128& key) {
    std::uint32_t i = static_cast<std::uint32_t>(key.lo) & L.mask;
    while (L.table[i].stamp == L.stamp) i = (i + 1) & L.mask;
    L.table[i] = {key, L.stamp};
}

// Doubles the listing's part of the table, keeping its entries.
void grow_table() {
    const std::size_t size = (std::size_t{L.mask} + 1) * 2;
    L.moving.clear();
    for (std::uint32_t i = 0; i <= L.mask; ++i)
        if (L.table[i].stamp == L.stamp) L.moving.push_back(L.table[i].key);
    if (L.table.size() < size) L.table.resize(size);
    new_stamp();
    L.mask = static_cast<std::uint32_t>(size - 1);
    for (const key128& k : L.moving) insert_state(k);
}

// True when the state is new to this listing (it is then recorded), false when met before
// or when the table is full at its most (the listing is then cut).
bool first_visit(const key128& key, bool& full) {
    if (L.states >= (L.mask + 1) / 2) {
        if (L.mask + 1 >= (1u << MOST_TABLE_BITS)) {
            full = true;
            return false;
        }
        grow_table();
    }
    std::uint32_t i = static_cast<std::uint32_t>(key.lo) & L.mask;
    while (L.table[i].stamp == L.stamp) {
        if (L.table[i].key == key) return false;
        i = (i + 1) & L.mask;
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
    value_board& b;
    const listing_caps& caps;
    turn_list& out;
    std::int64_t& steps;
    std::int64_t steps_at_start;
    const side_rules* wins_for = nullptr;  // set: look for one winning turn, list nothing
    bool won = false;                      // a winning turn was found
};

// Tries every step from `here`, the turn's segments named by `used`.
void walk_from(walk& w, int here, const key128& used) {
    for (int k = 0; k < 8; ++k) {
        const int d = w.order[k];
        if (w.b.used_ends(here) & dir_bit(d)) continue;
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
        use_segment(w.b, here, d);
        L.path[L.depth++] = static_cast<std::uint8_t>(d);
        bool full = false;
        if (!w.b.touched[to]) {
            // An untouched point ends the turn: a result, unless this one was found already.
            if (w.wins_for != nullptr) {
                w.won = landing_outcome(*w.wins_for, row_of(to), ball_locked(w.b, to)) == outcome::win;
            } else if (first_visit(next, full)) {
                const auto first = static_cast<std::uint32_t>(w.out.dirs.size());
                w.out.dirs.insert(w.out.dirs.end(), L.path, L.path + L.depth);
                w.out.results.push_back(
                    {to, first, static_cast<std::uint16_t>(L.depth), ball_locked(w.b, to), next});
            }
        } else if (!ball_locked(w.b, to) && first_visit(next, full)) {
            walk_from(w, to, next);
        }
        --L.depth;
        free_segment(w.b, here, d);
        if (full) w.out.cut = true;
        if (w.out.cut || w.won) return;
    }
}

}  // namespace

void count_look_ahead_step(std::int64_t& steps) {
    // What the window does is never read back, so the look-ahead does not depend on it.
    if (++steps % STEPS_BETWEEN_WINDOW_CHECKS == 0) handle_pending_events();
}

namespace {

// A fresh listing: a new stamp, nothing recorded.
void start_listing() {
    new_stamp();
    L.mask = (1u << FIRST_TABLE_BITS) - 1;
    L.states = 0;
    L.depth = 0;
}

}  // namespace

void list_turns(value_board& b, int goal_row, const listing_caps& caps, turn_list& out, std::int64_t& steps) {
    assert(b.touched[b.ball]);
    out.results.clear();
    out.dirs.clear();
    out.cut = false;
    start_listing();
    walk w{goal_row < row_of(b.ball) ? UP_FIRST : DOWN_FIRST, b, caps, out, steps, steps};
    walk_from(w, b.ball, key128{0, 0});
    assert(L.depth == 0);
}

turn_search find_winning_turn(value_board& b, const side_rules& rules, std::int64_t max_steps,
                              std::int64_t& steps) {
    assert(b.touched[b.ball]);
    // No result is listed, so the cap on results never applies.
    const listing_caps caps = {1, max_steps};
    L.nothing_listed.cut = false;
    start_listing();
    walk w{rules.attacked_row < row_of(b.ball) ? UP_FIRST : DOWN_FIRST,
           b,
           caps,
           L.nothing_listed,
           steps,
           steps,
           &rules};
    walk_from(w, b.ball, key128{0, 0});
    assert(L.depth == 0);
    if (w.won) return turn_search::found;
    return L.nothing_listed.cut ? turn_search::cut : turn_search::none;
}

void play_result(value_board& b, const turn_list& list, const turn_result& r) {
    int at = b.ball;
    for (std::uint32_t i = r.first; i < r.first + r.steps; ++i) at = play_step(b, at, list.dirs[i]);
    assert(at == r.landing);
    b.ball = r.landing;
    b.touch(r.landing);
}

void take_back_result(value_board& b, const turn_list& list, const turn_result& r, int start) {
    b.touched[r.landing] = false;
    int at = r.landing;
    for (std::uint32_t i = r.first + r.steps; i-- > r.first;) at = take_back_step(b, at, list.dirs[i]);
    assert(at == start);
    b.ball = start;
}

}  // namespace strong_detail
