// Headless helpers for tests of online matches: a small synchronous protocol client, a raw
// TCP connection, and a scripted player that picks random whole legal turns. The server
// program they talk to is started by tests/server_process.h.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "net/protocol.h"
#include "rules/turn_rules.h"
#include "tests/server_process.h"

namespace online_test {

using namespace std::chrono_literals;

// What a peer over TLS trusts: the authority's certificate, and the host name it checks
// the server's certificate against (and the Host header it sends).
struct tls_trust {
    std::filesystem::path ca_file;
    std::string host = "127.0.0.1";
};

// One game's connection to the server's /play, used synchronously.
class peer {
public:
    // Connects and makes the WebSocket handshake, sending an Origin header when `origin`
    // is not empty; throws when it cannot.
    // `from`: the local address to connect from (another one of 127.0.0.0/8 is another
    // address to the server's per-address limits); "" for the system's choice.
    explicit peer(unsigned short port, const std::string& origin = "", const std::string& from = "");
    // The same over TLS (wss://), verifying the server's certificate; throws when the TLS
    // handshake fails, with OpenSSL's reason. `target`: the address asked for, "/play" or
    // "/play?shard=X" as a game joining a code asks a balancer for it.
    peer(unsigned short port, const tls_trust& tls, const std::string& origin = "",
         const std::string& target = "/play");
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
    // The code of the server's close frame once closed() saw it (1000 normal, 1003 binary,
    // 1008 policy, 1009 too big); 0 when the connection ended without one.
    int close_code() const;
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
