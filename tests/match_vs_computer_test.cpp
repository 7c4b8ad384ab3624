// Whole matches against the computer over the headless window: boards written as a
// board file so that each scenario has one way to go, and matches on the shipped board
// played out against a model of the rules to compare board, ball and result.
#include "play/match_vs_computer.h"

#include <random>
#include <vector>

#include "ai/path_search.h"
#include "ai/search_engine.h"
#include "board/board_file.h"
#include "board/timing.h"
#include "shell/menu.h"
#include "tests/computer_boards.h"
#include "tests/fixture.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"

namespace {

using boards::cell;

constexpr int MARKER_KEY = 'k';  // a typed character nothing in a match reads
constexpr int BANNER_X = 110, BANNER_Y = 300;

// The click that steps the ball to its neighbour p: right on p's dot.
void click_on(cell p) { headless::click(v[p.row][p.col].getX(), v[p.row][p.col].getY()); }

// The bounding box of everything drawn in the banner's red.
struct red_box {
    int left = WINDOW_W, top = WINDOW_H, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

red_box find_red() {
    red_box b;
    for (int x = 0; x < WINDOW_W; ++x)
        for (int y = 0; y < WINDOW_H; ++y)
            if (getpixel(x, y) == RED) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

// What the screen showed when the marker key arrived (in the middle of a banner).
struct banner_seen {
    std::int64_t at = -1;
    red_box box;
    int text_size = 0;
    screen_shot shot;
};
std::int64_t marker_at;
banner_seen seen;

void look_at_banner() {
    if (headless::now_ms() != marker_at || seen.at >= 0) return;
    seen = {headless::now_ms(), find_red(), gettextsize(), take_shot()};
}

// Schedules the marker key at `at` to look at the banner then.
void look_for_banner_at(std::int64_t at) {
    marker_at = at;
    seen = {};
    headless::key(MARKER_KEY, at);
    headless::on_event(look_at_banner);
}

// The box a banner text takes at (110, 300) in font 1 of the given size.
red_box banner_box(const char* text, int size) {
    const int font = gettextfont(), old_size = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, size);
    red_box b{BANNER_X, BANNER_Y, BANNER_X + textwidth(text) - 1, BANNER_Y + textheight(text) - 1};
    settextstyle(font, HORIZ_DIR, old_size);
    return b;
}

// Every result banner: its text in font 1 size 4 at (110, 300), its reason under it in
// size 1, both on red, and nothing else on red.
void expect_banner(const char* text, const std::string& reason, int fg = WHITE) {
    SCOPED_TRACE(std::string("banner \"") + text + "\" with \"" + reason + "\"");
    ASSERT_GE(seen.at, 0) << "the marker never arrived";
    const red_box title = banner_box(text, 4);
    EXPECT_TRUE(play_test::shows_text(seen.shot, BANNER_X, BANNER_Y, text, fg, RED, SERIF_FONT, 4));
    EXPECT_TRUE(play_test::shows_reason(seen.shot, text, reason, fg));
    // Nothing else on red: the box of red pixels is that of the banner and its lines.
    int left = title.left, right = title.right, bottom = title.bottom;
    for (const play_test::reason_line& l : play_test::reason_layout(text, reason)) {
        left = std::min(left, l.x);
        right = std::max(right, l.x + text_width(SERIF_FONT, 1, l.text.c_str()) - 1);
        bottom = l.y + text_height(SERIF_FONT, 1) - 1;
    }
    EXPECT_EQ(seen.box.left, left);
    EXPECT_EQ(seen.box.top, title.top);
    EXPECT_EQ(seen.box.right, right);
    EXPECT_EQ(seen.box.bottom, bottom);
}

// Each test plays in a folder of its own holding the board file it writes.
class pvc_match : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        boards::closed_board_ball_touched();
    }
    void TearDown() override {
        headless_test::TearDown();
        headless::on_event(nullptr);
    }
    // Writes the board built so far as the match's board file.
    void write_board() { ASSERT_TRUE(folder_.write_board()); }
    // Plays the match, then the menu the menu loop shows after it, ended with "Exit".
    void play() { play_match_then_menu(joc_PvC); }

private:
    match_folder folder_{"pvc"};
};

// The human's first step, from the centre straight down to (8, 5).
constexpr cell BELOW_CENTRE{8, 5};

void open_human_step_down() { set_segment(CENTRE_ROW, CENTRE_COL, 5, 0); }

// Opens the chain from `from` and touches every point on it but its end.
cell computer_chain(cell from, const std::vector<int>& dirs) {
    cell end = boards::open_chain(from.row, from.col, dirs);
    boards::touch_chain(from.row, from.col, dirs);
    v[from.row][from.col].setHIT(0);  // the human's step has to end there
    return end;
}

