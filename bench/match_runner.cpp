// Headless matches of the strong computer from the shipped board, both sides played by
// programs, seeded and reproducible: against the classic computer, the full two-turn
// searcher and the reference players of tests/reference_players.h (each side once as the top
// side from the same opening), against the looking-ahead
// human, and against itself under other limits (a sequential test that stops when the
// difference is clear). Prints win rates with their 95 % intervals and what the strong
// computer's choices cost: steps, look-ahead depth, the work bound's trips and wall times
// (figures to read, not to assert).
//
//   match_runner [--matches N] [--seed S] [--repeat R] [--show 1] [--audit 1] [--quiet-openings 0|1]
//                [--pairing classic|two-turn|random|greedy|reach-two-turn|three-turn|defend|baseline|
//                           corpus|compare|all]
//                [--budget B] [--depth D] [--other-budget B] [--other-depth D]
//
// With --repeat R every choice of the strong computer is made R times on its position and
// its time is the median of the R (the choices must agree, or the match counts as illegal).
// With --show 1 every match the strong computer loses is printed turn by turn. With
// --audit 1 every strong move is checked for an answer that wins at once while another move
// had none (every turn walked in full; slow). --budget and --depth set the strong computer's
// limits; `compare` plays them against --other-budget and --other-depth, seed by seed, each
// side once, for at most N matches. The openings of the pairings that have them (four random
// turns) are quiet by default: one that leaves the side to move a win at once, which decides
// a pair of matches one each whatever the programs, is played again with the seed's next
// numbers; --quiet-openings 0 keeps every opening.
#include <algorithm>
#include <chrono>
#include <cmath>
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
    int lost_after_won = 0;  // lost after one of its choices had valued the match as won
};

// A value of a strong choice at or above this claims the match won.
constexpr int CLAIMED_WIN = STRONG_WIN / 10 * 9;

// True when one of the strong side's choices in the match claimed a won match: its log line
// ("top ..." or "bottom ...") carries the choice's value.
bool claimed_a_win(const match_record& m, side strong_side) {
    const std::string own = strong_side == TOP_SIDE ? "top " : "bottom ";
    for (const std::string& line : m.log) {
        if (line.compare(0, own.size(), own) != 0) continue;
        const std::size_t at = line.find(" value ");
        if (at != std::string::npos && std::atoi(line.c_str() + at + 7) >= CLAIMED_WIN) return true;
    }
    return false;
}

bool show_losses = false;
bool audit = false;
bool quiet_openings = true;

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
        if (claimed_a_win(m, strong_side)) ++t.lost_after_won;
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

// The 95 % interval of a proportion of k in n (Wilson's), in per cent.
void wilson_interval(int k, int n, double& low, double& high) {
    if (n == 0) {
        low = 0;
        high = 100;
        return;
    }
    constexpr double Z = 1.959964;
    const double p = static_cast<double>(k) / n;
    const double centre = (p + Z * Z / (2.0 * n)) / (1 + Z * Z / n);
    const double half = Z * std::sqrt(p * (1 - p) / n + Z * Z / (4.0 * n * n)) / (1 + Z * Z / n);
    low = 100 * (centre - half);
    high = 100 * (centre + half);
}

void report(const char* name, const tally& t) {
    const int total = t.won + t.lost + t.drawn;
    double low, high;
    wilson_interval(t.won, total, low, high);
    std::printf("%s: %d matches: strong won %d (%.1f %%, 95 %% interval %.1f-%.1f %%), lost %d, drawn %d\n",
                name, total, t.won, total ? 100.0 * t.won / total : 0.0, low, high, t.lost, t.drawn);
    std::printf("  won by: %s; lost by: %s; illegal paths: %d\n", reasons(t.how_won).c_str(),
                reasons(t.how_lost).c_str(), t.illegal);
    std::printf("  lost after the strong computer had valued the match as won: %d\n", t.lost_after_won);
    if (!t.lost_seeds.empty()) {
        std::printf("  seeds lost:");
        for (std::size_t i = 0; i < t.lost_seeds.size() && i < 20; ++i) std::printf(" %u", t.lost_seeds[i]);
        std::printf("\n");
    }
    if (t.moves.empty()) return;
    std::vector<double> ms;
    std::vector<std::int64_t> nodes;
    std::map<int, int> depths;
    int trips = 0, before_any = 0, own_cut = 0, with_cut_listings = 0, with_refuted = 0, with_unchecked = 0,
        gave = 0, four_or_decided = 0;
    for (const strong_move_cost& c : t.moves) {
        if (c.refuted_moves > 0) ++with_refuted;
        if (c.unchecked_moves > 0) ++with_unchecked;
        if (c.gave_a_win) ++gave;
        if (c.depth >= 4 || (c.depth == 0 && !c.tripped)) ++four_or_decided;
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
        "  work bound tripped on %d moves, %d of them before a look-ahead of two turns "
        "completed\n",
        trips, before_any);
    std::printf("  own turns cut by the listing's cap: %d moves; listings further ahead cut: in %d moves\n",
                own_cut, with_cut_listings);
    std::printf("  turns looked ahead, completed (0: decided at once, or cut):");
    for (const auto& [d, n] : depths) std::printf(" %d:%d", d, n);
    std::printf("\n  four turns or more completed, or decided at once: %d of %zu moves (%.1f %%)\n",
                four_or_decided, t.moves.size(),
                100.0 * four_or_decided / static_cast<double>(t.moves.size()));
    std::printf(
        "  moves with a turn refuted at once: %d; with a turn whose answers were not all checked: %d\n",
        with_refuted, with_unchecked);
    if (audit)
        std::printf("  audited: %d moves let the other side win at once while another move would not\n",
                    gave);
}

