// The guard's counts: token buckets by connection and by address, and the thresholds at
// which a connection is refused or closed.
#include "server/guard.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>

namespace server {

std::string address_key(const std::string& address) {
    unsigned char bytes[16];
    // A plain IPv4 address fails this parse and comes back unchanged, as does unreadable text.
    if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
    static constexpr unsigned char V4_MAPPED[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char text[INET6_ADDRSTRLEN];
    // Tested before the /64 cut below, which would zero the four IPv4 bytes and give all mapped
    // addresses one key.
    if (std::memcmp(bytes, V4_MAPPED, sizeof V4_MAPPED) == 0)
        return inet_ntop(AF_INET, bytes + 12, text, sizeof text) ? text : address;
    std::memset(bytes + 8, 0, 8);
    return inet_ntop(AF_INET6, bytes, text, sizeof text) ? std::string(text) + "/64" : address;
}

// No timer refills the bucket: each call credits the time since the last one, up to burst. At rate
// 10 and burst 20, an empty bucket asked after 0.5 s holds 5 tokens and is left with 4.
bool token_bucket::take(clock::time_point now, double rate, double burst) {
    if (rate <= 0) return true;
    if (tokens < 0) {
        tokens = burst;
    } else {
        const double seconds = std::chrono::duration<double>(now - last).count();
        tokens = std::min(burst, tokens + seconds * rate);
    }
    // Moved on a refusal too: the elapsed time is already in tokens and would be credited twice.
    // Fractions of a token stay and add up.
    last = now;
    if (tokens < 1) return false;
    tokens -= 1;
    return true;
}

// Works out the refill as take does but stores nothing. A full bucket acts like an unused one, so
// its record can be dropped without loss.
bool token_bucket::full(clock::time_point now, double rate, double burst) const {
    if (rate <= 0 || tokens < 0) return true;
    return tokens + std::chrono::duration<double>(now - last).count() * rate >= burst;
}

bool guard::admit(const std::string& address, clock::time_point now) {
    // Now and then, forget the addresses that have nothing left to remember.
    if (++admits_ % SWEEP_EVERY == 0)
        std::erase_if(by_address_, [&](const auto& entry) {
            const address_record& a = entry.second;
            // Limits are per minute, buckets per second: 120 a minute is 2 a second, so an emptied
            // bucket of 60 is full after 30 s.
            return a.open == 0 &&
                   a.connects.full(now, limits_.connects_per_minute / 60, limits_.connect_burst) &&
                   a.joins.full(now, limits_.joins_per_minute / 60, limits_.join_burst) &&
                   a.creates.full(now, limits_.creates_per_minute / 60, limits_.create_burst);
        });
    address_record& a = by_address_[address];
    const bool room = limits_.connections_per_address == 0 || a.open < limits_.connections_per_address;
    // The open count is tested first, so an address at its cap spends no token.
    if (!room || !a.connects.take(now, limits_.connects_per_minute / 60, limits_.connect_burst)) {
        forget_if_idle(address, now);
        return false;
    }
    ++a.open;
    return true;
}

void guard::closed(const std::string& address, clock::time_point now) {
    auto it = by_address_.find(address);
    if (it == by_address_.end()) return;
    // The count is unsigned: below 0 it would wrap to a huge number and, under a cap, shut the
    // address out.
    if (it->second.open > 0) --it->second.open;
    forget_if_idle(address, now);
}

void guard::forget_if_idle(const std::string& address, clock::time_point now) {
    auto it = by_address_.find(address);
    if (it == by_address_.end()) return;
    const address_record& a = it->second;
    if (a.open == 0 && a.connects.full(now, limits_.connects_per_minute / 60, limits_.connect_burst) &&
        a.joins.full(now, limits_.joins_per_minute / 60, limits_.join_burst) &&
        a.creates.full(now, limits_.creates_per_minute / 60, limits_.create_burst))
        by_address_.erase(it);
}

// The connection's own bucket is charged first and the address's only if that passed, so messages
// refused for flooding don't use up the joins or creates shared by the whole address.
guard::verdict guard::request(connection_record& c, const std::string& address, address_rate rate,
                              clock::time_point now) {
    bool ok = c.messages.take(now, limits_.messages_per_second, limits_.message_burst);
    if (ok && rate == address_rate::joins)
        ok = by_address_[address].joins.take(now, limits_.joins_per_minute / 60, limits_.join_burst);
    if (ok && rate == address_rate::creates)
        ok = by_address_[address].creates.take(now, limits_.creates_per_minute / 60, limits_.create_burst);
    if (ok) return verdict::pass;
    // A request that passes does not reset the strikes: with a limit of 10, nine refusals answer
    // slow_down and the tenth closes.
    return ++c.strikes >= limits_.slow_down_strikes ? verdict::close : verdict::slow_down;
}

// A malformed message raises both counts; an accepted or unavailable one raises neither.
bool guard::answered(connection_record& c, const request_verdict& v) const {
    if (v.what == request_verdict::kind::malformed) ++c.malformed;
    if (v.what == request_verdict::kind::refused || v.what == request_verdict::kind::malformed) ++c.refused;
    return c.malformed >= limits_.malformed_before_close || c.refused >= limits_.refused_before_close;
}

guard::address_rate rate_of(const std::optional<net::request>& r) {
    if (!r) return guard::address_rate::none;
    switch (r->kind) {
    case net::request_kind::join:
    case net::request_kind::rejoin: return guard::address_rate::joins;
    // Each writes a row: a room, or a player registered (a flood of new keys fills a disk).
    case net::request_kind::create:
    case net::request_kind::player: return guard::address_rate::creates;
    case net::request_kind::turn:
    case net::request_kind::resign:
    case net::request_kind::queue:
    case net::request_kind::unqueue:
    case net::request_kind::leaderboard:
    case net::request_kind::history:
    case net::request_kind::replay: return guard::address_rate::none;
    }
    // Reached only by a value outside the listed kinds; without a default, a compiler can warn
    // when a new kind is left out.
    return guard::address_rate::none;
}

}  // namespace server
