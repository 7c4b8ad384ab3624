// Whole online matches through the real server on 127.0.0.1: a headless desktop game in
// this process over the desktop's network link, against a second desktop game (the
// headless program, a process of its own) that creates the match. The second game's code is
// read off its picture, as a friend reads it off the screen.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "board/grid.h"
#include "gfx/headless.h"
#include "shell/online_screen.h"
#include "tests/fixture.h"
#include "tests/online_code.h"
#include "tests/online_peer.h"
#include "tests/play_fixture.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int KEY_DOWN = 'x';  // a step straight down

// The headless game as a child process, in a directory of its own with the board file.
class game_process {
public:
    game_process(const fs::path& dir, const std::string& script, const std::vector<std::string>& args) {
        std::vector<std::string> all{KALVORA_HEADLESS_PATH};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // This process's environment (the sanitizers' options among it), with the script
        // and a settings directory of the game's own.
        std::vector<std::string> env{"KALVORA_SCRIPT=" + script,
                                     "XDG_CONFIG_HOME=" + (dir / "config").string()};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "KALVORA_SCRIPT=", 15) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        const std::string old = fs::current_path();
        fs::current_path(dir);
        const int started = posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data());
        fs::current_path(old);
        if (started != 0) pid_ = -1;
    }
    ~game_process() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            (void)wait();
        }
    }
    game_process(const game_process&) = delete;
    game_process& operator=(const game_process&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits for the game to end (at most `patience`); its exit status, -1 when it did not end.
    int wait(std::chrono::seconds patience = 60s) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (status_ < 0 && std::chrono::steady_clock::now() < until) {
            int s = 0;
            if (waitpid(pid_, &s, WNOHANG) == pid_)
                status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
            else
                std::this_thread::sleep_for(20ms);
        }
        return status_;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Waits for a picture file to be whole: the PPM's header and every pixel.
bool whole_picture(const fs::path& file, std::chrono::seconds patience) {
    const std::uintmax_t size = std::string("P6\n500 700\n255\n").size() + 500u * 700u * 3u;
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        if (fs::file_size(file, ec) >= size && !ec) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

class online_play : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        char name[] = "/tmp/kalvora_online_play_XXXXXX";
        dir_ = mkdtemp(name);
        for (const char* who : {"creator", "joiner"}) {
            fs::create_directories(dir_ / who);
            fs::copy_file(fs::path(KALVORA_SOURCE_DIR) / "data" / "points.data", dir_ / who / "points.data");
        }
        old_ = fs::current_path();
        fs::current_path(dir_ / "joiner");
    }
    void TearDown() override {
        headless_test::TearDown();
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    fs::path dir_, old_;
};

// The creator plays the top side: its keys are its turns, one step straight down each; this
// process joins and plays the bottom side the same way, towards its own goal, until its
// third turn ends in it: the top side wins. Both games see the whole match, and the
// creator goes back to its menu and exits.
TEST_F(online_play, two_desktop_games_play_a_whole_match_through_the_server) {
    online_test::server_process server({"--database", (dir_ / "server.db").string()});
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/play";
    const fs::path picture = dir_ / "creator" / "code.ppm";
    // The creator: O and C in the menu, its picture once the code is up (timed: the game
    // is then waiting for the network, not for a key), then its turns, then "Exit".
    const std::string down = "key " + std::to_string(KEY_DOWN);
    const std::string script = "key 111; key 99; @1500 picture " + picture.string() + "; " + down + "; " +
                               down + "; " + down + "; click 160 480";
    game_process creator(dir_ / "creator", script, {"--server", url});
    ASSERT_TRUE(creator.started());
    ASSERT_TRUE(whole_picture(picture, 30s)) << "the creator showed no code";
    const std::unique_ptr<canvas> shot = online_code::read_picture(picture.string());
    ASSERT_TRUE(shot);
    const std::optional<std::string> code = online_code::code_on(*shot);
    ASSERT_TRUE(code) << "no code could be read off the creator's screen";

    // This game joins with the code and plays its three turns.
    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    set_online_server(url);
    join_online(*code);

    EXPECT_EQ(mingeY, BOTTOM_GOAL_Y) << "the ball ended in the bottom goal";
    EXPECT_EQ(v[11][5].getV(5), 1) << "the creator's last turn is on this game's board";
    EXPECT_TRUE(play_test::shows_text(take_shot(), 110, 300, "Friend wins!", WHITE, RED, SERIF_FONT, 4));
    const int below = 300 + text_height(SERIF_FONT, 4) + 4;
    EXPECT_TRUE(play_test::shows_text(take_shot(), 110, below, "The ball ended the turn in your goal.", WHITE,
                                      RED, SERIF_FONT, 1));
    EXPECT_EQ(creator.wait(), 0) << "the creator's game ended its match and left by its menu";
    EXPECT_TRUE(server.wait_for_log("opened"));
    EXPECT_EQ(headless::pending_events(), 0);
}

}  // namespace
