// What a network link must provide under the link_* operations of link.h: one
// WebSocket connection at a time, its events queued for the game's thread. One
// implementation is linked in: the desktop's client thread, the page's browser socket, or
// the scripted peer of the tests.
#pragma once

#include <optional>
#include <string>

#include "link/link.h"
#include "link/ws_url.h"

// The file of set_link_ca_file ("" for the system's store), for a backend that checks
// certificates itself.
const std::string& link_ca_file();
// Starts connecting (any earlier link already closed); "opened" or "failed" follows.
void link_backend_open(const ws_url& url);
// Sends a text message once the link is open; nothing when there is no link.
void link_backend_send(const std::string& text);
// The next queued event, taken; nothing when none is queued.
std::optional<link_event> link_backend_take();
// True when an event is queued.
bool link_backend_pending();
// Ends the link and drops its queued events.
void link_backend_close();
// True when the player may choose the server on the online screen: the desktop's link, and
// the tests'; the page always plays on the origin it came from.
bool link_backend_server_choosable();
// True while a thread of the link (or the browser) may still queue an event and wake the
// window's wait with wake_waits.
bool link_backend_live();
