// What a turn's landing decides, for the side that lands there: the one classification the
// strong computer's look-ahead uses at its far end and at every turn before it, so that the
// two can never disagree about the same landing.
#pragma once

#include "board/grid.h"

// The rules one side plays under.
struct side_rules {
    int attacked_row;     // the goal row on which a turn of this side wins
    int defended_row;     // the goal row on which a turn of this side loses
    bool own_lock_loses;  // a human's own lock test: a step that locks the ball is its loss
};

// What a landing is, by the game's rules, for the side whose turn ends there.
enum class landing_kind {
    goal_scored,  // on the goal row it attacks
    own_goal,     // on the goal row it defends
    lock,         // every segment of the point used: the side to move next cannot step (but a
                  // side under its own lock test has lost by it already)
    ordinary,     // the match goes on
};

// What a decided landing means for the side that lands there.
enum class outcome { open, win, loss };

// Classifies a landing on `row`, `locked` when every segment of its point is used once the
// turn ends there. A lock under the lander's own lock test comes first (that test runs after
// every step, before the goal is looked at); otherwise a goal line decides before a lock,
// since the match ends with the ball on it.
constexpr landing_kind classify_landing(const side_rules& s, int row, bool locked) {
    if (locked && s.own_lock_loses) return landing_kind::lock;
    if (row == s.attacked_row) return landing_kind::goal_scored;
    if (row == s.defended_row) return landing_kind::own_goal;
    if (locked) return landing_kind::lock;
    return landing_kind::ordinary;
}

// The outcome of a landing of that kind for the side that lands.
constexpr outcome outcome_of(const side_rules& s, landing_kind k) {
    switch (k) {
    case landing_kind::goal_scored: return outcome::win;
    case landing_kind::own_goal: return outcome::loss;
    case landing_kind::lock: return s.own_lock_loses ? outcome::loss : outcome::win;
    case landing_kind::ordinary: break;
    }
    return outcome::open;
}

// The outcome of a landing on `row` for the side that lands.
constexpr outcome landing_outcome(const side_rules& s, int row, bool locked) {
    return outcome_of(s, classify_landing(s, row, locked));
}
