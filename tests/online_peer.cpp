// The test helpers of online matches: a Beast client run synchronously on its own io_context (one read kept
// pending across calls, so waiting with a limit never breaks the stream), and the random player.
#include "tests/online_peer.h"

#include <unistd.h>

// clang-format off
#include <utility>  // before Boost: Boost 1.74's Asio uses std::exchange without it
// clang-format on
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstring>
#include <stdexcept>

namespace online_test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// A WebSocket client for blocking test code, a bare socket client and a random turn picker. The
// peer's messages come in through one asynchronous read that re-arms itself, and its handler only
// runs while wait_some turns the io_context. Finished messages queue in `arrived` until next_text
// takes them, and a failed read or cut() sets `ended`, after which no new read starts. Writes go
// out synchronously, outside that loop. The constructors fill one of the two streams and finish
// the handshakes before any read begins.
struct peer::impl {
    // Declared first so that it is destroyed last: the streams below refer to it.
    asio::io_context io;
    ssl::context tls{ssl::context::tls_client};
    std::optional<websocket::stream<tcp::socket>> plain;                // ws://
    std::optional<websocket::stream<ssl::stream<tcp::socket>>> secure;  // or wss://
    beast::flat_buffer buffer;
    std::deque<std::string> arrived;
    // Stays true across calls: a wait that times out leaves its read pending, and the next wait
    // picks it up.
    bool reading = false;
    bool ended = false;
    int close_code = 0;  // of the server's close frame, once one came

    // Runs f on the WebSocket stream, plain or over TLS.
    template <class F>
    void with_ws(F&& f) {
        if (secure)
            f(*secure);
        else
            f(*plain);
    }

    tcp::socket& socket() { return plain ? plain->next_layer() : secure->next_layer().next_layer(); }

    void read_on() {
        // A Beast stream allows one pending read at a time, so a second call must do nothing.
        if (reading || ended) return;
        reading = true;
        with_ws([this](auto& ws) {
            ws.async_read(buffer, [this, &ws](beast::error_code ec, std::size_t) {
                reading = false;
                if (ec) {
                    ended = true;
                    // The server's close frame, even when its end came before our answer to it
                    // could go (a reset rather than a clean end).
                    close_code = ws.reason().code;
                    return;
                }
                arrived.push_back(beast::buffers_to_string(buffer.data()));
                // async_read appends to the buffer, so without this the next message would begin
                // with this one's bytes.
                buffer.consume(buffer.size());
                read_on();
            });
        });
    }

    // The WebSocket handshake on `target`, with an Origin header when `origin` is not empty.
    void handshake(const std::string& host, const std::string& origin, const std::string& target = "/play") {
        with_ws([&](auto& ws) {
            // The decorator edits the upgrade request, so it must be set before the handshake. It
            // holds its own copy of origin because the stream keeps it.
            if (!origin.empty())
                ws.set_option(websocket::stream_base::decorator(
                    [origin](websocket::request_type& req) { req.set(beast::http::field::origin, origin); }));
            ws.handshake(host, target);
        });
    }

    // Runs the client until something arrived or the connection ended, within patience.
    void wait_some(std::chrono::milliseconds patience) {
        read_on();
        const auto until = std::chrono::steady_clock::now() + patience;
        // With a patience of zero the loop body never runs, so only messages already queued can be
        // returned.
        while (arrived.empty() && !ended && std::chrono::steady_clock::now() < until) {
            // A context that ran out of work stays stopped, and running it would return at once
            // until it is restarted.
            io.restart();
            // Runs at most one handler. One message may take several, so the loop checks its
            // conditions again after each.
            io.run_one_until(until);
        }
    }
};

peer::peer(unsigned short port, const std::string& origin, const std::string& from)
    : impl_(std::make_unique<impl>()) {
    impl_->plain.emplace(impl_->io);
    tcp::endpoint where(asio::ip::make_address("127.0.0.1"), port);
    if (!from.empty()) {
        tcp::socket& s = impl_->socket();
        // bind needs an open socket, so it is opened here rather than by connect. Port 0 lets the
        // system pick a free port.
        s.open(tcp::v4());
        s.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    }
    impl_->socket().connect(where);
    impl_->socket().set_option(tcp::no_delay(true));
    impl_->handshake("127.0.0.1:" + std::to_string(port), origin);
}

peer::peer(unsigned short port, const tls_trust& tls, const std::string& origin, const std::string& target)
    : impl_(std::make_unique<impl>()) {
    // The trust settings must be in place before the stream is made, since its SSL handle takes
    // them from the context at creation.
    impl_->tls.set_verify_mode(ssl::verify_peer);
    impl_->tls.load_verify_file(tls.ca_file.string());
    impl_->secure.emplace(impl_->io, impl_->tls);
    SSL* handle = impl_->secure->next_layer().native_handle();
    beast::error_code not_ip;
    (void)asio::ip::make_address(tls.host, not_ip);
    if (!not_ip)
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), tls.host.c_str());
    else
        SSL_set1_host(handle, tls.host.c_str());
    impl_->socket().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    impl_->socket().set_option(tcp::no_delay(true));
    beast::error_code ec;
    impl_->secure->next_layer().handshake(ssl::stream_base::client, ec);
    if (ec) {
        // A rejected certificate gives a more exact reason here than the general handshake error.
        // Other failures leave the verdict at X509_V_OK and use ec's message.
        const long verdict = SSL_get_verify_result(handle);
        throw std::runtime_error(verdict != X509_V_OK ? X509_verify_cert_error_string(verdict)
                                                      : ec.message());
    }
    impl_->handshake(tls.host + ":" + std::to_string(port), origin, target);
}

