// The computer's path search: its rules on small boards built to show them, and the
// game's fast search compared path for path with the literal search on played boards.
#include "ai/path_search.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ai/search_engine.h"
#include "tests/board_builders.h"
#include "tests/reference_search.h"

namespace {

// Steps the literal search may try per board in these tests; boards that need more are
// compared only for the legality of the game's path.
constexpr std::int64_t REFERENCE_LIMIT = 300'000;
// Plain-order steps after which the search hunts: at once, as soon as it holds a path.
constexpr std::int64_t HUNT_AT_ONCE = 0;

// Runs the game's search from the ball as the computer turn does.
search_result search_from_ball() { return search_path(xm, ym); }

// Describes how Best differs from the reference's best path, or "" when they agree.
std::string difference_from(const reference::outcome& ref) {
    const elem& a = Best[0];
    const elem& b = ref.best[0];
    auto show = [](const elem& e) {
        std::ostringstream text;
        text << '{' << e.x << ", " << e.y << ", " << e.dir << '}';
        return text.str();
    };
    if (a.x != b.x || a.y != b.y || a.dir != b.dir) return "summary " + show(a) + ", literal " + show(b);
    if (a.dir == NO_PATH) return "";
    for (int j = 1; j <= a.dir; ++j)
        if (Best[j].x != ref.best[j].x || Best[j].y != ref.best[j].y || Best[j].dir != ref.best[j].dir)
            return "step " + std::to_string(j) + " " + show(Best[j]) + ", literal " + show(ref.best[j]);
    return "";
}

// Searches the live board with both searches and checks the game's against the literal one
// and the contract: ind back at 1, the board as before. Returns false when the literal
// search hit its limit (then only the legality of the game's path is checked).
bool compare_on_live_board(const std::string& where) {
    v[xm][ym].setHIT(1);  // in play the ball's point is always touched when a search starts
    const board_snapshot before = snapshot_board();
    const reference::outcome ref = reference::search(xm, ym, true, REFERENCE_LIMIT);
    EXPECT_EQ(board_difference(before, snapshot_board()), "") << where << " (literal search)";
    search_from_ball();
    EXPECT_EQ(ind, 1) << where;
    EXPECT_EQ(board_difference(before, snapshot_board()), "") << where;
    if (Best[0].dir != NO_PATH) {
        EXPECT_EQ(reference::path_error(Best, xm, ym), "") << where;
    }
    if (!ref.finished) return false;
    EXPECT_EQ(difference_from(ref), "") << where;
    // Handing over to the hunt for the best value right after the first path is found must
    // choose the same path.
    search_path(xm, ym, step_rule::avoid_closed, {SEARCH_NODE_LIMIT, HUNT_AT_ONCE});
    EXPECT_EQ(ind, 1) << where << " (hunting)";
    EXPECT_EQ(board_difference(before, snapshot_board()), "") << where << " (hunting)";
    EXPECT_EQ(difference_from(ref), "") << where << " (hunting)";
    return true;
}

// A board the search is run on in the table of rules below.
struct rule_case {
    const char* name;
    void (*build)();        // sets the board and the ball
    elem summary;           // expected Best[0]
    std::vector<int> dirs;  // expected directions of the steps
};

// Ball in row 7 of an open board, its neighbours untouched and free.
void open_in_column_5() {
    open_board();
    v[7][5].setHIT(1);
}
void open_in_column_3() {
    open_board();
    place_ball(7, 3);
    v[7][3].setHIT(1);
}
void open_with_up_used() {
    open_in_column_5();
    set_segment(7, 5, 1, 1);
}

// Two ways into (6, 4) on a closed board: 1 then 7 via the touched (6, 5), and 8 directly.
void longer_found_first() {
    closed_board();
    v[7][5].setHIT(1);
    v[6][5].setHIT(1);
    set_segment(7, 5, 1, 0);
    set_segment(6, 5, 7, 0);
    set_segment(7, 5, 8, 0);
}
// Two ways into (6, 6): 2 directly, found first, then 3 and 1 via the touched (7, 6).
void shorter_found_first() {
    closed_board();
    v[7][5].setHIT(1);
    v[7][6].setHIT(1);
    set_segment(7, 5, 2, 0);
    set_segment(7, 5, 3, 0);
    set_segment(7, 6, 1, 0);
}
// (6, 5) has one used segment (towards (5, 5)): never entered, though it lands highest.
void neighbour_with_one_used() {
    open_in_column_5();
    set_segment(6, 5, 1, 1);
}
// (6, 5)'s only free segment is the one from the ball: entered, and the path lands there.
void neighbour_with_one_free() {
    closed_board();
    v[7][5].setHIT(1);
    set_segment(7, 5, 1, 0);
}
// The only step leads to a touched dead end: nothing can finish.
void touched_dead_end() {
    neighbour_with_one_free();
    v[6][5].setHIT(1);
}
// The only step leads down: the first path found replaces the sentinel, however low.
void only_step_down() {
    closed_board();
    v[7][5].setHIT(1);
    set_segment(7, 5, 5, 0);
}
// A landing in the bottom goal is taken when nothing lands higher.
void only_the_own_goal() {
    closed_board();
    place_ball(12, 5);
    v[12][5].setHIT(1);
    set_segment(12, 5, 5, 0);
}

}  // namespace

