// Load of the game server: many matches at once between scripted players over loopback,
// against a kalvora-server this program starts itself on 127.0.0.1 port 0 with a database
// of its own. Every match is two WebSocket connections (the creator and the friend who
// joins with the code), each from a loopback address of its own, as separate players'
// machines would be; they play legal random turns after a think time (each between half
// and one and a half times the --think-ms given), and a match that
// ends is closed and a new one made in its place. Reports the matches held, the turns
// relayed per second, the relay latency of a turn (sent by one side to "played" read by
// the other: median, p99), the server's memory per match (VmRSS before and after) and its
// CPU time per turn relayed.
//
//   server_load [--matches N] [--seconds S] [--think-ms T] [--threads K] [--server PATH]
//               [--database-dir DIR] [--tls off|on|both] [--server-arg ARG]... [--through FILE]
//
// --through FILE runs three servers, shards A, B and C, behind HAProxy started from FILE
// (data/server/haproxy-shards.cfg, its ports and log changed, plain ws:// in front): every
// player connects to HAProxy, the friend joining at /play?shard= and the code's letter. The
// servers' figures are then their sum; without a limit per address, since every
// connection comes from the balancer.
//
// --tls on runs the server with a certificate this program makes (openssl, self-signed for
// 127.0.0.1) and every player over wss://, verifying it as the game does; --tls both runs
// the plain measure and then the TLS one, against a fresh server each, and compares them.
//
// The server runs with its own limits unless --server-arg gives it others (one word each,
// e.g. --server-arg --message-rate --server-arg 0 for players quicker than people).
//
// Bounded in count and time. The status is 0 when every match was made, turns were
// relayed, nothing was refused or lost, and the server ended cleanly on SIGTERM; it never
// depends on how fast anything was.

// Boost 1.74's Asio uses std::exchange without including <utility>: it comes first.
#include <utility>
// The rest in the usual order.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "net/protocol.h"
#include "rules/turn_rules.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using steady = std::chrono::steady_clock;

struct options {
    int matches = 100;
    double seconds = 10;
    int think_ms = 1000;
    int threads = 1;
    std::string server;                    // the program; default: kalvora-server beside this one
    std::string database_dir;              // default: a new directory under $TMPDIR or /tmp
    std::vector<std::string> server_args;  // more words for the server's command line
    enum class tls_mode { off, on, both } tls = tls_mode::off;
    std::string tls_cert, tls_key;  // for a TLS measure: made by this program
    std::string through;            // HAProxy's configuration of shards; "" connects to one server
};

// What one thread's matches saw; read only after the threads have stopped.
struct shard_stats {
    std::vector<float> latency_ms;                 // turns relayed while measuring
    std::uint64_t turns = 0;                       // the same count
    std::uint64_t finished = 0;                    // matches that ended while measuring
    std::map<std::string, std::uint64_t> reasons;  // how they ended ("goal", "forfeit"...)
    std::uint64_t refused = 0;  // requests the server refused (a fault of the bench or the server)
    std::uint64_t lost = 0;     // connections that failed before the end
    std::string first_fault;
};

// What the threads and the main thread share.
struct run_flags {
    std::atomic<bool> measuring{false};
    std::atomic<bool> stopping{false};
    std::atomic<int> playing{0};  // matches whose first turn may be played
};

// 1. The scripted player's turn: a random walk along free segments until a step lands on
// an untouched point or locks the ball, checked by the referee's own rules. Of a few
// walks, one that lets the match go on is taken, so that matches last.

std::optional<net::turn_steps> random_walk(value_board b, std::mt19937& rng) {
    net::turn_steps steps;
    while (steps.size() < net::MAX_TURN_STEPS) {
        int open[8], n = 0;
        for (int d = 1; d <= 8; ++d)
            if (step_open(b, d)) open[n++] = d;
        if (n == 0) return std::nullopt;
        const int d = open[std::uniform_int_distribution<int>(0, n - 1)(rng)];
        play_step(b, d);
        steps.push_back(d);
        if (!b.touched[b.ball] || ball_locked(b)) return steps;
    }
    return std::nullopt;
}

// A legal turn for `mover`, played on `board`; nothing when no walk was legal (the match
// is then given up by the bench, which never happens on a real position).
std::optional<net::turn_steps> choose_turn(value_board& board, side mover, std::mt19937& rng) {
    std::optional<net::turn_steps> any;
    for (int attempt = 0; attempt < 12; ++attempt) {
        auto steps = random_walk(board, rng);
        if (!steps) continue;
        value_board trial = board;
        const turn_result result = play_turn(trial, mover, *steps);
        if (result.verdict == turn_verdict::illegal) continue;
        if (result.verdict == turn_verdict::goes_on) {
            board = trial;
            return steps;
        }
        if (!any) any = steps;
    }
    if (any) play_turn(board, mover, *any);
    return any;
}

