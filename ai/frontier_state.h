// The states of the line-by-line count (ai/trail_sweep.cpp) and what is done to them: which
// frontier cells the set has reached, with what parity, which of them it joins up, and
// whether the odd end is spent, packed into one 64-bit key; and the set of a moment's
// states, each with its best worth and where it came from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace search_detail {
namespace frontier {

// Frontier cells a state can describe: the first cell and eleven more, enough for any cell of
// the pitch (a cell leaves the frontier once its row's next row is passed).
constexpr int MOST_SLOTS = 12;
// A state's key: the parity of every slot in the low bits (bit j: slot j is odd), so that
// the parity bounds read them at once; then whether the odd end is spent; then, four bits a
// slot, the label of the slot's piece (1..), 0 while the set has no segment at its cell.
constexpr int END_SPENT_BIT = MOST_SLOTS;
constexpr int FIRST_LABEL_SHIFT = END_SPENT_BIT + 1;
constexpr int LABEL_BITS = 4;
constexpr std::uint64_t LABEL_MASK = (1u << LABEL_BITS) - 1;
// A label no canonical state uses, for a piece just begun.
constexpr int NEW_LABEL = 15;

// One frontier state spelled out: by slot, its piece's label shifted left once with its
// parity in the low bit (0: no segment at the cell).
struct state {
    std::uint8_t code[MOST_SLOTS];
    bool end_spent;
};

inline int label_of(std::uint8_t code) { return code >> 1; }

// Where slot j's label sits in a key.
constexpr int label_shift(int j) { return FIRST_LABEL_SHIFT + LABEL_BITS * j; }

// The label of slot j in a key, and its code as a state spells it.
inline int label_at(std::uint64_t key, int j) {
    return static_cast<int>((key >> label_shift(j)) & LABEL_MASK);
}
inline int code_at(std::uint64_t key, int j) {
    return label_at(key, j) << 1 | static_cast<int>((key >> j) & 1);
}

// Relabels the pieces in order of first appearance, so equal states have equal keys, and
// packs the state into its key.
inline std::uint64_t pack(state& s, int slots) {
    std::uint8_t renamed[NEW_LABEL + 1] = {};
    int next = 1;
    std::uint64_t key = s.end_spent ? std::uint64_t{1} << END_SPENT_BIT : 0;
    for (int j = 0; j < slots; ++j) {
        std::uint8_t& c = s.code[j];
        if (c == 0) continue;
        const int label = label_of(c);
        if (renamed[label] == 0) renamed[label] = static_cast<std::uint8_t>(next++);
        c = static_cast<std::uint8_t>((renamed[label] << 1) | (c & 1));
        key |= std::uint64_t{c & 1u} << j | std::uint64_t{renamed[label]} << label_shift(j);
    }
    return key;
}

inline state unpack(std::uint64_t key, int slots) {
    state s{};
    s.end_spent = (key >> END_SPENT_BIT) & 1;
    for (int j = 0; j < slots; ++j) s.code[j] = static_cast<std::uint8_t>(code_at(key, j));
    return s;
}

// The states of one moment of the count, each with the most segments that reach it and the
// state of the moment before it came from (its place there, twice, plus 1 when the segment
// was taken): a list in order of arrival with an open-addressing index over it. Kept from
// call to call, so it only grows while the search runs.
struct state_set {
    std::vector<std::uint64_t> keys;
    std::vector<int> counts;
    std::vector<std::uint32_t> came_from;
    std::vector<std::uint32_t> slot_of;  // where each key sits in `index`
    std::vector<std::int32_t> index{std::vector<std::int32_t>(1024, -1)};

    void clear() {
        for (const std::uint32_t s : slot_of) index[s] = -1;
        keys.clear();
        counts.clear();
        came_from.clear();
        slot_of.clear();
    }

    static std::uint32_t hash(std::uint64_t key) {
        key ^= key >> 29;
        key *= 0xBF58476D1CE4E5B9ull;
        return static_cast<std::uint32_t>(key >> 32);
    }

    std::uint32_t find_slot(std::uint64_t key) const {
        const std::uint32_t mask = static_cast<std::uint32_t>(index.size() - 1);
        std::uint32_t s = hash(key) & mask;
        while (index[s] >= 0 && keys[static_cast<std::size_t>(index[s])] != key) s = (s + 1) & mask;
        return s;
    }

    void grow() {
        index.assign(index.size() * 2, -1);
        for (std::size_t i = 0; i < keys.size(); ++i) {
            const std::uint32_t s = find_slot(keys[i]);
            index[s] = static_cast<std::int32_t>(i);
            slot_of[i] = s;
        }
    }

