// The strong computer's choice on every board of the benchmark corpus, one line a board:
// the turn it chose (landing point and the directions of its steps), the depth and value
// it reached and the steps it tried, then the time of the choice after a tab. Built
// natively and as WebAssembly, so the two outputs (times aside) must be the same. The
// choice is made as the game makes it: the computer as the bottom side, the game's limits.
//   strong_turns [FIRST [COUNT]]   only the boards FIRST.. (COUNT of them; default all)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ai/strong_search.h"
#include "tools/corpus.h"

int main(int argc, char** argv) {
    const std::vector<corpus_board> corpus = read_shipped_corpus();
    if (corpus.empty()) {
        std::fprintf(stderr, "strong_turns: the corpus is empty or missing\n");
        return 1;
    }
    const std::size_t first =
        argc > 1 ? std::min<std::size_t>(std::strtoul(argv[1], nullptr, 10), corpus.size()) : 0;
    const std::size_t count = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : corpus.size();
    const std::size_t last = std::min(corpus.size(), first + count);
    for (std::size_t i = first; i < last; ++i) {
        set_up_board(corpus[i]);
        const auto start = std::chrono::steady_clock::now();
        const strong_choice c = choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::string turn = "none";
        if (c.found) {
            turn = std::to_string(c.landing_row) + ',' + std::to_string(c.landing_col) + ':';
            for (int d : c.steps) turn += ' ' + std::to_string(d);
        }
        std::printf(
            "%zu %s turn=%s nodes=%lld depth=%d value=%d tripped=%d cut=%d own=%d safe=%d refuted=%d "
            "unchecked=%d\t%.2f ms\n",
            i, corpus[i].kind.c_str(), turn.c_str(), static_cast<long long>(c.nodes), c.depth, c.value,
            c.budget_tripped ? 1 : 0, c.own_turns_cut ? 1 : 0, c.own_turns, c.safe_moves, c.refuted_moves,
            c.unchecked_moves, took.count());
        std::fflush(stdout);
    }
    return 0;
}
