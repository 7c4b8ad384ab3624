// The desktop's network link over Boost.Beast: a client thread runs one WebSocket
// connection (plain, or over TLS for wss://) and only exchanges messages with the game's
// thread, through a locked queue of events one way and posted sends the other, waking the
// window's wait when an event comes.
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <optional>
#include <thread>
#include <utility>  // before Boost: Asio 1.74 uses std::exchange without including it

#include "gfx/graphics2.h"
#include "link/link_backend.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using plain_ws = websocket::stream<beast::tcp_stream>;
using tls_ws = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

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

// The TLS client settings of a wss:// link: the peer's certificate always verified, against
// the authorities of `ca_file` or else the system's store. "" when set, else why not.
std::string set_up_trust(ssl::context& tls, const std::string& ca_file) {
    beast::error_code ec;
    tls.set_verify_mode(ssl::verify_peer, ec);
    if (ca_file.empty()) {
        tls.set_default_verify_paths(ec);
        if (ec) return "the system's certificate store cannot be read";
    } else {
        tls.load_verify_file(ca_file, ec);
        if (ec) return "the certificates of " + ca_file + " cannot be read";
    }
    return "";
}

// Asks OpenSSL to check that the certificate is for `host` (a name, or an IP address written
// as one) and names the host for the server's choice of certificate (names only, as TLS wants).
bool expect_host(SSL* tls, const std::string& host) {
    beast::error_code ec;
    (void)asio::ip::make_address(host, ec);
    if (!ec) return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host.c_str()) == 1;
    return SSL_set1_host(tls, host.c_str()) == 1 && SSL_set_tlsext_host_name(tls, host.c_str()) == 1;
}

// Why a TLS handshake failed, as a player can act on it and short enough for one line of
// the screen: a certificate for another host, one no trusted authority signed, out of its
// dates (OpenSSL's own words for any other refusal), or the error itself.
std::string handshake_failure(SSL* tls, const std::string& host, const beast::error_code& ec) {
    switch (const long verdict = SSL_get_verify_result(tls)) {
    case X509_V_OK: return "the secure connection failed: " + ec.message();
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH: return "the certificate is not for " + host;
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN: return "the certificate is self-signed";
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE: return "the certificate's authority is unknown";
    case X509_V_ERR_CERT_HAS_EXPIRED: return "the certificate has expired";
    case X509_V_ERR_CERT_NOT_YET_VALID: return "the certificate is not valid yet";
    default: return std::string("the certificate is refused: ") + X509_verify_cert_error_string(verdict);
    }
}

// One connection: everything but the constructor and the posts runs on its own thread.
class connection {
public:
    explicit connection(ws_url url) : url_(std::move(url)) {
        if (url_.secure) {
            trust_problem_ = set_up_trust(tls_, link_ca_file());
            secure_.emplace(ioc_, tls_);
            if (trust_problem_.empty() && !expect_host(secure_->next_layer().native_handle(), url_.host))
                trust_problem_ = "the host name " + url_.host + " cannot be checked";
        } else {
            plain_.emplace(ioc_);
        }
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
    // Runs f on the WebSocket stream of this link, plain or over TLS.
    template <class F>
    void with_ws(F&& f) {
        if (secure_)
            f(*secure_);
        else
            f(*plain_);
    }

    void run() {
        // 1. Look the host up, connect, the TLS handshake for wss://, then the WebSocket
        // handshake; each step bounded.
        if (!trust_problem_.empty()) {
            fail_with(trust_problem_);
        } else {
            resolver_.async_resolve(url_.host, std::to_string(url_.port),
                                    [this](beast::error_code ec, tcp::resolver::results_type found) {
                                        if (ec) return fail(ec);
                                        with_ws([&](auto& ws) {
                                            beast::get_lowest_layer(ws).expires_after(CONNECT_TIMEOUT);
                                            beast::get_lowest_layer(ws).async_connect(
                                                found, [this](beast::error_code e, const tcp::endpoint&) {
                                                    if (e) return fail(e);
                                                    secure_handshake();
                                                });
                                        });
                                    });
        }
        // 2. Runs until the connection has ended and nothing is left to do.
        ioc_.run();
        ended_ = true;
    }

    // The TLS handshake, still within the connecting time, where the certificate is checked.
    void secure_handshake() {
        if (!secure_) return handshake();
        secure_->next_layer().async_handshake(ssl::stream_base::client, [this](beast::error_code ec) {
            if (ec) return fail_with(handshake_failure(secure_->next_layer().native_handle(), url_.host, ec));
            handshake();
        });
    }

    void handshake() {
        with_ws([this](auto& ws) {
            beast::get_lowest_layer(ws).expires_never();
            ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            ws.read_message_max(MAX_INCOMING);
            ws.async_handshake(ws_host_header(url_), url_.path, [this](beast::error_code ec) {
                if (ec) return fail(ec);
                open_ = true;
                push(link_event_kind::opened);
                read_next();
                if (!outbox_.empty()) write_next();
            });
        });
    }

    void read_next() {
        with_ws([this](auto& ws) {
            ws.async_read(buffer_, [this, &ws](beast::error_code ec, std::size_t) {
                if (ec) return lost();
                if (ws.got_text()) push(link_event_kind::message, beast::buffers_to_string(buffer_.data()));
                buffer_.consume(buffer_.size());
                read_next();
            });
        });
    }

    void write_next() {
        with_ws([this](auto& ws) {
            ws.text(true);
            ws.async_write(asio::buffer(outbox_.front()), [this](beast::error_code ec, std::size_t) {
                if (ec) return lost();
                outbox_.pop_front();
                if (!outbox_.empty())
                    write_next();
                else if (closing_)
                    close_frame();  // the last message is out: the close may follow it
            });
        });
    }

    // Connecting failed: said once, unless the game closed the link itself.
    void fail(beast::error_code ec) { fail_with(ec.message()); }
    void fail_with(const std::string& why) {
        if (closing_ || reported_) return;
        reported_ = true;
        push(link_event_kind::failed, why);
    }
    // An open connection ended.
    void lost() {
        if (closing_ || reported_) return;
        reported_ = true;
        push(link_event_kind::closed);
        with_ws([](auto& ws) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws).socket().close(ignored);
        });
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
        with_ws([this](auto& ws) {
            ws.async_close(websocket::close_code::normal, [this](beast::error_code) { shut(); });
        });
    }

    void shut() {
        with_ws([](auto& ws) {
            beast::error_code ignored;
            beast::get_lowest_layer(ws).socket().close(ignored);
        });
        timer_.cancel();
    }

    ws_url url_;
    asio::io_context ioc_;
    tcp::resolver resolver_{ioc_};
    ssl::context tls_{ssl::context::tls_client};
    std::string trust_problem_;      // why a wss:// link cannot be made safely, found before connecting
    std::optional<plain_ws> plain_;  // one of the two: ws://
    std::optional<tls_ws> secure_;   // or wss://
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
