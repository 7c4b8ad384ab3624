// The referee's turn rules against the game's own: the fresh board against the one a match
// loads from the shipped board file, a table of legal and illegal turns, and many random
// matches played through the human turn (with take-backs) whose every turn the referee
// must judge as the game did.
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "play/human_move.h"
#include "play/match.h"
#include "rules/turn_rules.h"
#include "tests/fixture.h"

namespace fs = std::filesystem;

namespace {

// The game's shared board as a value board.
value_board game_board() { return value_board_of(v, xm, ym); }

// The first difference between two boards, or "".
std::string difference(const value_board& want, const value_board& got) {
    if (want.row() != got.row() || want.col() != got.col())
        return "ball at (" + std::to_string(got.row()) + ", " + std::to_string(got.col()) + ") instead of (" +
               std::to_string(want.row()) + ", " + std::to_string(want.col()) + ")";
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            const int i = cell_of(r, c);
            if (want.closed[i] != got.closed[i])
                return "segments of (" + std::to_string(r) + ", " + std::to_string(c) +
                       "): " + std::to_string(got.closed[i]) + " instead of " +
                       std::to_string(want.closed[i]);
            if (want.touched[i] != got.touched[i])
                return "touched flag of (" + std::to_string(r) + ", " + std::to_string(c) + ")";
        }
    return "";
}

// A working directory holding a copy of the shipped board file, for start_match(TWO_PLAYERS).
class shipped_board_dir {
public:
    shipped_board_dir() {
        char name[] = "/tmp/kalvora_rules_XXXXXX";
        dir_ = mkdtemp(name);
        old_ = fs::current_path();
        fs::current_path(dir_);
        fs::copy_file(fs::path(KALVORA_SOURCE_DIR) / "data" / "points.data", "points.data");
    }
    ~shipped_board_dir() {
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    shipped_board_dir(const shipped_board_dir&) = delete;
    shipped_board_dir& operator=(const shipped_board_dir&) = delete;

private:
    fs::path dir_, old_;
};

class turn_rules : public headless_test {
protected:
    shipped_board_dir dir_;
};

TEST_F(turn_rules, fresh_board_is_the_one_a_match_starts_on) {
    ASSERT_TRUE(start_match(TWO_PLAYERS));
    const value_board fresh = fresh_board();
    EXPECT_EQ(difference(game_board(), fresh), "");
    // Every cell off the points of play is closed all round: no step leads there.
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) {
                EXPECT_EQ(fresh.closed[cell_of(r, c)], 0xff) << r << ", " << c;
            }
        }
}

// A turn from the position that the turns before it (alternating from the top side, each
// of them legal and leaving the match going on) reach.
struct turn_case {
    const char* name;
    std::vector<std::vector<int>> before;
    std::vector<int> turn;
    turn_verdict verdict;
    side winner;
};

void PrintTo(const turn_case& c, std::ostream* os) { *os << c.name; }

const std::vector<int> UP = {1};
const std::vector<std::vector<int>> UP_4 = {UP, UP, UP, UP};      // ball on (3, 5), top to move
const std::vector<std::vector<int>> UP_5 = {UP, UP, UP, UP, UP};  // ball on (2, 5), bottom to move
const std::vector<std::vector<int>> UP_RIGHT = {UP, {3}};         // ball on (6, 6), top to move

const turn_case TURN_CASES[] = {
    {"one step onto an untouched point", {}, {1}, turn_verdict::goes_on, NO_SIDE},
    {"a diagonal first step", {}, {6}, turn_verdict::goes_on, NO_SIDE},
    {"no steps", {}, {}, turn_verdict::illegal, NO_SIDE},
    {"direction 0", {}, {0}, turn_verdict::illegal, NO_SIDE},
    {"direction 9", {}, {9}, turn_verdict::illegal, NO_SIDE},
    {"a negative direction", {}, {-3}, turn_verdict::illegal, NO_SIDE},
    {"a step after the turn ended", {}, {1, 1}, turn_verdict::illegal, NO_SIDE},
    {"back along the segment just used", {UP}, {5}, turn_verdict::illegal, NO_SIDE},
    {"onto the touched centre and on", UP_RIGHT, {6, 5}, turn_verdict::goes_on, NO_SIDE},
    {"stopping on the touched centre", UP_RIGHT, {6}, turn_verdict::illegal, NO_SIDE},
    {"onto the touched centre and back along the same segment",
     UP_RIGHT,
     {6, 2},
     turn_verdict::illegal,
     NO_SIDE},
    {"into the top goal by the bottom side", UP_5, {1}, turn_verdict::goal, BOTTOM_SIDE},
    {"off the touched post into the top goal", UP_5, {7, 2}, turn_verdict::goal, BOTTOM_SIDE},
    {"the top side into its own goal off the post", UP_4, {2, 8}, turn_verdict::goal, BOTTOM_SIDE},
    {"along the goal mouth past the post", UP_5, {7, 7}, turn_verdict::illegal, NO_SIDE},
    {"into the goal's corner: a lock before the goal", UP_5, {8}, turn_verdict::lock, TOP_SIDE},
    {"a step out of a lock", UP_5, {8, 4}, turn_verdict::illegal, NO_SIDE},
    {"up the goal post", UP_5, {7, 1}, turn_verdict::illegal, NO_SIDE},
};

