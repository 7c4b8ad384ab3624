// A desktop game killed mid-match comes back to it: the headless game program joins a match
// a scripted friend created through the real server, plays a turn and is killed with
// SIGKILL; started again, it offers the kept match, resumes it with its token and plays it
// to the end, and the kept record goes with the match.
#include <signal.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "shell/resume_screen.h"
#include "tests/game_process.h"
#include "tests/online_peer.h"
#include "tests/scratch_folder.h"
#include "tests/server_process.h"

namespace fs = std::filesystem;
using namespace online_test;

namespace {

// A step straight down, and the Enter that takes "Resume" on the kept match's screen.
const std::string KEY_DOWN = "key 120";
const std::string KEY_ENTER = "key 13";
// The menu's "Exit", once the match's banner has gone.
const std::string CLICK_EXIT = "click 160 480";

// The friend's next notice that is no countdown (one comes every ten seconds while this
// game is away, as many as a slow start takes).
std::optional<std::string> next_but_countdowns(peer& p) {
    for (;;) {
        std::optional<std::string> text = p.next_text();
        if (!text || text->rfind("countdown ", 0) != 0) return text;
    }
}

TEST(online_resume, a_game_killed_mid_match_resumes_it_when_started_again_and_finishes_it) {
    server_process server;
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/play";
    scratch_folder dir("online_resume");
    fs::copy_file(fs::path(KALVORA_SOURCE_DIR) / "data" / "points.data", dir / "points.data");
    const fs::path kept = dir / "state" / "kalvora" / "online";

    // 1. The friend creates the match; the game joins it with the code and plays its first
    // turn (one step down) after the friend's.
    peer top(server.port());
    top.send(create_request());
    const std::optional<net::notice> created = top.next();
    ASSERT_TRUE(created && created->kind == net::notice_kind::created);
    {
        game_process first(KALVORA_HEADLESS_PATH, dir.path(), KEY_DOWN,
                           {"--server", url, "--join", created->code});
        ASSERT_TRUE(first.started());
        ASSERT_EQ(top.next_text(), "start");
        top.send(turn_request({5}));
        ASSERT_EQ(top.next_text(), "played top 5");
        ASSERT_EQ(top.next_text(), "played bottom 5");
        EXPECT_TRUE(fs::exists(kept)) << "the match is kept while it is played";
        // 2. Killed, as a crash or a closed session kills it: nothing of it runs on.
        first.kill(SIGKILL);
        EXPECT_EQ(first.wait(), 128 + SIGKILL);
    }
    ASSERT_EQ(top.next_text(), "away bottom");
    ASSERT_TRUE(fs::exists(kept)) << "the kill left the match kept";

    // 3. Started again (no --join): Enter takes "Resume", the game rejoins, and the match
    // goes on with two more turns each, down the middle into the game's own goal.
    game_process again(KALVORA_HEADLESS_PATH, dir.path(),
                       KEY_ENTER + "; " + KEY_DOWN + "; " + KEY_DOWN + "; " + CLICK_EXIT, {"--server", url});
    ASSERT_TRUE(again.started());
    ASSERT_EQ(next_but_countdowns(top), "back bottom");
    top.send(turn_request({5}));
    ASSERT_EQ(top.next_text(), "played top 5");
    ASSERT_EQ(top.next_text(), "played bottom 5") << "the resumed game played its turn";
    top.send(turn_request({5}));
    ASSERT_EQ(top.next_text(), "played top 5");
    ASSERT_EQ(top.next_text(), "played bottom 5");
    EXPECT_EQ(top.next_text(), "end top goal");
    EXPECT_EQ(again.wait(), 0) << "the game showed the end, went back to its menu and exited";
    EXPECT_FALSE(fs::exists(kept)) << "the match is over: nothing is kept";
    EXPECT_TRUE(server.wait_for_log("bottom side back on connection"));
}

}  // namespace
