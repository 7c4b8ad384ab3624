// The rating ladder: a round robin of every computer level and every reference player in
// seeded headless matches from the shipped board (each pair each side once per seed, the
// openings random turns), Elo ratings fitted to the results by maximum likelihood with 95 %
// intervals, the random player at 0. Prints the table, writes it as CSV and, through
// bench/plot_ladder.py, as a PNG plot.
//
//   rating_ladder [--matches N] [--seed S] [--jobs J] [--players a,b,...] [--with NAME]
//                 [--csv FILE] [--plot FILE.png] [--results FILE] [--from FILE]...
//
// --matches is the matches of each pair (200 by default; an odd count is rounded up, since
// each seed is played twice), --jobs the processes that play them (4), --players the players
// taken (every one by default), --with the one player whose pairs alone are played (to play
// again only a changed player's matches, and merge them with the rest by --from). --results writes every
// match played, one a line; --from plays nothing and fits the matches of such files instead (several runs
// over other seeds can be merged this way). When some player won or lost every match the likelihood has no
// finite maximum; the fit then adds one virtual draw to every pair, and says so. Every rating's
// interval carries the uncertainty of the anchor's place; the last column, the gap to the
// player next below with the interval of that difference, is the one to compare neighbours by.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <vector>

#include "bench/elo_fit.h"
#include "tests/program_match.h"

namespace {

// A player on the ladder: its name, and who plays it in a match.
struct ladder_player {
    std::string name;
    match_entrant entrant;
};

// Every computer level, weakest first, then the reference players.
std::vector<ladder_player> every_player() {
    std::vector<ladder_player> all;
    for (const level_name_entry& e : COMPUTER_LEVELS) all.push_back({e.name, {match_player::level, e.level}});
    all.push_back({"random", {match_player::random}});
    all.push_back({"greedy", {match_player::greedy}});
    all.push_back({"reach-two-turn", {match_player::reach_two_turn}});
    all.push_back({"three-turn", {match_player::three_turn}});
    return all;
}

// The player every rating is measured from.
constexpr const char* ANCHOR = "random";

// One seed of one pair: two matches, each player once the top side.
struct job {
    int a, b;
    std::uint32_t seed;
};

const char* winner_word(side s) { return s == TOP_SIDE ? "top" : s == BOTTOM_SIDE ? "bottom" : "none"; }

// Plays jobs until none is left, taking the next from `next` (shared by every process, so
// that a process done with quick pairs takes on more), one line a match to `out` ("match top
// bottom seed winner how turns illegal") and a line of each side's think times ("ms player
// t1 t2 ..."). Every job's matches are the same whichever process plays them.
void play_share(const std::vector<ladder_player>& players, const std::vector<job>& all,
                std::atomic<int>& next, int child, std::FILE* out) {
    const int total = static_cast<int>(all.size());
    for (int k; (k = next.fetch_add(1)) < total;) {
        const job& j = all[static_cast<std::size_t>(k)];
        for (int a_on_top = 1; a_on_top >= 0; --a_on_top) {
            const ladder_player& top = players[static_cast<std::size_t>(a_on_top ? j.a : j.b)];
            const ladder_player& bottom = players[static_cast<std::size_t>(a_on_top ? j.b : j.a)];
            const match_record m = play_program_match(top.entrant, bottom.entrant, j.seed);
            std::string how = m.how;  // one word: "no move" becomes "no-move"
            std::replace(how.begin(), how.end(), ' ', '-');
            std::fprintf(out, "match %s %s %u %s %s %d %d\n", top.name.c_str(), bottom.name.c_str(), j.seed,
                         winner_word(m.winner), how.c_str(), m.turns, m.illegal.empty() ? 0 : 1);
            for (const auto& [name, ms] :
                 {std::pair{top.name, m.top_ms}, std::pair{bottom.name, m.bottom_ms}}) {
                if (ms.empty()) continue;
                std::fprintf(out, "ms %s", name.c_str());
                for (double t : ms) std::fprintf(out, " %.3f", t);
                std::fprintf(out, "\n");
            }
        }
        if (total >= 20 && (k + 1) % (total / 20) == 0)
            std::fprintf(stderr, "rating_ladder: process %d took job %d of %d\n", child, k + 1, total);
    }
    std::fflush(out);
}

// Plays every job in `jobs` processes and returns their lines, in the order of the processes.
std::string play_all(const std::vector<ladder_player>& players, const std::vector<job>& all, int jobs) {
    std::vector<std::FILE*> outs;
    std::vector<pid_t> children;
    // The index of the next job, in memory every process shares.
    void* shared =
        mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) {
        std::perror("rating_ladder: mmap");
        std::exit(1);
    }
    static_assert(std::atomic<int>::is_always_lock_free, "the counter is shared between processes");
    std::atomic<int>& next = *new (shared) std::atomic<int>(0);
    std::fflush(stdout);
    std::fflush(stderr);
    for (int c = 0; c < jobs; ++c) {
        std::FILE* out = std::tmpfile();
        if (!out) {
            std::perror("rating_ladder: tmpfile");
            std::exit(1);
        }
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("rating_ladder: fork");
            std::exit(1);
        }
        if (pid == 0) {
            play_share(players, all, next, c, out);
            _exit(0);
        }
        outs.push_back(out);
        children.push_back(pid);
    }
    bool failed = false;
    for (const pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    }
    if (failed) {
        std::fprintf(stderr, "rating_ladder: a process playing matches failed\n");
        std::exit(1);
    }
    munmap(shared, sizeof(std::atomic<int>));
    std::string lines;
    for (std::FILE* out : outs) {
        std::rewind(out);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) lines.append(buffer, n);
        std::fclose(out);
    }
    return lines;
}

