// Headless helpers for tests of online matches: the real server program started on a
// free port of 127.0.0.1 and read back its port and log, a small synchronous protocol
// client, and a scripted player that picks random whole legal turns.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "net/protocol.h"
#include "rules/turn_rules.h"

namespace online_test {

using namespace std::chrono_literals;

// How long a test waits for something that should come at once; reaching it is a failure,
// never a measure of speed.
constexpr auto PATIENCE = 10s;

// The server program as a child process: started with the arguments given plus
// "--listen 127.0.0.1:0", its standard error read on a thread of its own.
class server_process {
public:
    // Starts it and waits for its "listening on" line; throws when it does not come.
    explicit server_process(std::vector<std::string> args);
    // Stops it with SIGTERM (unless it was killed) and waits for it.
    ~server_process();
    server_process(const server_process&) = delete;
    server_process& operator=(const server_process&) = delete;

    unsigned short port() const { return port_; }
    // Sends a signal; kill(SIGKILL) leaves nothing for the destructor to stop.
    void kill(int signal);
    // Waits for the program to end; its exit status (128 + signal when one ended it).
    int wait();
    // Every line the program logged so far.
    std::vector<std::string> log() const;
    // Waits until a logged line contains `text`; false when none did in time.
    bool wait_for_log(std::string_view text, std::chrono::milliseconds patience = PATIENCE) const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    int err_fd_ = -1;
    unsigned short port_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// One game's connection to the server's /play, used synchronously.
class peer {
public:
    // Connects and makes the WebSocket handshake, sending an Origin header when `origin`
    // is not empty; throws when it cannot.
    // `from`: the local address to connect from (another one of 127.0.0.0/8 is another
    // address to the server's per-address limits); "" for the system's choice.
    explicit peer(unsigned short port, const std::string& origin = "", const std::string& from = "");
    ~peer();
    peer(const peer&) = delete;
    peer& operator=(const peer&) = delete;

    // Sends a request, or any text, or a binary message.
    void send(const net::request& r);
    void send_text(std::string_view text);
    void send_binary(std::string_view bytes);
    // The next notice's text; nothing when none came in time or the connection closed.
    std::optional<std::string> next_text(std::chrono::milliseconds patience = PATIENCE);
    // The next notice, parsed; nothing as above, or for a text that is no notice.
    std::optional<net::notice> next(std::chrono::milliseconds patience = PATIENCE);
    // True once the server closed the connection (after reading what came before).
    bool closed(std::chrono::milliseconds patience = PATIENCE);
    // Drops the connection at once, with no close handshake, as a lost network does.
    void cut();

private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// A plain TCP connection to the server, for what a WebSocket client would never send:
// half a request, a header too long, silence after the handshake, raw HTTP.
class raw_connection {
public:
    // Connects to 127.0.0.1:port; throws when it cannot.
    explicit raw_connection(unsigned short port);
    ~raw_connection();
    raw_connection(const raw_connection&) = delete;
    raw_connection& operator=(const raw_connection&) = delete;

    // Sends bytes; false when the server has closed already.
    bool send(std::string_view bytes);
    // Everything that arrives until the server closes the connection; nothing if it did
    // not close it in time.
    std::optional<std::string> until_closed(std::chrono::milliseconds patience = PATIENCE);
    // Whatever arrived until `marker` did (or the connection closed, or time ran out).
    std::string until(std::string_view marker, std::chrono::milliseconds patience = PATIENCE);

private:
    int fd_ = -1;
};

// A whole HTTP exchange on its own connection: the response as received, or "" when the
// server never closed it.
std::string http_exchange(unsigned short port, const std::string& request);

// A random whole legal turn for the side to move on board b.
std::vector<int> random_turn(const value_board& b, std::mt19937& random);

// Shorthands for requests.
net::request create_request();
net::request join_request(const std::string& code);
net::request rejoin_request(const std::string& token);
net::request turn_request(const std::vector<int>& steps);
net::request resign_request();

}  // namespace online_test
