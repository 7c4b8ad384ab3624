// The computer search on the benchmark corpus: the game's fast search and the literal
// search side by side, board by board, with the steps each tried; a summary by kind of
// board closes the run (median and worst time per search, their ratio, safety stops). The
// game's work is its steps and the states its longest-trail counts looked at; summed over
// the corpus it is the search's signature.
//   scripts/bench_search.sh            (builds build/search-release and runs this)
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ai/search_engine.h"
#include "tests/board_builders.h"
#include "tests/reference_search.h"

namespace {

// Steps the literal search may try on one board; boards that need more are timed up to
// there, so their ratio is a lower bound.
constexpr std::int64_t REFERENCE_LIMIT = 1'000'000;

// What was measured on one board.
struct board_result {
    std::string kind;
    double game_ms = 0, reference_ms = 0;
    std::int64_t game_nodes = 0, reference_nodes = 0;  // the game's: all its work
    bool game_stopped = false, reference_finished = true;
};

std::vector<corpus_board> corpus;
std::vector<board_result> results;

void game_search(benchmark::State& state, std::size_t i) {
    set_up_board(corpus[i]);
    search_result r{};
    for (auto _ : state) {
        r = search_path(xm, ym);
        benchmark::DoNotOptimize(r);
    }
    state.counters["steps"] = static_cast<double>(r.nodes);
    state.counters["states"] = static_cast<double>(r.count_work);
    state.counters["stopped"] = r.stopped ? 1 : 0;
    results[i].game_nodes = r.work();
    results[i].game_stopped = r.stopped;
}

void reference_search(benchmark::State& state, std::size_t i) {
    set_up_board(corpus[i]);
    reference::outcome out{};
    for (auto _ : state) {
        out = reference::search(xm, ym, true, REFERENCE_LIMIT);
        benchmark::DoNotOptimize(out.best[0]);
    }
    state.counters["nodes"] = static_cast<double>(out.nodes);
    state.counters["finished"] = out.finished ? 1 : 0;
    results[i].reference_nodes = out.nodes;
    results[i].reference_finished = out.finished;
}

// Keeps the time per search of every run, by the run's name.
class recording_reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            ms[r.benchmark_name()] =
                r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1.0 : 1e-3);
        ConsoleReporter::ReportRuns(runs);
    }
};

double median(std::vector<double> x) {
    if (x.empty()) return 0;
    std::sort(x.begin(), x.end());
    return x[x.size() / 2];
}

// Prints one summary line for the boards selected by `take`.
template <class Pick>
void summary_line(const char* label, Pick take) {
    std::vector<double> game, ref, ratio;
    double game_total = 0, ref_total = 0;
    std::int64_t nodes = 0, ref_nodes = 0;
    int boards = 0, stopped = 0, unfinished = 0;
    for (const board_result& r : results) {
        if (!take(r)) continue;
        ++boards;
        game.push_back(r.game_ms);
        ref.push_back(r.reference_ms);
        ratio.push_back(r.reference_ms / std::max(r.game_ms, 1e-6));
        game_total += r.game_ms;
        ref_total += r.reference_ms;
        nodes += r.game_nodes;
        ref_nodes += r.reference_nodes;
        stopped += r.game_stopped ? 1 : 0;
        unfinished += r.reference_finished ? 0 : 1;
    }
    if (boards == 0) return;
    std::printf("%-15s %6d %9.3f %9.3f %10.3f %10.3f %9.2f %9.2f %12lld %12lld %7d %9d\n", label, boards,
                median(game), *std::max_element(game.begin(), game.end()), median(ref),
                *std::max_element(ref.begin(), ref.end()), median(ratio),
                ref_total / std::max(game_total, 1e-9), static_cast<long long>(nodes),
                static_cast<long long>(ref_nodes), stopped, unfinished);
}

}  // namespace

int main(int argc, char** argv) {
    corpus = read_shipped_corpus();
    results.resize(corpus.size());
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        results[i].kind = corpus[i].kind;
        const std::string name = corpus[i].kind + "/" + std::to_string(i);
        benchmark::RegisterBenchmark(("game/" + name).c_str(), game_search, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("reference/" + name).c_str(), reference_search, i)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    recording_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        const std::string name = corpus[i].kind + "/" + std::to_string(i);
        results[i].game_ms = reporter.ms["game/" + name];
        results[i].reference_ms = reporter.ms["reference/" + name];
    }
    std::printf(
        "\nTime per search in ms. Ratio literal / game: median over boards, and of the summed times (a\n"
        "lower bound where the literal search was cut at %lld steps, column 'lit. cut'). Game work = steps\n"
        "tried and the trail counts' work (states, parity bounds), summed; literal nodes = its steps; "
        "'stopped' = searches the game's\n"
        "safety bound (%lld of work) ended early.\n",
        static_cast<long long>(REFERENCE_LIMIT), static_cast<long long>(SEARCH_NODE_LIMIT));
    std::printf("%-15s %6s %9s %9s %10s %10s %9s %9s %12s %12s %7s %9s\n", "kind", "boards", "game med",
                "game max", "literal med", "literal max", "ratio med", "ratio sum", "game work", "lit. nodes",
                "stopped", "lit. cut");
    std::vector<std::string> kinds;  // in the corpus's order
    for (const corpus_board& b : corpus)
        if (std::find(kinds.begin(), kinds.end(), b.kind) == kinds.end()) kinds.push_back(b.kind);
    for (const std::string& kind : kinds)
        summary_line(kind.c_str(), [&](const board_result& r) { return r.kind == kind; });
    summary_line("all", [](const board_result&) { return true; });
    summary_line("vs computer", [](const board_result& r) {
        return r.kind.find("two-player") == std::string::npos && r.kind != "built";
    });
    // Where the literal search has real work and finishes, the ratio is a true one.
    summary_line("lit. >0.1ms",
                 [](const board_result& r) { return r.reference_finished && r.reference_ms > 0.1; });
    benchmark::Shutdown();
    return 0;
}