peer::~peer() {
    beast::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    impl_->socket().close(ec);
}

void peer::send(const net::request& r) { send_text(net::format_request(r)); }

void peer::send_text(std::string_view text) {
    impl_->with_ws([&](auto& ws) {
        // The text or binary mode sticks to the stream, so each send sets its own. The write
        // throws when it fails.
        ws.text(true);
        ws.write(asio::buffer(text.data(), text.size()));
    });
}

void peer::send_binary(std::string_view bytes) {
    impl_->with_ws([&](auto& ws) {
        ws.binary(true);
        ws.write(asio::buffer(bytes.data(), bytes.size()));
    });
}

std::optional<std::string> peer::next_text(std::chrono::milliseconds patience) {
    // Returns at once when something is queued, so messages received before the connection ended
    // can still be taken afterwards.
    impl_->wait_some(patience);
    if (impl_->arrived.empty()) return std::nullopt;
    std::string t = std::move(impl_->arrived.front());
    impl_->arrived.pop_front();
    return t;
}

std::optional<net::notice> peer::next(std::chrono::milliseconds patience) {
    const std::optional<std::string> t = next_text(patience);
    if (!t) return std::nullopt;
    return net::parse_notice(*t);
}

bool peer::closed(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!impl_->ended && std::chrono::steady_clock::now() < until) {
        // Unread messages are dropped, because wait_some would return at once while any were
        // queued. Take the notices a test needs before calling closed().
        impl_->arrived.clear();
        impl_->wait_some(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
    }
    return impl_->ended;
}

int peer::close_code() const { return impl_->close_code; }

void peer::cut() {
    beast::error_code ec;
    impl_->socket().shutdown(tcp::socket::shutdown_both, ec);
    impl_->socket().close(ec);
    // Set by hand because the aborted read's handler has not run. closed() is then true at once
    // and close_code() keeps its value.
    impl_->ended = true;
}

raw_connection::raw_connection(unsigned short port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0)
        throw std::runtime_error("cannot connect");
}

raw_connection::~raw_connection() {
    if (fd_ >= 0) close(fd_);
}

bool raw_connection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // The system may take only part: if 4 of 10 bytes go, the loop sends the other 6.
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would kill the test.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

// Reads what is there within the time left: the bytes, and whether the peer closed.
bool read_some(int fd, std::string& got, std::chrono::steady_clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // The time left is rounded down, so under 1 ms counts as none. Stopping here also keeps a
    // negative timeout from poll, which would wait without limit.
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    // Zero is an orderly close, and an error such as a reset counts as closed too.
    if (n <= 0) return true;
    got.append(chunk, static_cast<std::size_t>(n));
    return false;
}

}  // namespace

std::optional<std::string> raw_connection::until_closed(std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    std::string got;
    // A close without any data gives an empty string, while running out of time gives nullopt even
    // if bytes had arrived.
    while (std::chrono::steady_clock::now() < until)
        if (read_some(fd_, got, until)) return got;
    return std::nullopt;
}

std::string raw_connection::until(std::string_view marker, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    std::string got;
    // Searching all of `got` finds a marker split between two reads. Bytes received after the
    // marker are returned too, so a later call will not see them.
    while (got.find(marker) == std::string::npos && std::chrono::steady_clock::now() < until)
        if (read_some(fd_, got, until)) break;
    return got;
}

std::string http_exchange(unsigned short port, const std::string& request) {
    raw_connection c(port);
    c.send(request);
    // The request should make the server close the connection. If it stays open, this waits the
    // full default patience and returns "".
    return c.until_closed().value_or("");
}

std::vector<int> random_turn(const value_board& b, std::mt19937& random) {
    // Steps are played on a copy, so the caller's board is unchanged.
    value_board at = b;
    std::vector<int> steps;
    for (;;) {
        std::vector<int> open;
        for (int d = 1; d <= 8; ++d)
            if (step_open(at, d)) open.push_back(d);
        if (open.empty()) return steps;  // cannot happen: a lock ends the turn first
        // One draw per step straight from the generator, so the same seed and board repeat the
        // same turn.
        const int d = open[random() % open.size()];
        play_step(at, d);
        steps.push_back(d);
        // The turn goes on only while the ball is not locked and stands where `touched` is set. If
        // the first step ends on a touched place and the second on an untouched one, the turn has
        // two steps.
        if (ball_locked(at) || !at.touched[at.ball]) return steps;
    }
}

// These initialisers follow the member order of net::request: the kind, the code, the token, then
// the steps. Two swapped strings would still compile.
net::request create_request() { return {net::request_kind::create, "", "", {}, "", ""}; }
net::request join_request(const std::string& code) { return {net::request_kind::join, code, "", {}, "", ""}; }
net::request rejoin_request(const std::string& token) {
    return {net::request_kind::rejoin, "", token, {}, "", ""};
}
net::request turn_request(const std::vector<int>& steps) {
    return {net::request_kind::turn, "", "", steps, "", ""};
}
net::request resign_request() { return {net::request_kind::resign, "", "", {}, "", ""}; }

}  // namespace online_test
