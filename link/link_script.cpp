// The scripted link's backend: events queued by the test's peer, in the game's own thread.
#include "link/link_script.h"

#include <deque>

#include "link/link_backend.h"

namespace link_script {
namespace {

// One object holds everything the script knows, so reset() clears it all by assigning a fresh one.
struct state {
    std::deque<link_event> queue;
    std::function<void(const ws_url&)> open_peer;
    std::function<void(const std::string&)> send_peer;
    std::vector<std::string> sent;
    std::vector<ws_url> opens;
    bool linked = false;  // link_open was called and no close or loss followed
    bool up = false;      // "opened" was queued for this link
    bool accepting = false;
};

state s;

// Needs neither a lock nor wake_waits: events are queued in the thread that reads them.
void queue(link_event_kind kind, std::string text = {}) { s.queue.push_back({kind, std::move(text)}); }

}  // namespace

void reset() { s = state{}; }
void accept_connections() { s.accepting = true; }
void on_open(std::function<void(const ws_url&)> peer) { s.open_peer = std::move(peer); }
void on_send(std::function<void(const std::string&)> peer) { s.send_peer = std::move(peer); }

// Sends count from here on, even before the game has taken the event.
void opened() {
    s.up = true;
    queue(link_event_kind::opened);
}
void failed(const std::string& why) {
    s.linked = false;
    queue(link_event_kind::failed, why);
}
void notice(const std::string& text) { queue(link_event_kind::message, text); }
// Events already queued stay, so the game reads them before "closed".
void drop() {
    s.linked = s.up = false;
    queue(link_event_kind::closed);
}

const std::vector<std::string>& sent() { return s.sent; }
const std::vector<ws_url>& opens() { return s.opens; }
bool connected() { return s.linked; }

}  // namespace link_script

using link_script::s;

// The queue and flags are set before the peer is called, since it may answer at once with opened()
// or failed(). A peer that queues nothing leaves the link connecting, its sends dropped.
void link_backend_open(const ws_url& url) {
    s.queue.clear();
    s.linked = true;
    s.up = false;
    s.opens.push_back(url);
    if (s.open_peer)
        s.open_peer(url);
    else if (s.accepting)
        link_script::opened();
    else
        link_script::failed("no server");
}

// Recorded first, so the peer already finds the message in sent().
void link_backend_send(const std::string& text) {
    if (!s.linked || !s.up) return;
    s.sent.push_back(text);
    if (s.send_peer) s.send_peer(text);
}

std::optional<link_event> link_backend_take() {
    if (s.queue.empty()) return std::nullopt;
    link_event e = std::move(s.queue.front());
    s.queue.pop_front();
    return e;
}

bool link_backend_pending() { return !s.queue.empty(); }

// The records of sent() and opens() outlive the link, until reset().
void link_backend_close() {
    s.linked = s.up = false;
    s.queue.clear();
}

// No thread or browser adds events during a wait.
bool link_backend_live() { return false; }

bool link_backend_server_choosable() { return true; }
