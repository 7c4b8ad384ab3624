// A past online match replayed as it was shown: this game (the headless window over the
// desktop's network link, a player kept in its player file) joins a friend's room on the
// real server and plays random steps against a test peer, which plays random turns; then
// "Past matches" lists the match, a click opens it, and the replay's picture at every turn
// of this game's (each as it waited for its first step, the friend's turn before it drawn)
// and at the end (the result banner) must be the match's own, outside the replay's band.
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "board/grid.h"
#include "gfx/headless.h"
#include "play/human_move.h"
#include "shell/online_screen.h"
#include "shell/past_matches.h"
#include "shell/player_file.h"
#include "shell/replay_screen.h"
#include "tests/fixture.h"
#include "tests/online_peer.h"
#include "tests/play_fixture.h"
#include "tests/random_match.h"
#include "tests/scratch_folder.h"
#include "tests/server_process.h"
#include "tests/state_home.h"

namespace fs = std::filesystem;
using play_test::shows_text;

namespace {

// The key that steps the ball in direction d (1 up, then clockwise): the numeric keypad's.
constexpr char KEYPAD_KEYS[9] = {0, '8', '9', '6', '3', '2', '1', '4', '7'};
constexpr const char* MY_KEY = "0123456789abcdef0123456789abcdef";
constexpr const char* FRIEND_KEY = "fedcba9876543210fedcba9876543210";

std::mt19937 rng;
// The match's pictures as this game waited for the first step of each of its turns.
std::vector<screen_shot> turn_begins;

// This game's player at the window: at a turn's first wait the picture is kept, then a
// random open step is typed.
void type_a_step() {
    if (turn_steps_played().empty()) turn_begins.push_back(take_shot());
    const int d = random_direction(value_board_of(shared_board()), rng);
    ASSERT_NE(d, 0) << "the game waits for a step with the ball locked";
    headless::key(KEYPAD_KEYS[d]);
}

// What the list and the replay are given at each of their waits, in turn.
std::vector<std::function<void()>> at_waits;
void next_action() {
    if (at_waits.empty()) {
        ADD_FAILURE() << "the game waits for input with nothing more to do";
        headless::key(ESCAPE_KEY);
        return;
    }
    const std::function<void()> action = at_waits.front();
    at_waits.erase(at_waits.begin());
    action();
}

// The other player: a test peer that names itself and creates a room (or, for a rated match,
// queues first, so that the queue makes it top), moving first, then plays random whole
// turns until the server says the match is over. The room's code goes to `code` once it has
// it ("" for the queue, once it waits there); every turn of the match, both sides', to `turns`.
void play_the_friend(unsigned short port, std::uint32_t seed, bool rated, std::promise<std::string> code,
                     std::vector<net::turn_steps>& turns) {
    std::mt19937 random(seed);
    online_test::peer friend_game(port);
    friend_game.send_text(std::string("player ") + FRIEND_KEY + " Bob");
    (void)friend_game.next();  // its rating
    if (rated) {
        friend_game.send_text("queue");
        const std::optional<net::notice> waiting = friend_game.next();
        code.set_value("");
        if (!waiting || waiting->kind != net::notice_kind::waiting) return;
    } else {
        friend_game.send(online_test::create_request());
        const std::optional<net::notice> created = friend_game.next();
        code.set_value(created ? created->code : "");
        if (!created) return;
    }
    value_board board = fresh_board();
    side to_move = TOP_SIDE;
    while (const std::optional<net::notice> n = friend_game.next(std::chrono::seconds(60))) {
        if (n->kind == net::notice_kind::end) return;
        if (n->kind == net::notice_kind::played) {
            turns.push_back(n->steps);
            if (play_turn(board, n->who, n->steps).verdict != turn_verdict::goes_on) continue;
            to_move = other_side(n->who);
        } else if (n->kind != net::notice_kind::start) {
            continue;
        }
        if (to_move == TOP_SIDE)
            friend_game.send(online_test::turn_request(online_test::random_turn(board, random)));
    }
}

class past_match_replay : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        fs::copy_file(fs::path(KALVORA_SOURCE_DIR) / "data" / "points.data", dir_ / "points.data");
        old_dir_ = fs::current_path();
        fs::current_path(dir_.path());
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    }
    void TearDown() override {
        headless::on_waiting(nullptr);
        if (old_config_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
        fs::current_path(old_dir_);
        headless_test::TearDown();
    }
    scratch_folder dir_{"past_match"};
    scratch_folder config_{"past_match_config"};
    state_home state_;
    fs::path old_dir_;
    std::string old_config_;
};

// The match's picture against the replay's, outside the band of the replay's controls.
::testing::AssertionResult same_outside_the_band(const screen_shot& match, const screen_shot& replay) {
    return same_picture(match, replay,
                        [](int, int y) { return y < REPLAY_BAND_TOP || y > REPLAY_BAND_BOTTOM; });
}

