// A fixed open-addressing table of search positions, tagged with the search that wrote them
// so that a new search starts empty without clearing anything.
#include "ai/transposition.h"

#include <cstring>

namespace search_detail {
namespace {

// Entries in the table (a power of two); at 24 bytes each this is 6 MB, once for the run.
constexpr std::size_t TABLE_ENTRIES = std::size_t{1} << 18;
// Slots tried for one key before the position is simply not remembered. Forgetting a
// position only costs work, never changes what the search finds.
constexpr std::size_t PROBES = 8;

struct entry {
    key128 key;
    std::uint32_t generation;  // the search that wrote it; 0 never matches
    std::int32_t prefix_steps;
};

entry table[TABLE_ENTRIES];
std::uint32_t generation = 0;

}  // namespace

void forget_positions() {
    if (++generation == 0) {  // wrapped round after four billion searches: start clean
        std::memset(static_cast<void*>(table), 0, sizeof table);
        generation = 1;
    }
}

bool seen_with_longer_prefix(const key128& key, int prefix_steps) {
    const std::size_t home = static_cast<std::size_t>(key.lo) & (TABLE_ENTRIES - 1);
    for (std::size_t k = 0; k < PROBES; ++k) {
        entry& e = table[(home + k) & (TABLE_ENTRIES - 1)];
        if (e.generation != generation) {
            e = {key, generation, prefix_steps};
            return false;
        }
        if (e.key == key) {
            if (e.prefix_steps >= prefix_steps) return true;
            e.prefix_steps = prefix_steps;
            return false;
        }
    }
    return false;
}

}  // namespace search_detail
