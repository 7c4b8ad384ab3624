// The server's network loop over Boost.Beast: an acceptor, one HTTP session per
// connection (over TLS when the server has a certificate) that becomes a WebSocket session
// on /play or answers with a file of the page,
// each request taken through the guard and the lobby (server/requests.h), their notices
// written to the sessions they are for, the expiry timer and the stop signals. Single-threaded: every handler
// runs on the one io_context thread, so the lobby and the guard need no locks.
#include "server/ws_server.h"

// clang-format off
#include <utility>  // before Boost: Boost 1.74's Asio uses std::exchange without it
// clang-format on
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <memory>
#include <unordered_map>

#include "server/leaderboard_page.h"
#include "server/requests.h"
#include "server/store.h"
#include "server/tls_context.h"
#include "server/web_files.h"

namespace server {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using tls_stream = beast::ssl_stream<beast::tcp_stream>;  // a connection over TLS

constexpr std::size_t MAX_REQUEST_HEADER = 8 * 1024;    // any HTTP request's header, the upgrade's too
constexpr std::size_t MAX_QUEUED_NOTICES = 256;         // a reader this far behind is closed
constexpr std::chrono::milliseconds ACCEPT_PAUSE{100};  // between accepts that fail
constexpr const char* SERVER_NAME = "kalvora-server";   // the Server header: no version to aim at

// What the hub holds of an open WebSocket session, plain or over TLS.
class open_session : public std::enable_shared_from_this<open_session> {
public:
    virtual ~open_session() = default;
    // Queues a notice; an empty text with close_after closes without one.
    virtual void send(const std::string& text, bool close_after) = 0;
    // Ends the connection at once (the server stops).
    virtual void shut() = 0;
};

// Every open WebSocket session, by connection number. A session is held here until it is
// gone, so one that stopped reading still lives to send what waits for it and to tell the
// lobby.
struct session_registry {
    std::unordered_map<conn_id, std::shared_ptr<open_session>> open;
    conn_id next = 1;  // the number the next connection gets
};

// The store's batch: the lobby's writes of one pass of the loop in one transaction, and the
// notices that wait for it to be committed: the lobby's, replaced by what the lobby says
// instead when the commit fails, and the loop's own closes, sent after them either way.
struct store_batch {
    match_store* store = nullptr;
    bool open = false;
    std::vector<outgoing> pending;
    std::vector<outgoing> closes;
};

// The timer that wakes the lobby at its next deadline (a forfeit, a room closing).
struct expiry_timer {
    explicit expiry_timer(asio::io_context& io) : timer(io) {}
    asio::steady_timer timer;
    std::optional<clock::time_point> armed;  // when it is set to go off
};

// The pause between accepts that fail (no file descriptors left), so the loop does not spin.
struct accept_backoff {
    explicit accept_backoff(asio::io_context& io) : pause(io) {}
    asio::steady_timer pause;
    bool failing = false;  // logged once until an accept succeeds again
};

// What every session shares: the lobby and the pieces around it, and the log.
struct hub {
    hub(asio::io_context& i, lobby& m, const network_options& o,
        const std::function<void(const std::string&)>& l, match_store* s)
        : io(i), matches(m), options(o), log(l) {
        batch.store = s;
    }

    asio::io_context& io;
    lobby& matches;
    const network_options& options;
    const std::function<void(const std::string&)>& log;
    guard limits{options.limits};
    session_registry sessions;
    store_batch batch;
    expiry_timer expiry{io};
    accept_backoff accepts{io};
    std::shared_ptr<asio::ssl::context> tls;  // the certificate new connections get; null: plain
    bool stopping = false;                    // the loop has stopped: handlers left over only finish

    // Runs a change of the lobby inside the batch (opening it when none is); its notices
    // wait in the batch for its commit.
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

// One WebSocket connection on /play: reads requests one by one, writes notices in order.
// Stream: beast::tcp_stream, or tls_stream.
template <class Stream>
class ws_session : public open_session {
public:
    ws_session(hub& h, Stream&& stream, admission&& a, conn_id id)
        : hub_(h), ws_(std::move(stream)), admitted_(std::move(a)), id_(id) {}

    // This session, as its own type, for the handlers it starts.
    std::shared_ptr<ws_session> shared_from_this() {
        return std::static_pointer_cast<ws_session>(open_session::shared_from_this());
    }