// At the online screen's first wait "Play anyone" (while `queue_first`); then this game's turns.
bool queue_first = false;
void queue_then_step() {
    if (queue_first) {
        queue_first = false;
        headless::key('a');
        return;
    }
    type_a_step();
}

TEST_F(past_match_replay, a_match_is_listed_and_replayed_at_every_turn_as_it_was_shown) {
    // Friend matches whose seeds end them by the friend's lock (1), this game's lock (2), the
    // friend's goal (6) and this game's goal (19); rated matches, the names as labels and the
    // rating under the banner, by the other player's lock (1) and this game's (2).
    struct match_case {
        bool rated;
        std::uint32_t seed;
    };
    const match_case cases[] = {{false, 1u}, {false, 2u}, {false, 6u}, {false, 19u}, {true, 1u}, {true, 2u}};
    for (const auto& [rated, seed] : cases) {
        SCOPED_TRACE(std::string(rated ? "rated" : "friend") + ", seed " + std::to_string(seed));
        ASSERT_EQ(save_player_file({MY_KEY, "Ann"}), "");
        // Both games play as fast as the virtual clock lets them: no rate of requests holds them.
        online_test::server_process server({"--message-rate", "0"});
        std::promise<std::string> code_given;
        std::future<std::string> code = code_given.get_future();
        std::vector<net::turn_steps> turns;
        std::thread friend_game(play_the_friend, server.port(), seed, rated, std::move(code_given),
                                std::ref(turns));
        const std::string room = code.get();
        if (!rated && room.empty()) friend_game.join();
        ASSERT_TRUE(rated || !room.empty());

        // 1. The match, this game playing bottom, as its picture was at each turn and at the end.
        rng.seed(seed);
        turn_begins.clear();
        queue_first = rated;
        headless::on_waiting(queue_then_step);
        set_online_server("ws://127.0.0.1:" + std::to_string(server.port()) + "/play");
        if (rated)
            online_screen();
        else
            join_online(room);
        headless::on_waiting(nullptr);
        friend_game.join();
        const screen_shot banner = take_shot();
        const std::size_t n = turns.size();
        ASSERT_GE(n, 2u);
        ASSERT_EQ(turn_begins.size(), n / 2) << "a picture of each of this game's turns";

        // 2. "Past matches" from the online screen; the list's picture, its line clicked; the
        // replay's picture at each turn from the first to the end, Right a turn on; Escape
        // back to the list, the choices and the menu.
        std::vector<screen_shot> replayed;
        auto keep_and_type = [&replayed](int key) {
            return [&replayed, key] {
                replayed.push_back(take_shot());
                headless::key(key);
            };
        };
        at_waits = {[] { headless::key(PAST_MATCHES_KEY); },
                    [&replayed] {
                        replayed.push_back(take_shot());
                        headless::click(PAST_NAME_X + 5, PAST_LINES_Y + 5);
                    }};
        for (std::size_t t = 0; t < n; ++t) at_waits.push_back(keep_and_type(RIGHT_ARROW_KEY));
        at_waits.push_back(keep_and_type(ESCAPE_KEY));
        at_waits.push_back([] { headless::key(ESCAPE_KEY); });
        at_waits.push_back([] { headless::key(ESCAPE_KEY); });
        headless::on_waiting(next_action);
        online_screen();
        headless::on_waiting(nullptr);
        EXPECT_TRUE(at_waits.empty()) << at_waits.size() << " actions left";
        ASSERT_EQ(replayed.size(), n + 2);

        // 3. The list names the friend and the result; each of this game's turns, and the end.
        const int second_row = PAST_LINES_Y + PAST_SECOND_ROW;
        const std::string result =
            std::string("bottom: ") +
            (shows_text(banner, 110, 300, "You win!", WHITE, RED, SERIF_FONT, 4) ? "won" : "lost");
        EXPECT_TRUE(
            shows_text(replayed[0], PAST_NAME_X, PAST_LINES_Y, "against Bob", WHITE, SLATE, SERIF_FONT, 1));
        EXPECT_TRUE(
            shows_text(replayed[0], PAST_RESULT_X, second_row, result.c_str(), WHITE, SLATE, SERIF_FONT, 1));
        EXPECT_EQ(shows_text(replayed[0], PAST_RATED_X, second_row, "unrated", WHITE, SLATE, SERIF_FONT, 1),
                  !rated);
        for (std::size_t t = 1; t < n; t += 2)
            EXPECT_TRUE(same_outside_the_band(turn_begins[t / 2], replayed[1 + t])) << "turn " << t;
        EXPECT_TRUE(same_outside_the_band(banner, replayed[1 + n])) << "the end";
        EXPECT_EQ(headless::pending_events(), 0);
    }
}

}  // namespace
