// kalvora-server: the referee and meeting point of online matches between two games.
//
// Usage: kalvora-server [--listen ADDR:PORT] [--database FILE] [--rejoin-seconds N]
//                       [--room-seconds N] [--web-root DIR] [--allow-origin ORIGIN]... [--max-rooms N]
//                       [--shard X] [--players-db URI] [--max-per-address N] [--connect-rate N] [--join-rate
//                       N]
//                       [--message-rate N] [--handshake-seconds N] [--idle-seconds N]
//                       [--tls-cert FILE --tls-key FILE] [--log-turns] [--help] [--version]
//
//   --listen ADDR:PORT     where to listen: a numeric IPv4 or IPv6 address ([::1]:7613) and a port
//                          (default 127.0.0.1:7613; port 0 picks a free one)
//   --database FILE        the SQLite database of matches (default kalvora-server.db in the
//                          working directory; created when missing)
//   --rejoin-seconds N     how long a side that lost its connection may take to come back
//                          before it forfeits (default 120)
//   --room-seconds N       how long a created room waits for its joiner (default 600); then it
//                          closes, no result, and its creator is told "end - expired"
//   --web-root DIR         the page's directory, served for every GET but /play
//   --allow-origin ORIGIN  a browser Origin let in besides the page's own host (repeatable)
//   --max-rooms N          rooms held at once; more are refused "busy" (default 20000)
//   --shard X              every room code made here starts with X, a letter of the codes'
//                          alphabet, so a balancer routes /play?shard=X to this instance
//                          (default: codes from the whole alphabet)
//   --players-db URI       players, ratings, rated results and the "Play anyone" queue in the
//                          PostgreSQL database of this libpq URI, shared by every instance
//                          given it (each with its own --shard letter and --database); its
//                          tables are created when missing. While it cannot be reached,
//                          "player", "queue" and "leaderboard" are refused "unavailable" and
//                          friends' matches go on
//   --max-per-address N    connections open at once from one address (default 64; 0: no limit);
//                          one more is closed at once. In every per-address limit an IPv6
//                          address counts as its /64 network
//   --connect-rate N       new connections from one address per minute (default 120, bursts of
//                          60; 0: no limit); one more is closed at once
//   --join-rate N          join and rejoin requests from one address per minute (default 20,
//                          bursts of 10; 0: no limit); one more is refused "slow-down". Create
//                          and player requests have a rate of their own, as many (each writes
//                          a row that stays: a room, a player)
//   --message-rate N       requests per connection per second (default 10, bursts of 2N; 0: no
//                          limit); one more is refused "slow-down", and after 10 such refusals
//                          the connection is closed
//   --handshake-seconds N  time from connecting to a WebSocket (or to a file's request) before
//                          the connection is closed (default 10)
//   --idle-seconds N       a connection silent this long, not even answering the ping sent
//                          after half of it, is closed (default 60)
//   --tls-cert FILE        serve https and wss:// (only) with this certificate chain (PEM)
//   --tls-key FILE         and its private key (PEM); both are read again on SIGHUP, for
//                          connections made from then on (a pair that does not load is logged
//                          and the one in use kept)
//   --log-turns            a line in the log for every turn and every connection opened and
//                          closed, besides the match events
//
// Always on: a message over 2048 bytes, a binary message, 8 malformed requests or 64 refused
// ones on a connection close it; so does a reader 256 notices behind. An HTTP request header
// is at most 8 KiB. A browser's Origin must be the Host it asked (http or https) or one of
// --allow-origin; no Origin (a desktop game) is let in. The page's files are served only for
// GET and HEAD and only from inside --web-root (no "..", no hidden names, no escapes that
// decode to "/" or control bytes, no symbolic links out of it).
//
// Standard error gets one line per match event (created, joined, a side away or back, over,
// a connection closed for what it did), a line of refused requests' counts once a minute
// when there were any, and exactly one "listening on ADDR:PORT" once the server accepts
// connections; not a line per turn (at full load one would be thousands a second) unless
// --log-turns asks. Room codes and tokens never appear in it; matches and
// connections are named by number ("match 12", "connection 40").
// Exit status: 0 after SIGTERM or SIGINT (or --help, --version), 1 when the server could
// not start (cannot listen, cannot open the database, --web-root not a directory), 2 for a
// bad command line. A database that fails while the server runs (a full disk, an I/O error,
// a file gone read-only) does not stop it: what needs a write is refused "unavailable",
// logged once, until writes pass again.
//
// The database (WAL mode, synchronous FULL): see server/store.cpp for the schema. Every
// accepted turn is committed there before it is sent to either side; on start every match
// not over is loaded again and its sides have the rejoin window from then on.
// With --tls-cert and --tls-key, a certificate or key that cannot be read, or a key that is
// not the certificate's, stops it at start with status 1.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "server/lobby.h"
#include "server/options.h"
#include "server/pg_players.h"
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
    "  --shard X              start every room code made here with the letter X (behind a\n"
    "                         balancer that routes /play?shard=X here)\n"
    "  --players-db URI       players, ratings and the queue in this PostgreSQL database,\n"
    "                         shared by every instance given it (needs --shard)\n"
    "  --max-per-address N    connections open at once from one address (default 64, 0: any)\n"
    "  --connect-rate N       new connections per address per minute (default 120, 0: any)\n"
    "  --join-rate N          join and rejoin requests per address per minute, and as many\n"
    "                         create and player requests (default 20, 0: any)\n"
    "  --message-rate N       requests per connection per second (default 10, 0: any)\n"
    "  --handshake-seconds N  time allowed to open a connection or ask for a file (default 10)\n"
    "  --idle-seconds N       close a connection silent this long, pings unanswered (default 60)\n"
    "  --tls-cert FILE        serve https and wss:// with this certificate chain (PEM)...\n"
    "  --tls-key FILE         ...and its private key (PEM); SIGHUP reads both again\n"
    "  --log-turns            log every turn and connection too, not only each match's events\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Logs one line per match event (created, joined, away, back, over) on standard error,\n"
    "counts of refused requests once a minute, and \"listening on ADDR:PORT\" once it\n"
    "accepts connections. Stops cleanly on SIGTERM or SIGINT. The protocol: protocol.md.\n";