    void start(http::request<http::string_body> req) {
        websocket::stream_base::timeout t{};
        t.handshake_timeout = hub_.options.handshake_timeout;
        t.idle_timeout = hub_.options.idle_timeout;
        t.keep_alive_pings = true;
        ws_.set_option(t);
        ws_.set_option(websocket::stream_base::decorator(
            [](websocket::response_type& res) { res.set(http::field::server, SERVER_NAME); }));
        ws_.read_message_max(net::MAX_MESSAGE);
        ws_.async_accept(req, [self = shared_from_this()](beast::error_code ec) { self->on_accept(ec); });
    }

    void send(const std::string& text, bool close_after) override {
        if (closing_) return;
        if (!text.empty()) queue_.push_back(text);
        if (queue_.size() > MAX_QUEUED_NOTICES) {
            hub_.log("connection " + std::to_string(id_) + " closed: it does not read its notices");
            // The notice being written stays: the write in flight reads it, and pops it when done.
            queue_.erase(queue_.begin() + (writing_ ? 1 : 0), queue_.end());
            close_after = true;
            close_code_ = websocket::close_code::policy_error;
        }
        if (close_after) closing_ = true;
        if (!writing_) write_next();
    }

    void shut() override {
        beast::error_code ec;
        beast::get_lowest_layer(ws_).socket().close(ec);
    }

private:
    void on_accept(beast::error_code ec) {
        if (ec) return;  // never registered: nothing to tell the lobby
        hub_.sessions.open[id_] = shared_from_this();
        accepted_ = true;
        read_next();
    }

    void read_next() {
        ws_.async_read(buffer_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec) {
            // Beast has closed a message over the size bound with 1009 (too big) itself.
            if (ec == websocket::error::message_too_big)
                hub_.log("connection " + std::to_string(id_) + " closed: a message over the size bound");
            gone();
            return;
        }
        if (!ws_.got_text()) {
            // The requests are text; a binary message is no client of ours: 1003 (unknown data).
            hub_.log("connection " + std::to_string(id_) + " closed: a binary message");
            buffer_.consume(buffer_.size());
            stop_reading(websocket::close_code::unknown_data);
            return;
        }
        const std::string text = beast::buffers_to_string(buffer_.data());
        buffer_.consume(buffer_.size());
        handle(text);
        if (!closing_ && !reading_stopped_) read_next();
    }

    // The message through the guard and the lobby (take_message), in the store's batch; then
    // the connection is read on or closed as the guard says.
    void handle(const std::string& text) {
        const clock::time_point now = clock::now();
        after_message next = after_message::read_on;
        hub_.change([&](std::vector<outgoing>& out) {
            next = take_message(hub_.limits, hub_.matches, record_, admitted_.address(), id_, text, now, out);
        });
        switch (next) {
        case after_message::read_on: return;
        case after_message::close_for_flooding:
            hub_.log("connection " + std::to_string(id_) + " closed: too many requests");
            break;
        case after_message::close_for_refusals:
            hub_.log("connection " + std::to_string(id_) + " closed: " + std::to_string(record_.refused) +
                     " requests refused, " + std::to_string(record_.malformed) + " malformed");
            break;
        }
        stop_reading(websocket::close_code::policy_error);
    }

    // Reads nothing more; the connection closes with `code` once the notices waiting for it
    // are sent.
    void stop_reading(websocket::close_code code) {
        reading_stopped_ = true;
        close_code_ = code;
        hub_.queue(id_, "", true);
    }

