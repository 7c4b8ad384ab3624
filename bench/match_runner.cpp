// Headless matches of the strong computer from the shipped board, both sides played by
// programs, seeded and reproducible: against the classic computer (each side once as the
// top side from the same opening) and against the looking-ahead human. Prints win rates
// and what the strong computer's choices cost: steps, look-ahead depth, the work bound's
// trips and wall times (figures to read, not to assert).
//
//   match_runner [--matches N] [--seed S] [--pairing classic|defend|baseline|corpus|all]
//                [--repeat R] [--show 1]
//
// With --repeat R every choice of the strong computer is made R times on its position and
// its time is the median of the R (the choices must agree, or the match counts as illegal).
// With --show 1 every match the strong computer loses is printed turn by turn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ai/strong_search.h"
#include "tests/program_match.h"

namespace {

struct tally {
    int won = 0, lost = 0, drawn = 0;
    std::map<std::string, int> how_won, how_lost;
    std::vector<strong_move_cost> moves;
    int illegal = 0;
    std::vector<std::uint32_t> lost_seeds;
};

bool show_losses = false;

void count(tally& t, const match_record& m, side strong_side, std::uint32_t seed) {
    if (m.winner == NO_SIDE) {
        ++t.drawn;
    } else if (m.winner == strong_side) {
        ++t.won;
        ++t.how_won[m.how];
    } else {
        ++t.lost;
        ++t.how_lost[m.how];
        t.lost_seeds.push_back(seed);
        if (show_losses) {
            std::printf("  lost, seed %u, the strong computer %s: %s\n", seed,
                        strong_side == TOP_SIDE ? "on top" : "below", m.steps.c_str());
            for (const std::string& line : m.log) std::printf("    %s\n", line.c_str());
        }
    }
    if (!m.illegal.empty()) {
        ++t.illegal;
        std::printf("  illegal strong path, seed %u: %s\n", seed, m.illegal.c_str());
    }
    t.moves.insert(t.moves.end(), m.strong_moves.begin(), m.strong_moves.end());
}

// A line on standard error every hundred matches, to follow a long run.
void progress(int played, const tally& t) {
    if (played % 100 == 0)
        std::fprintf(stderr, "%d matches: won %d, lost %d, drawn %d\n", played, t.won, t.lost, t.drawn);
}

template <typename T>
T median_of(std::vector<T> xs) {
    if (xs.empty()) return T{};
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

std::string reasons(const std::map<std::string, int>& how) {
    std::string s;
    for (const auto& [k, n] : how) s += (s.empty() ? "" : ", ") + k + " " + std::to_string(n);
    return s.empty() ? "-" : s;
}

void report(const char* name, const tally& t) {
    const int total = t.won + t.lost + t.drawn;
    std::printf("%s: %d matches: strong won %d (%.1f %%), lost %d, drawn %d\n", name, total, t.won,
                total ? 100.0 * t.won / total : 0.0, t.lost, t.drawn);
    std::printf("  won by: %s; lost by: %s; illegal paths: %d\n", reasons(t.how_won).c_str(),
                reasons(t.how_lost).c_str(), t.illegal);
    if (!t.lost_seeds.empty()) {
        std::printf("  seeds lost:");
        for (std::size_t i = 0; i < t.lost_seeds.size() && i < 20; ++i) std::printf(" %u", t.lost_seeds[i]);
        std::printf("\n");
    }
    if (t.moves.empty()) return;
    std::vector<double> ms;
    std::vector<std::int64_t> nodes;
    std::map<int, int> depths;
    int trips = 0, before_any = 0, own_cut = 0, with_cut_listings = 0;
    for (const strong_move_cost& c : t.moves) {
        ms.push_back(c.ms);
        nodes.push_back(c.nodes);
        ++depths[c.depth];
        if (c.tripped) ++trips;
        if (c.tripped && c.depth == 0) ++before_any;
        if (c.own_turns_cut) ++own_cut;
        if (c.listings_cut > 0) ++with_cut_listings;
    }
    std::printf(
        "  strong moves %zu: think time median %.2f ms, worst %.2f ms; steps median %lld, most %lld\n",
        t.moves.size(), median_of(ms), *std::max_element(ms.begin(), ms.end()),
        static_cast<long long>(median_of(nodes)),
        static_cast<long long>(*std::max_element(nodes.begin(), nodes.end())));
    std::printf(
        "  work bound (%lld steps) tripped on %d moves, %d of them before a look-ahead of two turns "
        "completed\n",
        static_cast<long long>(STRONG_NODE_BUDGET), trips, before_any);
    std::printf("  own turns cut by the listing's cap: %d moves; listings further ahead cut: in %d moves\n",
                own_cut, with_cut_listings);
    std::printf("  turns looked ahead, completed (0: decided at once, or cut):");
    for (const auto& [d, n] : depths) std::printf(" %d:%d", d, n);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    int matches = 1000;
    std::uint32_t seed = 1;
    std::string pairing = "all";
    int repeat = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--matches") == 0)
            matches = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = static_cast<std::uint32_t>(std::atol(argv[i + 1]));
        else if (std::strcmp(argv[i], "--pairing") == 0)
            pairing = argv[i + 1];
        else if (std::strcmp(argv[i], "--repeat") == 0)
            repeat = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--show") == 0)
            show_losses = std::atoi(argv[i + 1]) != 0;
        else {
            std::fprintf(stderr,
                         "usage: match_runner [--matches N] [--seed S] [--pairing "
                         "classic|defend|baseline|corpus|all] [--repeat R] [--show 1]\n");
            return 2;
        }
    }
    const char* const pairings[] = {"classic", "defend", "baseline", "corpus", "all"};
    if (std::none_of(std::begin(pairings), std::end(pairings), [&](const char* p) { return pairing == p; })) {
        std::fprintf(stderr, "match_runner: unknown pairing '%s'\n", pairing.c_str());
        return 2;
    }
    std::printf(
        "seeds %u..%u, %d random opening turns against the classic computer, %d turns at most, "
        "each choice timed %d times\n",
        seed, seed + static_cast<std::uint32_t>(matches) - 1, OPENING_TURNS, MATCH_TURN_LIMIT, repeat);
    if (pairing == "classic" || pairing == "all") {
        // Each opening twice: the strong computer once as the top side, once as the bottom.
        tally t;
        for (int k = 0; k < matches / 2; ++k) {
            const std::uint32_t s = seed + static_cast<std::uint32_t>(k);
            const match_record on_top =
                play_program_match(match_player::strong, match_player::classic, s, OPENING_TURNS, {}, repeat);
            count(t, on_top, TOP_SIDE, s);
            const match_record below =
                play_program_match(match_player::classic, match_player::strong, s, OPENING_TURNS, {}, repeat);
            count(t, below, BOTTOM_SIDE, s);
            progress(2 * (k + 1), t);
        }
        report("strong against classic", t);
    }
    if (pairing == "defend" || pairing == "all") {
        tally t;
        for (int k = 0; k < matches; ++k) {
            const std::uint32_t s = seed + static_cast<std::uint32_t>(k);
            count(t, play_program_match(match_player::defend, match_player::strong, s, 0, {}, repeat),
                  BOTTOM_SIDE, s);
            progress(k + 1, t);
        }
        report("strong against the looking-ahead human", t);
    }
    if (pairing == "corpus") {
        // No matches: one choice on every board of the search benchmark's corpus (positions
        // from play of every kind, and the boards built to be hard), timed `repeat` times.
        tally t;
        for (const corpus_board& b : read_shipped_corpus()) {
            set_up_board(b);
            std::vector<double> ms;
            strong_choice choice{};
            for (int k = 0; k < std::max(1, repeat); ++k) {
                const auto t0 = std::chrono::steady_clock::now();
                choice = choose_strong_turn(AGAINST_HUMAN);
                const auto t1 = std::chrono::steady_clock::now();
                ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
            t.moves.push_back({choice.nodes, choice.depth, choice.budget_tripped, choice.own_turns_cut,
                               choice.listings_cut, median_of(ms)});
        }
        report("one choice on each board of bench/boards/corpus.txt (no matches)", t);
    }
    if (pairing == "baseline") {
        // The classic computer in the strong one's place, for comparison.
        tally t;
        for (int k = 0; k < matches; ++k) {
            const std::uint32_t s = seed + static_cast<std::uint32_t>(k);
            const match_record m = play_program_match(match_player::defend, match_player::classic, s, 0);
            count(t, m, BOTTOM_SIDE, s);
            progress(k + 1, t);
        }
        report("classic against the looking-ahead human (the 'strong' columns are the classic's)", t);
    }
    return 0;
}
