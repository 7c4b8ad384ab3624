// The desktop's network link over Boost.Beast: a client thread runs one WebSocket
// connection and only exchanges messages with the game's thread, through a locked queue of
// events one way and posted sends the other, waking the window's wait when an event comes.
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>  // before Boost: Asio 1.74 uses std::exchange without including it

#include "gfx/graphics2.h"
#include "link/link_backend.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// How long connecting (name lookup, TCP, the WebSocket handshake) may take before the link
// counts as failed, and how long a close may wait for the server's answer.
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);
constexpr auto CLOSE_TIMEOUT = std::chrono::seconds(1);
// The longest message taken in; the server's are far shorter.
constexpr std::size_t MAX_INCOMING = 64 * 1024;

// The events for the game's thread, shared with the client thread.
std::mutex queue_mutex;
std::deque<link_event> queue;

void push(link_event_kind kind, std::string text = {}) {
    {
        std::lock_guard<std::mutex> lock(queue_mutex);
        queue.push_back({kind, std::move(text)});
    }
    wake_waits();
}

// One connection: everything but the constructor and the posts runs on its own thread.
class connection {
public:
    explicit connection(ws_url url) : url_(std::move(url)) {
        thread_ = std::thread([this] { run(); });
    }
    ~connection() {
        asio::post(ioc_, [this] { close(); });
        thread_.join();
    }
    connection(const connection&) = delete;
    connection& operator=(const connection&) = delete;

    void send(std::string text) {
        asio::post(ioc_, [this, text = std::move(text)]() mutable {
            outbox_.push_back(std::move(text));
            if (open_ && outbox_.size() == 1) write_next();
        });
    }
    bool ended() const { return ended_; }

private:
    void run() {
        // 1. Look the host up, connect, then the WebSocket handshake; each step bounded.
        resolver_.async_resolve(url_.host, std::to_string(url_.port),
                                [this](beast::error_code ec, tcp::resolver::results_type found) {
                                    if (ec) return fail(ec);
                                    beast::get_lowest_layer(ws_).expires_after(CONNECT_TIMEOUT);
                                    beast::get_lowest_layer(ws_).async_connect(
                                        found, [this](beast::error_code e, const tcp::endpoint&) {
                                            if (e) return fail(e);
                                            handshake();
                                        });
                                });
        // 2. Runs until the connection has ended and nothing is left to do.
        ioc_.run();
        ended_ = true;
    }

    void handshake() {
        beast::get_lowest_layer(ws_).expires_never();
        ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws_.read_message_max(MAX_INCOMING);
        ws_.async_handshake(ws_host_header(url_), url_.path, [this](beast::error_code ec) {
            if (ec) return fail(ec);
            open_ = true;
            push(link_event_kind::opened);
            read_next();
            if (!outbox_.empty()) write_next();
        });
    }

    void read_next() {
        ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
            if (ec) return lost();
            if (ws_.got_text()) push(link_event_kind::message, beast::buffers_to_string(buffer_.data()));
            buffer_.consume(buffer_.size());
            read_next();
        });
    }

    void write_next() {
        ws_.text(true);
        ws_.async_write(asio::buffer(outbox_.front()), [this](beast::error_code ec, std::size_t) {
            if (ec) return lost();
            outbox_.pop_front();
            if (!outbox_.empty())
                write_next();
            else if (closing_)
                close_frame();  // the last message is out: the close may follow it
        });
    }

    // Connecting failed: said once, unless the game closed the link itself.
    void fail(beast::error_code ec) {
        if (closing_ || reported_) return;
        reported_ = true;
        push(link_event_kind::failed, ec.message());
    }
    // An open connection ended.
    void lost() {
        if (closing_ || reported_) return;
        reported_ = true;
        push(link_event_kind::closed);
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    // The game closes the link: what it sent goes out first, then a close frame, then the
    // socket; the whole bounded, so that a silent server cannot hold the game.
    void close() {
        closing_ = true;
        resolver_.cancel();
        timer_.expires_after(CLOSE_TIMEOUT);
        timer_.async_wait([this](beast::error_code ec) {
            if (!ec) ioc_.stop();
        });
        if (open_ && !reported_) {
            if (outbox_.empty()) close_frame();  // else the last write's completion sends it
        } else {
            shut();
        }
    }

    void close_frame() {
        ws_.async_close(websocket::close_code::normal, [this](beast::error_code) { shut(); });
    }

    void shut() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
        timer_.cancel();
    }

    ws_url url_;
    asio::io_context ioc_;
    tcp::resolver resolver_{ioc_};
    websocket::stream<beast::tcp_stream> ws_{ioc_};
    asio::steady_timer timer_{ioc_};
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    bool open_ = false, closing_ = false, reported_ = false;
    std::atomic<bool> ended_ = false;
    std::thread thread_;
};

std::unique_ptr<connection> current;

void drop_queue() {
    std::lock_guard<std::mutex> lock(queue_mutex);
    queue.clear();
}

}  // namespace

void link_backend_open(const ws_url& url) {
    link_backend_close();
    current = std::make_unique<connection>(url);
}

void link_backend_send(const std::string& text) {
    if (current) current->send(text);
}

std::optional<link_event> link_backend_take() {
    std::lock_guard<std::mutex> lock(queue_mutex);
    if (queue.empty()) return std::nullopt;
    link_event e = std::move(queue.front());
    queue.pop_front();
    return e;
}

bool link_backend_pending() {
    std::lock_guard<std::mutex> lock(queue_mutex);
    return !queue.empty();
}

void link_backend_close() {
    current.reset();  // joins the client thread
    drop_queue();
}

bool link_backend_live() { return current && !current->ended(); }

bool link_backend_server_choosable() { return true; }
