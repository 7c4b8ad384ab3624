// The scripted network link for tests: no socket, a peer written by the test. It sees every
// connection asked for and every message sent, and queues the events the game then reads,
// so a whole online match runs on the headless window's virtual clock.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/link.h"
#include "link/ws_url.h"

namespace link_script {

// Starts afresh: no link, no peer, nothing recorded, and no server: every connection fails
// at once (as a game in a test that plays no online match finds).
void reset();
// A server: from now on every connection opens at once.
void accept_connections();
// Called at each link_open with its address: the peer queues "opened" or "failed" (with
// opened() or failed()), in place of the plain answer above.
void on_open(std::function<void(const ws_url&)> peer);
// Called with each message the game sends over an open link: the peer answers with notice().
void on_send(std::function<void(const std::string&)> peer);
// Queues events for the game, as the network would.
void opened();
void failed(const std::string& why = "refused");
void notice(const std::string& text);
void drop();  // the open connection is lost: "closed"
// Every message the game sent, in order, and the connections it asked for.
const std::vector<std::string>& sent();
const std::vector<ws_url>& opens();
// True while the game holds a link open (from link_open to link_close or a loss).
bool connected();

}  // namespace link_script