// 2. One side's connection: a WebSocket client, plain or over TLS, that reads all the time
// and writes one message at a time.
struct player {
    player(asio::io_context& io, ssl::context* tls) {
        if (tls)
            secure.emplace(io, *tls);
        else
            plain.emplace(io);
    }
    // Runs f on the WebSocket stream, whichever it is.
    template <class F>
    void with_ws(F&& f) {
        if (secure)
            f(*secure);
        else
            f(*plain);
    }
    beast::tcp_stream& tcp() {
        return secure ? beast::get_lowest_layer(*secure) : beast::get_lowest_layer(*plain);
    }
    std::optional<websocket::stream<beast::tcp_stream>> plain;
    std::optional<websocket::stream<beast::ssl_stream<beast::tcp_stream>>> secure;
    beast::flat_buffer in;
    std::deque<std::string> out;
    bool writing = false;
    bool close_after_write = false;
    bool closed = false;
};

class shard;

// 3. One match slot: two players who make a match, play it, and make the next when it ends.
class match_slot {
public:
    match_slot(shard& owner, int index)
        : owner_(owner), index_(index), rng_(static_cast<unsigned>(index) + 1) {}
    void begin();
    void stop();
    // Where the slot's match stands, for the report of matches not held.
    const char* phase() const { return phase_; }

private:
    using player_ptr = std::shared_ptr<player>;
    void connect(const player_ptr& p, side who);
    void handshake(const player_ptr& p, side who);
    void on_open(const player_ptr& p, side who);
    void read(const player_ptr& p, side who);
    void on_notice(side who, const net::notice& n);
    void send(const player_ptr& p, std::string text);
    void write_next(const player_ptr& p);
    void play_after_thinking(side who);
    void finish(const char* fault);
    player_ptr& seat(side who) { return who == TOP_SIDE ? top_ : bottom_; }

    shard& owner_;
    int index_;
    std::mt19937 rng_;
    unsigned generation_ = 0;  // a new match each time: callbacks of an old one are ignored
    bool live_ = false;
    bool counted_playing_ = false;
    const char* phase_ = "waiting to start";
    player_ptr top_, bottom_;
    std::string code_;  // the room's code, for the friend's join
    value_board board_ = fresh_board();
    steady::time_point sent_at_{};
    std::unique_ptr<asio::steady_timer> think_;
};

// 4. One thread's matches over one io_context; new matches are set up a window at a time
// so the server's accept queue never overflows.
class shard {
public:
    shard(const options& o, run_flags& f, tcp::endpoint to, std::vector<int> slots, bool over_tls)
        : opts(o), flags(f), server(to) {
        if (over_tls) {
            // Verified as the game verifies: the bench's own certificate as the authority,
            // the address checked against it.
            tls.emplace(ssl::context::tls_client);
            tls->set_verify_mode(ssl::verify_peer);
            tls->load_verify_file(o.tls_cert);
            X509_VERIFY_PARAM_set1_ip_asc(SSL_CTX_get0_param(tls->native_handle()), "127.0.0.1");
        }
        for (int i : slots) slots_.push_back(std::make_unique<match_slot>(*this, i));
        for (auto& s : slots_) waiting_.push_back(s.get());
    }
    void run() {
        asio::post(io, [this] { start_more(); });
        io.run();
    }
    // Called when a slot's match is playing, failed or ended: the next ones may start.
    void setup_done() {
        --setting_up_;
        start_more();
    }
    void again(match_slot* s) {
        waiting_.push_back(s);
        start_more();
    }
    // How many of this thread's slots stand where, counted on the thread itself.
    std::map<std::string, int> phases() {
        std::promise<std::map<std::string, int>> counted;
        auto done = counted.get_future();
        asio::post(io, [this, &counted] {
            std::map<std::string, int> phases;
            for (const auto& s : slots_) ++phases[s->phase()];
            counted.set_value(std::move(phases));
        });
        return done.get();
    }
    void stop_all() {
        asio::post(io, [this] {
            for (auto& s : slots_) s->stop();
            io.stop();
        });
    }

    const options& opts;
    run_flags& flags;
    tcp::endpoint server;
    asio::io_context io{1};
    std::optional<ssl::context> tls;  // for players over TLS
    shard_stats stats;

private:
    static constexpr int SETUP_WINDOW = 64;
    void start_more() {
        while (setting_up_ < SETUP_WINDOW && !waiting_.empty() && !flags.stopping) {
            match_slot* s = waiting_.front();
            waiting_.pop_front();
            ++setting_up_;
            s->begin();
        }
    }
    std::vector<std::unique_ptr<match_slot>> slots_;
    std::deque<match_slot*> waiting_;
    int setting_up_ = 0;
};

