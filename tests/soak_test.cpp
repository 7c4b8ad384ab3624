// A monkey soak: whole sessions of menus, matches of both kinds and the rules screen,
// driven by seeded streams of random clicks and keys, with the board's invariants
// checked after every handled event. A failure names its seed so it can be replayed:
//   KALVORA_SOAK_SEED=<seed> KALVORA_SOAK_SESSIONS=1 build/debug/bin/soak_test
// Larger runs: KALVORA_SOAK_SESSIONS=2000 KALVORA_SOAK_EVENTS=20000 (see README).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "board/board_file.h"
#include "play/match.h"
#include "play/match_vs_computer.h"
#include "shell/menu.h"
#include "tests/fixture.h"

namespace {

long env_or(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text ? std::strtol(text, nullptr, 10) : fallback;
}

// The board as the file gives it, to tell a match start (a reload) from a fault.
punct file_board[ROWS][COLS];

bool board_equals_file() {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const punct &a = v[r][c], &b = file_board[r][c];
            if (a.getX() != b.getX() || a.getY() != b.getY() || a.getHIT() != b.getHIT()) return false;
            for (int d = 1; d <= 8; ++d)
                if (a.getV(d) != b.getV(d)) return false;
        }
    return true;
}

struct soak_state {
    std::mt19937 rng;
    long events_left = 0;
    int hit[ROWS][COLS] = {};
    long reloads = 0;    // matches started (the board went back to the file's state)
    long matches = 0;    // matches started as last seen
    int turns_back = 0;  // take-backs of the match as last seen
    long events = 0;
    std::uintptr_t first_low = 0;
    std::string fault;  // the first invariant broken, empty while all hold
};

soak_state* soak = nullptr;

int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(soak->rng); }

void fail(const std::string& what) {
    if (soak->fault.empty()) {
        std::ostringstream out;
        out << "after event " << soak->events << " (virtual " << headless::now_ms() << " ms): " << what;
        soak->fault = out.str();
    }
}

// Every rule the game keeps on the board and the ball, checked between two events once
// the first match has loaded the board.
void check_invariants() {
    if (mingeX == 0 && mingeY == 0) return;  // no match yet: the board is still all zero
    bool reloaded = false;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            const punct& p = v[r][c];
            if (p.getHIT() != 0 && p.getHIT() != 1) fail("touched flag other than 0 or 1");
            if (soak->hit[r][c] == 1 && p.getHIT() == 0) reloaded = true;
            for (int d = 1; d <= 8; ++d) {
                int f = p.getV(d);
                if (f != 0 && f != 1) fail("segment flag other than 0 or 1");
                int nr = r + dl[d], nc = c + dc[d];
                if (!is_point_of_play(nr, nc)) {
                    if (f != 1) fail("a segment leading out of play is open");
                } else if (v[nr][nc].getV(opposite(d)) != f) {
                    std::ostringstream out;
                    out << "segment " << r << "," << c << " dir " << d << " differs at its two ends";
                    fail(out.str());
                }
            }
        }
    // A touched flag goes back to 0 only when a match starts and reloads the board (which
    // the computer's first turn may have changed since, when it starts), or when "Back" puts
    // the board as it was before the human's last turn.
    const bool started = matches_started() != soak->matches;
    const bool taken_back = facts_of_match().turns_back != soak->turns_back;
    soak->matches = matches_started();
    soak->turns_back = facts_of_match().turns_back;
    if (reloaded && !taken_back) {
        if (!started || (!board_equals_file() && !computer_starts()))
            fail("a touched flag went from 1 to 0 within a match");
        ++soak->reloads;
    }
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) soak->hit[r][c] = v[r][c].getHIT();
    if (!is_point_of_play(xm, ym)) {
        fail("the ball is not on a point of play");
    } else if (v[xm][ym].getX() != mingeX || v[xm][ym].getY() != mingeY)
        fail("the ball's pixels differ from its point's stored position");
    if (soak->first_low == 0) soak->first_low = headless::lowest_stack();
    if (soak->first_low - headless::lowest_stack() > 64 * 1024) fail("the stack keeps growing");
}

