// The computer's choice on every board of the benchmark corpus, one line a board: the
// steps tried and the path chosen, then the time of the search. Built natively and as
// WebAssembly, so the two outputs (times aside) must be the same.
//   search_paths [REPEATS]     each board searched REPEATS times (default 1); best time kept
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ai/path_search.h"
#include "ai/search_engine.h"
#include "tools/corpus.h"

int main(int argc, char** argv) {
    int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const std::vector<corpus_board> corpus = read_shipped_corpus();
    if (corpus.empty()) {
        std::fprintf(stderr, "search_paths: the corpus is empty or missing\n");
        return 1;
    }
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        double best_ms = 1e300;
        search_result report{};
        for (int r = 0; r < repeats; ++r) {
            set_up_board(corpus[i]);
            auto start = std::chrono::steady_clock::now();
            // As the computer's turn searches: the fallback only when nothing is found.
            report = search_path(xm, ym);
            if (report.summary.dir == NO_PATH) report = search_path(xm, ym, step_rule::enter_closed);
            std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            best_ms = std::min(best_ms, took.count());
        }
        const bool found = report.summary.dir != NO_PATH;
        // The landing point, then the directions of the steps.
        std::string path = "none";
        if (found) {
            path = std::to_string(Best[0].x);
            path += ',';
            path += std::to_string(Best[0].y);
            path += ':';
        }
        for (int s = 1; found && s <= Best[0].dir; ++s) {
            path += ' ';
            path += std::to_string(Best[s].dir);
        }
        std::printf("%zu %s nodes=%lld stopped=%d path=%s\t%.4f ms\n", i, corpus[i].kind.c_str(),
                    static_cast<long long>(report.nodes), report.stopped ? 1 : 0, path.c_str(), best_ms);
    }
    return 0;
}