// The loopback address a side's connection comes from: 127.1.x.y for the creators and
// 127.2.x.y for the friends, one pair per slot, so that no two players share an address.
asio::ip::address_v4 player_address(int index, side who) {
    const unsigned n = static_cast<unsigned>(index);
    const unsigned first = who == TOP_SIDE ? 1 : 2;
    return asio::ip::address_v4((127u << 24) | (first << 16) | (((n / 250) % 256) << 8) | (n % 250 + 1));
}

void match_slot::begin() {
    ++generation_;
    live_ = true;
    phase_ = "connecting the creator";
    counted_playing_ = false;
    board_ = fresh_board();
    sent_at_ = {};
    think_ = std::make_unique<asio::steady_timer>(owner_.io);
    ssl::context* tls = owner_.tls ? &*owner_.tls : nullptr;
    top_ = std::make_shared<player>(owner_.io, tls);
    bottom_ = std::make_shared<player>(owner_.io, tls);
    connect(top_, TOP_SIDE);
}

void match_slot::connect(const player_ptr& p, side who) {
    auto& socket = p->tcp().socket();
    beast::error_code ec;
    socket.open(tcp::v4(), ec);
    if (!ec) socket.bind(tcp::endpoint(player_address(index_, who), 0), ec);
    if (ec) return finish("cannot bind a loopback address");
    p->tcp().expires_after(std::chrono::seconds(30));
    const unsigned g = generation_;
    p->tcp().async_connect(owner_.server, [this, p, who, g](beast::error_code e) {
        if (g != generation_ || !live_) return;
        if (e) return finish("connect failed");
        // As a browser's or the game's socket: a message goes at once, never held back
        // to be sent with the next.
        beast::error_code ignored;
        p->tcp().socket().set_option(tcp::no_delay(true), ignored);
        if (!p->secure) return handshake(p, who);
        p->secure->next_layer().async_handshake(ssl::stream_base::client,
                                                [this, p, who, g](beast::error_code e1) {
                                                    if (g != generation_ || !live_) return;
                                                    if (e1) return finish("TLS handshake failed");
                                                    handshake(p, who);
                                                });
    });
}

// The WebSocket handshake, once connected (and over TLS, once that is set up).
void match_slot::handshake(const player_ptr& p, side who) {
    p->tcp().expires_never();
    const unsigned g = generation_;
    const std::string host = owner_.server.address().to_string() + ":" + std::to_string(owner_.server.port());
    p->with_ws([&](auto& ws) {
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        // The friend names the code's shard, as the game does, for a balancer in front.
        const std::string target = who == BOTTOM_SIDE ? "/play?shard=" + code_.substr(0, 1) : "/play";
        ws.async_handshake(host, target, [this, p, who, g](beast::error_code e2) {
            if (g != generation_ || !live_) return;
            if (e2) return finish("WebSocket handshake failed");
            on_open(p, who);
        });
    });
}

void match_slot::on_open(const player_ptr& p, side who) {
    phase_ = who == TOP_SIDE ? "waiting for \"created\"" : "waiting for \"start\"";
    read(p, who);
    send(p, who == TOP_SIDE ? std::string("create") : "join " + code_);
}

void match_slot::read(const player_ptr& p, side who) {
    const unsigned g = generation_;
    p->with_ws([&](auto& ws) {
        ws.async_read(p->in, [this, p, who, g](beast::error_code e, std::size_t) {
            if (g != generation_ || !live_) return;
            if (e) return finish("connection lost");
            const std::string text = beast::buffers_to_string(p->in.data());
            p->in.consume(p->in.size());
            const auto n = net::parse_notice(text);
            if (!n) return finish("a notice that does not parse");
            on_notice(who, *n);
            if (g == generation_ && live_) read(p, who);
        });
    });
}

