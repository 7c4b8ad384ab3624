// The network side of the server: one port, one thread, Beast over Asio. A WebSocket on
// /play carries the lobby's requests and notices; every other GET is a file of the page.
#pragma once

#include <functional>
#include <string>

#include "server/lobby.h"
#include "server/options.h"

namespace server {

// Listens, prints "listening on ADDR:PORT" on standard error once it accepts, and serves
// until SIGTERM or SIGINT. The lobby's writes to `store` (which may be null) in one pass of
// the loop are one batch, committed before any notice of that pass is sent; a batch that
// cannot be committed is taken back by the lobby, and the server goes on. Returns the exit
// status: 0 after a signal, 1 when it could not listen.
int serve(const network_options& options, lobby& matches, match_store* store,
          const std::function<void(const std::string&)>& log);

}  // namespace server
