// A computer level's choice on boards of the benchmark corpus, one line a board: the
// board's index and kind, the turn the level chose (where the ball lands, then the
// directions of its steps) and the work it counted, then the time of the choice after a
// tab. Built natively and as WebAssembly, so the two outputs (times aside) must be the
// same. The choice is made as the game makes it (choose_level_turn: the computer as the
// bottom side, the game's limits), with the board's own steps from the shipped board as
// the match's history (none for a built board), so the weak levels draw the same
// misjudgements on both sides.
//   level_turns LEVEL [FIRST [COUNT]]   the boards FIRST.. (COUNT of them; default all)
//   level_turns LEVEL --spread COUNT    COUNT boards spread evenly over the whole corpus
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ai/computer_levels.h"
#include "tools/corpus.h"

namespace {

// The indices of the boards the command line names, in increasing order.
std::vector<std::size_t> boards_named(int argc, char** argv, std::size_t corpus_size) {
    std::vector<std::size_t> boards;
    if (argc > 3 && std::strcmp(argv[2], "--spread") == 0) {
        // The middle of each of COUNT equal slices, so the first and last kinds are reached.
        const std::size_t count = std::min<std::size_t>(std::strtoul(argv[3], nullptr, 10), corpus_size);
        for (std::size_t k = 0; k < count; ++k) boards.push_back((2 * k + 1) * corpus_size / (2 * count));
        return boards;
    }
    const std::size_t first =
        argc > 2 ? std::min<std::size_t>(std::strtoul(argv[2], nullptr, 10), corpus_size) : 0;
    const std::size_t count = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : corpus_size;
    for (std::size_t i = first; i < std::min(corpus_size, first + count); ++i) boards.push_back(i);
    return boards;
}

// The steps of a match that led to a corpus board: its own replay, or none for a built board.
std::vector<int> history_of(const corpus_board& b) {
    std::vector<int> steps;
    if (b.kind == "built") return steps;
    for (char s : b.board) steps.push_back(s - '0');
    return steps;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<computer_level> level = argc > 1 ? level_named(argv[1]) : std::nullopt;
    if (!level) {
        std::fprintf(stderr, "usage: level_turns LEVEL [FIRST [COUNT]] | LEVEL --spread COUNT (LEVEL: %s)\n",
                     level_names_listed().c_str());
        return 2;
    }
    const std::vector<corpus_board> corpus = read_shipped_corpus();
    if (corpus.empty()) {
        std::fprintf(stderr, "level_turns: the corpus is empty or missing\n");
        return 1;
    }
    for (std::size_t i : boards_named(argc, argv, corpus.size())) {
        set_up_board(corpus[i]);
        const std::vector<int> history = history_of(corpus[i]);
        const auto start = std::chrono::steady_clock::now();
        const level_turn t = choose_level_turn(*level, value_board_of(v, xm, ym), history);
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::string turn = "none";
        if (t.found) {
            // Played out on the board, so the line says where the turn leaves the ball.
            for (int d : t.steps) take_step(d);
            turn = std::to_string(xm) + ',' + std::to_string(ym) + ':';
            for (int d : t.steps) turn += ' ' + std::to_string(d);
        }
        std::printf("%zu %s turn=%s nodes=%lld\t%.2f ms\n", i, corpus[i].kind.c_str(), turn.c_str(),
                    static_cast<long long>(t.nodes), took.count());
        std::fflush(stdout);
    }
    return 0;
}
