// The server's network loop over Boost.Beast: an acceptor, one HTTP session per
// connection that becomes a WebSocket session on /play or answers with a file of the page,
// the lobby's notices written to the sessions they are for, the guard's limits, the expiry
// timer and the stop signals. Single-threaded: every handler runs on the one io_context
// thread, so the lobby and the guard need no locks.
#include "server/ws_server.h"

// clang-format off
#include <utility>  // before Boost: Boost 1.74's Asio uses std::exchange without it
// clang-format on
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <deque>
#include <memory>
#include <unordered_map>

#include "server/store.h"
#include "server/web_files.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::size_t MAX_REQUEST_HEADER = 8 * 1024;    // any HTTP request's header, the upgrade's too
constexpr std::size_t MAX_QUEUED_NOTICES = 256;         // a reader this far behind is closed
constexpr std::chrono::milliseconds ACCEPT_PAUSE{100};  // between accepts that fail

class ws_session;

// What every session shares: the lobby, the guard, the sessions by number, the log.
struct hub {
    hub(asio::io_context& i, lobby& m, const network_options& o,
        const std::function<void(const std::string&)>& l, match_store* s)
        : io(i), matches(m), options(o), log(l), store(s) {}

    asio::io_context& io;
    lobby& matches;
    const network_options& options;
    const std::function<void(const std::string&)>& log;
    guard limits{options.limits};
    // Every open WebSocket session. The hub holds each one until it is gone, so a session
    // that stopped reading still lives to send what waits for it and to tell the lobby.
    std::unordered_map<conn_id, std::shared_ptr<ws_session>> sessions;
    conn_id next_conn = 1;
    asio::steady_timer expiry{io};
    asio::steady_timer accept_pause{io};     // after an accept that failed (no file descriptors left)
    bool accept_failing = false;             // logged once until an accept succeeds again
    std::optional<clock::time_point> armed;  // when the expiry timer is set to go off
    // The batch: the store's writes of this pass of the loop, and the notices waiting for
    // them to be committed.
    match_store* store = nullptr;
    bool batch_open = false;
    std::vector<outgoing> pending;
    bool failed = false;    // the database failed: the server stops with status 1
    bool stopping = false;  // the loop has stopped: handlers left over only finish

    // Runs a change of the lobby inside the batch (opening it when none is); its notices
    // wait in `pending` for the batch's commit.
    void change(const std::function<void(std::vector<outgoing>&)>& lobby_change);
    // One notice (or close) for a connection, in order after those already waiting.
    void queue(conn_id to, std::string text, bool close_after);
    // Commits the batch, then sends what waited for it.
    void flush();
    void deliver(std::vector<outgoing>& out);
    void schedule_expiry();
};

// An admitted connection's place in its address's count, given back when it goes.
class admission {
public:
    admission(hub& h, std::string address) : hub_(&h), address_(std::move(address)) {}
    admission(admission&& o) noexcept
        : hub_(std::exchange(o.hub_, nullptr)), address_(std::move(o.address_)) {}
    admission& operator=(admission&&) = delete;
    ~admission() {
        if (hub_) hub_->limits.closed(address_, clock::now());
    }
    const std::string& address() const { return address_; }

private:
    hub* hub_;
    std::string address_;
};

// Which of the address's rates a request counts in: a join tries a code, a create opens a
// room and writes a row.
guard::address_rate rate_of(std::string_view text) {
    const std::optional<net::request> r = net::parse_request(text);
    if (!r) return guard::address_rate::none;
    if (r->kind == net::request_kind::join || r->kind == net::request_kind::rejoin)
        return guard::address_rate::joins;
    return r->kind == net::request_kind::create ? guard::address_rate::creates : guard::address_rate::none;
}

// One WebSocket connection on /play: reads requests one by one, writes notices in order.
class ws_session : public std::enable_shared_from_this<ws_session> {
public:
    ws_session(hub& h, tcp::socket&& socket, admission&& a, conn_id id)
        : hub_(h), ws_(std::move(socket)), admitted_(std::move(a)), id_(id) {}

