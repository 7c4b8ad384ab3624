// The server's command line read into its settings: how it listens, what it lets in, how
// long rooms and absent sides wait, and where its database is. A plain function of the
// arguments, so a table test reads every option without starting the server.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "server/guard.h"
#include "server/lobby.h"

namespace server {

// How the server listens and what it lets in.
struct network_options {
    std::string address = "127.0.0.1";
    unsigned short port = 7613;                  // 0: any free port
    std::string web_root;                        // "" serves no files
    std::vector<std::string> allowed_origins;    // browser origins let in besides the page's own host
    std::chrono::seconds handshake_timeout{10};  // from connecting to a WebSocket, or a file's request
    std::chrono::seconds idle_timeout{60};       // a silent peer is pinged after half, closed after all
    guard_limits limits;
    std::string tls_cert, tls_key;  // PEM files: https and wss:// only; "" serves plain http and ws://
    bool operator==(const network_options&) const = default;
};

// Everything the command line sets.
struct server_options {
    network_options network;
    lobby_limits limits;
    std::string database = "kalvora-server.db";
    // A PostgreSQL connection URI: players, ratings, rated results and the queue shared by
    // every instance given the same; "" keeps them in the database above.
    std::string players_db;
    bool log_turns = false;  // a line in the log per turn and per connection, not only per match event
    bool operator==(const server_options&) const = default;
};

// What the command line asks for: serve with the options, show the help or the version, or
// nothing at all because of the mistake in `error` (the program then exits with status 2).
struct parsed_command_line {
    enum class action { serve, help, version, mistake };
    action what = action::serve;
    server_options options;
    std::string error;  // for a mistake: what is wrong, as the program says it
};

// Reads argv[1..argc-1]. "--help" and "--version" answer at once, whatever follows them.
parsed_command_line parse_server_options(int argc, const char* const* argv);

}  // namespace server
