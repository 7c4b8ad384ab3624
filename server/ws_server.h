// The network side of the server: one port, one thread, Beast over Asio. A WebSocket on
// /play carries the lobby's requests and notices; every other GET is a file of the page.
#pragma once

#include <chrono>
#include <functional>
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
};

// Listens, prints "listening on ADDR:PORT" on standard error once it accepts, and serves
// until SIGTERM or SIGINT. The lobby's writes to `store` (which may be null) in one pass of
// the loop are one batch, committed before any notice of that pass is sent. Returns the
// exit status: 0 after a signal, 1 when it could not listen or the database failed.
int serve(const network_options& options, lobby& matches, match_store* store,
          const std::function<void(const std::string&)>& log);

}  // namespace server