struct goal_case {
    const char* name;
    bool by_computer;       // else the human walks the chain from the centre
    std::vector<int> dirs;  // the chain to the goal
    const char* banner;
    const char* reason;
};

void PrintTo(const goal_case& c, std::ostream* os) { *os << c.name; }

class pvc_goal : public pvc_match, public ::testing::WithParamInterface<goal_case> {};

TEST_P(pvc_goal, a_goal_ends_the_match_with_the_banner_of_its_line_and_the_goal_it_went_in) {
    const goal_case& tc = GetParam();
    cell goal{};
    std::vector<cell> human_clicks;
    std::int64_t computer_ms = 0;
    if (tc.by_computer) {
        open_human_step_down();
        human_clicks.push_back(BELOW_CENTRE);
        goal = computer_chain(BELOW_CENTRE, tc.dirs);
        computer_ms = static_cast<std::int64_t>(tc.dirs.size()) * STEP_PAUSE_MS;
    } else {
        cell p{CENTRE_ROW, CENTRE_COL};
        for (int d : tc.dirs) {
            set_segment(p.row, p.col, d, 0);
            p = {p.row + dl[d], p.col + dc[d]};
            human_clicks.push_back(p);
            if (p.row != 1 && p.row != 13) v[p.row][p.col].setHIT(1);
        }
        goal = p;
    }
    // A second free segment at the goal point, so that the step into it locks nothing.
    set_segment(goal.row, goal.col, 3, 0);
    write_board();
    for (cell c : human_clicks) click_on(c);
    look_for_banner_at(computer_ms + BANNER_PAUSE_MS / 2);
    play();

    expect_banner(tc.banner, tc.reason);
    EXPECT_EQ((cell{xm, ym}), goal);
}

