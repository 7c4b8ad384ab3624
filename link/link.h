// The network link of an online match: one WebSocket connection at a time to the game's
// server, its text messages read like any other input. A backend of its own is linked in
// (a client thread on the desktop, the browser's WebSocket in the page, a scripted peer in
// tests); the screens stay single-threaded and never wait on the network itself.
#pragma once

#include <optional>
#include <string>

// What the link reports, in the order it happened.
enum class link_event_kind {
    opened,   // the connection is up: messages may be sent
    message,  // one text message came in (text)
    closed,   // an open connection ended, from either side or by a fault
    failed,   // the connection could not be made (text: why, for a message)
};
struct link_event {
    link_event_kind kind = link_event_kind::closed;
    std::string text;
};

// Starts connecting to a ws:// or wss:// URL (ws://HOST[:PORT][/PATH]), closing any link open
// before; "opened" or "failed" follows. False, with nothing started, when the URL is not one.
// Over wss:// the server's certificate must be valid for HOST and signed by an authority
// the system trusts (or the one of set_link_ca_file); there is no way around that check.
bool link_open(const std::string& url);
// The certificates of the authorities wss:// trusts instead of the system's (a PEM file, for
// a private authority or a test's own certificate); "" for the system's store.
void set_link_ca_file(const std::string& file);
// Sends one text message over an open link (once "opened" has been read); dropped otherwise.
void link_send(const std::string& text);
// Takes the next link event, without waiting; nothing when none is pending.
std::optional<link_event> link_next();
// True when the player may change the server online matches connect to (the desktop); the
// page always plays on the origin it came from.
bool link_server_choosable();
// Closes the link; no event of it follows, and events not yet taken are dropped.
void link_close();
// While a handler is set, a link event pending during any of mouseup, kbhit, getch, delay,
// delay_until_input, delay_until_link or handle_pending_events makes the handler run there
// and then, to take it with link_next (not while the Escape handler runs, nor again while
// it runs itself). nullptr: link events wait for link_next.
void set_link_handler(void (*handler)());
// Waits up to ms milliseconds while handling window events, ending as soon as a link
// event is pending (or the link handler has run), a character is queued or a button
// released; returns the milliseconds left, 0 when the whole wait has passed.
int delay_until_link(int ms);