    void write_next() {
        if (queue_.empty()) {
            if (closing_ && !close_sent_) {
                writing_ = true;
                close_sent_ = true;
                ws_.async_close(close_code_,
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
        hub_.sessions.open.erase(id_);
        shut();
        if (hub_.matches.logs_turns())
            hub_.log("connection " + std::to_string(id_) + " closed; " + std::to_string(record_.refused) +
                     " of its requests refused");
        const clock::time_point now = clock::now();
        hub_.change([&](std::vector<outgoing>& out) { hub_.matches.on_closed(id_, now, out); });
    }

    hub& hub_;
    websocket::stream<Stream> ws_;
    admission admitted_;
    conn_id id_;
    connection_record record_;
    beast::flat_buffer buffer_;
    std::deque<std::string> queue_;
    bool writing_ = false, closing_ = false, close_sent_ = false, accepted_ = false, finished_ = false;
    bool reading_stopped_ = false;
    websocket::close_code close_code_ = websocket::close_code::normal;  // the close frame's, when we close
};

void hub::change(const std::function<void(std::vector<outgoing>&)>& lobby_change) {
    if (stopping) return;
    if (batch.store && !batch.open) {
        try {
            batch.store->begin_batch();
            matches.begin_batch();
        } catch (const std::exception& e) {
            // No batch: this change is taken with every write refused.
            matches.store_unwritable(e.what());
            lobby_change(batch.pending);
            deliver(batch.pending);
            return;
        }
        batch.open = true;
        // After the handlers already due (other requests read in this pass), not before.
        asio::post(io, [this] { flush(); });
    }
    lobby_change(batch.pending);
    if (!batch.open) deliver(batch.pending);
}

void hub::queue(conn_id to, std::string text, bool close_after) {
    batch.closes.push_back({to, std::move(text), close_after});
    if (!batch.open) deliver(batch.closes);
}

void hub::flush() {
    if (!batch.open) return;
    batch.open = false;
    try {
        batch.store->commit_batch();
        matches.batch_committed();
    } catch (const std::exception& e) {
        // Nothing of the batch is kept, though the lobby took it: the lobby takes it back
        // and says again what it can say without a write. Nobody heard the first answers.
        batch.pending.clear();
        matches.batch_failed(e.what(), batch.pending);
    }
    deliver(batch.pending);
    deliver(batch.closes);
}

void hub::deliver(std::vector<outgoing>& out) {
    for (outgoing& o : out) {
        auto it = sessions.open.find(o.to);
        if (it == sessions.open.end()) continue;
        it->second->send(o.text, o.close_after);
    }
    out.clear();
    schedule_expiry();
}

void hub::schedule_expiry() {
    const std::optional<clock::time_point> next = matches.next_deadline();
    if (next == expiry.armed) return;
    expiry.armed = next;
    if (!next) {
        expiry.timer.cancel();
        return;
    }
    expiry.timer.expires_at(*next);
    expiry.timer.async_wait([this](beast::error_code ec) {
        if (ec) return;  // cancelled or moved
        expiry.armed.reset();
        const clock::time_point now = clock::now();
        change([&](std::vector<outgoing>& out) { matches.expire(now, out); });
        if (!batch.open) schedule_expiry();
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

// One admitted connection before it is a WebSocket: over TLS its handshake, then its
// request, read with a time limit and a size bound, then a file, an error, or the upgrade.
// One request per connection. Stream: beast::tcp_stream, or tls_stream.
template <class Stream>
class http_session : public std::enable_shared_from_this<http_session<Stream>> {
    static constexpr bool over_tls = std::is_same_v<Stream, tls_stream>;

public:
    http_session(hub& h, Stream&& stream, admission&& a)
        : hub_(h), stream_(std::move(stream)), admitted_(std::move(a)) {}

    void start() {
        // The TLS handshake counts in the time to the request.
        beast::get_lowest_layer(stream_).expires_after(hub_.options.handshake_timeout);
        if constexpr (over_tls) {
            stream_.async_handshake(asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code ec) {
                                        if (!ec) self->read_request();
                                    });
        } else {
            read_request();
        }
    }

private:
    void read_request() {
        parser_.emplace();
        parser_->header_limit(MAX_REQUEST_HEADER);
        parser_->body_limit(0);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
    }

    void on_read(beast::error_code ec) {
        if (ec == http::error::header_limit) {
            // Said, not a reset: a proxy or a browser shows the status.
            unread_ = true;
            respond(http::status::request_header_fields_too_large, "The request's header is too long.\n", 11);
            return;
        }
        if (ec) return;  // timed out, or gone: the socket closes with us
        http::request<http::string_body> req = parser_->release();
        const play_target target =
            classify_play_target(std::string_view(req.target().data(), req.target().size()));
        if (target == play_target::bad_query) {
            respond(http::status::bad_request, "The game's address takes no query but ?shard=LETTER.\n", req);
            return;
        }
        if (target == play_target::play) {
            if (!websocket::is_upgrade(req)) {
                respond(http::status::upgrade_required, "This address is for the game's connection.\n", req);
                return;
            }
            if (!origin_allowed(hub_.options, req)) {
                hub_.matches.count_refused("other-origin", clock::now());
                hub_.schedule_expiry();
                respond(http::status::forbidden, "This page may not play here.\n", req);
                return;
            }
            beast::get_lowest_layer(stream_).expires_never();
            const conn_id id = hub_.sessions.next++;
            if (hub_.matches.logs_turns()) hub_.log("connection " + std::to_string(id) + " opened");
            std::make_shared<ws_session<Stream>>(hub_, std::move(stream_), std::move(admitted_), id)
                ->start(std::move(req));
            return;
        }
        if (req.method() != http::verb::get && req.method() != http::verb::head) {
            respond(http::status::method_not_allowed, "Only GET.\n", req);
            return;
        }
        const std::string_view path(req.target().data(), req.target().size());
        if (path.substr(0, path.find('?')) == "/leaderboard") {
            serve_leaderboard(req);
            return;
        }
        const std::optional<std::string> file = file_for_target(
            hub_.options.web_root, std::string_view(req.target().data(), req.target().size()));
        // The copy compressed ahead of time when the browser takes its encoding.
        const std::optional<precompressed_file> packed =
            file ? precompressed_for(*file, std::string_view(req[http::field::accept_encoding].data(),
                                                             req[http::field::accept_encoding].size()))
                 : std::nullopt;
        http::file_body::value_type body;
        if (file) body.open(packed ? packed->path.c_str() : file->c_str(), beast::file_mode::scan, ec);
        if (!file || ec) {
            respond(http::status::not_found, "Not found.\n", req);
            return;
        }
        auto res = std::make_shared<http::response<http::file_body>>(http::status::ok, req.version());
        res->set(http::field::server, SERVER_NAME);
        res->set(http::field::content_type, std::string(content_type(*file)));
        res->set(http::field::vary, "Accept-Encoding");
        if (packed) res->set(http::field::content_encoding, packed->encoding);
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

    // The leaderboard's page, read from the store now; 503 when the store cannot be read.
    void serve_leaderboard(const http::request<http::string_body>& req) {
        std::vector<leader_row> leaders;
        try {
            if (player_store* players = hub_.matches.players()) leaders = players->leaders(net::MAX_LEADERS);
        } catch (const std::exception&) {
            respond(http::status::service_unavailable, "The leaderboard cannot be read now.\n", req);
            return;
        }
        auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, req.version());
        res->set(http::field::server, SERVER_NAME);
        res->set(http::field::content_type, "text/html; charset=utf-8");
        res->set(http::field::cache_control, "no-cache");
        res->set("X-Content-Type-Options", "nosniff");
        res->keep_alive(false);
        res->body() = leaderboard_page(leaders);
        res->prepare_payload();
        if (req.method() == http::verb::head) res->body().clear();  // the length stays the page's
        finish(res);
    }

    void respond(http::status status, const char* text, const http::request<http::string_body>& req) {
        respond(status, text, req.version());
    }
    // The same for a request not read whole, with the HTTP version to answer in.
    void respond(http::status status, const char* text, unsigned version) {
        auto res = std::make_shared<http::response<http::string_body>>(status, version);
        res->set(http::field::server, SERVER_NAME);
        res->set(http::field::content_type, "text/plain; charset=utf-8");
        res->body() = text;
        res->keep_alive(false);
        res->prepare_payload();
        finish(res);
    }

    template <class Response>
    void finish(const std::shared_ptr<Response>& res) {
        beast::get_lowest_layer(stream_).expires_after(hub_.options.idle_timeout);
        http::async_write(
            stream_, *res,
            [self = this->shared_from_this(), res](beast::error_code, std::size_t) { self->end_response(); });
    }

    // The response is whole: TLS says so with its own close first, then no more is sent.
    void end_response() {
        if constexpr (over_tls) {
            stream_.async_shutdown(
                [self = this->shared_from_this()](beast::error_code) { self->shut_send(); });
        } else {
            shut_send();
        }
    }

    void shut_send() {
        beast::error_code ignored;
        beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_send, ignored);
        if (!unread_) return;
        beast::get_lowest_layer(stream_).expires_after(
            hub_.options.handshake_timeout);  // once: no trickle holds it
        discard_rest();
    }

    // Reads and drops what the client still sends (the rest of a header too long), until it
    // closes or the handshake time is up: a socket closed with bytes unread is reset, and a
    // reset can take the answer with it before the client reads it.
    void discard_rest() {
        buffer_.clear();
        beast::get_lowest_layer(stream_).async_read_some(
            buffer_.prepare(4096), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                if (!ec) self->discard_rest();
            });
    }

    hub& hub_;
    Stream stream_;
    admission admitted_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    bool unread_ = false;  // the request was not read to its end
};

void accept_next(tcp::acceptor& acceptor, hub& h) {
    acceptor.async_accept([&acceptor, &h](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (ec) {
            // Out of file descriptors, say: the connection waits in the backlog. Accepting
            // again at once would fail again at once, a loop spinning on the one thread;
            // a pause lets the matches' own handlers close connections meanwhile.
            if (!h.accepts.failing)
                h.log("cannot accept connections: " + ec.message() + "; trying again shortly");
            h.accepts.failing = true;
            h.accepts.pause.expires_after(ACCEPT_PAUSE);
            h.accepts.pause.async_wait([&acceptor, &h](beast::error_code e) {
                if (!e) accept_next(acceptor, h);
            });
            return;
        }
        if (h.accepts.failing) h.log("accepting connections again");
        h.accepts.failing = false;
        beast::error_code peer_ec;
        const tcp::endpoint peer = socket.remote_endpoint(peer_ec);
        const std::string address = peer_ec ? "" : address_key(peer.address().to_string());
        if (!peer_ec && h.limits.admit(address, clock::now())) {
            // Notices are small and each is awaited: no waiting to fill a segment.
            socket.set_option(tcp::no_delay(true), peer_ec);
            if (h.tls)
                std::make_shared<http_session<tls_stream>>(h, tls_stream(std::move(socket), *h.tls),
                                                           admission(h, address))
                    ->start();
            else
                std::make_shared<http_session<beast::tcp_stream>>(h, beast::tcp_stream(std::move(socket)),
                                                                  admission(h, address))
                    ->start();
        } else {
            h.matches.count_refused("too-many-connections", clock::now());
            h.schedule_expiry();
            socket.close(peer_ec);
        }
        accept_next(acceptor, h);
    });
}

// SIGHUP reads the certificate and key again (renewed, say): connections made from then on
// get the new one, those open keep theirs, and a pair that does not load leaves the old one.
// Without TLS it is only logged, so a service manager's reload never stops the server.
void reload_on_hangup(asio::signal_set& reload, hub& h) {
    reload.async_wait([&reload, &h](beast::error_code ec, int) {
        if (ec) return;
        std::string why;
        if (!h.tls) {
            h.log("SIGHUP: no certificate to read again");
        } else if (std::shared_ptr<asio::ssl::context> fresh =
                       load_tls_context(h.options.tls_cert, h.options.tls_key, why)) {
            h.tls = std::move(fresh);
            h.log("certificate reloaded");
        } else {
            h.log("certificate not reloaded: " + why + "; keeping the one in use");
        }
        reload_on_hangup(reload, h);
    });
}

}  // namespace

int serve(const network_options& options, lobby& matches, match_store* store,
          const std::function<void(const std::string&)>& log) {
    asio::io_context io{1};
    hub h(io, matches, options, log, store);
    if (!options.tls_cert.empty()) {
        std::string why;
        h.tls = load_tls_context(options.tls_cert, options.tls_key, why);
        if (!h.tls) {
            log("cannot serve https: " + why);
            return 1;
        }
    }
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
    // SIGHUP is taken before the line that says the server is up.
    asio::signal_set reload(io, SIGHUP);
    reload_on_hangup(reload, h);
    if (h.tls) log("serving https and wss with the certificate " + options.tls_cert);
    log("listening on " + shown + ":" + std::to_string(bound.port()));

    asio::signal_set signals(io, SIGINT, SIGTERM);
    signals.async_wait([&](beast::error_code, int signal) {
        log(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM"));
        h.flush();  // what the lobby took is kept
        beast::error_code ignored;
        acceptor.close(ignored);
        h.expiry.timer.cancel();
        h.accepts.pause.cancel();
        reload.cancel();
        for (auto& [id, session] : h.sessions.open) session->shut();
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
    h.sessions.open.clear();
    while (io.poll() > 0) {
    }
    return 0;
}

}  // namespace server
