// The computer's levels: their names and order, every level's turn one the referee accepts,
// the weak levels replaying the same turn for the same match and another for another, the
// node signature of every new searching level over corpus boards, the turn played on screen
// as the classic computer plays its own, and each level stronger than the one below in
// seeded matches.
#include "ai/computer_levels.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ai/computer_turn.h"
#include "board/timing.h"
#include "gfx/headless.h"
#include "play/match_vs_computer.h"
#include "rules/turn_rules.h"
#include "tests/computer_boards.h"
#include "tests/fixture.h"
#include "tests/level_match.h"
#include "tests/match_folder.h"
#include "tools/corpus.h"

namespace {

constexpr computer_level ALL_LEVELS[] = {computer_level::beginner, computer_level::easy,
                                         computer_level::classic, computer_level::hard,
                                         computer_level::strong};

TEST(computer_levels, named_weakest_first_and_cycled_round) {
    const char* names[] = {"beginner", "easy", "classic", "hard", "strong"};
    ASSERT_EQ(std::size(COMPUTER_LEVELS), std::size(names));
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(COMPUTER_LEVELS[i].level, ALL_LEVELS[i]);
        EXPECT_STREQ(level_name(ALL_LEVELS[i]), names[i]);
        EXPECT_EQ(level_named(names[i]), ALL_LEVELS[i]);
        EXPECT_EQ(next_level(ALL_LEVELS[i]), ALL_LEVELS[(i + 1) % std::size(names)]);
    }
    EXPECT_EQ(DEFAULT_LEVEL, computer_level::classic);
    EXPECT_EQ(level_named("Strong"), std::nullopt);
    EXPECT_EQ(level_named(""), std::nullopt);
    EXPECT_EQ(level_names_listed(), "beginner, easy, classic, hard or strong");
}

// The positions of some corpus boards, with the steps that led there as the history.
struct corpus_position {
    std::string name;
    value_board board;
    std::vector<int> history;
};

std::vector<corpus_position> corpus_positions(std::size_t every) {
    std::vector<corpus_position> out;
    const std::vector<corpus_board> corpus = read_shipped_corpus();
    for (std::size_t i = 0; i < corpus.size(); i += every) {
        if (corpus[i].kind == "built") continue;
        set_up_board(corpus[i]);
        corpus_position p{corpus[i].kind + " " + corpus[i].board, value_board_of(shared_board()), {}};
        for (char c : corpus[i].board) p.history.push_back(c - '0');
        out.push_back(std::move(p));
    }
    return out;
}

using level_boards = headless_test;

TEST_F(level_boards, every_level_plays_a_turn_the_referee_accepts) {
    std::vector<corpus_position> positions = corpus_positions(97);
    positions.push_back({"fresh", fresh_board(), {}});
    ASSERT_GE(positions.size(), 10u);
    for (computer_level level : ALL_LEVELS)
        for (const corpus_position& p : positions) {
            SCOPED_TRACE(std::string(level_name(level)) + " on " + p.name);
            const level_turn t = choose_level_turn(level, p.board, p.history);
            ASSERT_TRUE(t.found);
            value_board b = p.board;
            EXPECT_NE(play_turn(b, BOTTOM_SIDE, t.steps).verdict, turn_verdict::illegal);
        }
}

// A beginner that walks into its own goal while it has another turn plays absurdly: on a
// board where the ball stands above the computer's goal with one way up and three into it,
// no history makes it go in.
TEST_F(level_boards, the_weak_levels_never_walk_into_their_own_goal_when_another_turn_exists) {
    boards::closed_board_ball_touched();
    const int row = BOTTOM_GOAL_ROW - 1, col = CENTRE_COL;
    v[CENTRE_ROW][CENTRE_COL].setHIT(0);
    v[row][col].setHIT(1);
    xm = row;
    ym = col;
    for (int d : {4, 5, 6}) boards::open_chain(row, col, {d});
    boards::open_chain(row, col, {1, 1});  // up, to a point the turn ends on and can leave
    for (int c = GOAL_FIRST_COL; c <= GOAL_LAST_COL; ++c) v[BOTTOM_GOAL_ROW][c].setHIT(0);
    v[row - 1][col].setHIT(0);
    const value_board position = value_board_of(shared_board());
    for (computer_level level : {computer_level::beginner, computer_level::easy})
        for (int seed = 0; seed < 40; ++seed) {
            const std::vector<int> history = {seed % 8 + 1, seed / 8 + 1};
            const level_turn t = choose_level_turn(level, position, history);
            ASSERT_TRUE(t.found);
            EXPECT_EQ(t.steps, std::vector<int>{1}) << level_name(level) << " seed " << seed;
        }
    // With every way into the goal, it still plays a turn: there is no other.
    set_segment(row, col, 1, 1);
    const level_turn forced = choose_level_turn(computer_level::beginner, value_board_of(shared_board()), {});
    EXPECT_TRUE(forced.found);
}

