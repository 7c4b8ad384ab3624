// One message from an admitted connection through the server's checks: read once, held to
// the guard's rates, taken by the lobby, and the lobby's verdict counted by the guard. Plain
// state and given time, so the network loop and the tests run the very same steps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/guard.h"
#include "server/lobby.h"

namespace server {

// What becomes of the connection after one of its messages.
enum class after_message {
    read_on,             // go on reading its requests
    close_for_flooding,  // its requests came too fast, "slow-down" or not
    close_for_refusals,  // too many of its requests were refused or unreadable
};

// Connection c (admitted under `address`) sent `text`: 1. it is parsed, once; 2. the guard's
// rates may refuse it "slow-down" or close the connection; 3. the lobby takes it; 4. the
// guard counts the lobby's verdict. The notices it causes are appended to out.
after_message take_message(guard& limits, lobby& matches, connection_record& record,
                           const std::string& address, conn_id c, std::string_view text,
                           clock::time_point now, std::vector<outgoing>& out);

}  // namespace server
