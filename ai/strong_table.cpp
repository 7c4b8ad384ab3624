// The strong computer's table of positions: one slot a key, stamped by the choice that
// wrote it, so a new choice starts with an empty table without clearing it.
#include "ai/strong_table.h"

#include <vector>

namespace strong_detail {
namespace {

using search_detail::key128;

constexpr int TABLE_BITS = 17;
constexpr std::uint32_t TABLE_SIZE = 1u << TABLE_BITS;

// The table, kept for the whole run of the program once the strong computer first chooses
// (a game against the classic computer never allocates it).
struct position_table {
    std::vector<table_entry> slots;
    std::uint32_t stamp = 0;
};

position_table T;

table_entry& slot_of(const key128& key) {
    return T.slots[static_cast<std::uint32_t>(key.lo) & (TABLE_SIZE - 1)];
}

}  // namespace

void forget_table() {
    if (T.slots.empty()) T.slots.resize(TABLE_SIZE);
    if (++T.stamp == 0) {
        for (table_entry& e : T.slots) e.stamp = 0;
        T.stamp = 1;
    }
}

const table_entry* find_position(const key128& key) {
    const table_entry& e = slot_of(key);
    return e.stamp == T.stamp && e.key == key ? &e : nullptr;
}

void record_position(const key128& key, int depth, int value, value_bound bound, int best) {
    table_entry& e = slot_of(key);
    const bool same = e.stamp == T.stamp && e.key == key;
    // Another position of this choice keeps the slot when it was looked at deeper.
    if (e.stamp == T.stamp && !same && e.depth > depth) return;
    if (same && e.depth > depth) {
        if (best >= 0) e.best = best;
        return;
    }
    e = {key, T.stamp, value, static_cast<std::int16_t>(depth), bound, best};
}

}  // namespace strong_detail
