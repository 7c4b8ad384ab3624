// The load benchmarks' scripted player: a legal random turn on a match's board, checked by
// the referee's own rules, as a player's game would send it.
#pragma once

#include <optional>
#include <random>

#include "net/protocol.h"
#include "rules/turn_rules.h"

namespace load {

// A turn chosen for a side, and what it did to the match.
struct chosen_turn {
    net::turn_steps steps;
    turn_result result;
};

// A legal turn for `mover`, played on `board`: of a few random walks along free segments,
// one that lets the match go on if there is one, so that matches last. Nothing when no
// walk was legal (never seen on a real position).
std::optional<chosen_turn> choose_turn(value_board& board, side mover, std::mt19937& rng);

}  // namespace load
