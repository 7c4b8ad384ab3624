// Reading the server's command line: every option takes one value, numbers are decimal
// and bounded, and the first mistake is the answer.
#include "server/options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "net/protocol.h"

namespace server {
namespace {

// Succeeds only when the whole text is digits and the value is at most max. Empty text, a sign, a
// space or a trailing letter gives nullopt, so "12x" is refused rather than read as 12.
std::optional<unsigned long> number(std::string_view s, unsigned long max) {
    unsigned long n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    // A number too large for unsigned long comes back as an error in ec, so it is refused here and
    // never wraps to a small value that would pass the max test.
    if (ec != std::errc() || end != s.data() + s.size() || n > max) return std::nullopt;
    return n;
}

// "ADDR:PORT" split at its last colon; an IPv6 address in brackets loses them.
bool split_listen(std::string_view s, std::string& address, unsigned short& port) {
    // The last colon, because an IPv6 address has its own: "[::1]:7613" splits into "[::1]" and
    // "7613".
    const std::size_t colon = s.rfind(':');
    // A colon in first place means an empty address, which is refused; an empty port, as in
    // "host:", fails in number().
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::optional<unsigned long> p = number(s.substr(colon + 1), 65535);
    if (!p) return false;
    std::string_view a = s.substr(0, colon);
    if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
    // Both outputs are written only once everything has parsed, so a refused value leaves the
    // caller's address and port as they were.
    address = a;
    port = static_cast<unsigned short>(*p);
    return true;
}

// Builds a fresh result, so the options read before the mistake are not returned with it.
parsed_command_line mistake(std::string what) {
    parsed_command_line p;
    p.what = parsed_command_line::action::mistake;
    p.error = std::move(what);
    return p;
}

}  // namespace

// One pass from left to right, then the checks that need two options together. A repeated option
// overwrites its earlier value, except --allow-origin, which adds to a list.
parsed_command_line parse_server_options(int argc, const char* const* argv) {
    parsed_command_line parsed;
    server_options& o = parsed.options;
    network_options& net_options = o.network;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "--version") {
            parsed.what =
                a == "--help" ? parsed_command_line::action::help : parsed_command_line::action::version;
            return parsed;
        }
        if (a == "--log-turns") {  // the one option without a value
            o.log_turns = true;
            continue;
        }
        // This comes before the name is looked up, so an unknown option in last place gets this
        // message too.
        if (i + 1 >= argc) return mistake("unknown option or missing value: " + std::string(a));
        // Steps over the value, so the loop goes on at the next option. The value is taken as it
        // stands, even when it begins with dashes.
        const std::string_view value = argv[++i];
        if (a == "--listen") {
            if (!split_listen(value, net_options.address, net_options.port))
                return mistake("--listen wants ADDR:PORT, not " + std::string(value));
        } else if (a == "--database") {
            o.database = value;
        } else if (a == "--rejoin-seconds") {
            // Zero is accepted here, unlike for --room-seconds below.
            const std::optional<unsigned long> n = number(value, 24 * 3600);
            if (!n) return mistake("--rejoin-seconds wants 0 to 86400 seconds");
            o.limits.rejoin_window = std::chrono::seconds(*n);
        } else if (a == "--room-seconds") {
            const std::optional<unsigned long> n = number(value, 24 * 3600);
            if (!n || *n == 0) return mistake("--room-seconds wants 1 to 86400 seconds");
            o.limits.room_window = std::chrono::seconds(*n);
        } else if (a == "--web-root") {
            net_options.web_root = value;
        } else if (a == "--tls-cert") {
            net_options.tls_cert = value;
        } else if (a == "--tls-key") {
            net_options.tls_key = value;
        } else if (a == "--allow-origin") {
            net_options.allowed_origins.emplace_back(value);
        } else if (a == "--max-per-address" || a == "--connect-rate" || a == "--join-rate" ||
                   a == "--message-rate") {
            const std::optional<unsigned long> n = number(value, 10'000'000);
            if (!n) return mistake(std::string(a) + " wants 0 to 10000000");
            guard_limits& g = net_options.limits;
            const double x = static_cast<double>(*n);
            if (a == "--max-per-address") {
                g.connections_per_address = *n;
            } else if (a == "--connect-rate") {
                g.connects_per_minute = x;
                // The burst is half a minute's worth but at least one: 30 gives 15, while 1 gives
                // 1 and not 0.5.
                g.connect_burst = std::max(1.0, x / 2);
            } else if (a == "--join-rate") {
                g.joins_per_minute = g.creates_per_minute = x;
                // Joining and creating rooms get the same rate and burst from the one option.
                g.join_burst = g.create_burst = std::max(1.0, x / 2);
            } else {
                g.messages_per_second = x;
                // Two seconds' worth, again at least one: 5 a second gives a burst of 10.
                g.message_burst = std::max(1.0, 2 * x);
            }
        } else if (a == "--handshake-seconds" || a == "--idle-seconds") {
            const std::optional<unsigned long> n = number(value, 3600);
            if (!n || *n == 0) return mistake(std::string(a) + " wants 1 to 3600");
            (a == "--idle-seconds" ? net_options.idle_timeout : net_options.handshake_timeout) =
                std::chrono::seconds(*n);
        } else if (a == "--shard") {
            // The size test must come first, as value[0] does not exist in an empty value.
            if (value.size() != 1 || net::ROOM_CODE_LETTERS.find(value[0]) == std::string_view::npos)
                return mistake("--shard wants one letter of " + std::string(net::ROOM_CODE_LETTERS));
            o.limits.shard = value[0];
        } else if (a == "--players-db") {
            if (value.empty()) return mistake("--players-db wants a PostgreSQL connection URI");
            o.players_db = value;
        } else if (a == "--max-rooms") {
            const std::optional<unsigned long> n = number(value, 10'000'000);
            if (!n || *n == 0) return mistake("--max-rooms wants 1 to 10000000");
            o.limits.max_rooms = *n;
        } else {
            return mistake("unknown option: " + std::string(a));
        }
    }
    // Tested after the loop so that the two may come in either order. An empty value counts as not
    // given.
    if (net_options.tls_cert.empty() != net_options.tls_key.empty())
        return mistake("--tls-cert and --tls-key go together");
    // A match's identity across the instances sharing the players is its shard and number.
    if (!o.players_db.empty() && o.limits.shard == 0)
        return mistake("--players-db wants a --shard letter too");
    return parsed;
}

}  // namespace server
