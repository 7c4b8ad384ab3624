// kalvora-server: the referee and meeting point of online matches between two games.
//
// Usage: kalvora-server [--listen ADDR:PORT] [--database FILE] [--rejoin-seconds N]
//                       [--room-seconds N] [--web-root DIR] [--allow-origin ORIGIN]... [--max-rooms N]
//                       [--max-per-address N] [--connect-rate N] [--join-rate N]
//                       [--message-rate N] [--handshake-seconds N] [--idle-seconds N]
//                       [--help] [--version]
//
//   --listen ADDR:PORT     where to listen: a numeric IPv4 or IPv6 address ([::1]:7613) and a port
//                          (default 127.0.0.1:7613; port 0 picks a free one)
//   --database FILE        the SQLite database of matches (default kalvora-server.db in the
//                          working directory; created when missing)
//   --rejoin-seconds N     how long a side that lost its connection may take to come back
//                          before it forfeits (default 120)
//   --room-seconds N       how long a created room waits for its joiner (default 600); then it
//                          closes and its creator is told "end bottom forfeit"
//   --web-root DIR         the page's directory, served for every GET but /play
//   --allow-origin ORIGIN  a browser Origin let in besides the page's own host (repeatable)
//   --max-rooms N          rooms held at once; more are refused "busy" (default 20000)
//   --max-per-address N    connections open at once from one address (default 64; 0: no limit);
//                          one more is closed at once. In every per-address limit an IPv6
//                          address counts as its /64 network
//   --connect-rate N       new connections from one address per minute (default 120, bursts of
//                          60; 0: no limit); one more is closed at once
//   --join-rate N          join and rejoin requests from one address per minute (default 20,
//                          bursts of 10; 0: no limit); one more is refused "slow-down". Create
//                          requests have a rate of their own, as many (each opens a room and
//                          writes a row that stays)
//   --message-rate N       requests per connection per second (default 10, bursts of 2N; 0: no
//                          limit); one more is refused "slow-down", and after 10 such refusals
//                          the connection is closed
//   --handshake-seconds N  time from connecting to a WebSocket (or to a file's request) before
//                          the connection is closed (default 10)
//   --idle-seconds N       a connection silent this long, not even answering the ping sent
//                          after half of it, is closed (default 60)
//
// Always on: a message over 2048 bytes, a binary message, 8 malformed requests or 64 refused
// ones on a connection close it; so does a reader 256 notices behind. An HTTP request header
// is at most 8 KiB. A browser's Origin must be the Host it asked (http or https) or one of
// --allow-origin; no Origin (a desktop game) is let in. The page's files are served only for
// GET and HEAD and only from inside --web-root (no "..", no hidden names, no escapes that
// decode to "/" or control bytes, no symbolic links out of it).
//
// Standard error gets one line per event, and exactly one "listening on ADDR:PORT" once
// the server accepts connections. Room codes and tokens never appear in it; matches and
// connections are named by number ("match 12", "connection 40").
// Exit status: 0 after SIGTERM or SIGINT (or --help, --version), 1 when the server could
// not start (cannot listen, cannot open the database, --web-root not a directory) or its
// database failed while it ran, 2 for a bad command line.
//
// The database (WAL mode, synchronous FULL): see server/store.cpp for the schema. Every
// accepted turn is committed there before it is sent to either side; on start every match
// not over is loaded again and its sides have the rejoin window from then on.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "server/lobby.h"
#include "server/store.h"
#include "server/tokens.h"
#include "server/ws_server.h"

#ifndef KALVORA_VERSION
#define KALVORA_VERSION "unknown"
#endif