// One random event of a player who knows where things are, and sometimes not.
void add_random_event() {
    std::int64_t at = headless::WHEN_WAITING;
    // Now and then a click or key at a set moment: within a computer step's pause, or
    // (rarely, since a waiting turn polls through every millisecond) during a banner.
    int timing = pick(0, 99);
    if (timing < 8)
        at = headless::now_ms() + pick(0, 400);
    else if (timing < 9)
        at = headless::now_ms() + pick(0, 4500);
    int kind = pick(0, 99);
    if (kind < 55 && mingeX != 0) {  // near a neighbour of the ball, within snapping reach
        int d = pick(1, 8);
        int x = mingeX + 50 * dc[d] + pick(-12, 12), y = mingeY + 50 * dl[d] + pick(-12, 12);
        headless::click(x < 0 ? 0 : x, y < 0 ? 0 : y, at);
    } else if (kind < 63) {
        headless::click(pick(318, 442), pick(48, 85), at);  // on and around "Undo"
    } else if (kind < 73) {
        headless::click(pick(0, 499), pick(0, 699), at);  // anywhere
    } else if (kind < 78) {
        headless::click(mingeX + pick(-10, 10), mingeY + pick(-10, 10), at);  // on the ball
    } else if (kind < 92) {
        // The menu's boxes and their edges ("Exit" rarely: the game is then started again).
        const int boxes[4][4] = {
            {160, 355, 120, 190}, {160, 355, 240, 310}, {150, 360, 360, 430}, {160, 345, 480, 550}};
        const int* b = boxes[pick(0, 20) == 0 ? 3 : pick(0, 2)];
        headless::click(pick(b[0] - 2, b[1] + 2), pick(b[2] - 2, b[3] + 2), at);
    } else if (kind < 94) {
        headless::press(pick(0, 499), pick(0, 699), at);
    } else {
        headless::key(pick(1, 255), at);  // anything that types, Enter and Escape included
    }
}

void on_event() {
    ++soak->events;
    check_invariants();
    while (soak->events_left > 0 && headless::pending_events() < 2) {
        --soak->events_left;
        add_random_event();
    }
}

class soak_test : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        const char* data = KALVORA_SOURCE_DIR "/data";
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        ASSERT_EQ(chdir(data), 0);
        ASSERT_EQ(setez_puncte(), "");
        for (int r = 0; r < ROWS; ++r)
            for (int c = 0; c < COLS; ++c) file_board[r][c] = v[r][c];
        clear_board();
    }
    void TearDown() override {
        headless_test::TearDown();
        headless::on_event(nullptr);
        soak = nullptr;
        ASSERT_EQ(chdir(here), 0);
    }
    char here[4096] = {};
};

}  // namespace

TEST_F(soak_test, random_sessions_keep_every_rule) {
    const long sessions = env_or("KALVORA_SOAK_SESSIONS", 40);
    const long events = env_or("KALVORA_SOAK_EVENTS", 3000);
    const long first_seed = env_or("KALVORA_SOAK_SEED", 1);
    long matches = 0;
    for (long seed = first_seed; seed < first_seed + sessions; ++seed) {
        headless::reset();
        int gd = 0, gm = 0;
        initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
        clear_board();
        soak_state state;
        state.rng.seed(static_cast<std::uint32_t>(seed));
        state.events_left = events;
        soak = &state;
        headless::on_event(on_event);
        headless::click(200, pick(0, 1) ? 150 : 270);  // PvP or PvC first
        v[CENTRE_ROW][CENTRE_COL].setHIT(1);
        // "Exit" ends the game; the player starts it again until the events are used up.
        bool ran_out = false;
        for (int runs = 0; !ran_out && runs < 1000000; ++runs) {
            try {
                meniu();
            } catch (const headless::script_exhausted&) {
                ran_out = true;
            }
        }
        headless::on_event(nullptr);
        EXPECT_TRUE(ran_out) << "seed " << seed;
        ASSERT_TRUE(state.fault.empty())
            << "seed " << seed << " " << state.fault << "\nreplay: KALVORA_SOAK_SEED=" << seed
            << " KALVORA_SOAK_SESSIONS=1 "
            << "soak_test";
        matches += state.reloads;
    }
    std::printf("soak: %ld sessions, %ld events each, %ld matches started\n", sessions, events, matches);
    EXPECT_GT(matches, sessions);  // the monkey really played: more than one match a session
}