// What the lines of matches add up to, for the players taken.
struct ladder_results {
    // Wins, losses and draws of player a against player b (a < b), by index.
    std::map<std::pair<int, int>, std::array<int, 3>> pairs;
    std::vector<std::vector<double>> ms;  // think times by player
    int matches = 0, illegal = 0, turn_limits = 0;
};

bool add_lines(const std::string& lines, const std::vector<ladder_player>& players, ladder_results& r) {
    auto index_of = [&](const std::string& name) {
        for (std::size_t i = 0; i < players.size(); ++i)
            if (players[i].name == name) return static_cast<int>(i);
        return -1;
    };
    r.ms.resize(players.size());
    std::istringstream in(lines);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "match") {
            std::string top, bottom, winner, how;
            std::uint32_t seed = 0;
            int turns = 0, illegal = 0;
            if (!(words >> top >> bottom >> seed >> winner >> how >> turns >> illegal)) return false;
            int t = index_of(top), b = index_of(bottom);
            if (t < 0 || b < 0) continue;                                   // a player not taken this time
            int result = winner == "top" ? 0 : winner == "bottom" ? 1 : 2;  // 0: t won, 1: b won, 2: drawn
            if (t > b) {
                std::swap(t, b);
                if (result < 2) result = 1 - result;
            }
            ++r.pairs[{t, b}][static_cast<std::size_t>(result)];
            ++r.matches;
            r.illegal += illegal;
            if (how == "turn-limit") ++r.turn_limits;
        } else if (kind == "ms") {
            std::string name;
            words >> name;
            const int p = index_of(name);
            double t;
            while (words >> t)
                if (p >= 0) r.ms[static_cast<std::size_t>(p)].push_back(t);
        } else if (!kind.empty()) {
            return false;
        }
    }
    return true;
}

double median(std::vector<double> xs) {
    if (xs.empty()) return 0;
    std::sort(xs.begin(), xs.end());
    return xs[xs.size() / 2];
}

std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