TEST_F(level_boards, the_weak_levels_replay_the_same_turn_for_the_same_match_and_vary_with_it) {
    const std::vector<corpus_position> positions = corpus_positions(61);
    for (computer_level level : {computer_level::beginner, computer_level::easy}) {
        SCOPED_TRACE(level_name(level));
        int varied = 0;
        for (const corpus_position& p : positions) {
            const level_turn first = choose_level_turn(level, p.board, p.history);
            // Another board chosen from in between leaves nothing behind.
            (void)choose_level_turn(level, fresh_board(), {});
            EXPECT_EQ(choose_level_turn(level, p.board, p.history).steps, first.steps) << p.name;
            // The same board reached after other steps: some of them give another turn.
            std::set<std::vector<int>> turns;
            for (int d = 1; d <= 8; ++d) {
                std::vector<int> other = p.history;
                other.push_back(d);
                turns.insert(choose_level_turn(level, p.board, other).steps);
            }
            varied += turns.size() > 1;
        }
        EXPECT_GE(varied, static_cast<int>(positions.size()) / 4) << "of " << positions.size();
    }
}

// The work each new searching level does on a fixed list of corpus boards (the corpus's
// steps as the history): deterministic, so the totals are its signature. A change to a level
// that alters them must say why and quote the new figures.
TEST_F(level_boards, node_signature_of_each_new_level_on_corpus_boards) {
    const std::vector<corpus_position> positions = corpus_positions(37);
    ASSERT_GE(positions.size(), 30u);
    // Per level: the work of its choices, and the sum of the cells they land on (a change
    // in what a level chooses that leaves its work alone shows there).
    std::map<std::string, std::pair<std::int64_t, int>> found;
    for (computer_level level : {computer_level::beginner, computer_level::easy, computer_level::hard})
        for (const corpus_position& p : positions) {
            const level_turn t = choose_level_turn(level, p.board, p.history);
            value_board b = p.board;
            ASSERT_NE(play_turn(b, BOTTOM_SIDE, t.steps).verdict, turn_verdict::illegal) << p.name;
            found[level_name(level)].first += t.nodes;
            found[level_name(level)].second += b.ball;
        }
    const std::map<std::string, std::pair<std::int64_t, int>> pinned = {
        {"beginner", {32589, 2502}},
        {"easy", {177800, 2448}},
        // the strong look-ahead within the hard level's bound: its proofs, its wider root and its
        // far end that counts the landings left
        {"hard", {455232, 2502}},
    };
    EXPECT_EQ(found, pinned);
}

// On a board with one path open, every level plays it on screen exactly as the classic
// computer does (pixels, pauses, board and ball), and says which steps it played.
TEST_F(level_boards, every_level_plays_its_path_on_screen_as_the_classic_computer_does) {
    const std::vector<int> dirs = {1, 2, 3};
    auto set_up = [&] { boards::lay_one_open_path(dirs); };
    set_up();
    ASSERT_FALSE(computer());
    const screen_shot classic_shot = take_shot();
    const board_snapshot classic_board = snapshot_board();
    for (computer_level level : ALL_LEVELS) {
        SCOPED_TRACE(level_name(level));
        set_up();
        const std::int64_t t0 = headless::now_ms();
        const std::vector<int> history = {5, 5};
        std::vector<int> played = {7};
        ASSERT_FALSE(level_computer(level, shared_board(), history, played));
        EXPECT_EQ(headless::now_ms() - t0, static_cast<std::int64_t>(dirs.size()) * STEP_PAUSE_MS);
        EXPECT_TRUE(same_picture(classic_shot, take_shot()));
        EXPECT_EQ(board_difference(classic_board, snapshot_board()), "");
        EXPECT_EQ(played, (std::vector<int>{7, 1, 2, 3})) << "the steps played are added";
    }
}