    void start(http::request<http::string_body> req) {
        websocket::stream_base::timeout t{};
        t.handshake_timeout = hub_.options.handshake_timeout;
        t.idle_timeout = hub_.options.idle_timeout;
        t.keep_alive_pings = true;
        ws_.set_option(t);
        ws_.read_message_max(net::MAX_MESSAGE);
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
    }

    // Queues a notice; an empty text with close_after closes without one.
    void send(const std::string& text, bool close_after) {
        if (closing_) return;
        if (!text.empty()) queue_.push_back(text);
        if (queue_.size() > MAX_QUEUED_NOTICES) {
            hub_.log("connection " + std::to_string(id_) + " closed: it does not read its notices");
            // The notice being written stays: the write in flight reads it, and pops it when done.
            queue_.erase(queue_.begin() + (writing_ ? 1 : 0), queue_.end());
            close_after = true;
        }
        if (close_after) closing_ = true;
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
        hub_.sessions[id_] = shared_from_this();
        accepted_ = true;
        read_next();
    }

    void read_next() {
        ws_.async_read(buffer_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big)
                hub_.log("connection " + std::to_string(id_) + " closed: a message over the size bound");
            gone();
            return;
        }
        if (!ws_.got_text()) {
            // The requests are text; a binary message is no client of ours.
            hub_.log("connection " + std::to_string(id_) + " closed: a binary message");
            buffer_.consume(buffer_.size());
            stop_reading();
            return;
        }
        const std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        handle(text);
        if (!closing_ && !reading_stopped_) read_next();
    }

    // 1. The guard's rates; 2. the lobby; 3. the guard's count of what was refused.
    void handle(const std::string& text) {
        const clock::time_point now = clock::now();
        switch (hub_.limits.request(record_, admitted_.address(), rate_of(text), now)) {
        case guard::verdict::pass: break;
        case guard::verdict::slow_down: hub_.queue(id_, "refused slow-down", false); return;
        case guard::verdict::close:
            hub_.log("connection " + std::to_string(id_) + " closed: too many requests");
            stop_reading();
            return;
        }
        bool malformed = false, refused = false;
        hub_.change([&](std::vector<outgoing>& out) {
            const std::size_t first = out.size();
            hub_.matches.on_message(id_, text, now, out);
            for (std::size_t i = first; i < out.size(); ++i)
                if (out[i].to == id_ && out[i].text.starts_with("refused ")) {
                    refused = true;
                    malformed = malformed || out[i].text == "refused malformed";
                }
        });
        if (hub_.limits.answered(record_, malformed, refused)) {
            hub_.log("connection " + std::to_string(id_) + " closed: " + std::to_string(record_.refused) +
                     " requests refused, " + std::to_string(record_.malformed) + " malformed");
            stop_reading();
        }
    }

    // Reads nothing more; the connection closes once the notices waiting for it are sent.
    void stop_reading() {
        reading_stopped_ = true;
        hub_.queue(id_, "", true);
    }

    void write_next() {
        if (queue_.empty()) {
            if (closing_ && !close_sent_) {
                writing_ = true;
                close_sent_ = true;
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
        if (!accepted_ || finished_ || hub_.stopping) return;
        const std::shared_ptr<ws_session> keep = shared_from_this();  // the hub lets go of it here
        finished_ = true;
        closing_ = true;
        hub_.sessions.erase(id_);
        shut();
        hub_.log("connection " + std::to_string(id_) + " closed; " + std::to_string(record_.refused) +
                 " of its requests refused");
        const clock::time_point now = clock::now();
        hub_.change([&](std::vector<outgoing>& out) { hub_.matches.on_closed(id_, now, out); });
    }

    hub& hub_;
    websocket::stream<beast::tcp_stream> ws_;
    admission admitted_;
    conn_id id_;
    connection_record record_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool writing_ = false, closing_ = false, close_sent_ = false, accepted_ = false, finished_ = false;
    bool reading_stopped_ = false;
};

void hub::change(const std::function<void(std::vector<outgoing>&)>& lobby_change) {
    if (failed || stopping) return;
    if (store && !batch_open) {
        try {
            store->begin_batch();
        } catch (const std::exception& e) {
            log(std::string("database: ") + e.what() + "; stopping");
            failed = true;
            io.stop();
            return;
        }
        batch_open = true;
        // After the handlers already due (other requests read in this pass), not before.
        asio::post(io, [this] { flush(); });
    }
    lobby_change(pending);
    if (!batch_open) deliver(pending);
}

void hub::queue(conn_id to, std::string text, bool close_after) {
    pending.push_back({to, std::move(text), close_after});
    if (!batch_open) deliver(pending);
}

void hub::flush() {
    if (!batch_open) return;
    batch_open = false;
    try {
        store->commit_batch();
    } catch (const std::exception& e) {
        // Nothing of the batch is kept, and the lobby has taken it: the server cannot go on
        // telling the truth. It stops; started again, it resumes from what was committed.
        log(std::string("database: ") + e.what() + "; stopping");
        failed = true;
        io.stop();
        return;
    }
    deliver(pending);
}

void hub::deliver(std::vector<outgoing>& out) {
    for (outgoing& o : out) {
        auto it = sessions.find(o.to);
        if (it == sessions.end()) continue;
        it->second->send(o.text, o.close_after);
    }
    out.clear();
    schedule_expiry();
}

void hub::schedule_expiry() {
    const std::optional<clock::time_point> next = matches.next_deadline();
    if (next == armed) return;
    armed = next;
    if (!next) {
        expiry.cancel();
        return;
    }
    expiry.expires_at(*next);
    expiry.async_wait([this](beast::error_code ec) {
        if (ec) return;  // cancelled or moved
        armed.reset();
        const clock::time_point now = clock::now();
        change([&](std::vector<outgoing>& out) { matches.expire(now, out); });
        if (!batch_open) schedule_expiry();
    });
}

// A browser says where its page came from: let in the page's own host (served here) and
// the origins allowed by name. A desktop game sends no Origin.
bool origin_allowed(const network_options& options, const http::request<http::string_body>& req) {
    const auto origin = req.find(http::field::origin);
    if (origin == req.end()) return true;
    const std::string o(origin->value());
    const std::string host(req[http::field::host]);
    if (!host.empty() && (o == "http://" + host || o == "https://" + host)) return true;
    for (const std::string& allowed : options.allowed_origins)
        if (o == allowed) return true;
    return false;
}

// One admitted connection before it is a WebSocket: its request, read with a time limit
// and a size bound, then a file, an error, or the upgrade. One request per connection.
class http_session : public std::enable_shared_from_this<http_session> {
public:
    http_session(hub& h, tcp::socket&& socket, admission&& a)
        : hub_(h), stream_(std::move(socket)), admitted_(std::move(a)) {}

    void start() {
        parser_.emplace();
        parser_->header_limit(MAX_REQUEST_HEADER);
        parser_->body_limit(0);
        stream_.expires_after(hub_.options.handshake_timeout);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

private:
    void on_read(beast::error_code ec) {
        if (ec) return;  // timed out, too long, or gone: the socket closes with us
        http::request<http::string_body> req = parser_->release();
        if (req.target() == "/play") {
            if (!websocket::is_upgrade(req)) {
                respond(http::status::upgrade_required, "This address is for the game's connection.\n", req);
                return;
            }
            if (!origin_allowed(hub_.options, req)) {
                hub_.log("refused a page from another origin");
                respond(http::status::forbidden, "This page may not play here.\n", req);
                return;
            }
            stream_.expires_never();
            const conn_id id = hub_.next_conn++;
            hub_.log("connection " + std::to_string(id) + " opened");
            std::make_shared<ws_session>(hub_, stream_.release_socket(), std::move(admitted_), id)
                ->start(std::move(req));
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head) {
            respond(http::status::method_not_allowed, "Only GET.\n", req);
            return;
        }
        const std::optional<std::string> file = file_for_target(
            hub_.options.web_root, std::string_view(req.target().data(), req.target().size()));
        http::file_body::value_type body;
        if (file) body.open(file->c_str(), beast::file_mode::scan, ec);
        if (!file || ec) {
            respond(http::status::not_found, "Not found.\n", req);
            return;
        }
        auto res = std::make_shared<http::response<http::file_body>>(http::status::ok, req.version());
        res->set(http::field::server, "kalvora-server");
        res->set(http::field::content_type, std::string(content_type(*file)));
        res->set("X-Content-Type-Options", "nosniff");
        res->keep_alive(false);
        const std::uint64_t size = body.size();
        if (req.method() == http::verb::head) {
            res->content_length(size);
            auto head = std::make_shared<http::response<http::empty_body>>(http::status::ok, req.version());
            head->base() = res->base();
            finish(head);
            return;
        }
        res->body() = std::move(body);
        res->prepare_payload();
        finish(res);
    }

    void respond(http::status status, const char* text, const http::request<http::string_body>& req) {
        auto res = std::make_shared<http::response<http::string_body>>(status, req.version());
        res->set(http::field::server, "kalvora-server");
        res->set(http::field::content_type, "text/plain; charset=utf-8");
        res->body() = text;
        res->keep_alive(false);
        res->prepare_payload();
        finish(res);
    }

    template <class Response>
    void finish(const std::shared_ptr<Response>& res) {
        stream_.expires_after(hub_.options.idle_timeout);
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code, std::size_t) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        });
    }

    hub& hub_;
    beast::tcp_stream stream_;
    admission admitted_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