INSTANTIATE_TEST_SUITE_P(lines, pvc_goal,
                         ::testing::Values(goal_case{"computer_in_the_top_goal",
                                                     true,
                                                     {2, 1, 1, 1, 1, 1, 8},
                                                     "Computer wins!",
                                                     "The ball ended the turn in your goal."},
                                           goal_case{"computer_in_its_own_goal",
                                                     true,
                                                     {5, 5, 5, 5, 5},
                                                     "Player wins!",
                                                     "The ball ended the turn in Computer's goal."},
                                           goal_case{"human_in_its_own_goal",
                                                     false,
                                                     {1, 1, 1, 1, 1, 1},
                                                     "Computer wins!",
                                                     "The ball ended the turn in your goal."},
                                           goal_case{"human_in_the_bottom_goal",
                                                     false,
                                                     {5, 5, 5, 5, 5, 6},
                                                     "Player wins!",
                                                     "The ball ended the turn in Computer's goal."}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(pvc_match, clicks_and_keys_made_while_the_computer_plays_are_dropped) {
    // The computer answers (8, 5) with two steps to (7, 6); from there the human can
    // step right to (7, 7) or up-right to (6, 7).
    open_human_step_down();
    const cell answer = computer_chain(BELOW_CENTRE, {3, 1});
    const cell dropped{7, 7}, taken{6, 7};
    set_segment(answer.row, answer.col, 3, 0);
    set_segment(answer.row, answer.col, 2, 0);
    // From (6, 7) the computer is stuck in a touched dead end, which ends the match.
    set_segment(taken.row, taken.col, 1, 0);
    v[5][7].setHIT(1);
    write_board();

    click_on(BELOW_CENTRE);
    // Both during the computer's pauses, on a step open to the human after its answer,
    // and the keys for that step too ('d' and the keypad's 6: right).
    headless::click(350, 350, STEP_PAUSE_MS / 2);
    headless::key('d', STEP_PAUSE_MS / 2 + 1);
    headless::click(350, 350, STEP_PAUSE_MS + STEP_PAUSE_MS / 2);
    headless::key('6', STEP_PAUSE_MS + STEP_PAUSE_MS / 2 + 1);
    click_on(taken);
    // Whether a typed key waits in the queue as each event arrives: the human's click on
    // `taken` comes when the human's turn waits, after the computer's turn was cleared.
    static std::vector<bool> key_waiting;
    key_waiting.clear();
    headless::on_event([] { key_waiting.push_back(key_queued()); });
    play();
    ASSERT_EQ(key_waiting.size(), 7u);
    EXPECT_TRUE(key_waiting[4]) << "the keypad's 6 is queued as it arrives in the computer's pause";
    EXPECT_FALSE(key_waiting[5]) << "the keys of the computer's turn were dropped before the human's";

    EXPECT_EQ(v[answer.row][answer.col].getV(3), 0) << "a click from the computer's turn made a step";
    EXPECT_EQ(v[dropped.row][dropped.col].getV(7), 0);
    EXPECT_EQ(v[answer.row][answer.col].getV(2), 1);
    EXPECT_EQ((cell{xm, ym}), taken);
}

TEST_F(pvc_match, a_click_pending_when_the_match_starts_is_dropped) {
    // Up would be open too; the stale click is on it, the human's own click goes down.
    open_human_step_down();
    set_segment(CENTRE_ROW, CENTRE_COL, 1, 0);
    set_segment(BELOW_CENTRE.row, BELOW_CENTRE.col, 5, 0);
    v[9][5].setHIT(1);  // then the computer has no move, which ends the match
    write_board();

    headless::click(250, 300, 0);
    click_on(BELOW_CENTRE);
    play();

    EXPECT_EQ((cell{xm, ym}), BELOW_CENTRE);
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getV(1), 0);
}

TEST_F(pvc_match, a_lock_left_by_the_computer_counts_against_the_human_as_its_turn_begins) {
    // The computer's only move lands on (8, 6), whose one free segment it uses.
    open_human_step_down();
    const cell locked = boards::open_chain(BELOW_CENTRE.row, BELOW_CENTRE.col, {3});
    write_board();

    click_on(BELOW_CENTRE);
    // The banner is up without a click: the one scripted here is for the menu after it.
    look_for_banner_at(STEP_PAUSE_MS + BANNER_PAUSE_MS / 2);
    play();

    expect_banner("Computer wins!", "The computer left the ball locked.");
    EXPECT_EQ(seen.shot[static_cast<std::size_t>(60) * WINDOW_W + 50], SEA_GREEN)
        << "the human's label on the highlight: the turn has begun";
    EXPECT_EQ((cell{xm, ym}), locked);
    for (int d = 1; d <= 8; ++d) EXPECT_EQ(v[locked.row][locked.col].getV(d), 1) << "direction " << d;
    ASSERT_FALSE(headless::sounds_asked().empty());
    EXPECT_EQ(headless::sounds_asked().back(), sound_event::lock) << "the lock is heard";
}

TEST_F(pvc_match, a_computer_without_any_move_loses) {
    // From (8, 5) the only free segment leads into a touched dead end.
    open_human_step_down();
    set_segment(BELOW_CENTRE.row, BELOW_CENTRE.col, 5, 0);
    v[9][5].setHIT(1);
    write_board();

    click_on(BELOW_CENTRE);
    look_for_banner_at(BANNER_PAUSE_MS / 2);
    play();

    // "Player wins!" in the size of every other result banner, and why under it.
    ASSERT_GE(seen.at, 0) << "the marker never arrived";
    expect_banner("Player wins!", "The computer has no move.");
    EXPECT_EQ((cell{xm, ym}), BELOW_CENTRE);
    EXPECT_EQ(mingeY, 400);
    EXPECT_EQ(v[8][5].getV(5), 0);
    EXPECT_EQ(v[9][5].getV(1), 0);
    ASSERT_FALSE(headless::sounds_asked().empty());
    EXPECT_EQ(headless::sounds_asked().back(), sound_event::lock)
        << "a computer without a move, heard as a lock";
}

// A model of a whole match on the shipped board, played with the game's search: the
// human's clicks it chose, and the board, ball and result the match must end with.
struct modelled_match {
    std::vector<cell> clicks;
    int computer_steps = 0;
    const char* banner = nullptr;  // null: still going after the turn limit
    std::string reason;
    int fg = WHITE;  // the banner's text colour
    board_snapshot board{};
    cell ball{};
};

constexpr int MODEL_TURN_LIMIT = 200;

bool locked_ball() {
    for (int d = 1; d <= 8; ++d)
        if (v[xm][ym].getV(d) == 0) return false;
    return true;
}

// Plays one match on the board loaded now: the human picks an open step at random
// (or, attacking, the lowest one), the computer what the search finds.
modelled_match model_match(std::mt19937& rng, bool attacking) {
    modelled_match m;
    auto end = [&m](const char* banner, std::string reason, int fg = WHITE) {
        m.banner = banner;
        m.reason = std::move(reason);
        m.fg = fg;
    };
    auto goal = [&end]() {
        if (mingeY == CELL * TOP_GOAL_ROW) end("Computer wins!", "The ball ended the turn in your goal.");
        if (mingeY == CELL * BOTTOM_GOAL_ROW)
            end("Player wins!", "The ball ended the turn in Computer's goal.");
    };
    for (int turn = 0; turn < MODEL_TURN_LIMIT && !m.banner; ++turn) {
        // The human: steps until one lands on an untouched point.
        for (;;) {
            std::vector<int> open;
            for (int d = 1; d <= 8; ++d)
                if (v[xm][ym].getV(d) == 0 && v[xm + dl[d]][ym + dc[d]].getV(opposite(d)) == 0)
                    open.push_back(d);
            if (open.empty()) {
                // Locked as the turn begins (the computer left it so): lost at once.
                end("Computer wins!", "The computer left the ball locked.");
                break;
            }
            int d = open[std::uniform_int_distribution<std::size_t>(0, open.size() - 1)(rng)];
            if (attacking)
                for (int o : open)
                    if (dl[o] > dl[d]) d = o;
            v[xm][ym].setV(1, d);
            v[xm][ym].setHIT(1);
            xm += dl[d];
            ym += dc[d];
            v[xm][ym].setV(1, opposite(d));
            mingeX = v[xm][ym].getX();
            mingeY = v[xm][ym].getY();
            m.clicks.push_back({xm, ym});
            const bool turn_ends = v[xm][ym].getHIT() == 0;
            if (locked_ball()) {
                // The step's drawing leaves the near-white of the human's trail set.
                end("Computer wins!", "Player locked the ball.", NEAR_WHITE);
                break;
            }
            if (turn_ends) {
                v[xm][ym].setHIT(1);
                break;
            }
        }
        if (m.banner) break;
        goal();
        if (m.banner) break;
        // The computer.
        if (search_path(xm, ym).summary.dir == NO_PATH) search_path(xm, ym, step_rule::enter_closed);
        if (Best[0].dir == NO_PATH) {
            end("Player wins!", "The computer has no move.");
            break;
        }
        const int n = Best[0].dir;
        for (int i = 1; i <= n; ++i) {
            punct& from = v[Best[i].x][Best[i].y];
            from.setHIT(1);
            from.setV(1, Best[i].dir);
            v[Best[i].x + dl[Best[i].dir]][Best[i].y + dc[Best[i].dir]].setV(1, opposite(Best[i].dir));
        }
        xm = Best[0].x;
        ym = Best[0].y;
        mingeX = v[xm][ym].getX();
        mingeY = v[xm][ym].getY();
        m.computer_steps += n;
        goal();
    }
    m.board = snapshot_board();
    m.ball = {xm, ym};
    return m;
}

struct playout_case {
    unsigned seed;
    bool attacking;
};

void PrintTo(const playout_case& c, std::ostream* os) {
    *os << (c.attacking ? "attacking" : "random") << " human, seed " << c.seed;
}

// Each match plays on the shipped board, in a folder of its own.
class pvc_playout : public headless_test, public ::testing::WithParamInterface<playout_case> {
protected:
    void SetUp() override {
        headless_test::SetUp();
        folder_.use_shipped_board();
    }
    void TearDown() override {
        headless_test::TearDown();
        headless::on_event(nullptr);
    }

private:
    match_folder folder_{"playout"};
};

TEST_P(pvc_playout, a_whole_match_on_the_shipped_board_ends_as_the_rules_say) {
    ASSERT_EQ(setez_puncte(), "");
    xm = CENTRE_ROW;
    ym = CENTRE_COL;
    mingeX = CELL * CENTRE_COL;
    mingeY = CELL * CENTRE_ROW;
    std::mt19937 rng(GetParam().seed);
    const modelled_match m = model_match(rng, GetParam().attacking);
    clear_board();

    // The clicks land on stored positions, read from the file as the match loads it.
    ASSERT_EQ(setez_puncte(), "");
    for (cell c : m.clicks) click_on(c);
    const std::int64_t clicks = static_cast<std::int64_t>(m.clicks.size());
    if (m.banner) {
        // Clicks take a few idle polls of 1 ms each; the banner stays up for 4000 ms.
        look_for_banner_at(m.computer_steps * STEP_PAUSE_MS + 3 * clicks + BANNER_PAUSE_MS / 2);
        play_match_then_menu(joc_PvC);
        expect_banner(m.banner, m.reason, m.fg);
    } else {
        EXPECT_THROW(joc_PvC(), headless::script_exhausted);
    }
    EXPECT_EQ(board_difference(m.board, snapshot_board()), "");
    EXPECT_EQ((cell{xm, ym}), m.ball);
    EXPECT_EQ(mingeX, v[xm][ym].getX());
    EXPECT_EQ(mingeY, v[xm][ym].getY());
}

INSTANTIATE_TEST_SUITE_P(seeds, pvc_playout,
                         ::testing::Values(playout_case{1, false}, playout_case{2, false},
                                           playout_case{3, false}, playout_case{4, false},
                                           playout_case{5, false}, playout_case{6, true},
                                           playout_case{7, true}, playout_case{8, true}));

}  // namespace
