// Limits against a hostile or broken client, as plain state the network layer consults:
// messages per connection, connections and join attempts per address, and how many
// refusals a connection may collect before it is closed. Time is given, so tests drive it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>

#include "server/lobby.h"

namespace server {

// The limits; a rate of 0 means none.
struct guard_limits {
    double messages_per_second = 10;           // a connection's requests, on average...
    double message_burst = 20;                 // ...with this many at once
    int slow_down_strikes = 10;                // requests refused "slow-down" before the connection is closed
    std::size_t connections_per_address = 64;  // open at once from one address
    double connects_per_minute = 120;          // new connections from one address...
    double connect_burst = 60;
    double joins_per_minute = 20;  // join and rejoin requests from one address...
    double join_burst = 10;
    double creates_per_minute = 20;  // create requests from one address (each a room and a stored row)...
    double create_burst = 10;
    int malformed_before_close = 8;  // unreadable messages before the connection is closed
    int refused_before_close = 64;   // refusals of any kind before the connection is closed
    bool operator==(const guard_limits&) const = default;
};

// A rate: tokens that come back at `rate` per second up to `burst`; each event takes one.
struct token_bucket {
    double tokens = -1;  // -1: full (not yet used)
    clock::time_point last{};
    // Takes a token when there is one.
    bool take(clock::time_point now, double rate, double burst);
    // True when it is full again at now (nothing to remember).
    bool full(clock::time_point now, double rate, double burst) const;
};

// What one connection has done.
struct connection_record {
    token_bucket messages;
    int strikes = 0, malformed = 0, refused = 0;
};

// The address an admitted connection counts under: an IPv4 address itself (an IPv4-mapped
// IPv6 one as IPv4), an IPv6 address's /64 network ("2001:db8:1:2::/64"), since one
// subscriber is given a whole /64 and could otherwise take a fresh address for every
// connection. Anything else as it is.
std::string address_key(const std::string& address);

// The guard: per-address counts and rates, and the verdicts for each connection's events.
class guard {
public:
    explicit guard(guard_limits limits) : limits_(limits) {}

    // A new connection from address: false when the address has too many open or opened
    // too many lately (the connection is closed at once).
    bool admit(const std::string& address, clock::time_point now);
    // An admitted connection from address closed.
    void closed(const std::string& address, clock::time_point now);

    enum class verdict { pass, slow_down, close };
    // The requests the address's own rates limit too, besides the connection's.
    enum class address_rate { none, joins, creates };
    // A request from an admitted connection: pass it on, refuse it "slow-down", or close.
    // `rate`: joins for join and rejoin requests, creates for create and player requests.
    verdict request(connection_record& c, const std::string& address, address_rate rate,
                    clock::time_point now);
    // Counts what the lobby made of a request (a malformed one is a refusal too): true when
    // the connection has been refused too often and is closed.
    bool answered(connection_record& c, const request_verdict& v) const;

    // Addresses remembered (open connections or rates not yet back to full).
    std::size_t addresses() const { return by_address_.size(); }

private:
    struct address_record {
        std::size_t open = 0;
        token_bucket connects, joins, creates;
    };
    void forget_if_idle(const std::string& address, clock::time_point now);

    static constexpr unsigned SWEEP_EVERY = 256;  // admissions between two sweeps of idle addresses
    guard_limits limits_;
    unsigned admits_ = 0;
    std::unordered_map<std::string, address_record> by_address_;
};

// Which of the address's rates a request counts in, besides its connection's: a join or
// rejoin tries a code or token, a create opens a room and writes a row. A message that is no
// request counts in the connection's rate only.
guard::address_rate rate_of(const std::optional<net::request>& r);

}  // namespace server
