// The reference players on positions of seeded random matches: every turn a legal whole
// turn, a win at once always taken by all but the random player, no own goal for the greedy
// one while another result exists, no winning answer left by a searcher while a turn without
// one exists, and the same turn for the same seed.
#include "tests/reference_players.h"

#include <gtest/gtest.h>
#include <random>

#include "ai/landing_kind.h"
#include "ai/turn_results.h"
#include "rules/turn_rules.h"
#include "tests/program_match.h"

namespace {

using namespace strong_detail;

// A position and the side to move on it.
struct position {
    value_board board;
    side mover;
};

int attacked_by(side s) { return s == TOP_SIDE ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW; }
side_rules rules_of(side s) { return {attacked_by(s), defended_goal_row(s), false}; }

// Every position of `matches` matches between two random players from the fresh board, the
// match over at a goal or when the side to move has no turn.
std::vector<position> positions_of_random_play(int matches) {
    std::vector<position> all;
    for (int m = 0; m < matches; ++m) {
        value_board b = fresh_board();
        side mover = TOP_SIDE;
        for (int turn = 0; turn < 200; ++turn, mover = other_side(mover)) {
            all.push_back({b, mover});
            reference_work work;
            const std::vector<int> dirs = reference_turn(reference_kind::random, b, attacked_by(mover),
                                                         static_cast<std::uint64_t>(1000 * m + turn), work);
            if (dirs.empty()) break;
            EXPECT_NE(play_turn(b, mover, dirs).verdict, turn_verdict::illegal);
            if (goal_line_side(b.row()) != NO_SIDE || ball_locked(b)) break;
        }
    }
    return all;
}

// What a turn played from p leaves: the board after it, and its outcome for the mover.
struct played {
    value_board after;
    outcome result;
};

played play(const position& p, const std::vector<int>& dirs) {
    played out{p.board, outcome::open};
    EXPECT_NE(play_turn(out.after, p.mover, dirs).verdict, turn_verdict::illegal);
    out.result = landing_outcome(rules_of(p.mover), out.after.row(), ball_locked(out.after));
    return out;
}

bool has_winning_turn(const value_board& b, side mover) {
    value_board start = at_turn_start(b);
    std::int64_t steps = 0;
    return find_winning_turn(start, rules_of(mover), INT64_MAX, steps) == turn_search::found;
}

// Every distinct result of the mover's turn from p, each with its outcome and whether the
// answer to it can win at once.
struct result_facts {
    outcome result;
    bool answer_wins;
};
std::vector<result_facts> every_result(const position& p) {
    value_board b = at_turn_start(p.board);
    turn_list list;
    std::int64_t steps = 0;
    list_turns(b, attacked_by(p.mover), {1'000'000, INT64_MAX}, list, steps);
    std::vector<result_facts> out;
    for (const strong_detail::turn_result& r : list.results) {
        const outcome o = landing_outcome(rules_of(p.mover), row_of(r.landing), r.locked);
        bool answer_wins = false;
        if (o == outcome::open) {
            play_result(b, list, r);
            answer_wins = has_winning_turn(b, other_side(p.mover));
            take_back_result(b, list, r, p.board.ball);
        }
        out.push_back({o, answer_wins});
    }
    return out;
}

class ReferencePlayers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { positions = new std::vector<position>(positions_of_random_play(15)); }
    static void TearDownTestSuite() { delete positions; }
    static std::vector<position>* positions;
};
std::vector<position>* ReferencePlayers::positions = nullptr;

const reference_kind EVERY_KIND[] = {reference_kind::random, reference_kind::greedy,
                                     reference_kind::reach_two_turn, reference_kind::three_turn};

TEST_F(ReferencePlayers, PlayALegalTurnAndTakeAWinAtOnce) {
    ASSERT_GT(positions->size(), 100u) << "too few positions to tell";
    int wins_available = 0;
    for (std::size_t k = 0; k < positions->size(); ++k) {
        const position& p = (*positions)[k];
        const bool can_win = has_winning_turn(p.board, p.mover);
        wins_available += can_win;
        for (const reference_kind kind : EVERY_KIND) {
            SCOPED_TRACE("position " + std::to_string(k) + ", player " +
                         std::to_string(static_cast<int>(kind)));
            reference_work work;
            const std::vector<int> dirs = reference_turn(kind, p.board, attacked_by(p.mover), k, work);
            if (dirs.empty()) {  // only when there is no turn at all
                EXPECT_TRUE(every_result(p).empty());
                continue;
            }
            const played t = play(p, dirs);
            if (can_win && kind != reference_kind::random) {
                EXPECT_EQ(t.result, outcome::win);
            }
            EXPECT_GT(work.listings, 0);
        }
    }
    // The positions include some where a win is there to take, or the check above is idle.
    EXPECT_GT(wins_available, 5);
}

