// Replays matches the match runner printed with --show 1 and, at every turn of the strong
// computer, chooses again under the game's limits and under larger ones, printing what each
// saw: the value, the turns looked ahead, the steps, the listings cut and the move. A move
// the larger bound would change is marked, so a lost match shows where it was lost (run by
// hand).
//
//   match_runner --pairing two-turn --show 1 ... | strong_replay [--budget B] [--big-budget B]
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ai/strong_search.h"
#include "tests/board_builders.h"

namespace {

std::string digits_of(const std::vector<int>& dirs) {
    std::string s;
    for (const int d : dirs) s.push_back(static_cast<char>('0' + d));
    return s;
}

void show(const char* name, const strong_choice& c) {
    std::printf(
        "      %s: %s value %d, depth %d, %lld steps%s, own turns %d%s, inner listings cut %d, "
        "refuted %d safe %d unchecked %d\n",
        name, digits_of(c.steps).c_str(), c.value, c.depth, static_cast<long long>(c.nodes),
        c.budget_tripped ? " (bound tripped)" : "", c.own_turns, c.own_turns_cut ? " (cut)" : "",
        c.listings_cut, c.refuted_moves, c.safe_moves, c.unchecked_moves);
}

}  // namespace

int main(int argc, char** argv) {
    strong_limits game, big;
    big.node_budget = 10 * STRONG_NODE_BUDGET;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--budget")
            game.node_budget = std::atoll(argv[i + 1]);
        else if (option == "--big-budget")
            big.node_budget = std::atoll(argv[i + 1]);
    }
    std::string line;
    std::string all, strong_side;
    std::vector<std::pair<std::string, std::string>> turns;  // side, steps
    auto replay_match = [&] {
        if (all.empty()) return;
        std::string logged;
        for (const auto& t : turns) logged += t.second;
        std::string played = all.substr(0, all.size() - logged.size());
        for (const auto& [who, steps] : turns) {
            if (who == strong_side) {
                replay(played);
                const strong_rules rules = {who == "bottom" ? TOP_GOAL_ROW : BOTTOM_GOAL_ROW, false};
                const strong_choice c = choose_strong_turn(value_board_of(v, xm, ym), rules, game);
                replay(played);
                const strong_choice d = choose_strong_turn(value_board_of(v, xm, ym), rules, big);
                std::printf("    %s %s%s\n", who.c_str(), steps.c_str(),
                            d.steps == c.steps ? "" : "   <- changes");
                show("game", c);
                show("big ", d);

            } else {
                std::printf("    %s %s\n", who.c_str(), steps.c_str());
            }
            played += steps;
        }
        all.clear();
        turns.clear();
    };
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == "lost,") {
            replay_match();
            std::printf("%s\n", line.c_str());
            const auto colon = line.rfind(": ");
            all = line.substr(colon + 2);
            strong_side = line.find("on top") != std::string::npos ? "top" : "bottom";
        } else if ((first == "top" || first == "bottom") && !all.empty()) {
            std::string steps;
            in >> steps;
            turns.emplace_back(first, steps);
        } else {
            replay_match();
        }
    }
    replay_match();
    return 0;
}
