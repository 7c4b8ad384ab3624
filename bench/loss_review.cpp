// Sorts the matches the strong computer lost (as the match runner prints them with --show 1)
// by where and why they were lost: the last strong move after which the other side was proved
// to win within a few turns while the position before it still had an escape, how many turns
// that loss took against how many the look-ahead completed, and whether ten times the work
// bound would have played another move there (run by hand).
//
//   match_runner --pairing reach-two-turn --show 1 ... | loss_review [--horizon T] [--proof-steps N]
//   [--big-budget B]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ai/strong_look_ahead.h"
#include "tests/board_builders.h"

namespace {

using namespace strong_detail;

// One turn of a lost match as the match runner logged it.
struct logged_turn {
    std::string who, steps;
    int depth = 0;  // the strong side's turns looked ahead (0 for the other side)
};

// Steps one proof of the review may take; one that runs out leaves its answer unknown.
std::int64_t proof_steps = 20'000'000;
// Turns of the losses looked for: the position before a move is lost when the other side is
// proved to win within this many turns, the strong side's own first.
int horizon = 8;

// The directions of a path as the match runner prints them, one digit a step.
std::string digits_of(const std::vector<int>& dirs) {
    std::string s;
    for (const int d : dirs) s.push_back(static_cast<char>('0' + d));
    return s;
}

// The rules of the side whose turn it is, that side attacking `attacked_row`.
strong_rules rules_attacking(int attacked_row) { return {attacked_row, false}; }

// Whether the side to move after `played` (attacking `attacked_row`) loses within `turns`
// turns against every result of its own turns: the other side proved to win.
proof mover_loses(const std::string& played, int attacked_row, int turns) {
    replay(played);
    start_search(value_board_of(v, xm, ym), rules_attacking(attacked_row), 0);
    return proves_win(0, 1, turns, proof_steps);
}

// The fewest turns (1, 3, 5 and so on up to one past the horizon) within which the side to move after
// `played` is proved to win, or 0 when none is.
int mover_wins_within(const std::string& played, int attacked_row) {
    for (int t = 1; t <= horizon + 1; t += 2) {
        replay(played);
        start_search(value_board_of(v, xm, ym), rules_attacking(attacked_row), 0);
        if (proves_win(0, 0, t, proof_steps) == proof::won) return t;
    }
    return 0;
}

// The lost matches by kind, counted for the table at the end.
std::map<std::string, int> kinds;

// Reviews one lost match: `all` every step, `turns` the logged turns after the opening.
void review(const std::string& all, const std::vector<logged_turn>& turns, const std::string& strong_side,
            strong_limits big) {
    std::string logged;
    for (const logged_turn& t : turns) logged += t.steps;
    const std::string opening = all.substr(0, all.size() - logged.size());
    const int mine = strong_side == "bottom" ? TOP_GOAL_ROW : BOTTOM_GOAL_ROW;
    const int theirs = mine == TOP_GOAL_ROW ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW;
    // The positions before each strong move, and the moves.
    std::vector<std::string> before;
    std::vector<const logged_turn*> moves;
    std::string played = opening;
    for (const logged_turn& t : turns) {
        if (t.who == strong_side) {
            before.push_back(played);
            moves.push_back(&t);
        }
        played += t.steps;
    }
    replay(all);
    const bool by_goal = ball_in_goal();
    // Back from the last strong move: the first whose position still escaped a loss within
    // the horizon; when a proof there does not finish, the same with a horizon two turns
    // shorter, down to two turns.
    int k = -1;
    proof at_k = proof::unknown;
    for (int h = horizon; h >= 2; h -= 2) {
        for (k = static_cast<int>(before.size()) - 1; k >= 0; --k) {
            at_k = mover_loses(before[static_cast<std::size_t>(k)], mine, h);
            if (at_k != proof::won) break;
        }
        if (k < 0 || at_k != proof::unknown) {
            std::printf("    horizon %d turns\n", h);
            break;
        }
    }
    std::string kind;
    if (k < 0) {
        kind = "lost within the horizon at its first move";
    } else if (at_k == proof::unknown) {
        kind = "proof unfinished";
        std::printf("    move %d: the proof of the horizon did not finish\n", k);
    } else {
        const logged_turn& m = *moves[static_cast<std::size_t>(k)];
        const std::string after = before[static_cast<std::size_t>(k)] + m.steps;
        const int t = mover_wins_within(after, theirs);
        replay(before[static_cast<std::size_t>(k)]);
        const strong_choice d = choose_strong_turn(value_board_of(v, xm, ym), rules_attacking(mine), big);
        const std::string big_move = digits_of(d.steps);
        const int big_loses = big_move == m.steps
                                  ? t
                                  : mover_wins_within(before[static_cast<std::size_t>(k)] + big_move, theirs);
        // Ten times the bound: another move with no short loss after it, or the same loss, or
        // a value that already calls the position lost (a loss longer than the horizon).
        const char* larger = big_loses == 0        ? ", ten times the bound escapes"
                             : d.value <= -DECIDED ? ", ten times the bound proves it lost"
                             : d.value <= -(UNPROVEN_WIN - MOST_PLIES)
                                 ? ", ten times the bound calls it lost"
                                 : ", ten times the bound also plays into it";
        if (t == 0)
            kind = "no short loss found (a longer one)";
        else
            kind =
                std::string(m.depth >= t + 1 ? "loss within its look-ahead" : "loss beyond its look-ahead") +
                larger;
        std::printf(
            "    move %d of %zu: %s, depth %d, other side wins within %d turns after it; "
            "ten times the bound: %s value %d depth %d%s\n",
            k + 1, before.size(), m.steps.c_str(), m.depth, t, big_move.c_str(), d.value, d.depth,
            big_loses == 0 ? " (no short loss after it)" : "");
    }
    kind += by_goal ? " / goal" : " / lock";
    std::printf("    kind: %s\n", kind.c_str());
    std::fflush(stdout);
    ++kinds[kind];
}

}  // namespace

int main(int argc, char** argv) {
    strong_limits big;
    big.node_budget = 10 * STRONG_NODE_BUDGET;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--big-budget")
            big.node_budget = std::atoll(argv[i + 1]);
        else if (option == "--horizon")
            horizon = std::atoi(argv[i + 1]);
        else if (option == "--proof-steps")
            proof_steps = std::atoll(argv[i + 1]);
    }
    std::string line, all, strong_side;
    std::vector<logged_turn> turns;
    auto flush = [&] {
        if (!all.empty()) review(all, turns, strong_side, big);
        all.clear();
        turns.clear();
    };
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == "lost,") {
            flush();
            std::printf("%s\n", line.substr(0, line.rfind(": ")).c_str());
            all = line.substr(line.rfind(": ") + 2);
            strong_side = line.find("on top") != std::string::npos ? "top" : "bottom";
        } else if ((first == "top" || first == "bottom") && !all.empty()) {
            logged_turn t{first, ""};
            in >> t.steps;
            if (const auto at = line.find(" turns looked ahead"); at != std::string::npos) {
                const auto from = line.rfind(", ", at);
                t.depth = std::atoi(line.c_str() + from + 2);
            }
            turns.push_back(t);
        } else {
            flush();
        }
    }
    flush();
    std::printf("kinds of losses:\n");
    for (const auto& [kind, n] : kinds) std::printf("  %4d  %s\n", n, kind.c_str());
    return 0;
}
