// The board as the fast search sees it: one byte of segment bits per cell, the touched
// cells, and the random keys that name a set of segments for the transposition table.
#pragma once

#include <array>
#include <cstdint>

#include "board/grid.h"
#include "rules/value_board.h"

namespace search_detail {

// Directions 1..4 (up, up-right, right, down-right): every segment is seen as one of these
// from exactly one of its ends, which is where its key and its count belong.
constexpr std::uint8_t OWN_DIRS = 0x0F;

// Number of set bits of every byte: a table, since the target need not have a bit-count
// instruction and the search counts bits at every step.
struct bit_counts {
    std::uint8_t of[256]{};
    constexpr bit_counts() {
        for (int b = 0; b < 256; ++b) of[b] = static_cast<std::uint8_t>((b & 1) + of[b >> 1]);
    }
};
inline constexpr bit_counts BIT_COUNT{};
constexpr int count_bits(std::uint8_t b) { return BIT_COUNT.of[b]; }

// Two 64-bit keys: a set of segments (with the point the path stands on) is named by the
// exclusive-or of its members' keys, 128 bits in all.
struct key128 {
    std::uint64_t hi;
    std::uint64_t lo;
    key128& operator^=(const key128& o) {
        hi ^= o.hi;
        lo ^= o.lo;
        return *this;
    }
    bool operator==(const key128&) const = default;
};

// A fixed pseudo-random sequence (splitmix64), so keys and so node counts never vary.
constexpr std::uint64_t mix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keys of the segments, by the cell that owns them and the direction 1..4 (index 0 unused),
// and keys of the cells, for the point the path stands on.
struct key_tables {
    std::array<std::array<key128, 5>, CELLS> segment{};
    std::array<key128, CELLS> point{};
};

constexpr key_tables make_keys() {
    key_tables t{};
    std::uint64_t state = 0x4B616C766F726121ull;
    for (int c = 0; c < CELLS; ++c) {
        for (int d = 1; d <= 4; ++d) t.segment[c][d] = {mix(state), mix(state)};
        t.point[c] = {mix(state), mix(state)};
    }
    return t;
}

// The keys of every search, made once at compile time.
inline constexpr key_tables KEYS = make_keys();

// Key of the segment leaving `cell` in direction d, whichever end owns it.
constexpr const key128& segment_key(int cell, int d) {
    return d <= 4 ? KEYS.segment[cell][d] : KEYS.segment[cell + step_offset(d)][opposite(d)];
}

// Checks what the searches rely on: from every point of play a free segment leads to a
// point of play, whose end of it is free too.
inline bool board_is_consistent(const value_board& b) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            for (int d = 1; d <= 8; ++d) {
                if (b.closed[cell_of(r, c)] & dir_bit(d)) continue;
                if (!is_point_of_play(r + STEP_DELTAS[d][0], c + STEP_DELTAS[d][1])) return false;
                if (!step_open(b, cell_of(r, c), d)) return false;
            }
        }
    return true;
}

// The board of one search: read from the board it searches when it starts, changed in place
// step by step and put back by every undo, so it is the board the literal search would
// see; with the directions from each cell to touched neighbours, which the search keeps.
struct compact_board : value_board {
    std::uint8_t to_touched[CELLS];  // directions whose neighbour is touched (fixed during a search)
};

}  // namespace search_detail
