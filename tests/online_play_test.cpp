// Whole online matches through the real server on 127.0.0.1: a headless desktop game in
// this process over the desktop's network link, against a second desktop game (the
// headless program, a process of its own) that creates the match. The second game's code is
// read off its picture, as a friend reads it off the screen. Over ws://, and over wss://
// with a certificate the test makes, straight or through the shipped nginx and HAProxy.
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <vector>

#include "board/grid.h"
#include "gfx/headless.h"
#include "link/link.h"
#include "play/online_match.h"
#include "rating/glicko2.h"
#include "shell/online_screen.h"
#include "tests/fixture.h"
#include "tests/game_process.h"
#include "tests/online_peer.h"
#include "tests/play_fixture.h"
#include "tests/scratch_folder.h"
#include "tests/server_process.h"
#include "tests/state_home.h"
#include "tests/test_certificate.h"
#include "tests/tls_proxy.h"
#include "tools/online_code.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int KEY_DOWN = 'x';  // a step straight down

// A plain TCP relay between this test's game and the server, standing for the network: it
// passes bytes both ways unread, and drops the first connection at once, as a lost network
// does, when the game writes for the n-th time on it (that write lost); later connections
// pass again.
class relay {
public:
    relay(unsigned short server_port, int cut_at_write) : server_port_(server_port), cut_at_(cut_at_write) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 8) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { accept_all(); });
    }
    ~relay() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& t : pumps_) t.join();
        for (int fd : open_) ::close(fd);
    }
    relay(const relay&) = delete;
    relay& operator=(const relay&) = delete;

    unsigned short port() const { return port_; }
    int connections() {
        std::lock_guard<std::mutex> lock(mutex_);
        return accepted_;
    }

private:
    void accept_all() {
        for (;;) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(server_port_);
            if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            ++accepted_;
            open_.push_back(client);
            open_.push_back(server);
            const int cut_at = accepted_ == 1 ? cut_at_ : 0;
            pumps_.emplace_back([client, server, cut_at] { pump(client, server, cut_at); });
            pumps_.emplace_back([client, server] { pump(server, client, 0); });
        }
    }
    // Bytes from one side to the other until either ends (or, with cut_at, until that
    // read, which is not passed on); then both are shut.
    static void pump(int from, int to, int cut_at) {
        char buffer[4096];
        for (int reads = 1;; ++reads) {
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n <= 0 || reads == cut_at || ::write(to, buffer, static_cast<std::size_t>(n)) != n) break;
        }
        ::shutdown(from, SHUT_RDWR);
        ::shutdown(to, SHUT_RDWR);
    }

    unsigned short server_port_;
    int cut_at_;
    unsigned short port_ = 0;
    int listener_ = -1;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<int> open_;
    std::vector<std::thread> pumps_;
    int accepted_ = 0;
};

// Waits for a picture file to be whole: the PPM's header and every pixel. The patience is a
// bound for a failure, never the measure: the file comes when the game writes it.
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
    }
    scratch_folder dir_{"online_play"};
    state_home state_;  // where this process's game keeps its match
    fs::path old_;
};

// The creator plays the top side: its keys are its turns, one step straight down each; this
// process joins and plays the bottom side the same way, towards its own goal, until its
// third turn ends in it: the top side wins. Both games see the whole match, and the
// creator goes back to its menu and exits.
// When the creator's game takes its pictures, in virtual milliseconds. While it waits for
// the server, its virtual clock follows the real one: the code shows within the first
// picture on any machine but a very slow one, and a later picture still finds it there (the
// code stays up until a friend joins). The last is the bound for a failure.
constexpr int CODE_PICTURE_TIMES[] = {1500, 3000, 6000, 12000, 24000, 48000};

// Starts the creator's game against the server at `url`: O and C in the menu, its pictures
// while the code is up (timed: the game is then waiting for the network, not for a key),
// its three turns, then "Exit". The code it shows, read off the first picture that has one,
// goes into `code`. Pictures due once the match goes on come at once (the game then waits
// for keys, on the virtual clock alone).
std::unique_ptr<online_test::game_process> start_creator(const fs::path& dir, const std::string& url,
                                                         std::string& code,
                                                         std::vector<std::string> args = {}) {
    const std::string down = "key " + std::to_string(KEY_DOWN);
    std::string script = "key 111; key 99; ";
    for (int at : CODE_PICTURE_TIMES)
        script += "@" + std::to_string(at) + " picture " +
                  (dir / ("code" + std::to_string(at) + ".ppm")).string() + "; ";
    script += down + "; " + down + "; " + down + "; click 160 480";
    args.insert(args.end(), {"--server", url});
    auto creator = std::make_unique<online_test::game_process>(KALVORA_HEADLESS_PATH, dir, script, args);
    if (!creator->started()) return creator;
    for (int at : CODE_PICTURE_TIMES) {
        const fs::path picture = dir / ("code" + std::to_string(at) + ".ppm");
        if (!whole_picture(picture, 60s)) return creator;
        const std::unique_ptr<canvas> shot = online_code::read_picture(picture.string());
        if (shot) code = online_code::code_on(*shot).value_or("");
        if (!code.empty()) return creator;
    }
    return creator;
}