namespace {

constexpr const char* USAGE =
    "Usage: kalvora-server [OPTION]...\n"
    "The referee of online Kalvora! matches: rooms, checked turns, rejoins, the page's files.\n"
    "\n"
    "  --listen ADDR:PORT     where to listen (default 127.0.0.1:7613; port 0 picks one)\n"
    "  --database FILE        the SQLite database of matches (default kalvora-server.db)\n"
    "  --rejoin-seconds N     how long a side may be away before it forfeits (default 120)\n"
    "  --room-seconds N       how long a room waits for its joiner before it closes (default 600)\n"
    "  --web-root DIR         serve the page's files from DIR for every GET but /play\n"
    "  --allow-origin ORIGIN  let in browser pages from ORIGIN too (repeatable)\n"
    "  --max-rooms N          rooms held at once before new ones are refused (default 20000)\n"
    "  --max-per-address N    connections open at once from one address (default 64, 0: any)\n"
    "  --connect-rate N       new connections per address per minute (default 120, 0: any)\n"
    "  --join-rate N          join and rejoin requests per address per minute, and as many\n"
    "                         create requests (default 20, 0: any)\n"
    "  --message-rate N       requests per connection per second (default 10, 0: any)\n"
    "  --handshake-seconds N  time allowed to open a connection or ask for a file (default 10)\n"
    "  --idle-seconds N       close a connection silent this long, pings unanswered (default 60)\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Logs one line per event on standard error, and \"listening on ADDR:PORT\" once it\n"
    "accepts connections. Stops cleanly on SIGTERM or SIGINT.\n";

void log_line(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::optional<unsigned long> number(std::string_view s, unsigned long max) {
    unsigned long n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || n > max) return std::nullopt;
    return n;
}

// "ADDR:PORT" split at its last colon; an IPv6 address in brackets loses them.
bool split_listen(std::string_view s, std::string& address, unsigned short& port) {
    const std::size_t colon = s.rfind(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::optional<unsigned long> p = number(s.substr(colon + 1), 65535);
    if (!p) return false;
    std::string_view a = s.substr(0, colon);
    if (a.size() > 2 && a.front() == '[' && a.back() == ']') a = a.substr(1, a.size() - 2);
    address = a;
    port = static_cast<unsigned short>(*p);
    return true;
}

int usage_error(const std::string& what) {
    std::cerr << "kalvora-server: " << what << "\nTry 'kalvora-server --help'.\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    server::network_options net_options;
    server::lobby_limits limits;
    std::string database = "kalvora-server.db";
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help") {
            std::cout << USAGE;
            return 0;
        }
        if (a == "--version") {
            std::cout << "kalvora-server " << KALVORA_VERSION << '\n';
            return 0;
        }
        if (i + 1 >= argc) return usage_error("unknown option or missing value: " + std::string(a));
        const std::string_view value = argv[++i];
        if (a == "--listen") {
            if (!split_listen(value, net_options.address, net_options.port))
                return usage_error("--listen wants ADDR:PORT, not " + std::string(value));
        } else if (a == "--database") {
            database = value;
        } else if (a == "--rejoin-seconds") {
            const std::optional<unsigned long> n = number(value, 24 * 3600);
            if (!n) return usage_error("--rejoin-seconds wants 0 to 86400 seconds");
            limits.rejoin_window = std::chrono::seconds(*n);
        } else if (a == "--room-seconds") {
            const std::optional<unsigned long> n = number(value, 24 * 3600);
            if (!n || *n == 0) return usage_error("--room-seconds wants 1 to 86400 seconds");
            limits.room_window = std::chrono::seconds(*n);
        } else if (a == "--web-root") {
            net_options.web_root = value;
        } else if (a == "--allow-origin") {
            net_options.allowed_origins.emplace_back(value);
        } else if (a == "--max-per-address" || a == "--connect-rate" || a == "--join-rate" ||
                   a == "--message-rate") {
            const std::optional<unsigned long> n = number(value, 10'000'000);
            if (!n) return usage_error(std::string(a) + " wants 0 to 10000000");
            server::guard_limits& g = net_options.limits;
            const double x = static_cast<double>(*n);
            if (a == "--max-per-address") {
                g.connections_per_address = *n;
            } else if (a == "--connect-rate") {
                g.connects_per_minute = x;
                g.connect_burst = std::max(1.0, x / 2);
            } else if (a == "--join-rate") {
                g.joins_per_minute = g.creates_per_minute = x;
                g.join_burst = g.create_burst = std::max(1.0, x / 2);
            } else {
                g.messages_per_second = x;
                g.message_burst = std::max(1.0, 2 * x);
            }
        } else if (a == "--handshake-seconds" || a == "--idle-seconds") {
            const std::optional<unsigned long> n = number(value, 3600);
            if (!n || *n == 0) return usage_error(std::string(a) + " wants 1 to 3600");
            (a == "--idle-seconds" ? net_options.idle_timeout : net_options.handshake_timeout) =
                std::chrono::seconds(*n);
        } else if (a == "--max-rooms") {
            const std::optional<unsigned long> n = number(value, 10'000'000);
            if (!n || *n == 0) return usage_error("--max-rooms wants 1 to 10000000");
            limits.max_rooms = *n;
        } else {
            return usage_error("unknown option: " + std::string(a));
        }
    }

    if (!net_options.web_root.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(net_options.web_root, ec)) {
            log_line("cannot serve the page: " + net_options.web_root + " is not a directory");
            return 1;
        }
    }
    if (!server::start_random()) {
        log_line("cannot start: no random source");
        return 1;
    }
    std::optional<server::match_store> store;
    try {
        store.emplace(database);
    } catch (const std::runtime_error& e) {
        log_line(std::string("cannot open the database ") + e.what());
        return 1;
    }
    server::lobby matches(limits, &*store, log_line);
    // A damaged file opens (SQLite reads pages only when asked): reading the matches is
    // where it shows, and it stops the server with its reason, not an abort.
    std::vector<server::match> open;
    try {
        open = store->open_matches();
    } catch (const std::runtime_error& e) {
        log_line("cannot read the database " + database + ": " + e.what());
        return 1;
    }
    log_line("loaded " + std::to_string(open.size()) + " open matches");
    matches.restore(std::move(open), server::clock::now());
    return server::serve(net_options, matches, &*store, log_line);
}