    // Keeps the state with `count` segments, or the larger count if it is there already.
    void offer(std::uint64_t key, int count, std::uint32_t from) {
        if ((keys.size() + 1) * 2 > index.size()) grow();
        const std::uint32_t s = find_slot(key);
        if (index[s] >= 0) {
            const auto k = static_cast<std::size_t>(index[s]);
            if (count > counts[k]) {
                counts[k] = count;
                came_from[k] = from;
            }
            return;
        }
        index[s] = static_cast<std::int32_t>(keys.size());
        keys.push_back(key);
        counts.push_back(count);
        came_from.push_back(from);
        slot_of.push_back(s);
    }
};

// Takes the segment between frontier slots a and b into the state.
inline void take_segment(state& s, int a, int b, int slots) {
    const int la = label_of(s.code[a]), lb = label_of(s.code[b]);
    if (la == 0 && lb == 0) {
        s.code[a] = s.code[b] = (NEW_LABEL << 1) | 1;
    } else if (la == 0) {
        s.code[a] = static_cast<std::uint8_t>((lb << 1) | 1);
        s.code[b] ^= 1;
    } else if (lb == 0) {
        s.code[b] = static_cast<std::uint8_t>((la << 1) | 1);
        s.code[a] ^= 1;
    } else {
        s.code[a] ^= 1;
        s.code[b] ^= 1;
        if (la != lb)
            for (int j = 0; j < slots; ++j)
                if (label_of(s.code[j]) == lb)
                    s.code[j] = static_cast<std::uint8_t>((la << 1) | (s.code[j] & 1));
    }
}

// The parity pattern of a state: bit j set when slot j is odd.
inline unsigned parity_pattern(std::uint64_t key, int slots) {
    return static_cast<unsigned>(key) & ((1u << slots) - 1);
}

// The key with the segment between slots a and b taken, `a` the cell being reached (the
// last slot). Two cases keep the labels in order of first appearance and need only their
// parities flipped (and the new cell labelled): a segment inside one piece, and the new
// cell joining the piece of an earlier one. Any other is spelled out and relabelled.
inline std::uint64_t with_segment(std::uint64_t key, int a, int b, int slots) {
    const int la = label_at(key, a), lb = label_at(key, b);
    const std::uint64_t flips = std::uint64_t{1} << a | std::uint64_t{1} << b;
    if (la != 0 && la == lb) return key ^ flips;
    if (la == 0 && lb != 0 && a == slots - 1) return (key ^ flips) | std::uint64_t(lb) << label_shift(a);
    state s = unpack(key, slots);
    take_segment(s, a, b, slots);
    return pack(s, slots);
}

// Takes slot j out of the state `key` as its cell leaves the frontier, into `after`; false
// when that leaves the state impossible to finish.
inline bool retire(std::uint64_t key, int j, int slots, bool may_be_odd, std::uint64_t& after) {
    if (label_at(key, j) == 0) {
        // Nothing at the cell (so it is even): the parities and labels above it just move
        // down one slot.
        const std::uint64_t parity_below = (std::uint64_t{1} << j) - 1;
        const std::uint64_t parities = key & ((std::uint64_t{1} << MOST_SLOTS) - 1);
        const std::uint64_t labels = key >> FIRST_LABEL_SHIFT;
        const std::uint64_t labels_below = (std::uint64_t{1} << (LABEL_BITS * j)) - 1;
        after = (parities & parity_below) | ((parities >> 1) & ~parity_below) |
                (key & (std::uint64_t{1} << END_SPENT_BIT)) |
                ((labels & labels_below) | ((labels >> LABEL_BITS) & ~labels_below)) << FIRST_LABEL_SHIFT;
        return true;
    }
    state s = unpack(key, slots);
    const std::uint8_t c = s.code[j];
    if (c & 1) {
        // An odd cell other than the first must be the one end, and there is one.
        if (!may_be_odd || s.end_spent) return false;
        s.end_spent = true;
    }
    bool piece_goes_on = false;
    for (int k = 0; k < slots; ++k)
        if (k != j && label_of(s.code[k]) == label_of(c)) piece_goes_on = true;
    if (!piece_goes_on) return false;  // a part without the first cell, finished
    for (int k = j; k + 1 < slots; ++k) s.code[k] = s.code[k + 1];
    s.code[slots - 1] = 0;
    after = pack(s, slots - 1);
    return true;
}

}  // namespace frontier
}  // namespace search_detail