TEST_F(ReferencePlayers, AvoidAnOwnGoalOrAWinningAnswerWhenAnotherTurnDoesNot) {
    int safe_choices_seen = 0;
    for (std::size_t k = 0; k < positions->size(); ++k) {
        const position& p = (*positions)[k];
        const std::vector<result_facts> results = every_result(p);
        bool open_exists = false, safe_exists = false;
        for (const result_facts& r : results) {
            open_exists |= r.result != outcome::loss;
            safe_exists |= r.result == outcome::win || (r.result == outcome::open && !r.answer_wins);
        }
        SCOPED_TRACE("position " + std::to_string(k));
        reference_work work;
        if (results.empty()) continue;
        const played greedy =
            play(p, reference_turn(reference_kind::greedy, p.board, attacked_by(p.mover), 0, work));
        if (open_exists) {
            EXPECT_NE(greedy.result, outcome::loss);
        }
        for (const reference_kind kind : {reference_kind::reach_two_turn, reference_kind::three_turn}) {
            SCOPED_TRACE("player " + std::to_string(static_cast<int>(kind)));
            const played t = play(p, reference_turn(kind, p.board, attacked_by(p.mover), 0, work));
            if (!safe_exists) continue;
            ++safe_choices_seen;
            EXPECT_NE(t.result, outcome::loss);
            if (t.result == outcome::open) {
                EXPECT_FALSE(has_winning_turn(t.after, other_side(p.mover)));
            }
        }
    }
    EXPECT_GT(safe_choices_seen, 100);
}

TEST_F(ReferencePlayers, ChooseTheSameTurnForTheSameSeed) {
    int random_turns_differ = 0;
    for (std::size_t k = 0; k < positions->size(); k += 7) {
        const position& p = (*positions)[k];
        for (const reference_kind kind : EVERY_KIND) {
            reference_work first_work, second_work;
            const std::vector<int> first =
                reference_turn(kind, p.board, attacked_by(p.mover), 42, first_work);
            EXPECT_EQ(reference_turn(kind, p.board, attacked_by(p.mover), 42, second_work), first);
            EXPECT_EQ(second_work.steps, first_work.steps);
            reference_work other_work;
            if (kind == reference_kind::random &&
                reference_turn(kind, p.board, attacked_by(p.mover), 43, other_work) != first)
                ++random_turns_differ;
        }
    }
    // Another seed gives the random player another turn somewhere.
    EXPECT_GT(random_turns_differ, 0);
}

// The evaluation's decided values agree with the winning-turn search of the strong
// computer's listing (written apart from it) on every position.
TEST_F(ReferencePlayers, ValueAWinAtOnceAsWon) {
    for (std::size_t k = 0; k < positions->size(); ++k) {
        const position& p = (*positions)[k];
        reference_work work;
        const int value = reach_value(p.board, attacked_by(p.mover), work);
        EXPECT_EQ(value == REACH_WIN, has_winning_turn(p.board, p.mover)) << "position " << k;
    }
}

// The classic level through its entry plays as the match's own classic player on either side
// (on the top one through the mirrored board and the mirrored steps), and so step for step
// the same match; each reference player against it plays only legal turns.
TEST(LevelsAsMatchPlayers, PlayTheClassicComputersMatchesOnEitherSide) {
    const match_entrant level = {match_player::level, computer_level::classic};
    const match_entrant classic = {match_player::classic};
    for (const match_player opponent : {match_player::random, match_player::greedy}) {
        for (std::uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            const match_entrant other = {opponent};
            const match_record on_top = play_program_match(level, other, seed);
            EXPECT_EQ(on_top.steps, play_program_match(classic, other, seed).steps);
            EXPECT_EQ(on_top.illegal, "");
            // Both sides' choices timed, the top side's first after the opening.
            EXPECT_GE(on_top.top_ms.size(), on_top.bottom_ms.size());
            EXPECT_LE(on_top.top_ms.size(), on_top.bottom_ms.size() + 1);
            EXPECT_FALSE(on_top.bottom_ms.empty());
            const match_record below = play_program_match(other, level, seed);
            EXPECT_EQ(below.steps, play_program_match(other, classic, seed).steps);
            EXPECT_EQ(below.illegal, "");
            EXPECT_NE(below.winner, NO_SIDE);
        }
    }
}

}  // namespace