void match_slot::on_notice(side who, const net::notice& n) {
    using net::notice_kind;
    switch (n.kind) {
    case notice_kind::created:
        code_ = n.code;
        phase_ = "connecting the friend";
        connect(bottom_, BOTTOM_SIDE);
        break;
    case notice_kind::start:
        if (who == TOP_SIDE && !counted_playing_) {
            counted_playing_ = true;
            phase_ = "playing";
            ++owner_.flags.playing;
            owner_.setup_done();
            play_after_thinking(TOP_SIDE);
        }
        break;
    case notice_kind::played:
        if (n.who != who) {  // the other side's turn, relayed: now this side moves
            if (owner_.flags.measuring && sent_at_ != steady::time_point{}) {
                const std::chrono::duration<float, std::milli> took = steady::now() - sent_at_;
                owner_.stats.latency_ms.push_back(took.count());
                ++owner_.stats.turns;
            }
            sent_at_ = {};
            play_after_thinking(who);
        }
        break;
    case notice_kind::end:
        if (owner_.flags.measuring) {
            ++owner_.stats.finished;
            ++owner_.stats.reasons[std::string(net::end_reason_word(n.reason))];
        }
        finish(nullptr);
        break;
    case notice_kind::refused:
        ++owner_.stats.refused;
        finish("a request was refused");
        break;
    default: break;  // joined, and no away, back or state in a bench without drops
    }
}

void match_slot::send(const player_ptr& p, std::string text) {
    p->out.push_back(std::move(text));
    if (!p->writing) write_next(p);
}

void match_slot::write_next(const player_ptr& p) {
    if (p->out.empty()) {
        if (p->close_after_write && !p->closed) {
            p->closed = true;
            p->with_ws(
                [&](auto& ws) { ws.async_close(websocket::close_code::normal, [p](beast::error_code) {}); });
        }
        return;
    }
    p->writing = true;
    p->with_ws([&](auto& ws) {
        ws.text(true);
        ws.async_write(asio::buffer(p->out.front()), [this, p](beast::error_code e, std::size_t) {
            p->writing = false;
            p->out.pop_front();
            if (e) {
                p->out.clear();
                return;  // the read side reports the loss
            }
            write_next(p);
        });
    });
}

void match_slot::play_after_thinking(side who) {
    const unsigned g = generation_;
    // Between half and one and a half times the think time, so that the matches' turns
    // do not come in step, all at once, as no players' would.
    const int t = owner_.opts.think_ms;
    think_->expires_after(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(t / 2, t + t / 2)(rng_)));
    think_->async_wait([this, who, g](beast::error_code e) {
        if (e || g != generation_ || !live_) return;
        auto steps = choose_turn(board_, who, rng_);
        if (!steps) return finish("no legal turn found");
        net::request r;
        r.kind = net::request_kind::turn;
        r.steps = std::move(*steps);
        sent_at_ = steady::now();
        send(seat(who), net::format_request(r));
    });
}

// Ends this slot's match: closes both connections, and queues the slot for a new match
// when the match ended as a match does. A fault is counted (unless the bench is stopping)
// and the slot left idle, so that a server that is gone is not asked again and again.
void match_slot::finish(const char* fault) {
    if (!live_) return;
    live_ = false;
    phase_ = fault ? "given up after a fault" : "waiting to start";
    if (fault && !owner_.flags.stopping) {
        ++owner_.stats.lost;
        if (owner_.stats.first_fault.empty()) owner_.stats.first_fault = fault;
    }
    if (counted_playing_) {
        --owner_.flags.playing;
    } else {
        owner_.setup_done();
    }
    think_->cancel();
    for (player_ptr* p : {&top_, &bottom_}) {
        player_ptr q = *p;
        bool open = false;
        q->with_ws([&](auto& ws) { open = ws.is_open(); });
        if (open && !q->closed) {
            q->close_after_write = true;
            if (!q->writing) write_next(q);
        }
        p->reset();
    }
    if (!fault && !owner_.flags.stopping) owner_.again(this);
}

void match_slot::stop() {
    live_ = false;
    if (think_) think_->cancel();
    for (player_ptr* p : {&top_, &bottom_})
        if (*p) (*p)->tcp().close();
}

// 5. The server: started with its standard error on a pipe, whose "listening on" line
// gives the port; a thread keeps reading the log so the server never blocks on it.
struct server_process {
    pid_t pid = -1;
    int port = 0;
    std::thread reader;
    std::mutex mutex;
    std::deque<std::string> last_lines;
    std::uint64_t lines = 0;
};