class turn_table : public ::testing::TestWithParam<turn_case> {};

TEST_P(turn_table, verdict_and_board) {
    const turn_case& c = GetParam();
    value_board b = fresh_board();
    side mover = TOP_SIDE;
    for (const std::vector<int>& t : c.before) {
        ASSERT_EQ(play_turn(b, mover, t).verdict, turn_verdict::goes_on);
        mover = other_side(mover);
    }
    const value_board before = b;
    const turn_result r = play_turn(b, mover, c.turn);
    EXPECT_EQ(r.verdict, c.verdict);
    EXPECT_EQ(r.winner, c.winner);
    if (c.verdict == turn_verdict::illegal) {
        EXPECT_EQ(b, before) << "a refused turn changed the board";
    } else {
        EXPECT_NE(b, before);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, turn_table, ::testing::ValuesIn(TURN_CASES));

// The random player of the human turn: whenever the turn waits for input it types a
// direction key for a free segment at the ball, now and then "Undo", and keeps the steps
// the turn holds in the end.
std::mt19937 player_random;
std::vector<int> steps_played;
constexpr char DIRECTION_KEYS[9] = {0, '8', '9', '6', '3', '2', '1', '4', '7'};

std::vector<int> free_directions() {
    std::vector<int> open;
    for (int d = 1; d <= 8; ++d)
        if (step_open(punct_grid{v}, cell_of(xm, ym), d)) open.push_back(d);
    return open;
}

void play_at_random() {
    const std::vector<int> open = free_directions();
    if (!steps_played.empty() && player_random() % 8 == 0) {
        headless::key('u');
        steps_played.pop_back();
        return;
    }
    const int d = open[player_random() % open.size()];
    headless::key(DIRECTION_KEYS[d]);
    steps_played.push_back(d);
}

TEST_F(turn_rules, random_matches_judged_as_the_game_plays_them) {
    constexpr int MATCHES = 300;
    int goals = 0, locks = 0, turns = 0;
    for (unsigned seed = 1; seed <= MATCHES; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        player_random.seed(seed);
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        headless::on_waiting(play_at_random);
        ASSERT_TRUE(start_match(TWO_PLAYERS));
        value_board referee = fresh_board();
        side mover = TOP_SIDE;
        for (bool over = false; !over; mover = other_side(mover)) {
            // 1. The game plays a turn; the referee judges its steps.
            const value_board before = referee;
            steps_played.clear();
            const bool locked = fac_mutare(mover, TWO_PLAYERS);
            ++turns;
            const std::vector<int> steps = steps_played;
            const turn_result r = play_turn(referee, mover, steps);
            ASSERT_NE(r.verdict, turn_verdict::illegal);
            // 2. The same ending: a lock inside the turn, else the goal test after it.
            const side conceded = locked ? NO_SIDE : goal_conceded();
            if (locked) {
                ASSERT_EQ(r.verdict, turn_verdict::lock);
                ASSERT_EQ(r.winner, other_side(mover));
                ++locks;
                over = true;
            } else if (conceded != NO_SIDE) {
                ASSERT_EQ(r.verdict, turn_verdict::goal);
                ASSERT_EQ(r.winner, other_side(conceded));
                ++goals;
                over = true;
            } else {
                ASSERT_EQ(r.verdict, turn_verdict::goes_on);
            }
            ASSERT_EQ(difference(game_board(), referee), "");
            // 3. What the game did not take as a whole turn, the referee refuses: the turn
            // cut short (the game asked for more), one more step (the game asked for
            // none), a step the game found closed.
            value_board b = before;
            if (steps.size() > 1) {
                const std::vector<int> cut(steps.begin(), steps.end() - 1);
                ASSERT_EQ(play_turn(b, mover, cut).verdict, turn_verdict::illegal);
            }
            for (int d = 1; d <= 8; ++d) {
                std::vector<int> longer = steps;
                longer.push_back(d);
                ASSERT_EQ(play_turn(b, mover, longer).verdict, turn_verdict::illegal);
            }
            ASSERT_EQ(b, before);
        }
        EXPECT_EQ(headless::pending_events(), 0);
    }
    // Both endings came up often enough for the comparison to mean something.
    EXPECT_GT(goals, MATCHES / 10);
    EXPECT_GT(locks, MATCHES / 10);
    RecordProperty("turns", turns);
}

}  // namespace
