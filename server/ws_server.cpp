// The server's network loop over Boost.Beast: an acceptor, one HTTP session per
// connection that becomes a WebSocket session on /play, the lobby's notices written to
// the sessions they are for, the expiry timer and the stop signals. Single-threaded: every
// handler runs on the one io_context thread, so the lobby needs no locks.
#include "server/ws_server.h"

// clang-format off
#include <utility>  // before Boost: Boost 1.74's Asio uses std::exchange without it
// clang-format on
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <deque>
#include <memory>
#include <unordered_map>

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(10);  // request line to upgrade, all of it
constexpr auto IDLE_TIMEOUT = std::chrono::seconds(60);       // a silent peer is pinged after half
constexpr std::size_t MAX_REQUEST_HEADER = 8 * 1024;          // the upgrade request's header
constexpr std::size_t MAX_QUEUED_NOTICES = 256;               // a reader this far behind is closed

class ws_session;

// What every session shares: the lobby, the sessions by number, the log.
struct hub {
    asio::io_context& io;
    lobby& matches;
    const network_options& options;
    const std::function<void(const std::string&)>& log;
    std::unordered_map<conn_id, std::weak_ptr<ws_session>> sessions;
    conn_id next_conn = 1;
    asio::steady_timer expiry{io};

    void deliver(std::vector<outgoing>& out);
    void schedule_expiry();
};

// One WebSocket connection on /play: reads requests one by one, writes notices in order.
class ws_session : public std::enable_shared_from_this<ws_session> {
public:
    ws_session(hub& h, tcp::socket&& socket, conn_id id) : hub_(h), ws_(std::move(socket)), id_(id) {}

    void start(http::request<http::string_body> req) {
        websocket::stream_base::timeout t{};
        t.handshake_timeout = HANDSHAKE_TIMEOUT;
        t.idle_timeout = IDLE_TIMEOUT;
        t.keep_alive_pings = true;
        ws_.set_option(t);
        ws_.read_message_max(net::MAX_MESSAGE);
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
    }

    // Queues a notice; an empty text with close_after closes without one.
    void send(const std::string& text, bool close_after) {
        if (closing_) return;
        if (!text.empty()) queue_.push_back(text);
        if (close_after || queue_.size() > MAX_QUEUED_NOTICES) {
            closing_ = true;
            if (queue_.size() > MAX_QUEUED_NOTICES) queue_.clear();
        }
        if (!writing_) write_next();
    }

    // Ends the connection at once (the server stops).
    void shut() {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

private:
    void on_accept(beast::error_code ec) {
        if (ec) return;  // never registered: nothing to tell the lobby
        hub_.sessions[id_] = weak_from_this();
        accepted_ = true;
        read_next();
    }

    void read_next() {
        ws_.async_read(buffer_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            gone();
            return;
        }
        if (!ws_.got_text()) {
            // The requests are text; a binary frame is no client of ours.
            hub_.log("connection " + std::to_string(id_) + " closed: a binary message");
            buffer_.consume(buffer_.size());
            send("", true);
            return;
        }
        const std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        std::vector<outgoing> out;
        hub_.matches.on_message(id_, text, clock::now(), out);
        hub_.deliver(out);
        if (!closing_) read_next();
    }

    void write_next() {
        if (queue_.empty()) {
            if (closing_) {
                writing_ = true;
                ws_.async_close(websocket::close_code::normal,
                                [self = shared_from_this()](beast::error_code) { self->gone(); });
            }
            return;
        }
        writing_ = true;
        ws_.text(true);
        ws_.async_write(asio::buffer(queue_.front()),
                        [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            self->writing_ = false;
                            if (ec) {
                                self->gone();
                                return;
                            }
                            self->queue_.pop_front();
                            self->write_next();
                        });
    }

    // The connection is over: once, its side is away.
    void gone() {
        if (!accepted_ || finished_) return;
        finished_ = true;
        closing_ = true;
        hub_.sessions.erase(id_);
        shut();
        std::vector<outgoing> out;
        hub_.matches.on_closed(id_, clock::now(), out);
        hub_.log("connection " + std::to_string(id_) + " closed");
        hub_.deliver(out);
    }

    hub& hub_;
    websocket::stream<beast::tcp_stream> ws_;
    conn_id id_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool writing_ = false, closing_ = false, accepted_ = false, finished_ = false;
};

void hub::deliver(std::vector<outgoing>& out) {
    for (outgoing& o : out) {
        auto it = sessions.find(o.to);
        if (it == sessions.end()) continue;
        if (auto s = it->second.lock()) s->send(o.text, o.close_after);
    }
    out.clear();
    schedule_expiry();
}

void hub::schedule_expiry() {
    const std::optional<clock::time_point> next = matches.next_deadline();
    if (!next) {
        expiry.cancel();
        return;
    }
    expiry.expires_at(*next);
    expiry.async_wait([this](beast::error_code ec) {
        if (ec) return;  // cancelled or moved
        std::vector<outgoing> out;
        matches.expire(clock::now(), out);
        deliver(out);
    });
}

// One accepted connection before it is a WebSocket: its first request, read with a time
// limit and a size bound.
class http_session : public std::enable_shared_from_this<http_session> {
public:
    http_session(hub& h, tcp::socket&& socket) : hub_(h), stream_(std::move(socket)) {}

