// A long sweep of the computer's search over boards from many play-outs: every computer
// turn of matches against the computer (each human policy, the beam-steered one included)
// and every turn of two-player matches. For each board the game's search is timed once and
// its steps counted, the literal search run beside it up to a cap; a summary by source
// closes the run: ratio med is literal time / game time over all boards, "its ratio" the
// same over the boards where the literal search finished and took over 0.1 ms (lit>.1), and
// "cut ratio" over the boards where it was cut at its cap (a lower bound). Run by hand (it takes
// a while), single-threaded:
//   build/search-release/bin/search_sweep [positions per source] [seed] [source] [fast]
//   build/search-release/bin/search_sweep board STEPS      (one board, from the shipped one)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ai/search_engine.h"
#include "tests/beam_policy.h"
#include "tests/board_builders.h"
#include "tests/reference_search.h"

namespace {

// Steps the literal search may try on one board: past it the board counts as one it
// cannot finish, and its time is a lower bound.
constexpr std::int64_t LITERAL_CAP = 2'000'000;
// A board slower than this is printed as soon as it is the slowest of its source.
constexpr double SHOWN_FROM_MS = 10;
// Set by a last argument "fast": the literal search is left out, for long hunts of hard boards.
bool without_literal = false;

// What was measured on one board.
struct measured {
    double ms;
    std::int64_t nodes;
    std::int64_t count_work;  // the longest-trail counts' work: states, parity bounds
    bool stopped;
    double literal_ms;
    bool literal_finished;
    bool same_choice;  // where the literal search finished: the same path, step for step
};

struct source {
    const char* name;
    std::vector<measured> boards;
    std::string hardest;  // steps of the board with the most work (steps and the counts' work)
    std::int64_t hardest_nodes = -1;
    std::string slowest;  // steps of the board the search took longest on
    double slowest_ms = -1;
};

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Measures the board the steps lead to (the side to move as the search sees it).
void measure(source& into, const std::string& steps) {
    replay(steps);
    v[xm][ym].setHIT(1);
    const auto t0 = std::chrono::steady_clock::now();
    const search_result r = search_path(xm, ym);
    measured m{ms_since(t0), r.nodes, r.count_work, r.stopped, 0, false, false};
    std::vector<elem> kept{r.summary};
    if (r.summary.dir != NO_PATH) kept.assign(Best, Best + r.summary.dir + 1);
    const auto t1 = std::chrono::steady_clock::now();
    const reference::outcome ref =
        without_literal ? reference::outcome{} : reference::search(xm, ym, true, LITERAL_CAP);
    m.literal_ms = ms_since(t1);
    m.literal_finished = ref.finished;
    if (ref.finished) {
        m.same_choice =
            ref.best[0].x == kept[0].x && ref.best[0].y == kept[0].y && ref.best[0].dir == kept[0].dir;
        for (std::size_t j = 1; m.same_choice && j < kept.size(); ++j)
            m.same_choice =
                ref.best[j].x == kept[j].x && ref.best[j].y == kept[j].y && ref.best[j].dir == kept[j].dir;
        if (!m.same_choice) std::printf("DIFFERENT CHOICE (%s): %s\n", into.name, steps.c_str());
    }
    if (r.stopped)
        std::printf("BOUND TRIPPED (%s, %lld steps): %s\n", into.name, static_cast<long long>(r.nodes),
                    steps.c_str());
    if (m.ms > into.slowest_ms) {
        // A new slowest board is shown at once, so a long hunt can be watched.
        if (m.ms > SHOWN_FROM_MS)
            std::printf("SLOWEST SO FAR (%s, %.1f ms, %lld steps, %lld count work): %s\n", into.name, m.ms,
                        static_cast<long long>(r.nodes), static_cast<long long>(r.count_work), steps.c_str());
        std::fflush(stdout);
        into.slowest_ms = m.ms;
        into.slowest = steps;
    }
    if (r.work() > into.hardest_nodes) {
        into.hardest_nodes = r.work();
        into.hardest = steps;
    }
    into.boards.push_back(m);
}

template <class T>
T median(std::vector<T> x) {
    std::sort(x.begin(), x.end());
    return x.empty() ? T{} : x[x.size() / 2];
}

void report(const source& s) {
    std::vector<double> ms, ratio;
    std::vector<std::int64_t> nodes;
    int stopped = 0, cut = 0, differ = 0, over_20 = 0, over_50 = 0;
    std::vector<double> true_ratio;  // where the literal search finished and took over 0.1 ms
    std::vector<double> cut_ratio;   // where it was cut: a lower bound
    double worst = 0;
    for (const measured& m : s.boards) {
        ms.push_back(m.ms);
        nodes.push_back(m.nodes + m.count_work);
        worst = std::max(worst, m.ms);
        ratio.push_back(m.literal_ms / std::max(m.ms, 1e-6));
        stopped += m.stopped ? 1 : 0;
        over_20 += m.ms > 20 ? 1 : 0;
        over_50 += m.ms > 50 ? 1 : 0;
        if (m.literal_finished && m.literal_ms > 0.1)
            true_ratio.push_back(m.literal_ms / std::max(m.ms, 1e-6));
        if (!m.literal_finished) cut_ratio.push_back(m.literal_ms / std::max(m.ms, 1e-6));
        cut += m.literal_finished ? 0 : 1;
        differ += m.literal_finished && !m.same_choice ? 1 : 0;
    }
    std::printf("%-12s %7zu %9.4f %9.3f %6d %6d %9lld %10lld %8d %9.2f %7zu %9.2f %8d %9.1f %8d\n", s.name,
                s.boards.size(), median(ms), worst, over_20, over_50, static_cast<long long>(median(nodes)),
                static_cast<long long>(s.hardest_nodes), stopped, median(ratio), true_ratio.size(),
                median(true_ratio), cut, median(cut_ratio), differ);
}

}  // namespace

