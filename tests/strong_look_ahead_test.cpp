// The strong computer's look-ahead against plain minimax over the same turns and the same far
// end, at two and three turns on boards of the corpus; its search for a winning turn against
// the full listing; and its node signature over a fixed slice of the corpus, pinned.
#include "ai/strong_look_ahead.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/strong_search.h"
#include "ai/turn_results.h"
#include "tests/board_builders.h"
#include "tests/fixture.h"

namespace {

using namespace strong_detail;

// Plain minimax over the turns the look-ahead weighs (weighed_turns: every open result at the
// last turn before the far end, one a landing further from it), no cut-offs and no table: a
// win at once ends the position, no turn that keeps the mover in the match is a loss, the far
// end is valued by far_end_value. Sets `cut` when a listing was cut (the two then need not
// agree) and counts in `dropped` the results a listing had that were not weighed.
int plain_minimax(int ply, int mover, int turns, bool& cut, int& dropped) {
    if (turns == 0) return far_end_value(ply, mover);
    const outcome now = weighed_turns(ply, mover, turns, -1);
    const turn_list& list = S.lists[ply];
    if (list.cut) cut = true;
    if (now == outcome::win) return STRONG_WIN - ply;
    if (now == outcome::loss) return -(STRONG_WIN - ply);
    const std::vector<int> weighed = S.order[ply];
    if (weighed.empty()) return far_end_value(ply, mover);  // a cut listing with no open turn
    dropped += static_cast<int>(std::count_if(list.results.begin(), list.results.end(),
                                              [&](const turn_result& r) {
                                                  return landing_outcome(S.sides[mover], row_of(r.landing),
                                                                         r.locked) == outcome::open;
                                              })) -
               static_cast<int>(weighed.size());
    int best = -INFINITE_VALUE;
    const int start = S.b.ball;
    for (const int i : weighed) {
        const turn_result& r = list.results[static_cast<std::size_t>(i)];
        play_result(S.b, list, r);
        best = std::max(best, -plain_minimax(ply + 1, 1 - mover, turns - 1, cut, dropped));
        take_back_result(S.b, list, r, start);
    }
    return best;
}

// Boards of the corpus from the start of matches, where every listing is short enough for
// plain minimax three turns deep in a debug build.
std::vector<corpus_board> early_boards() {
    std::vector<corpus_board> out;
    for (const corpus_board& b : read_shipped_corpus())
        if ((b.kind == "random" || b.kind == "attack" || b.kind == "defend") && b.board.size() <= 60)
            out.push_back(b);
    return out;
}

TEST(strong_look_ahead, equals_plain_minimax_at_two_and_three_turns) {
    const std::vector<corpus_board> boards = early_boards();
    ASSERT_GE(boards.size(), 20u);
    int compared = 0, decided = 0, with_dropped = 0;
    for (std::size_t k = 0; k < boards.size() && compared < 24; k += 3) {
        for (const int turns : {2, 3}) {
            SCOPED_TRACE(boards[k].kind + " " + boards[k].board + ", turns " + std::to_string(turns));
            set_up_board(boards[k]);
            // The number of leaves plain minimax would meet, kept small for a debug build.
            start_search(value_board_of(v, xm, ym), AGAINST_HUMAN, INT64_MAX);
            turn_list first;
            std::int64_t steps = 0;
            list_turns(S.b, S.sides[0].attacked_row, INNER_CAPS, first, steps);
            if (first.results.size() > 60) continue;
            bool cut = false;
            int dropped = 0;
            const int plain = plain_minimax(0, 0, turns, cut, dropped);
            if (cut) continue;
            const int pruned = look_ahead_value(value_board_of(v, xm, ym), AGAINST_HUMAN, turns);
            EXPECT_EQ(pruned, plain);
            ++compared;
            if (modul(plain) >= DECIDED) ++decided;
            if (dropped > 0) ++with_dropped;
        }
    }
    // Enough boards really compared, not only decided ones.
    EXPECT_GE(compared, 16);
    EXPECT_LT(decided, compared);
    EXPECT_GE(with_dropped, 4);
}

// On boards of every kind, the search for a winning turn finds one exactly when the full
// listing has one, for both sides' rules.
TEST(strong_look_ahead, winning_turn_found_exactly_when_the_listing_has_one) {
    int found = 0, none = 0;
    const std::vector<corpus_board> corpus = read_shipped_corpus();
    for (std::size_t k = 0; k < corpus.size(); k += 5) {
        set_up_board(corpus[k]);
        value_board b = at_turn_start(value_board_of(v, xm, ym));
        for (const bool human : {false, true})
            for (const int attacked : {TOP_GOAL_ROW, BOTTOM_GOAL_ROW}) {
                const side_rules rules = {attacked, attacked == TOP_GOAL_ROW ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW,
                                          human};
                turn_list list;
                std::int64_t steps = 0;
                list_turns(b, attacked, {1'000'000, 100'000'000}, list, steps);
                if (list.cut) continue;  // a board too large for the listing's table
                const bool listed =
                    std::any_of(list.results.begin(), list.results.end(), [&](const turn_result& r) {
                        return landing_outcome(rules, row_of(r.landing), r.locked) == outcome::win;
                    });
                const turn_search s = find_winning_turn(b, rules, INT64_MAX, steps);
                ASSERT_NE(s, turn_search::cut);
                EXPECT_EQ(s == turn_search::found, listed) << corpus[k].kind << " " << corpus[k].board;
                (listed ? found : none)++;
            }
    }
    EXPECT_GT(found, 10);
    EXPECT_GT(none, 10);
}

// The walk of the far end finds the best landing a turn has: a landing it reaches by a path
// through touched points that passes none twice, which is a turn, and every turn's landing
// is reached so. Checked against the full listing on boards of every kind, for both sides
// (the other under its own lock test).
TEST(strong_look_ahead, far_end_finds_the_best_landing_of_the_full_listing) {
    int compared = 0, below_any_win = 0;
    const std::vector<corpus_board> corpus = read_shipped_corpus();
    for (std::size_t k = 0; k < corpus.size(); k += 5) {
        set_up_board(corpus[k]);
        start_search(value_board_of(v, xm, ym), AGAINST_HUMAN, INT64_MAX);
        for (const int mover : {0, 1}) {
            const side_rules& rules = S.sides[mover];
            turn_list list;
            std::int64_t steps = 0;
            list_turns(S.b, rules.attacked_row, {1'000'000, 100'000'000}, list, steps);
            if (list.cut) continue;
            int best = LOSING_LANDING_WORTH;
            for (const turn_result& r : list.results)
                best = std::max(best, landing_value(rules, r.landing, r.locked));
            EXPECT_EQ(best_reachable_landing(mover), best)
                << corpus[k].kind << " " << corpus[k].board << ", mover " << mover;
            ++compared;
            if (best < WINNING_LANDING_WORTH) ++below_any_win;
        }
    }
    EXPECT_GT(compared, 200);
    EXPECT_GT(below_any_win, 100);
}

// The node signature: steps summed over a fixed slice of the corpus at fixed limits, and the
// chosen turns folded into one number. A change to the search that changes either quotes
// the new figures (bench/match_runner.cpp --pairing corpus) and pins them here.
TEST(strong_look_ahead, node_signature_is_pinned) {
    const std::vector<corpus_board> corpus = read_shipped_corpus();
    ASSERT_GE(corpus.size(), 1200u);
    constexpr strong_limits LIMITS = {60'000, 4};
    std::int64_t nodes = 0;
    std::uint64_t turns = 1469598103934665603ull;
    for (std::size_t k = 0; k < corpus.size(); k += 40) {
        set_up_board(corpus[k]);
        const strong_choice c = choose_strong_turn(value_board_of(v, xm, ym), AGAINST_HUMAN, LIMITS);
        nodes += c.nodes;
        for (const int d : c.steps) turns = (turns ^ static_cast<std::uint64_t>(d)) * 1099511628211ull;
        turns = (turns ^ 9u) * 1099511628211ull;
    }
    EXPECT_EQ(nodes, 761'888);
    EXPECT_EQ(turns, 4'735'132'471'272'566'252u);
}

}  // namespace