bool start_server(server_process& s, const options& o, const std::string& database,
                  const std::vector<std::string>& more = {}) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const std::string rooms = std::to_string(o.matches * 2 + 16);
    s.pid = fork();
    if (s.pid < 0) return false;
    if (s.pid == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        std::vector<std::string> words = {o.server, "--listen",    "127.0.0.1:0", "--database",
                                          database, "--max-rooms", rooms};
        if (!o.tls_cert.empty())
            words.insert(words.end(), {"--tls-cert", o.tls_cert, "--tls-key", o.tls_key});
        words.insert(words.end(), more.begin(), more.end());
        words.insert(words.end(), o.server_args.begin(), o.server_args.end());
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(o.server.c_str(), argv.data());
        std::perror(o.server.c_str());
        _exit(127);
    }
    close(fds[1]);
    std::FILE* log = fdopen(fds[0], "r");
    std::promise<int> port;
    auto port_known = port.get_future();
    s.reader = std::thread([&s, log, port = std::move(port)]() mutable {
        bool told = false;
        char line[4096];
        while (std::fgets(line, sizeof line, log)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            const std::string mark = "listening on 127.0.0.1:";
            const auto at = text.find(mark);
            if (!told && at != std::string::npos) {
                int p = 0;
                const char* digits = text.c_str() + at + mark.size();
                std::from_chars(digits, text.c_str() + text.size(), p);
                port.set_value(p);
                told = true;
            }
            std::lock_guard lock(s.mutex);
            ++s.lines;
            s.last_lines.push_back(text);
            if (s.last_lines.size() > 8) s.last_lines.pop_front();
        }
        if (!told) port.set_value(0);
        std::fclose(log);
    });
    if (port_known.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return false;
    s.port = port_known.get();
    return s.port > 0;
}

