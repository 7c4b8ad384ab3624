// The online server's address as the player types it: why one is refused, in words, and
// the invitation link a friend opens to join a match on that server's page.
#pragma once

#include <string>
#include <string_view>

// Why `text` is no server address the game can connect to, as a short clause ("the port
// must be 1 to 65535"); "" when the link's own reading (parse_ws_url) takes it.
std::string server_address_problem(std::string_view text);

// The link that opens the page the server at `server` serves and joins the match `code`:
// https:// for a wss:// server, http:// for a ws:// one, the server's host and port as
// written, the folder of its WebSocket path ("/play" gives "/"), and the code in the
// fragment, which no server or proxy ever sees: "http://127.0.0.1:7613/#join=ABCDEFGH".
std::string invitation_link(std::string_view server, std::string_view code);