// A sequential comparison of the strong computer under two limits: seed by seed, each side
// once, until a test of "first wins half" against "first wins half plus or minus 5 %" (error
// rates 5 %) is decided, or the matches run out. Draws count for neither.
void compare(std::uint32_t seed, int matches, const strong_limits& first, const strong_limits& second) {
    constexpr double P0 = 0.5, DELTA = 0.05, ALPHA = 0.05, BETA = 0.05;
    const double accept_h1 = std::log((1 - BETA) / ALPHA), accept_h0 = std::log(BETA / (1 - ALPHA));
    // One test for "better", one for "worse": log likelihood ratios of H1 (P0 +- DELTA) to H0.
    double llr_better = 0, llr_worse = 0;
    int first_won = 0, second_won = 0, drawn = 0, played = 0;
    std::string verdict = "not decided within the matches";
    auto add = [&](bool first_wins) {
        const double up = P0 + DELTA, down = P0 - DELTA;
        llr_better += first_wins ? std::log(up / P0) : std::log((1 - up) / (1 - P0));
        llr_worse += first_wins ? std::log(down / P0) : std::log((1 - down) / (1 - P0));
    };
    for (int k = 0; played + 2 <= matches; ++k) {
        const std::uint32_t s = seed + static_cast<std::uint32_t>(k);
        for (int first_on_top = 1; first_on_top >= 0; --first_on_top) {
            const match_record m = play_program_match(
                match_player::strong, match_player::strong, s, OPENING_TURNS, first_on_top ? first : second,
                first_on_top ? second : first, 1, false, quiet_openings);
            ++played;
            const side first_side = first_on_top ? TOP_SIDE : BOTTOM_SIDE;
            if (m.winner == NO_SIDE) {
                ++drawn;
                continue;
            }
            const bool first_wins = m.winner == first_side;
            (first_wins ? first_won : second_won)++;
            add(first_wins);
        }
        if (played % 100 == 0)
            std::fprintf(stderr, "%d matches: first won %d, second %d, drawn %d\n", played, first_won,
                         second_won, drawn);
        if (llr_better >= accept_h1) {
            verdict = "the first is stronger";
            break;
        }
        if (llr_worse >= accept_h1) {
            verdict = "the second is stronger";
            break;
        }
        if (llr_better <= accept_h0 && llr_worse <= accept_h0) {
            verdict = "no difference of 5 % or more";
            break;
        }
    }
    double low, high;
    wilson_interval(first_won, first_won + second_won, low, high);
    std::printf(
        "compare: first (budget %lld, depth %d) against second (budget %lld, depth %d): %d matches, first "
        "won "
        "%d, second %d, drawn %d; first's share of the decided %.1f %% (95 %% interval %.1f-%.1f %%): %s\n",
        static_cast<long long>(first.node_budget), first.max_depth,
        static_cast<long long>(second.node_budget), second.max_depth, played, first_won, second_won, drawn,
        first_won + second_won ? 100.0 * first_won / (first_won + second_won) : 0.0, low, high,
        verdict.c_str());
}

