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
// A frontier cell's code: 0 while the set has no segment at it, else its piece's label
// (1..) shifted left once, with the parity of its segments in the low bit.
constexpr int CODE_BITS = 5;
constexpr std::uint64_t CODE_MASK = (1u << CODE_BITS) - 1;
// Where the state keeps that the odd end is spent (the first cell's code below it, the other
// cells' codes above it).
constexpr int END_SPENT_BIT = CODE_BITS;
constexpr int FIRST_SLOT_SHIFT = CODE_BITS + 1;
// A label no canonical state uses, for a piece just begun.
constexpr int NEW_LABEL = 15;

// One frontier state spelled out.
struct state {
    std::uint8_t code[MOST_SLOTS];
    bool end_spent;
};

inline int label_of(std::uint8_t code) { return code >> 1; }

// Where slot j's code sits in a key.
constexpr int slot_shift(int j) { return j == 0 ? 0 : FIRST_SLOT_SHIFT + CODE_BITS * (j - 1); }

// Relabels the pieces in order of first appearance, so equal states have equal keys, and
// packs the state into its key.
inline std::uint64_t pack(state& s, int slots) {
    std::uint8_t renamed[NEW_LABEL + 1] = {};
    int next = 1;
    std::uint64_t key = s.end_spent ? std::uint64_t{1} << END_SPENT_BIT : 0;
    for (int j = 0; j < slots; ++j) {
        std::uint8_t& c = s.code[j];
        if (c != 0) {
            const int label = label_of(c);
            if (renamed[label] == 0) renamed[label] = static_cast<std::uint8_t>(next++);
            c = static_cast<std::uint8_t>((renamed[label] << 1) | (c & 1));
        }
        key |= std::uint64_t{c} << slot_shift(j);
    }
    return key;
}

inline state unpack(std::uint64_t key, int slots) {
    state s{};
    s.end_spent = (key >> END_SPENT_BIT) & 1;
    for (int j = 0; j < slots; ++j) s.code[j] = static_cast<std::uint8_t>((key >> slot_shift(j)) & CODE_MASK);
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
    unsigned pattern = 0;
    for (int j = 0; j < slots; ++j) pattern |= static_cast<unsigned>((key >> slot_shift(j)) & 1) << j;
    return pattern;
}

// The code of slot j in a key.
inline int code_at(std::uint64_t key, int j) { return static_cast<int>((key >> slot_shift(j)) & CODE_MASK); }

// The key with the segment between slots a and b taken, `a` the cell being reached (the
// last slot). Two cases keep the labels in order of first appearance and need only their
// parities flipped (and the new cell labelled): a segment inside one piece, and the new
// cell joining the piece of an earlier one. Any other is spelled out and relabelled.
inline std::uint64_t with_segment(std::uint64_t key, int a, int b, int slots) {
    const int ca = code_at(key, a), cb = code_at(key, b);
    const std::uint64_t flip_b = std::uint64_t{1} << slot_shift(b);
    if (ca != 0 && cb != 0 &&
        label_of(static_cast<std::uint8_t>(ca)) == label_of(static_cast<std::uint8_t>(cb)))
        return key ^ flip_b ^ (std::uint64_t{1} << slot_shift(a));
    if (ca == 0 && cb != 0 && a == slots - 1)
        return (key ^ flip_b) | (std::uint64_t((cb & ~1) | 1) << slot_shift(a));
    state s = unpack(key, slots);
    take_segment(s, a, b, slots);
    return pack(s, slots);
}

// Takes slot j out of the state `key` as its cell leaves the frontier, into `after`; false
// when that leaves the state impossible to finish.
inline bool retire(std::uint64_t key, int j, int slots, bool may_be_odd, std::uint64_t& after) {
    if (code_at(key, j) == 0) {
        // Nothing at the cell: the codes above it just move down one slot.
        const std::uint64_t below = (std::uint64_t{1} << slot_shift(j)) - 1;
        after = (key & below) | ((key >> CODE_BITS) & ~below);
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