void log_line(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
    const server::parsed_command_line command = server::parse_server_options(argc, argv);
    switch (command.what) {
    case server::parsed_command_line::action::help: std::cout << USAGE; return 0;
    case server::parsed_command_line::action::version:
        std::cout << "kalvora-server " << KALVORA_VERSION << '\n';
        return 0;
    case server::parsed_command_line::action::mistake:
        std::cerr << "kalvora-server: " << command.error << "\nTry 'kalvora-server --help'.\n";
        return 2;
    case server::parsed_command_line::action::serve: break;
    }
    const server::network_options& net_options = command.options.network;
    const std::string& database = command.options.database;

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
        store.emplace(database, log_line);
    } catch (const std::runtime_error& e) {
        log_line(std::string("cannot open the database ") + e.what());
        return 1;
    }
    server::lobby matches(command.options.limits, &*store, log_line, command.options.log_turns);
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
    // The shared players' store: a database down now is no reason not to start (friends'
    // matches need none); it is tried again at each use.
    std::optional<server::pg_players> shared;
    const char shard = command.options.limits.shard;
    if (!command.options.players_db.empty()) {
        shared.emplace(command.options.players_db);
        matches.share_players(&*shared);
        std::vector<std::int64_t> live;
        for (const server::match& m : open)
            if (m.rated) live.push_back(m.id);
        try {
            std::vector<server::rated_result> unsent = store->unsent_results(shard);
            for (const server::rated_result& r : unsent) live.push_back(r.match);
            matches.restore_results(std::move(unsent), server::clock::now());
            shared->connect();
            // This instance's waiters and pairings from before it started have no connection.
            shared->forget_waiters(shard);
            shared->release_lost_matches(shard, live);
            if (const std::int64_t highest = shared->highest_match(shard); store->number_past(highest))
                log_line("this database numbered below the players database's matches of shard " +
                         std::string(1, shard) + ": its matches are numbered from " +
                         std::to_string(highest + 1));
            log_line("players database: connected");
        } catch (const std::runtime_error& e) {
            log_line(std::string("players database: ") + e.what() + "; tried again at each use");
        }
    }
    matches.restore(std::move(open), server::clock::now());
    return server::serve(net_options, matches, &*store, log_line);
}