// What this game shows at the end of the match below: the ball in its own goal, the
// creator's last step on its board, the friend's banner with the reason.
void expect_the_top_side_s_win() {
    EXPECT_EQ(mingeY, BOTTOM_GOAL_Y) << "the ball ended in the bottom goal";
    EXPECT_EQ(v[11][5].getV(5), 1) << "the creator's last turn is on this game's board";
    EXPECT_TRUE(play_test::shows_text(take_shot(), 110, 300, "Friend wins!", WHITE, RED, SERIF_FONT, 4));
    EXPECT_TRUE(
        play_test::shows_reason(take_shot(), "Friend wins!", "The ball ended the turn in your goal.", WHITE));
}

TEST_F(online_play, two_desktop_games_play_a_whole_match_through_the_server) {
    online_test::server_process server;
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/play";
    std::string code;
    const std::unique_ptr<online_test::game_process> creator = start_creator(dir_ / "creator", url, code);
    ASSERT_TRUE(creator->started());
    ASSERT_FALSE(code.empty()) << "no code could be read off the creator's screen";

    // This game joins with the code and plays its three turns.
    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    set_online_server(url);
    join_online(code);

    expect_the_top_side_s_win();
    EXPECT_EQ(creator->wait(), 0) << "the creator's game ended its match and left by its menu";
    EXPECT_EQ(headless::pending_events(), 0);
}

// The desktop games behind HAProxy over three instances (shards A, B, C, the shipped
// configuration): the creator's room is made on any of them, and this game's join, naming
// the code's letter alone in its address, reaches that one, as HAProxy's log shows.
TEST_F(online_play, two_desktop_games_play_through_haproxy_over_three_shards) {
    const online_test::test_certificate cert =
        online_test::make_certificate(dir_.path(), "front", "IP:127.0.0.1");
    std::vector<std::unique_ptr<online_test::server_process>> instances;
    std::vector<unsigned short> ports;
    for (const char* letter : {"A", "B", "C"}) {
        const fs::path folder = dir_.path() / letter;
        fs::create_directories(folder);
        instances.push_back(std::make_unique<online_test::server_process>(
            std::vector<std::string>{"--shard", letter, "--max-per-address", "0", "--connect-rate", "0",
                                     "--join-rate", "0"},
            folder));
        ports.push_back(instances.back()->port());
    }
    online_test::proxy_process proxy(online_test::proxy_kind::haproxy_shards, dir_.path() / "haproxy", ports,
                                     cert);
    const std::string url = "wss://127.0.0.1:" + std::to_string(proxy.port()) + "/play";
    std::string code;
    const std::unique_ptr<online_test::game_process> creator =
        start_creator(dir_ / "creator", url, code, {"--ca-file", cert.cert.string()});
    ASSERT_TRUE(creator->started());
    ASSERT_FALSE(code.empty()) << "no code could be read off the creator's screen";

    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    set_link_ca_file(cert.cert.string());
    set_online_server(url);
    join_online(code);

    expect_the_top_side_s_win();
    EXPECT_EQ(creator->wait(), 0) << "the creator's game ended its match and left by its menu";
    const char letter = code.front();
    const std::string backend =
        std::string("kalvora_") + letter + "/" + static_cast<char>(letter - 'A' + 'a');
    EXPECT_TRUE(proxy.wait_for_log(backend + " GET /play ")) << "the join went to " << backend;
    EXPECT_EQ(proxy.access_log().find(code), std::string::npos) << "no code in HAProxy's log";
    set_link_ca_file("");
    EXPECT_EQ(headless::pending_events(), 0);
}

// The network between this game and the server goes down as this game sends its second
// turn (the game's fourth write: the handshake, "join", the first turn, the second): the
// server never gets it. The game connects again, rejoins with its token, sends the turn
// again, and the match ends as it would have.
TEST_F(online_play, a_connection_cut_as_a_turn_goes_out_is_rejoined_and_the_match_ends_the_same) {
    online_test::server_process server;
    relay between(server.port(), 4);
    ASSERT_NE(between.port(), 0);
    std::string code;
    const std::unique_ptr<online_test::game_process> creator =
        start_creator(dir_ / "creator", "ws://127.0.0.1:" + std::to_string(server.port()) + "/play", code);
    ASSERT_TRUE(creator->started());
    ASSERT_FALSE(code.empty()) << "no code could be read off the creator's screen";

    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    set_online_server("ws://127.0.0.1:" + std::to_string(between.port()) + "/play");
    join_online(code);

    expect_the_top_side_s_win();
    EXPECT_EQ(between.connections(), 2) << "one connection, cut, and the one that rejoined";
    EXPECT_TRUE(server.wait_for_log("bottom side back on connection")) << "the server saw no rejoin";
    EXPECT_EQ(creator->wait(), 0) << "the creator's game ended its match and left by its menu";
    EXPECT_EQ(headless::pending_events(), 0);
}