TEST(path_search, rules_of_the_choice) {
    const rule_case cases[] = {
        {"one step, column 5: straight up wins", open_in_column_5, {6, 5, 1}, {1}},
        {"one step, column 3: up-right, nearer the middle", open_in_column_3, {6, 4, 1}, {2}},
        {"tie of up-right and up-left: the first found stays", open_with_up_used, {6, 6, 1}, {2}},
        {"same landing: more steps win, found first", longer_found_first, {6, 4, 2}, {1, 7}},
        {"same landing: more steps win, found later", shorter_found_first, {6, 6, 2}, {3, 1}},
        {"a neighbour with one used segment is never entered", neighbour_with_one_used, {6, 6, 1}, {2}},
        {"a neighbour whose only free segment leads to it is entered",
         neighbour_with_one_free,
         {6, 5, 1},
         {1}},
        {"a touched dead end: the sentinel stays", touched_dead_end, {NO_PATH, NO_PATH, NO_PATH}, {}},
        {"no free segment at all: the sentinel stays",
         [] {
             closed_board();
             v[7][5].setHIT(1);
         },
         {NO_PATH, NO_PATH, NO_PATH},
         {}},
        {"the first path replaces the sentinel whatever its row", only_step_down, {8, 5, 1}, {5}},
        {"the own goal when nothing lands higher", only_the_own_goal, {13, 5, 1}, {5}},
    };
    for (const rule_case& c : cases) {
        SCOPED_TRACE(c.name);
        c.build();
        const board_snapshot before = snapshot_board();
        const int row = xm, col = ym;
        search_from_ball();
        EXPECT_EQ(ind, 1);
        EXPECT_EQ(board_difference(before, snapshot_board()), "");
        EXPECT_EQ(Best[0].x, c.summary.x);
        EXPECT_EQ(Best[0].y, c.summary.y);
        EXPECT_EQ(Best[0].dir, c.summary.dir);
        if (Best[0].dir != static_cast<int>(c.dirs.size())) continue;
        // The steps leave the ball's point and then each point the previous step reached.
        int r = row, k = col;
        for (std::size_t j = 0; j < c.dirs.size(); ++j) {
            const elem& s = Best[j + 1];
            EXPECT_EQ(s.x, r) << "step " << j + 1;
            EXPECT_EQ(s.y, k) << "step " << j + 1;
            EXPECT_EQ(s.dir, c.dirs[j]) << "step " << j + 1;
            r += dl[c.dirs[j]];
            k += dc[c.dirs[j]];
        }
    }
}

TEST(path_search, unrestricted_search_enters_a_neighbour_with_one_used_segment) {
    neighbour_with_one_used();
    search_path(xm, ym, step_rule::enter_closed);
    EXPECT_EQ(ind, 1);
    EXPECT_EQ(Best[0].x, 6);
    EXPECT_EQ(Best[0].y, 5);
    EXPECT_EQ(Best[1].dir, 1);
}

TEST(path_search, the_untouched_start_point_becomes_touched_and_nothing_else_changes) {
    open_board();
    board_snapshot expected = snapshot_board();
    expected.hit[7][5] = 1;
    search_from_ball();
    EXPECT_EQ(board_difference(expected, snapshot_board()), "");
    EXPECT_EQ(Best[0].dir, 1);
}

TEST(path_search, inchis_counts_exactly_seven_free_segments) {
    struct {
        int used;
        int expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 0}, {7, 0}, {8, 0}};
    for (auto c : cases) {
        punct p = v[0][0];
        for (int d = 1; d <= 8; ++d) p.setV(d <= c.used ? 1 : 0, d);
        EXPECT_EQ(inchis(p), c.expected) << c.used << " used";
    }
}

