// A fixed open-addressing table of search positions, tagged with the search that wrote them
// so that a new search starts empty without clearing anything.
#include "ai/transposition.h"

#include <cstring>

namespace search_detail {
namespace {

// Entries in the table (a power of two); at 32 bytes each this is 8 MB, once for the run.
constexpr std::size_t TABLE_ENTRIES = std::size_t{1} << 18;
// Slots tried for one key before the position is simply not remembered. Forgetting a
// position only costs work, never changes what the search finds.
constexpr std::size_t PROBES = 8;

position_memory table[TABLE_ENTRIES];
std::uint32_t generation = 0;

}  // namespace

void forget_positions() {
    if (++generation == 0) {  // wrapped round after four billion searches: start clean
        std::memset(static_cast<void*>(table), 0, sizeof table);
        generation = 1;
    }
}

position_memory* remember(const key128& key) {
    const std::size_t home = static_cast<std::size_t>(key.lo) & (TABLE_ENTRIES - 1);
    for (std::size_t k = 0; k < PROBES; ++k) {
        position_memory& e = table[(home + k) & (TABLE_ENTRIES - 1)];
        if (e.generation != generation) {
            e = {key, generation, 0, NO_STEP_BOUND, 0};
            return &e;
        }
        if (e.key == key) return &e;
    }
    return nullptr;
}

}  // namespace search_detail