// "Play anyone" through the real server: the other game (a process of its own, named Bob)
// and this one (Ann) both queue, are paired and play the match; each presses "down" only, so
// the top side wins whoever the queue made top. This game shows both names as the labels and
// its new rating under the banner, as Glicko-2 gives it for a first match.
TEST_F(online_play, two_games_queued_are_paired_and_the_rated_match_ends_with_the_ratings) {
    online_test::server_process server;
    const std::string url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/play";
    const std::string down = "key " + std::to_string(KEY_DOWN);
    // The other game's turns wait for a moment long after its pairing: keys typed while it
    // is queued would be dropped. (Its clock follows the real one while it waits in the queue;
    // once the match waits for its keys, the moment comes at once.)
    const fs::path picture = dir_ / "creator" / "paired.ppm";
    const std::string script = "key 111; key 97; key 66; key 111; key 98; key 13; @60000 picture " +
                               picture.string() + "; " + down + "; " + down + "; " + down + "; click 160 480";
    online_test::game_process other(KALVORA_HEADLESS_PATH, dir_ / "creator", script, {"--server", url});
    ASSERT_TRUE(other.started());

    scratch_folder config{"rated_config"};
    std::string old_config;
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config = old;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    for (int c : {int{'a'}, int{'A'}, int{'n'}, int{'n'}, 13}) headless::key(c);
    headless::key(KEY_DOWN, 60000);
    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    set_online_server(url);
    online_screen();
    if (old_config.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);

    const screen_shot end = take_shot();
    auto label = [&end](int y, const char* name) {
        return play_test::shows_text(end, 50, y, name, WHITE, SLATE, SERIF_FONT, 1) ||
               play_test::shows_text(end, 50, y, name, NEAR_WHITE, SLATE, SERIF_FONT, 1) ||
               play_test::shows_text(end, 50, y, name, WHITE, SEA_GREEN, SERIF_FONT, 1) ||
               play_test::shows_text(end, 50, y, name, NEAR_WHITE, SEA_GREEN, SERIF_FONT, 1);
    };
    const bool top = label(60, "Ann");
    EXPECT_TRUE(label(top ? 620 : 60, "Bob")) << "the other player's name on the other label";
    EXPECT_TRUE(label(top ? 60 : 620, "Ann"));
    EXPECT_EQ(mingeY, BOTTOM_GOAL_Y) << "the ball ended in the bottom goal";
    EXPECT_TRUE(
        play_test::shows_text(end, 110, 300, top ? "You win!" : "Friend wins!", WHITE, RED, SERIF_FONT, 4));
    const glicko2_game game{glicko2_player{}, top ? 1.0 : 0.0};
    const long rating = std::lround(glicko2_update(glicko2_player{}, std::span(&game, 1)).rating);
    const std::string line = rating_change_text(static_cast<int>(rating), static_cast<int>(rating - 1500));
    EXPECT_TRUE(play_test::shows_text(end, (WINDOW_W - text_width(SERIF_FONT, 1, line.c_str())) / 2,
                                      RATING_LINE_Y, line.c_str(), WHITE, RED, SERIF_FONT, 1))
        << line;
    EXPECT_EQ(other.wait(), 0) << "the other game ended its match and left by its menu";
    EXPECT_EQ(headless::pending_events(), 0);
}

// How the two games reach the server over wss://: straight, or through a shipped proxy
// terminating TLS in front of a plain server.
enum class tls_route { direct, nginx, haproxy };

class online_play_tls : public online_play, public ::testing::WithParamInterface<tls_route> {
protected:
    void TearDown() override {
        set_link_ca_file("");
        online_play::TearDown();
    }
};