TEST(path_search, best_orders_by_row_then_middle_column_then_length) {
    struct {
        elem cand, kept;
        int expected;
    } cases[] = {
        {{5, 0, 1}, {6, 5, 40}, 1},  // a higher row wins whatever else
        {{6, 5, 1}, {5, 0, 1}, 0},
        {{6, 3, 1}, {6, 8, 9}, 1},  // same row: nearer column 5
        {{6, 7, 9}, {6, 3, 1}, 1},  // columns 3 and 7 are equally near: more steps
        {{6, 7, 1}, {6, 3, 9}, 0},
        {{6, 7, 9}, {6, 3, 9}, 0},  // all equal: the kept one stays
        {{13, 5, 1}, {NO_PATH, NO_PATH, NO_PATH}, 1},
    };
    for (auto c : cases) {
        M[0] = c.cand;
        Best[0] = c.kept;
        EXPECT_EQ(best(), c.expected) << c.cand.x << "," << c.cand.y << "," << c.cand.dir;
    }
}

// Matches against the computer and two-player matches, played out at random from the
// shipped board; every board a computer turn (or any turn, with two players) starts from
// is searched by both searches. Early, middle and late positions of every match are all in.
TEST(path_search, matches_the_literal_search_on_played_boards) {
    // Two-player boards grow far harder than boards met against the computer, so those
    // matches are cut off after their middle game.
    struct {
        human_policy policy;
        bool two_players;
        int matches;
        int max_turns;
    } kinds[] = {
        {human_policy::random, false, 150, 200}, {human_policy::attack, false, 100, 200},
        {human_policy::defend, false, 50, 200},  {human_policy::widest, false, 30, 200},
        {human_policy::random, true, 12, 30},
    };
    // A computer turn from its eighth on (a two-player turn from its 25th on) counts as late.
    constexpr std::size_t LATE_COMPUTER_TURN = 8, LATE_TWO_PLAYER_TURN = 25;
    std::mt19937 rng(20261221);
    int compared = 0, late_compared = 0;
    for (const auto& kind : kinds)
        for (int m = 0; m < kind.matches; ++m) {
            const playout game = kind.two_players ? play_two_players(kind.policy, rng, kind.max_turns)
                                                  : play_against_computer(kind.policy, rng, kind.max_turns);
            for (std::size_t t = 0; t < game.turn_starts.size(); ++t) {
                const std::string steps = game.steps.substr(0, game.turn_starts[t]);
                replay(steps);
                if (compare_on_live_board("after steps \"" + steps + "\"")) {
                    ++compared;
                    if (t >= (kind.two_players ? LATE_TWO_PLAYER_TURN : LATE_COMPUTER_TURN)) ++late_compared;
                }
                if (testing::Test::HasFailure()) return;  // the first failing board says enough
            }
        }
    // The play-outs must really have exercised the comparison, late positions included.
    EXPECT_GT(compared, 2000);
    EXPECT_GT(late_compared, 200);
}

// The hardest boards the hunts for slow searches found keep, in the corpus, the path the
// search chose on them before its counts were made cheap (checked then against an
// independent exact search, as the literal one cannot finish there): the search must still
// choose it step for step, legally, within its bound.
TEST(path_search, chooses_the_recorded_path_on_the_hardest_boards) {
    int recorded = 0;
    for (const corpus_board& b : read_shipped_corpus()) {
        if (b.path.empty()) continue;
        ++recorded;
        SCOPED_TRACE(b.kind + " " + b.board);
        set_up_board(b);
        const search_result r = search_from_ball();
        std::string chosen;
        for (int j = 1; j <= Best[0].dir; ++j) chosen.push_back(static_cast<char>('0' + Best[j].dir));
        EXPECT_EQ(chosen, b.path);
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(reference::path_error(Best, xm, ym), "");
    }
    EXPECT_GT(recorded, 0) << "the corpus holds no recorded path";
}

namespace {

// The work of searches on one kind of board, summed.
struct work {
    std::int64_t steps = 0, count = 0;  // steps tried, and the longest-trail counts' work
    int stopped = 0;                    // searches the safety bound ended
    bool operator==(const work&) const = default;
};
std::ostream& operator<<(std::ostream& out, const work& w) {
    return out << w.steps << " steps, " << w.count << " count work, " << w.stopped << " stopped";
}

}  // namespace

