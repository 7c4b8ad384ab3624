// The strong computer's decided values as proofs: its proof search against a plain search
// over every result of every turn, and a position from play where the look-ahead valued a
// move as won that an answer it had not weighed escapes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ai/strong_look_ahead.h"
#include "ai/strong_search.h"
#include "ai/turn_results.h"
#include "rules/step_rules.h"
#include "tests/board_builders.h"
#include "tests/fixture.h"

namespace {

using namespace strong_detail;

// Caps no board of these tests comes near: the plain search lists every result.
constexpr listing_caps EVERY_RESULT = {1'000'000, 100'000'000};

// Plain search over every result of every turn, no table and no ordering: true when the
// attacker wins within `turns` turns from b, `mover` to move. A turn's landing decides by
// the game's one classification; a side with no turn that keeps it in the match has lost.
bool wins_within(value_board& b, const side_rules (&sides)[2], int mover, int attacker, int turns) {
    if (turns == 0) return false;
    turn_list list;
    std::int64_t steps = 0;
    list_turns(b, sides[mover].attacked_row, EVERY_RESULT, list, steps);
    EXPECT_FALSE(list.cut);
    bool any_open = false;
    for (const turn_result& r : list.results) {
        const outcome o = landing_outcome(sides[mover], row_of(r.landing), r.locked);
        if (o == outcome::win) return mover == attacker;
        if (o == outcome::open) any_open = true;
    }
    if (!any_open) return mover != attacker;
    const int start = b.ball;
    for (const turn_result& r : list.results) {
        if (landing_outcome(sides[mover], row_of(r.landing), r.locked) != outcome::open) continue;
        play_result(b, list, r);
        const bool won = wins_within(b, sides, 1 - mover, attacker, turns - 1);
        take_back_result(b, list, r, start);
        if (mover == attacker && won) return true;
        if (mover != attacker && !won) return false;
    }
    return mover != attacker;
}

// A position from a match against the three-turn reference player: the steps from the
// shipped board, and the side of the strong computer, which is to move.
struct claim_case {
    const char* name;
    const char* steps;
    bool on_top;  // it attacks the bottom goal
};

const claim_case CLAIMS[] = {
    // The look-ahead valued the turn 5-3 as a win four turns ahead: of the answers ending
    // on each point it weighed one, and an answer to one of those points by other segments
    // escapes.
    {"false_win_in_four",
     "525755832834246363855872538835365247788852766583824571336332568238852788821632525234163428"
     "66616827567213447461417721331685775564582",
     true},
    // Wins two turns ahead: every answer leaves it a goal or a lock.
    {"true_win_in_two_below",
     "525755276752144425277252778182576361422428658258332872147475538641838581141477876864642464"
     "6361168241772583463244225361743616168783114132285777653368278245834585272525",
     false},
    {"true_win_in_two_below_again",
     "885365864228636631172583433436114428658277522553136471678827255641781722443428383612868525"
     "77653224175456825382758385886145836",
     false},
    // Wins four turns ahead by eight of the sixteen trails to one point, none of them among
    // the two the root weighed first: a win the computer had proved a turn before.
    {"true_win_by_a_trail_ranked_low",
     "175863247412767588245416334527747613222468168641335816635858672583338643225424636181357764"
     "2",
     true},
    {"true_win_in_two_on_top",
     "218771461864227772525647723476144336814563618543668583325741868323674118823385256324142468"
     "177561614358772874552825763633254122755834313638127586413636724546861",
     true},
};

strong_rules rules_of(const claim_case& c) { return {c.on_top ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW, false}; }

// The sides from the strong computer's view: 0 it, 1 the other.
struct both_sides {
    side_rules s[2];
};
both_sides sides_of(const claim_case& c) {
    const int attacked = c.on_top ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW;
    const int defended = c.on_top ? TOP_GOAL_ROW : BOTTOM_GOAL_ROW;
    return {{{attacked, defended, false}, {defended, attacked, false}}};
}

value_board position_of(const claim_case& c) {
    replay(c.steps);
    return value_board_of(v, xm, ym);
}

// The board after the path (directions from the ball) is played from `position`, its landing
// touched, as the next turn finds it.
value_board after_path(const value_board& position, const std::vector<int>& path) {
    value_board b = at_turn_start(position);
    int at = b.ball;
    for (const int d : path) at = play_step(b, at, d);
    b.ball = at;
    b.touch(at);
    return b;
}

// Turns to the end a decided value claims.
int turns_claimed(int value) { return STRONG_WIN - modul(value); }

// 1. The fault: the look-ahead's own value of the answers to 5-3 says every one loses, the
//    plain search finds one that escapes; trusted as found (no proofs) the choice is 5-3 as
//    a won match, and with its proofs the computer claims no win.
TEST(strong_proofs, a_win_an_unweighed_answer_escapes_is_not_reported) {
    const claim_case& c = CLAIMS[0];
    const value_board position = position_of(c);
    const side_rules(&sides)[2] = sides_of(c).s;
    strong_limits unproved;
    unproved.proof_steps = 0;
    const strong_choice trusting = choose_strong_turn(position, rules_of(c), unproved);
    ASSERT_GE(trusting.value, DECIDED);
    ASSERT_EQ(trusting.steps, (std::vector<int>{5, 3}));
    const int turns = turns_claimed(trusting.value);
    ASSERT_EQ(turns, 4);
    value_board after = after_path(position, trusting.steps);
    EXPECT_LE(look_ahead_value(after, {sides[1].attacked_row, false}, turns), -DECIDED);
    EXPECT_FALSE(wins_within(after, sides, 1, 0, turns));

    const strong_choice proved = choose_strong_turn(position, rules_of(c));
    EXPECT_LT(proved.value, DECIDED);
    EXPECT_GT(proved.value, -DECIDED);
    EXPECT_GE(proved.claims_disproved, 1);
}

// 2. A win the computer reports holds against every answer: on each position, its value
//    decided, the plain search confirms the chosen turn wins within the claimed turns.
TEST(strong_proofs, every_reported_win_holds_against_every_answer) {
    for (const claim_case& c : CLAIMS) {
        SCOPED_TRACE(c.name);
        const value_board position = position_of(c);
        const strong_choice choice = choose_strong_turn(position, rules_of(c));
        ASSERT_TRUE(choice.found);
        if (std::string(c.name).rfind("true_", 0) == 0) {
            EXPECT_GE(choice.value, DECIDED);
        }
        if (choice.value < DECIDED) continue;
        value_board after = after_path(position, choice.steps);
        EXPECT_TRUE(wins_within(after, sides_of(c).s, 1, 0, turns_claimed(choice.value)));
    }
}

// 3. The proof search against the plain one: after every turn of the positions, whether the
//    computer wins within two and three turns, and whether the other side wins within two. A proof may give
//    up (unknown), never be wrong.
TEST(strong_proofs, proof_agrees_with_the_plain_search_after_every_turn) {
    int proved = 0, disproved = 0;
    for (const claim_case& c : CLAIMS) {
        SCOPED_TRACE(c.name);
        const both_sides sides = sides_of(c);
        start_search(position_of(c), rules_of(c), INT64_MAX);
        turn_list root;
        std::int64_t steps = 0;
        list_turns(S.b, sides.s[0].attacked_row, EVERY_RESULT, root, steps);
        const int start = S.b.ball;
        for (const turn_result& r : root.results) {
            if (landing_outcome(sides.s[0], row_of(r.landing), r.locked) != outcome::open) continue;
            play_result(S.b, root, r);
            for (const auto& [attacker, turns] : {std::pair{0, 2}, std::pair{0, 3}, std::pair{1, 2}}) {
                const proof p = proves_win(1, attacker, turns, 1'000'000);
                if (p == proof::unknown) continue;
                value_board b = S.b;
                EXPECT_EQ(p == proof::won, wins_within(b, sides.s, 1, attacker, turns))
                    << "landing " << r.landing << ", attacker " << attacker << ", turns " << turns;
                ++(p == proof::won ? proved : disproved);
            }
            take_back_result(S.b, root, r, start);
        }
    }
    EXPECT_GE(proved, 10);
    EXPECT_GE(disproved, 10);
}

// 4. A win proved from the position itself names the first turn it starts with: played, it
//    leaves the other side lost within the turns left, by the plain search.
TEST(strong_proofs, a_win_proved_from_the_position_names_a_first_turn_that_wins) {
    constexpr int TURNS = 3;  // its turn, the answer, its winning turn
    int proved = 0;
    for (const claim_case& c : CLAIMS) {
        SCOPED_TRACE(c.name);
        start_search(position_of(c), rules_of(c), INT64_MAX);
        if (proves_win(0, 0, TURNS, 4'000'000) != proof::won) continue;
        const turn_result* first = first_turn_of_proof();
        ASSERT_NE(first, nullptr);
        turn_list root;
        std::int64_t steps = 0;
        list_turns(S.b, sides_of(c).s[0].attacked_row, EVERY_RESULT, root, steps);
        const auto same = std::find_if(root.results.begin(), root.results.end(), [&](const turn_result& r) {
            return r.landing == first->landing && r.used == first->used;
        });
        ASSERT_NE(same, root.results.end()) << "the proof's first turn is a turn of the position";
        value_board after = S.b;
        play_result(after, root, *same);
        EXPECT_TRUE(wins_within(after, sides_of(c).s, 1, 0, TURNS - 1));
        ++proved;
    }
    EXPECT_GE(proved, 2);
}

}  // namespace