    void start() {
        parser_.emplace();
        parser_->header_limit(MAX_REQUEST_HEADER);
        parser_->body_limit(0);
        stream_.expires_after(HANDSHAKE_TIMEOUT);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

private:
    void on_read(beast::error_code ec) {
        if (ec) return;  // timed out, too long, or gone: the socket closes with us
        http::request<http::string_body> req = parser_->release();
        if (websocket::is_upgrade(req) && req.target() == "/play") {
            stream_.expires_never();
            const conn_id id = hub_.next_conn++;
            hub_.log("connection " + std::to_string(id) + " opened");
            std::make_shared<ws_session>(hub_, stream_.release_socket(), id)->start(std::move(req));
            return;
        }
        respond(http::status::not_found, "not found\n", req.version());
    }

    void respond(http::status status, std::string body, unsigned version) {
        auto res = std::make_shared<http::response<http::string_body>>(status, version);
        res->set(http::field::server, "kalvora-server");
        res->set(http::field::content_type, "text/plain; charset=utf-8");
        res->body() = std::move(body);
        res->keep_alive(false);
        res->prepare_payload();
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    hub& hub_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

void accept_next(tcp::acceptor& acceptor, hub& h) {
    acceptor.async_accept([&acceptor, &h](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) std::make_shared<http_session>(h, std::move(socket))->start();
        accept_next(acceptor, h);
    });
}

}  // namespace

int serve(const network_options& options, lobby& matches,
          const std::function<void(const std::string&)>& log) {
    asio::io_context io{1};
    hub h{io, matches, options, log, {}, 1};
    tcp::acceptor acceptor(io);
    beast::error_code ec;
    const asio::ip::address address = asio::ip::make_address(options.address, ec);
    if (ec) {
        log("cannot listen on " + options.address + ": not an address");
        return 1;
    }
    const tcp::endpoint where(address, options.port);
    acceptor.open(where.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(where, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        log("cannot listen on " + options.address + ":" + std::to_string(options.port) + ": " + ec.message());
        return 1;
    }
    const tcp::endpoint bound = acceptor.local_endpoint();
    log("listening on " + bound.address().to_string() + ":" + std::to_string(bound.port()));

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int signal) {
        log(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        beast::error_code ignored;
        acceptor.close(ignored);
        h.expiry.cancel();
        for (auto& [id, weak] : h.sessions)
            if (auto s = weak.lock()) s->shut();
        io.stop();
    });
    accept_next(acceptor, h);
    h.schedule_expiry();
    io.run();
    return 0;
}

}  // namespace server