// The work the game's search does on the benchmark corpus, by kind of board: its steps and
// its longest-trail counts' work (states looked at, parity bounds worked out). The search is
// deterministic, so these totals are its signature. A change to the search that alters them
// must say why and quote the new figures (scripts/bench_search.sh prints them).
TEST(path_search, node_signature_of_the_benchmark_corpus) {
    const std::vector<corpus_board> corpus = read_shipped_corpus();
    ASSERT_FALSE(corpus.empty());
    std::map<std::string, work> found;
    for (const corpus_board& b : corpus) {
        set_up_board(b);
        const search_result r = search_from_ball();
        found[b.kind].steps += r.nodes;
        found[b.kind].count += r.count_work;
        found[b.kind].stopped += r.stopped ? 1 : 0;
    }
    const std::map<std::string, work> pinned = {
        {"random", {1056, 0, 0}},
        {"attack", {1809, 0, 0}},
        {"defend", {19639, 0, 0}},
        {"widest", {1920, 0, 0}},
        {"beam", {6181, 0, 0}},
        {"two-player", {8452, 724534, 0}},
        {"two-player-hunt", {6138, 1109975, 0}},
        {"built", {2014, 81722, 0}},
    };
    EXPECT_EQ(found, pinned);
}

// Perft: the number of continuous moves open from fixed boards, counted by the game's own
// step rules and by the literal search; a broken step generator changes them at once.
TEST(path_search, continuous_moves_from_fixed_boards) {
    struct {
        corpus_board board;
        std::int64_t moves;
    } cases[] = {
        {{"kick-off", ""}, 8},
        {{"attack", "386146131724711632414285"}, 1182},
        {{"defend",
          "614257786824522544142854772276881647723241436832867536728386311472546425747727178163581463581682"
          "5"},
         2803},
        {{"defend", "4168356163855235241428677614788642764"}, 131676},
        {{"defend",
          "5257861412544142854772276881647723241436832866367217163478163581463581864358275642728645642525"},
         3591},
        {{"two-player", "461776524527288641235634531"}, 37471},
        {{"two-player", "578331177452778525763"}, 7912},
        {{"two-player", "57833117745277852576322432821634367533817886"}, 81581},
        {{"built", "block2x3"}, 614},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board.kind + " " + c.board.board);
        set_up_board(c.board);
        const board_snapshot before = snapshot_board();
        EXPECT_EQ(count_continuous_moves(xm, ym), c.moves);
        EXPECT_EQ(board_difference(before, snapshot_board()), "");
        EXPECT_EQ(reference::search(xm, ym).paths, c.moves);
    }
}

// Boards whose complete search takes longer than a small bound: the bound stops the search
// as soon as its work (steps and the counts' work) reaches it, never before, with a legal path
// in Best, ind back at 1 and the board as it was.
TEST(path_search, safety_bound_stops_with_a_legal_path) {
    for (const char* name : {"block4x5", "block5x5"})
        for (const std::int64_t limit : {std::int64_t{50}, std::int64_t{550}}) {
            SCOPED_TRACE(std::string(name) + ", bound " + std::to_string(limit));
            set_up_board({"built", name});
            const board_snapshot before = snapshot_board();
            const search_result r = search_path(xm, ym, step_rule::avoid_closed, {limit, PLAIN_ORDER_STEPS});
            EXPECT_TRUE(r.stopped);
            EXPECT_GE(r.work(), limit);
            EXPECT_LE(r.nodes, limit);
            EXPECT_EQ(ind, 1);
            EXPECT_EQ(board_difference(before, snapshot_board()), "");
            EXPECT_EQ(reference::path_error(Best, xm, ym), "");
        }
}

// A bound reached before any path was found does not stop the search: the computer would
// be left without the move it has.
TEST(path_search, the_safety_bound_never_stops_a_search_that_holds_no_path) {
    closed_board();
    for (int r = 7; r >= 4; --r) {
        v[r][5].setHIT(1);
        set_segment(r, 5, 1, 0);  // up the middle column; (3, 5) is the first untouched point
    }
    search_path(7, 5, step_rule::avoid_closed, {1, PLAIN_ORDER_STEPS});
    EXPECT_EQ(ind, 1);
    EXPECT_EQ(Best[0].x, 3);
    EXPECT_EQ(Best[0].y, 5);
    EXPECT_EQ(Best[0].dir, 4);
}