int usage() {
    std::fprintf(stderr,
                 "usage: rating_ladder [--matches N] [--seed S] [--jobs J] [--players a,b,...] [--with NAME] "
                 "[--csv FILE] "
                 "[--plot FILE.png] [--results FILE] [--from FILE]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int matches = 200, jobs = 4;
    std::uint32_t seed = 1;
    std::string players_wanted, with_player, csv_path, plot_path, results_path;
    std::vector<std::string> from;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) return usage();
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--matches")
            matches = std::atoi(value.c_str());
        else if (option == "--seed")
            seed = static_cast<std::uint32_t>(std::atol(value.c_str()));
        else if (option == "--jobs")
            jobs = std::atoi(value.c_str());
        else if (option == "--players")
            players_wanted = value;
        else if (option == "--with")
            with_player = value;
        else if (option == "--csv")
            csv_path = value;
        else if (option == "--plot")
            plot_path = value;
        else if (option == "--results")
            results_path = value;
        else if (option == "--from")
            from.push_back(value);
        else
            return usage();
    }
    if (matches < 1 || jobs < 1) return usage();
    // 1. The players taken, in the ladder's order.
    const std::vector<ladder_player> all = every_player();
    std::vector<ladder_player> players;
    if (players_wanted.empty()) {
        players = all;
    } else {
        for (const std::string& name : split(players_wanted)) {
            const auto it =
                std::find_if(all.begin(), all.end(), [&](const ladder_player& p) { return p.name == name; });
            if (it == all.end()) {
                std::fprintf(stderr, "rating_ladder: no player '%s'; the players are:", name.c_str());
                for (const ladder_player& p : all) std::fprintf(stderr, " %s", p.name.c_str());
                std::fprintf(stderr, "\n");
                return 2;
            }
            players.push_back(*it);
        }
    }
    const auto anchor_it =
        std::find_if(players.begin(), players.end(), [](const ladder_player& p) { return p.name == ANCHOR; });
    if (anchor_it == players.end() || players.size() < 2) {
        std::fprintf(stderr, "rating_ladder: the ladder needs '%s' and at least one other player\n", ANCHOR);
        return 2;
    }
    const int anchor = static_cast<int>(anchor_it - players.begin());
    int with = -1;  // the one player whose pairs alone are played, when --with names one
    if (!with_player.empty()) {
        for (int i = 0; i < static_cast<int>(players.size()); ++i)
            if (players[i].name == with_player) with = i;
        if (with < 0) {
            std::fprintf(stderr, "rating_ladder: --with %s is not one of the players taken\n",
                         with_player.c_str());
            return 2;
        }
    }
    // 2. The matches: played, or read from earlier runs.
    const auto t0 = std::chrono::steady_clock::now();
    std::string lines;
    const int seeds = (matches + 1) / 2;
    if (from.empty()) {
        std::vector<job> work;
        for (int k = 0; k < seeds; ++k)
            for (int a = 0; a < static_cast<int>(players.size()); ++a)
                for (int b = a + 1; b < static_cast<int>(players.size()); ++b)
                    if (with < 0 || a == with || b == with)
                        work.push_back({a, b, seed + static_cast<std::uint32_t>(k)});
        std::printf(
            "rating_ladder: %zu players, %d matches a pair (seeds %u to %u, each side once), %d random "
            "opening turns, %d processes\n",
            players.size(), 2 * seeds, seed, seed + static_cast<std::uint32_t>(seeds) - 1, OPENING_TURNS,
            jobs);
        lines = play_all(players, work, std::min<int>(jobs, static_cast<int>(work.size())));
        if (!results_path.empty()) {
            std::ofstream(results_path) << lines;
        }
    } else {
        for (const std::string& path : from) {
            std::ifstream in(path);
            if (!in) {
                std::fprintf(stderr, "rating_ladder: cannot read %s\n", path.c_str());
                return 1;
            }
            std::stringstream text;
            text << in.rdbuf();
            lines += text.str();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ladder_results r;
    if (!add_lines(lines, players, r)) {
        std::fprintf(stderr, "rating_ladder: a line of results it cannot read\n");
        return 1;
    }
    // 3. The fit: by maximum likelihood; when a player (or a group) won or lost every match
    // there is no finite maximum, and one virtual draw a pair is added to make it finite.
    std::vector<pair_score> scores;
    for (const auto& [ab, wld] : r.pairs)
        scores.push_back({ab.first, ab.second, wld[0] + wld[2] / 2.0, wld[0] + wld[1] + wld[2]});
    double virtual_draws = 0;
    elo_fit fit = fit_elo(static_cast<int>(players.size()), scores, anchor);
    if (!fit.exists) {
        virtual_draws = 1;
        fit = fit_elo(static_cast<int>(players.size()), scores, anchor, virtual_draws);
    }
    if (!fit.exists) {
        std::fprintf(stderr, "rating_ladder: some players never met: no ratings\n");
        return 1;
    }
    // 4. The table, strongest first, and every pair's score.
    std::vector<int> order(players.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
        return fit.rating[static_cast<std::size_t>(x)] > fit.rating[static_cast<std::size_t>(y)];
    });
    const std::string took =
        from.empty() ? ", played in " + std::to_string(static_cast<int>(seconds)) + " s" : "";
    std::printf(
        "%d matches (%d illegal, %d ended by the turn limit)%s; Elo by maximum likelihood, %s at 0%s\n",
        r.matches, r.illegal, r.turn_limits, took.c_str(), ANCHOR,
        virtual_draws > 0 ? ", one virtual draw a pair (a player won or lost every match)" : "");
    // The gap to the player next below, with the interval of that difference (narrower than
    // the ratings' own, which all carry the uncertainty of the anchor's place).
    auto gap_below = [&](std::size_t k, double& gap, double& half) {
        if (k + 1 >= order.size()) return false;
        const int p = order[k], q = order[k + 1];
        gap = fit.rating[static_cast<std::size_t>(p)] - fit.rating[static_cast<std::size_t>(q)];
        half = difference_half_95(fit, p, q);
        return true;
    };
    std::printf("%-16s %8s %21s %8s %8s %12s %18s\n", "player", "rating", "95 % interval", "matches", "score",
                "ms a move", "above the next");
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = static_cast<std::size_t>(order[k]);
        const double low = fit.rating[i] - fit.half_95[i], high = fit.rating[i] + fit.half_95[i];
        double gap = 0, half = 0;
        char gap_text[64] = "";
        if (gap_below(k, gap, half)) std::snprintf(gap_text, sizeof gap_text, "%.0f +/- %.0f", gap, half);
        std::printf("%-16s %8.0f %9.0f to %9.0f %8d %7.1f %% %12.3f %18s\n", players[i].name.c_str(),
                    fit.rating[i], low, high, fit.matches[i],
                    fit.matches[i] ? 100 * fit.points[i] / fit.matches[i] : 0.0, median(r.ms[i]), gap_text);
    }
    std::printf("pairs (won-lost-drawn of the first):\n");
    for (const auto& [ab, wld] : r.pairs)
        std::printf("  %s against %s: %d-%d-%d\n", players[static_cast<std::size_t>(ab.first)].name.c_str(),
                    players[static_cast<std::size_t>(ab.second)].name.c_str(), wld[0], wld[1], wld[2]);
    // 5. The CSV, and the plot drawn from it.
    if (csv_path.empty() && !plot_path.empty()) csv_path = plot_path + ".csv";
    if (!csv_path.empty()) {
        std::ofstream csv(csv_path);
        csv << "player,rating,low,high,matches,score,ms_a_move,gap_below,gap_half_95\n";
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t i = static_cast<std::size_t>(order[k]);
            double gap = 0, half = 0;
            char gap_text[64] = ",";  // the last player: no one below
            if (gap_below(k, gap, half)) std::snprintf(gap_text, sizeof gap_text, "%.1f,%.1f", gap, half);
            char row[256];
            std::snprintf(row, sizeof row, "%s,%.1f,%.1f,%.1f,%d,%.1f,%.3f,%s\n", players[i].name.c_str(),
                          fit.rating[i], fit.rating[i] - fit.half_95[i], fit.rating[i] + fit.half_95[i],
                          fit.matches[i], fit.points[i], median(r.ms[i]), gap_text);
            csv << row;
        }
        if (!csv) {
            std::fprintf(stderr, "rating_ladder: cannot write %s\n", csv_path.c_str());
            return 1;
        }
    }
    if (!plot_path.empty()) {
        const std::string command =
            "python3 '" KALVORA_SOURCE_DIR "/bench/plot_ladder.py' '" + csv_path + "' '" + plot_path + "' '" +
            std::to_string(r.matches / std::max<std::size_t>(1, r.pairs.size())) + " matches a pair'";
        std::fflush(stdout);
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "rating_ladder: no plot written (the table is in %s)\n", csv_path.c_str());
            return 3;
        }
    }
    return 0;
}