TEST_F(level_boards, a_level_without_a_turn_it_can_finish_loses_and_leaves_the_board) {
    for (computer_level level : ALL_LEVELS) {
        SCOPED_TRACE(level_name(level));
        // Every segment closed but one, which leads to a touched point with nothing beyond.
        boards::closed_board_ball_touched();
        set_segment(CENTRE_ROW, CENTRE_COL, 1, 0);
        v[CENTRE_ROW - 1][CENTRE_COL].setHIT(1);
        const board_snapshot before = snapshot_board();
        std::vector<int> played;
        EXPECT_TRUE(level_computer(level, shared_board(), {}, played));
        EXPECT_EQ(board_difference(before, snapshot_board()), "");
        EXPECT_TRUE(played.empty());
    }
}

// The match against the computer keeps its steps and gives them to the level: after the
// human's first step the beginner answers as it does given that step as the history, on a
// first step where that answer lands elsewhere than the one given no history.
TEST_F(level_boards, the_match_gives_a_weak_level_the_steps_played_so_far) {
    match_folder folder{"levels"};
    folder.use_shipped_board();
    int first = 0;
    int expected = 0;
    for (int d = 1; d <= 8 && first == 0; ++d) {
        value_board b = fresh_board();
        if (play_turn(b, TOP_SIDE, std::vector<int>{d}).verdict != turn_verdict::goes_on) continue;
        const std::vector<int> history = {d};
        const level_turn with = choose_level_turn(computer_level::beginner, b, history);
        const level_turn without = choose_level_turn(computer_level::beginner, b, {});
        value_board after_with = b, after_without = b;
        ASSERT_NE(play_turn(after_with, BOTTOM_SIDE, with.steps).verdict, turn_verdict::illegal);
        ASSERT_NE(play_turn(after_without, BOTTOM_SIDE, without.steps).verdict, turn_verdict::illegal);
        if (after_with.ball != after_without.ball) {
            first = d;
            expected = after_with.ball;
        }
    }
    ASSERT_NE(first, 0) << "no first step the history changes the answer to";
    set_computer_level(computer_level::beginner);
    headless::click(CELL * (CENTRE_COL + dc[first]), CELL * (CENTRE_ROW + dl[first]));
    // The script ends while the human's second turn waits for its click.
    EXPECT_THROW(joc_PvC(), headless::script_exhausted);
    set_computer_level(DEFAULT_LEVEL);
    EXPECT_EQ(cell_of(xm, ym), expected);
}

// Seeded matches, each seed played twice with the sides swapped, from four random turns:
// the beginner loses most to the greedy one-turn player a newcomer plays like, and each
// level wins most against the one below. The matches are the same on every run; the bound,
// 60 % of them, stands well below what each pair scores (a change to a level prints its new
// counts here). The ladder of every level with its ratings is the benchmark's.
TEST(level_ladder, each_level_beats_the_one_below_and_the_beginner_loses_to_greedy_play) {
    constexpr int SEEDS = 150;
    struct {
        const char* name;
        level_player stronger, weaker;
        double at_least;  // points of the stronger over 2 * SEEDS matches: 60 % at least
    } pairs[] = {
        {"greedy over beginner", greedy_player(), level_playing(computer_level::beginner), 180},
        {"easy over beginner", level_playing(computer_level::easy), level_playing(computer_level::beginner),
         180},
        {"classic over easy", level_playing(computer_level::classic), level_playing(computer_level::easy),
         180},
        {"hard over classic", level_playing(computer_level::hard), level_playing(computer_level::classic),
         180},
    };
    for (const auto& p : pairs) {
        const double points = points_of(p.stronger, p.weaker, SEEDS, 1000);
        std::printf("%s: %.1f of %d\n", p.name, points, 2 * SEEDS);
        EXPECT_GE(points, p.at_least) << p.name;
    }
}

}  // namespace
