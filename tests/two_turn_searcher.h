// An opponent for the strong computer's match runner: a plain full minimax over every
// distinct result of its own turn and of the answer to it, with an evaluation of its own
// (how near its goal the ball is left for it), written apart from the strong computer's.
#pragma once

#include <cstdint>
#include <vector>

// The turn the two-turn searcher plays on the live board for the side attacking
// `attacked_row`, as directions from the ball; empty when it has no turn it can finish.
// `steps` adds the steps its listings tried.
std::vector<int> two_turn_searcher_path(int attacked_row, std::int64_t& steps);