// Each opening twice against the opponent: the strong computer once as the top side, once as
// the bottom.
tally both_sides(match_player opponent, std::uint32_t seed, int matches, const strong_limits& limits,
                 int repeat) {
    tally t;
    for (int k = 0; k < matches / 2; ++k) {
        const std::uint32_t s = seed + static_cast<std::uint32_t>(k);
        const match_record on_top = play_program_match(match_player::strong, opponent, s, OPENING_TURNS,
                                                       limits, limits, repeat, audit, quiet_openings);
        count(t, on_top, TOP_SIDE, s);
        const match_record below = play_program_match(opponent, match_player::strong, s, OPENING_TURNS,
                                                      limits, limits, repeat, audit, quiet_openings);
        count(t, below, BOTTOM_SIDE, s);
        progress(2 * (k + 1), t);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int matches = 1000;
    std::uint32_t seed = 1;
    std::string pairing = "all";
    int repeat = 1;
    strong_limits limits, other;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        if (option == "--matches")
            matches = std::atoi(value);
        else if (option == "--seed")
            seed = static_cast<std::uint32_t>(std::atol(value));
        else if (option == "--pairing")
            pairing = value;
        else if (option == "--repeat")
            repeat = std::atoi(value);
        else if (option == "--show")
            show_losses = std::atoi(value) != 0;
        else if (option == "--audit")
            audit = std::atoi(value) != 0;
        else if (option == "--quiet-openings")
            quiet_openings = std::atoi(value) != 0;
        else if (option == "--budget")
            limits.node_budget = std::atoll(value);
        else if (option == "--depth")
            limits.max_depth = std::atoi(value);
        else if (option == "--other-budget")
            other.node_budget = std::atoll(value);
        else if (option == "--other-depth")
            other.max_depth = std::atoi(value);
        else {
            std::fprintf(
                stderr,
                "usage: match_runner [--matches N] [--seed S] [--repeat R] [--show 1] [--audit 1] "
                "[--pairing classic|two-turn|random|greedy|reach-two-turn|three-turn|defend|baseline|corpus|"
                "compare|all] [--budget B] [--depth D] "
                "[--other-budget B] [--other-depth D]\n");
            return 2;
        }
    }
    // The reference players, each a pairing of its own.
    const std::pair<const char*, match_player> references[] = {
        {"random", match_player::random},
        {"greedy", match_player::greedy},
        {"reach-two-turn", match_player::reach_two_turn},
        {"three-turn", match_player::three_turn}};
    const char* const pairings[] = {"classic",        "two-turn",   "random", "greedy",
                                    "reach-two-turn", "three-turn", "defend", "baseline",
                                    "corpus",         "compare",    "all"};
    if (std::none_of(std::begin(pairings), std::end(pairings), [&](const char* p) { return pairing == p; })) {
        std::fprintf(stderr, "match_runner: unknown pairing '%s'\n", pairing.c_str());
        return 2;
    }
    if (limits.max_depth > STRONG_MAX_DEPTH || other.max_depth > STRONG_MAX_DEPTH) {
        std::fprintf(stderr, "match_runner: a depth above %d\n", STRONG_MAX_DEPTH);
        return 2;
    }
    std::printf(
        "seeds from %u (a pairing with both sides plays each seed twice), %d random opening turns (%s), %d "
        "turns at most, each choice timed %d times, work bound %lld steps, depth %d\n",
        seed, OPENING_TURNS, quiet_openings ? "none leaving a win at once" : "any", MATCH_TURN_LIMIT, repeat,
        static_cast<long long>(limits.node_budget), limits.max_depth);
    if (pairing == "classic" || pairing == "all")
        report("strong against classic", both_sides(match_player::classic, seed, matches, limits, repeat));
    if (pairing == "two-turn" || pairing == "all")
        report("strong against the two-turn searcher",
               both_sides(match_player::two_turn, seed, matches, limits, repeat));
    for (const auto& [name, player] : references)
        if (pairing == name || pairing == "all")
            report(("strong against the reference player " + std::string(name)).c_str(),
                   both_sides(player, seed, matches, limits, repeat));
    if (pairing == "defend" || pairing == "all") {
        tally t;
        for (int k = 0; k < matches; ++k) {
            const std::uint32_t s = seed + static_cast<std::uint32_t>(k);
            count(t,
                  play_program_match(match_player::defend, match_player::strong, s, 0, limits, limits, repeat,
                                     audit, false),
                  BOTTOM_SIDE, s);
            progress(k + 1, t);
        }
        report("strong against the looking-ahead human", t);
    }
    if (pairing == "compare") compare(seed, matches, limits, other);
    if (pairing == "corpus") {
        // No matches: one choice on every board of the search benchmark's corpus (positions
        // from play of every kind, and the boards built to be hard), timed `repeat` times.
        tally t;
        std::vector<std::pair<double, std::string>> slowest;
        for (const corpus_board& b : read_shipped_corpus()) {
            set_up_board(b);
            std::vector<double> ms;
            strong_choice choice{};
            for (int k = 0; k < std::max(1, repeat); ++k) {
                const auto t0 = std::chrono::steady_clock::now();
                choice = choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN, limits);
                const auto t1 = std::chrono::steady_clock::now();
                ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
            }
            t.moves.push_back({choice.nodes, choice.depth, choice.budget_tripped, choice.own_turns_cut,
                               choice.listings_cut, choice.refuted_moves, choice.safe_moves,
                               choice.unchecked_moves, false, median_of(ms)});
            slowest.push_back({median_of(ms), b.kind + " " + b.board.substr(0, 30) + ": " +
                                                  std::to_string(choice.own_turns) + " own turns, " +
                                                  std::to_string(choice.nodes) + " steps, depth " +
                                                  std::to_string(choice.depth)});
        }
        report("one choice on each board of bench/boards/corpus.txt (no matches)", t);
        std::sort(slowest.rbegin(), slowest.rend());
        for (std::size_t k = 0; k < slowest.size() && k < 8; ++k)
            std::printf("  %.1f ms: %s\n", slowest[k].first, slowest[k].second.c_str());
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
