// The two-turn searcher: each of its turns valued by the answer worst for it, each answer by
// where it leaves the ball; a goal or a lock decides by the game's rules. The minimax is full:
// the cut-offs below only skip answers that cannot change the value, and the first turn of
// the best value in listing order is played, as plain minimax would.
#include "tests/two_turn_searcher.h"

#include <algorithm>

#include "ai/landing_kind.h"
#include "ai/turn_results.h"

namespace {

using namespace strong_detail;

// The listings of its turn and of the answers: far larger than any board of a match needs,
// so that nothing is left out in practice; a cut is counted where the runner reads it.
constexpr listing_caps CAPS = {1'000'000, 50'000'000};

constexpr int WON = 1'000'000;

// How good the ball on `cell`, the searcher to move, is for it: near the goal it attacks,
// then near the middle column.
int ball_value(int cell, int attacked_row) {
    return -10 * modul(row_of(cell) - attacked_row) - modul(col_of(cell) - CENTRE_COL);
}

struct two_turn_state {
    turn_list own, answers;
};

two_turn_state T;

}  // namespace

std::vector<int> two_turn_searcher_path(int attacked_row, std::int64_t& steps) {
    const int defended_row = attacked_row == TOP_GOAL_ROW ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW;
    const side_rules me = {attacked_row, defended_row, false};
    const side_rules them = {defended_row, attacked_row, false};
    value_board b = at_turn_start(value_board_of(v, xm, ym));
    list_turns(b, attacked_row, CAPS, T.own, steps);
    int best = -WON - 1, best_result = -1;
    const int start = b.ball;
    for (int i = 0; i < static_cast<int>(T.own.results.size()); ++i) {
        const turn_result& r = T.own.results[static_cast<std::size_t>(i)];
        const outcome now = landing_outcome(me, row_of(r.landing), r.locked);
        int value;
        if (now == outcome::win) {
            value = WON;
        } else if (now == outcome::loss) {
            value = -WON;
        } else {
            // The answer worst for it; none that keeps the other side in the match is a win.
            play_result(b, T.own, r);
            list_turns(b, defended_row, CAPS, T.answers, steps);
            value = WON;
            for (const turn_result& a : T.answers.results) {
                const outcome then = landing_outcome(them, row_of(a.landing), a.locked);
                const int worth = then == outcome::win    ? -WON
                                  : then == outcome::loss ? WON
                                                          : ball_value(a.landing, attacked_row);
                value = std::min(value, worth);
                if (value <= best) break;  // this turn cannot beat the best one found
            }
            take_back_result(b, T.own, r, start);
        }
        if (value > best) {
            best = value;
            best_result = i;
        }
        if (best == WON) break;
    }
    if (best_result < 0) return {};
    const turn_result& r = T.own.results[static_cast<std::size_t>(best_result)];
    return {T.own.dirs.begin() + r.first, T.own.dirs.begin() + r.first + r.steps};
}