void print_heading() {
    std::printf("%-12s %7s %9s %9s %6s %6s %9s %10s %8s %9s %7s %9s %8s %9s %8s\n", "source", "boards",
                "med ms", "worst ms", ">20ms", ">50ms", "med work", "most work", "tripped", "ratio med",
                "lit>.1", "its ratio", "lit. cut", "cut ratio", "differ");
}

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "board") {  // one board, by its steps
        source s{"board", {}, {}, -1, {}, -1};
        measure(s, argv[2]);
        const measured& m = s.boards[0];
        std::printf("%.3f ms, %lld steps, %lld count work%s; literal %.3f ms%s; landing {%d, %d, %d}\n", m.ms,
                    static_cast<long long>(m.nodes), static_cast<long long>(m.count_work),
                    m.stopped ? " (bound tripped)" : "", m.literal_ms, m.literal_finished ? "" : " (cut)",
                    Best[0].x, Best[0].y, Best[0].dir);
        std::printf("path ");
        for (int j = 1; j <= Best[0].dir; ++j) std::printf("%d", Best[j].dir);
        std::printf("\n");
        return 0;
    }
    const std::size_t per_source = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 1;
    const std::string only = argc > 3 ? argv[3] : "";  // one source alone, by name
    without_literal = argc > 4 && std::string(argv[4]) == "fast";
    std::mt19937 rng(seed);
    std::vector<source> sources;
    print_heading();
    const struct {
        const char* name;
        human_policy policy;
    } policies[] = {{"random", human_policy::random},
                    {"attack", human_policy::attack},
                    {"defend", human_policy::defend},
                    {"widest", human_policy::widest}};
    for (const auto& p : policies) {
        if (!only.empty() && only != p.name) continue;
        source s{p.name, {}, {}, -1, {}, -1};
        while (s.boards.size() < per_source) {
            const playout game = play_against_computer(p.policy, rng);
            for (std::size_t t = 0; t < game.turn_starts.size() && s.boards.size() < per_source; ++t)
                measure(s, game.steps.substr(0, game.turn_starts[t]));
        }
        sources.push_back(s);
        report(s);
    }
    // The beams, steered by the search's work or by its time.
    const struct {
        const char* name;
        bool two_players;
        beam_rank rank;
    } beams[] = {{"beam", false, beam_rank::steps},
                 {"beam-work", false, beam_rank::work},
                 {"beam-time", false, beam_rank::time},
                 {"beam-2p", true, beam_rank::work},
                 {"beam-2p-time", true, beam_rank::time}};
    for (const auto& kind : beams) {
        if (!(only.empty() || only == kind.name)) continue;
        source s{kind.name, {}, {}, -1, {}, -1};
        beam_options options;
        options.rank = kind.rank;
        while (s.boards.size() < per_source)
            for (const beam_board& b :
                 kind.two_players ? run_two_player_beam(rng, options) : run_beam(rng, options)) {
                if (s.boards.size() >= per_source) break;
                measure(s, b.steps);
            }
        sources.push_back(s);
        report(s);
    }
    if (only.empty() || only == "two-player") {
        source s{"two-player", {}, {}, -1, {}, -1};
        while (s.boards.size() < per_source) {
            const playout game = play_two_players(human_policy::random, rng);
            for (std::size_t t = 0; t < game.turn_starts.size() && s.boards.size() < per_source; ++t)
                measure(s, game.steps.substr(0, game.turn_starts[t]));
        }
        sources.push_back(s);
    }
    std::printf("\nseed %u, safety bound %lld steps, literal search capped at %lld steps\n", seed,
                static_cast<long long>(SEARCH_NODE_LIMIT), static_cast<long long>(LITERAL_CAP));
    print_heading();
    for (const source& s : sources) report(s);
    for (const source& s : sources) {
        std::printf("hardest %s (work %lld): %s\n", s.name, static_cast<long long>(s.hardest_nodes),
                    s.hardest.c_str());
        std::printf("slowest %s (%.3f ms): %s\n", s.name, s.slowest_ms, s.slowest.c_str());
    }
    return 0;
}