void accept_next(tcp::acceptor& acceptor, hub& h) {
    acceptor.async_accept([&acceptor, &h](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of file descriptors, say: the connection waits in the backlog. Accepting
            // again at once would fail again at once, a loop spinning on the one thread;
            // a pause lets the matches' own handlers close connections meanwhile.
            if (!h.accept_failing)
                h.log("cannot accept connections: " + ec.message() + "; trying again shortly");
            h.accept_failing = true;
            h.accept_pause.expires_after(ACCEPT_PAUSE);
            h.accept_pause.async_wait([&acceptor, &h](beast::error_code e) {
                if (!e) accept_next(acceptor, h);
            });
            return;
        }
        if (h.accept_failing) h.log("accepting connections again");
        h.accept_failing = false;
        beast::error_code peer_ec;
        const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
        const std::string address = peer_ec ? "" : address_key(peer.address().to_string());
        if (!peer_ec && h.limits.admit(address, clock::now())) {
            // Notices are small and each is awaited: no waiting to fill a segment.
            socket.set_option(tcp::no_delay(true), peer_ec);
            std::make_shared<http_session>(h, std::move(socket), admission(h, address))->start();
        } else {
            h.log("a connection refused: too many from its address");
            socket.close(peer_ec);
        }
        accept_next(acceptor, h);
    });
}

}  // namespace

int serve(const network_options& options, lobby& matches, match_store* store,
          const std::function<void(const std::string&)>& log) {
    asio::io_context io{1};
    hub h(io, matches, options, log, store);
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
    const std::string shown =
        bound.address().is_v6() ? "[" + bound.address().to_string() + "]" : bound.address().to_string();
    log("listening on " + shown + ":" + std::to_string(bound.port()));

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int signal) {
        log(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        h.flush();  // what the lobby took is kept
        beast::error_code ignored;
        acceptor.close(ignored);
        h.expiry.cancel();
        h.accept_pause.cancel();
        for (auto& [id, session] : h.sessions) session->shut();
        io.stop();
    });
    accept_next(acceptor, h);
    h.schedule_expiry();
    io.run();
    // The handlers still queued (on sockets just closed) finish without telling the lobby,
    // then the sessions go, while the hub they count in is still there.
    h.stopping = true;
    io.restart();
    while (io.poll() > 0) {
    }
    h.sessions.clear();
    while (io.poll() > 0) {
    }
    return h.failed ? 1 : 0;
}

}  // namespace server
