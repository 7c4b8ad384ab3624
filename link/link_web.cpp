// The page's network link: the browser's own WebSocket (emscripten/websocket.h). Its
// callbacks run on the page's thread while the game sleeps, queue the events and wake the
// sleep, as a click does.
#include <deque>
#include <emscripten/websocket.h>

#include "gfx/graphics2.h"
#include "link/link_backend.h"

namespace {

EMSCRIPTEN_WEBSOCKET_T socket_handle = 0;  // 0: no link
bool is_open = false;
bool reported = false;  // "closed" or "failed" was queued for this link
std::deque<link_event> queue;

void push(link_event_kind kind, std::string text = {}) {
    queue.push_back({kind, std::move(text)});
    wake_waits();
}

// The callbacks carry the socket they belong to: a late one of a link closed since is
// dropped.
bool current(int handle) { return socket_handle != 0 && handle == socket_handle; }

EM_BOOL on_open(int, const EmscriptenWebSocketOpenEvent* e, void*) {
    if (!current(e->socket)) return true;
    is_open = true;
    push(link_event_kind::opened);
    return true;
}

EM_BOOL on_message(int, const EmscriptenWebSocketMessageEvent* e, void*) {
    if (!current(e->socket) || !e->isText || e->numBytes == 0) return true;
    // A text message comes with its terminating zero counted.
    push(link_event_kind::message, std::string(reinterpret_cast<const char*>(e->data), e->numBytes - 1));
    return true;
}

void ended() {
    if (reported) return;
    reported = true;
    push(is_open ? link_event_kind::closed : link_event_kind::failed,
         is_open ? "" : "the connection was refused");
}

EM_BOOL on_error(int, const EmscriptenWebSocketErrorEvent* e, void*) {
    if (current(e->socket)) ended();
    return true;
}

EM_BOOL on_close(int, const EmscriptenWebSocketCloseEvent* e, void*) {
    if (current(e->socket)) ended();
    return true;
}

}  // namespace

void link_backend_open(const ws_url& url) {
    link_backend_close();
    const bool ipv6 = url.host.find(':') != std::string::npos;
    const std::string address = (url.secure ? "wss://" : "ws://") + (ipv6 ? "[" + url.host + "]" : url.host) +
                                ":" + std::to_string(url.port) + url.path;
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = address.c_str();
    attributes.protocols = nullptr;
    const EMSCRIPTEN_WEBSOCKET_T handle = emscripten_websocket_new(&attributes);
    is_open = reported = false;
    if (handle <= 0) {
        reported = true;
        push(link_event_kind::failed, "the browser refused the address");
        return;
    }
    socket_handle = handle;
    emscripten_websocket_set_onopen_callback(handle, nullptr, on_open);
    emscripten_websocket_set_onmessage_callback(handle, nullptr, on_message);
    emscripten_websocket_set_onerror_callback(handle, nullptr, on_error);
    emscripten_websocket_set_onclose_callback(handle, nullptr, on_close);
}

void link_backend_send(const std::string& text) {
    if (socket_handle != 0 && is_open) emscripten_websocket_send_utf8_text(socket_handle, text.c_str());
}

std::optional<link_event> link_backend_take() {
    if (queue.empty()) return std::nullopt;
    link_event e = std::move(queue.front());
    queue.pop_front();
    return e;
}

bool link_backend_pending() { return !queue.empty(); }

void link_backend_close() {
    if (socket_handle != 0) {
        emscripten_websocket_close(socket_handle, 1000, "");
        emscripten_websocket_delete(socket_handle);
    }
    socket_handle = 0;
    is_open = false;
    queue.clear();
}

bool link_backend_live() { return socket_handle != 0 && !reported; }

// The page's server is the origin it came from: a page served by one server plays on it.
bool link_backend_server_choosable() { return false; }