// The server's resident memory in kB, from /proc (VmRSS), or its peak (VmHWM).
// CPU seconds (user and system) the server has used, from /proc/PID/stat.
double server_cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = all.rfind(')');  // the program's name may hold spaces
    if (close == std::string::npos) return 0;
    std::istringstream fields(all.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds this program has used, all its threads.
double own_cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

long memory_kb(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// SIGTERM, then the exit status within 30 s (-1 when it had to be killed).
int stop_server(server_process& s, double& seconds_taken) {
    const auto asked = steady::now();
    kill(s.pid, SIGTERM);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(s.pid, &status, WNOHANG);
        if (done == s.pid) break;
        if (steady::now() - asked > std::chrono::seconds(30)) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    seconds_taken = std::chrono::duration<double>(steady::now() - asked).count();
    if (s.reader.joinable()) s.reader.join();
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// HAProxy in front of the servers of shards A, B and C: the configuration of `file` with its
// front bound to `port` of 127.0.0.1 in plain HTTP, each shard's server at its port, no
// request log (its notices in haproxy.log in `dir`) and no change of user. Its pid, or -1 when a line to
// change is missing or it did not start.
pid_t start_balancer(const std::string& file, const std::vector<int>& ports, int port,
                     const std::filesystem::path& dir) {
    std::ifstream in(file);
    std::string cfg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto replace = [&cfg](const std::string& from, const std::string& to) {
        const std::size_t at = cfg.find(from);
        if (at == std::string::npos) return false;
        cfg.replace(at, from.size(), to);
        return true;
    };
    bool ok = replace("bind :443 ssl crt /etc/haproxy/certs/kalvora.pem alpn http/1.1",
                      "bind 127.0.0.1:" + std::to_string(port)) &&
              replace("log /dev/log local0\n", "") && replace("log global\n", "") &&
              replace("user haproxy\n", "") && replace("group haproxy\n", "");
    for (std::size_t i = 0; i < 3 && ok; ++i)
        for (int twice = 0; twice < 2; ++twice)  // in kalvora_any and in the shard's own backend
            ok = ok &&
                 replace(std::string("server ") + "abc"[i] + " 127.0.0.1:" + std::to_string(7621 + i) + "\n",
                         std::string("server ") + "abc"[i] + " 127.0.0.1:" + std::to_string(ports[i]) + "\n");
    if (!ok) {
        std::fprintf(stderr, "server_load: %s is not the shipped configuration of shards\n", file.c_str());
        return -1;
    }
    const std::string written = (dir / "haproxy.cfg").string();
    std::ofstream(written) << cfg;
    const pid_t pid = fork();
    if (pid == 0) {
        const int log = open((dir / "haproxy.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        execl("/usr/sbin/haproxy", "haproxy", "-db", "-f", written.c_str(), static_cast<char*>(nullptr));
        std::perror("/usr/sbin/haproxy");
        _exit(127);
    }
    // Ready once its front accepts (bounded).
    for (int tries = 0; pid > 0 && tries < 500; ++tries) {
        asio::io_context io;
        tcp::socket s(io);
        beast::error_code ec;
        s.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(port)}, ec);
        if (!ec) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pid > 0) kill(pid, SIGKILL);
    return -1;
}

// A port of 127.0.0.1 free a moment ago.
int free_port() {
    asio::io_context io;
    tcp::acceptor a(io, {asio::ip::make_address_v4("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

// 6. The command line, and the descriptor limit two connections a match need.

bool read_number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && out >= 0;
}

std::optional<options> parse_options(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const char* value = argv[++i];
        double n = 0;
        if (a == "--server") {
            o.server = value;
        } else if (a == "--database-dir") {
            o.database_dir = value;
        } else if (a == "--server-arg") {
            o.server_args.emplace_back(value);
        } else if (a == "--through") {
            o.through = value;
        } else if (a == "--tls") {
            const std::string v = value;
            if (v != "off" && v != "on" && v != "both") return std::nullopt;
            o.tls = v == "on"     ? options::tls_mode::on
                    : v == "both" ? options::tls_mode::both
                                  : options::tls_mode::off;
        } else if (!read_number(value, n)) {
            return std::nullopt;
        } else if (a == "--matches" && n >= 1) {
            o.matches = static_cast<int>(n);
        } else if (a == "--seconds") {
            o.seconds = n;
        } else if (a == "--think-ms") {
            o.think_ms = static_cast<int>(n);
        } else if (a == "--threads" && n >= 1 && n <= 16) {
            o.threads = static_cast<int>(n);
        } else {
            return std::nullopt;
        }
    }
    if (!o.through.empty() && o.tls != options::tls_mode::off) return std::nullopt;  // plain in front only
    if (o.server.empty()) {
        std::error_code ec;
        o.server =
            (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "kalvora-server").string();
    }
    return o;
}

// Raises the soft limit of open files to the hard one (the server, started from here,
// inherits it); the number of matches that fit, each side of a match one descriptor in
// this process and one in the server, with room for the rest.
int matches_that_fit(rlim_t& limit) {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    getrlimit(RLIMIT_NOFILE, &r);
    limit = r.rlim_cur;
    const rlim_t spare = 64;
    return limit > spare ? static_cast<int>((limit - spare) / 2) : 0;
}

double percentile(std::vector<float>& v, double q) {
    if (v.empty()) return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// What a measure gives for the comparison of plain and TLS.
struct figures {
    double median = 0, p99 = 0, turns_per_second = 0, server_cpu = 0, cpu_per_turn_ms = 0;
    int held = 0;
};

// Makes a self-signed certificate for 127.0.0.1 in `dir` with openssl; false when it fails.
// An ECDSA P-256 key, as certbot makes by default.
bool make_certificate(const std::filesystem::path& dir, options& o) {
    o.tls_cert = (dir / "cert.pem").string();
    o.tls_key = (dir / "key.pem").string();
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
        "/CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        o.tls_key + "' -out '" + o.tls_cert + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

// One measure against a server of its own, plain or over TLS, in `dir`: the report
// printed, the figures kept; the status as the program's.
int measure(options o, const std::filesystem::path& dir, bool over_tls, figures& got) {
    std::filesystem::create_directories(dir);
    if (over_tls && !make_certificate(dir, o)) {
        std::fprintf(stderr, "server_load: openssl could not make a certificate in %s\n", dir.c_str());
        return 1;
    }
    std::printf("--- %s\n", over_tls ? "over TLS (wss://)" : "plain WebSocket (ws://)");
    // One server, or three by shard behind HAProxy.
    const std::string letters = o.through.empty() ? "" : "ABC";
    std::vector<std::unique_ptr<server_process>> servers;
    std::vector<int> ports;
    for (std::size_t i = 0; i < std::max<std::size_t>(1, letters.size()); ++i) {
        const std::string name = letters.empty() ? "load" : std::string("load-") + letters[i];
        const std::string database = (dir / (name + ".db")).string();
        std::vector<std::string> more;
        if (!letters.empty())
            more = {"--shard",           std::string(1, letters[i]),
                    "--max-per-address", "0",
                    "--connect-rate",    "0",
                    "--join-rate",       "0"};
        server_process& server = *servers.emplace_back(std::make_unique<server_process>());
        if (!start_server(server, o, database, more)) {
            std::fprintf(stderr, "server_load: %s did not start listening\n", o.server.c_str());
            for (auto& s : servers) {
                if (s->pid > 0) kill(s->pid, SIGKILL);
                if (s->reader.joinable()) s->reader.join();
            }
            return 1;
        }
        ports.push_back(server.port);
        std::printf("server %s on 127.0.0.1:%d, database %s\n", o.server.c_str(), server.port,
                    database.c_str());
    }
    // Every figure of "the server" is the sum over them.
    auto servers_cpu = [&servers] {
        double sum = 0;
        for (auto& s : servers) sum += server_cpu_seconds(s->pid);
        return sum;
    };
    auto servers_memory = [&servers](const char* field) {
        long sum = 0;
        for (auto& s : servers) sum += memory_kb(s->pid, field);
        return sum;
    };
    int front = ports[0];
    pid_t balancer = -1;
    if (!letters.empty()) {
        front = free_port();
        balancer = start_balancer(o.through, ports, front, dir);
        if (balancer < 0) {
            for (auto& s : servers) {
                kill(s->pid, SIGKILL);
                if (s->reader.joinable()) s->reader.join();
            }
            return 1;
        }
        std::printf("HAProxy (%s) on 127.0.0.1:%d in front of shards A, B, C\n", o.through.c_str(), front);
    }
    const long rss_empty = servers_memory("VmRSS:");

    // 3. The matches, spread over the threads.
    run_flags flags;
    const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(front));
    std::vector<std::unique_ptr<shard>> shards;
    for (int t = 0; t < o.threads; ++t) {
        std::vector<int> slots;
        for (int i = t; i < o.matches; i += o.threads) slots.push_back(i);
        shards.push_back(std::make_unique<shard>(o, flags, endpoint, std::move(slots), over_tls));
    }
    const auto setup_began = steady::now();
    std::vector<std::thread> threads;
    for (auto& s : shards) threads.emplace_back([&s] { s->run(); });

    // 4. Wait until every match plays (bounded: a minute and a millisecond a match).
    const auto setup_bound = std::chrono::seconds(60) + std::chrono::milliseconds(o.matches);
    while (flags.playing < o.matches && steady::now() - setup_began < setup_bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double setup_seconds = std::chrono::duration<double>(steady::now() - setup_began).count();
    const int made = flags.playing;

    // 5. The measured window.
    flags.measuring = true;
    const auto window_began = steady::now();
    const double server_cpu_began = servers_cpu(), own_cpu_began = own_cpu_seconds();
    const double balancer_cpu_began = balancer > 0 ? server_cpu_seconds(balancer) : 0;
    int fewest_held = flags.playing;
    while (steady::now() - window_began < std::chrono::duration<double>(o.seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fewest_held = std::min(fewest_held, flags.playing.load());
    }
    flags.measuring = false;
    const double window_seconds = std::chrono::duration<double>(steady::now() - window_began).count();
    const int held = flags.playing;
    const double server_cpu = servers_cpu() - server_cpu_began;
    const double balancer_cpu = balancer > 0 ? server_cpu_seconds(balancer) - balancer_cpu_began : 0;
    const double own_cpu = own_cpu_seconds() - own_cpu_began;
    const long rss_held = servers_memory("VmRSS:");
    const long rss_peak = servers_memory("VmHWM:");
    std::map<std::string, int> phases;
    for (auto& s : shards)
        for (const auto& [phase, count] : s->phases()) phases[phase] += count;

    // 6. Stop: the servers first, with every connection still open, then the balancer and
    // the players.
    flags.stopping = true;
    double stop_seconds = 0;
    int status = 0;
    std::uint64_t lines = 0;
    for (auto& s : servers) {
        double took = 0;
        const int one = stop_server(*s, took);
        if (one != 0) status = one;
        stop_seconds = std::max(stop_seconds, took);
        lines += s->lines;
    }
    if (balancer > 0) {
        kill(balancer, SIGTERM);
        waitpid(balancer, nullptr, 0);
    }
    for (auto& s : shards) s->stop_all();
    for (auto& t : threads) t.join();

    // 7. The report.
    shard_stats all;
    for (auto& s : shards) {
        all.latency_ms.insert(all.latency_ms.end(), s->stats.latency_ms.begin(), s->stats.latency_ms.end());
        all.turns += s->stats.turns;
        all.finished += s->stats.finished;
        for (const auto& [reason, count] : s->stats.reasons) all.reasons[reason] += count;
        all.refused += s->stats.refused;
        all.lost += s->stats.lost;
        if (all.first_fault.empty()) all.first_fault = s->stats.first_fault;
    }
    const double median = percentile(all.latency_ms, 0.5);
    const double p99 = percentile(all.latency_ms, 0.99);
    const double worst =
        all.latency_ms.empty() ? 0 : *std::max_element(all.latency_ms.begin(), all.latency_ms.end());
    std::printf("matches asked %d, made %d in %.1f s (%d client threads, think time %d ms)\n", o.matches,
                made, setup_seconds, o.threads, o.think_ms);
    std::printf(
        "matches held: %d at the end of the %.1f s window, %d at the fewest; %llu ended and were made "
        "again\n",
        held, window_seconds, fewest_held, static_cast<unsigned long long>(all.finished));
    if (!all.reasons.empty()) {
        std::printf("the matches that ended:");
        for (const auto& [reason, count] : all.reasons)
            std::printf(" %s %llu;", reason.c_str(), static_cast<unsigned long long>(count));
        std::printf("\n");
    }
    std::printf("turns relayed: %llu, %.0f per second\n", static_cast<unsigned long long>(all.turns),
                static_cast<double>(all.turns) / window_seconds);
    std::printf(
        "relay latency (sent -> the other side's \"played\"): median %.3f ms, p99 %.3f ms, worst %.3f ms\n",
        median, p99, worst);
    if (rss_empty > 0 && rss_held > 0 && held > 0)
        std::printf("server memory: %ld kB empty, %ld kB holding %d matches (peak %ld kB): %.1f kB a match\n",
                    rss_empty, rss_held, held, rss_peak, static_cast<double>(rss_held - rss_empty) / held);
    std::printf("CPU in the window: the server %.0f %% of a core, the players %.0f %% (over %d threads)\n",
                100 * server_cpu / window_seconds, 100 * own_cpu / window_seconds, o.threads);
    got = {median,
           p99,
           static_cast<double>(all.turns) / window_seconds,
           100 * server_cpu / window_seconds,
           all.turns > 0 ? 1000 * server_cpu / static_cast<double>(all.turns) : 0,
           held};
    std::printf("server CPU per turn relayed: %.3f ms\n", got.cpu_per_turn_ms);
    if (balancer > 0)
        std::printf("HAProxy's CPU in the window: %.0f %% of a core\n", 100 * balancer_cpu / window_seconds);
    std::printf("server: %llu log lines, ended with status %d %.2f s after SIGTERM\n",
                static_cast<unsigned long long>(lines), status, stop_seconds);
    std::printf("refused %llu, connections lost %llu%s%s\n", static_cast<unsigned long long>(all.refused),
                static_cast<unsigned long long>(all.lost),
                all.first_fault.empty() ? "" : ", first: ", all.first_fault.c_str());

    const bool ok = made == o.matches && all.turns > 0 && all.refused == 0 && all.lost == 0 && status == 0;
    if (held < o.matches) {
        std::printf("where the matches stood at the end:");
        for (const auto& [phase, count] : phases) std::printf(" %s %d;", phase.c_str(), count);
        std::printf("\n");
    }
    if (!ok) {
        std::fprintf(stderr, "server_load: FAILED; the server's last lines:\n");
        for (auto& s : servers)
            for (const auto& line : s->last_lines) std::fprintf(stderr, "  %s\n", line.c_str());
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = parse_options(argc, argv);
    if (!parsed) {
        std::fprintf(
            stderr,
            "usage: server_load [--matches N] [--seconds S] [--think-ms T] [--threads K] [--server PATH] "
            "[--database-dir DIR] [--tls off|on|both] [--server-arg ARG]... [--through FILE]\n");
        return 2;
    }
    options o = *parsed;
    signal(SIGPIPE, SIG_IGN);

    // 1. The limits: every match needs two descriptors here and two in the server.
    rlim_t limit = 0;
    // Through HAProxy, which holds both ends of every connection: four descriptors a match there.
    const int fit = o.through.empty() ? matches_that_fit(limit) : matches_that_fit(limit) / 2;
    std::printf("open files allowed per process: %llu (hard limit), so at most %d matches\n",
                static_cast<unsigned long long>(limit), fit);
    if (o.matches > fit) {
        std::printf("asked for %d matches; running %d\n", o.matches, fit);
        o.matches = fit;
    }

    // 2. A folder for the databases (and certificates) of the measures.
    std::filesystem::path dir;
    if (o.database_dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/server_load.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = pattern;
    } else {
        dir = o.database_dir;
        std::filesystem::create_directories(dir);
    }
    figures plain, secure;
    int status = 0;
    if (o.tls != options::tls_mode::on) status |= measure(o, dir / "plain", false, plain);
    if (o.tls != options::tls_mode::off) status |= measure(o, dir / "tls", true, secure);
    if (o.database_dir.empty()) std::filesystem::remove_all(dir);
    if (o.tls == options::tls_mode::both) {
        std::printf("--- side by side: %d matches, a turn each every %d ms\n", o.matches, o.think_ms);
        std::printf("%-10s %8s %12s %12s %12s %14s %18s\n", "", "held", "turns/s", "median ms", "p99 ms",
                    "server CPU %", "server ms a turn");
        for (const auto& [name, f] : {std::pair{"ws://", plain}, std::pair{"wss://", secure}})
            std::printf("%-10s %8d %12.0f %12.3f %12.3f %14.0f %18.4f\n", name, f.held, f.turns_per_second,
                        f.median, f.p99, f.server_cpu, f.cpu_per_turn_ms);
    }
    return status;
}