// The same match as above over wss://, the server's certificate signed by a private
// authority that both games trust: by --ca-file (the creator) and set_link_ca_file (this game).
TEST_P(online_play_tls, two_desktop_games_play_a_whole_match_over_wss) {
    const scratch_folder certs("online_tls");
    const online_test::test_certificate authority =
        online_test::make_certificate(certs.path(), "authority", "DNS:authority.example");
    const online_test::test_certificate cert =
        online_test::make_signed_certificate(certs.path(), "server", "IP:127.0.0.1", authority);
    std::vector<std::string> args;
    if (GetParam() == tls_route::direct)
        args = {"--tls-cert", cert.cert.string(), "--tls-key", cert.key.string()};
    online_test::server_process server(args);
    std::optional<online_test::proxy_process> proxy;
    unsigned short port = server.port();
    if (GetParam() != tls_route::direct) {
        const auto kind = GetParam() == tls_route::nginx ? online_test::proxy_kind::nginx
                                                         : online_test::proxy_kind::haproxy;
        ASSERT_TRUE(online_test::proxy_installed(kind))
            << online_test::proxy_name(kind) << " is not installed (scripts/install_deps.sh installs it)";
        proxy.emplace(kind, certs / "proxy", server.port(), cert);
        port = proxy->port();
    }
    const std::string url = "wss://127.0.0.1:" + std::to_string(port) + "/play";
    std::string code;
    const std::unique_ptr<online_test::game_process> creator =
        start_creator(dir_ / "creator", url, code, {"--ca-file", authority.cert.string()});
    ASSERT_TRUE(creator->started());
    ASSERT_FALSE(code.empty()) << "no code could be read off the creator's screen";

    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    headless::key(KEY_DOWN);
    set_link_ca_file(authority.cert.string());
    set_online_server(url);
    join_online(code);

    expect_the_top_side_s_win();
    EXPECT_EQ(creator->wait(), 0) << "the creator's game ended its match and left by its menu";
    EXPECT_EQ(headless::pending_events(), 0);
}

INSTANTIATE_TEST_SUITE_P(routes, online_play_tls,
                         ::testing::Values(tls_route::direct, tls_route::nginx, tls_route::haproxy),
                         [](const ::testing::TestParamInfo<tls_route>& p) {
                             return std::string(p.param == tls_route::direct  ? "direct"
                                                : p.param == tls_route::nginx ? "through_nginx"
                                                                              : "through_haproxy");
                         });

// The first link event, waited for on the real clock (the link's thread brings it).
std::optional<link_event> first_link_event() {
    const auto until = std::chrono::steady_clock::now() + online_test::PATIENCE;
    while (std::chrono::steady_clock::now() < until) {
        if (std::optional<link_event> e = link_next()) return e;
        (void)delay_until_link(100);
    }
    return std::nullopt;
}

// A certificate no trusted authority signed (self-signed, or by an authority the system
// does not know), and a trusted one for another host, are each refused before a byte of the
// game's goes out, and the link says which in words the online screen shows under "The
// server cannot be reached.".
TEST_F(online_play_tls, a_certificate_not_trusted_or_for_another_host_is_refused_saying_why) {
    struct refusal {
        const char* names;  // the certificate's subjectAltName
        bool signed_by_authority;
        bool trusted;  // its signer given to the link as its authority; else the system's store
        const char* says;
    };
    const refusal cases[] = {
        {"IP:127.0.0.1", false, false, "the certificate is self-signed"},
        {"IP:127.0.0.1", true, false, "the certificate's authority is unknown"},
        {"DNS:elsewhere.example", false, true, "the certificate is not for 127.0.0.1"},
        {"IP:127.0.0.2", true, true, "the certificate is not for 127.0.0.1"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(std::string(c.names) + (c.signed_by_authority ? ", signed" : ", self-signed"));
        const scratch_folder certs("online_tls_refused");
        const online_test::test_certificate authority =
            online_test::make_certificate(certs.path(), "authority", "DNS:authority.example");
        const online_test::test_certificate cert =
            c.signed_by_authority
                ? online_test::make_signed_certificate(certs.path(), "server", c.names, authority)
                : online_test::make_certificate(certs.path(), "server", c.names);
        online_test::server_process server(
            {"--tls-cert", cert.cert.string(), "--tls-key", cert.key.string()});
        set_link_ca_file(!c.trusted              ? ""
                         : c.signed_by_authority ? authority.cert.string()
                                                 : cert.cert.string());
        ASSERT_TRUE(link_open("wss://127.0.0.1:" + std::to_string(server.port()) + "/play"));
        const std::optional<link_event> e = first_link_event();
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->kind, link_event_kind::failed);
        EXPECT_EQ(e->text, c.says);
        // Shown as one line of the online screen's text: it must fit its width.
        settextstyle(SERIF_FONT, HORIZ_DIR, 1);
        EXPECT_LT(textwidth(e->text.c_str()), WINDOW_W) << "the reason does not fit on the screen";
        link_close();
        for (const std::string& line : server.log())
            EXPECT_EQ(line.find("connection 1 opened"), std::string::npos) << "no WebSocket was opened";
    }
}

}  // namespace
