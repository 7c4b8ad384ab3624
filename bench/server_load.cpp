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
//   server_load [--matches N] [--seconds S] [--think-ms T] [--threads K] [--processes P]
//               [--balancers B] [--server PATH] [--database-dir DIR] [--tls off|on|both]
//               [--server-arg ARG]... [--through FILE]
//
// --through FILE runs three servers, shards A, B and C, behind HAProxy started from FILE
// (data/server/haproxy-shards.cfg, its ports and log changed, plain ws:// in front): every
// player connects to HAProxy, the friend joining at /play?shard= and the code's letter. The
// servers' figures are then their sum; without a limit per address, since every
// connection comes from the balancer.
//
// What is spread over processes, and why: no process here may open more files than its
// limit (20,000 on the machines this was measured on, soft and hard, and not to be raised).
// A match is two connections, so the players run in P processes forked from this one
// (--processes; by default as few as hold two files a match each), every P-th match in
// each, K threads each (--threads); each reports its counts and every latency sample to
// this process over a pipe at the end, so the percentiles are those of all the samples
// merged. HAProxy holds both ends of every connection, four files a match, so it runs as
// B processes (--balancers; by default as few as fit), each with a front port of its own
// and a maxconn set to the connections it is given (HAProxy refuses to start when the
// maxconn it is given needs more files than its limit, and takes one from the limit when
// none is given); match i goes through balancer i mod B. The three servers hold one file
// a connection each, about a third of the matches apiece. Without --through the one server
// holds two files a match, which caps the matches at about half its limit.
//
// --tls on runs the server with a certificate this program makes (openssl, self-signed for
// 127.0.0.1) and every player over wss://, verifying it as the game does; --tls both runs
// the plain measure and then the TLS one, against a fresh server each, and compares them.
//
// The server runs with its own limits unless --server-arg gives it others (one word each,
// e.g. --server-arg --message-rate --server-arg 0 for players quicker than people).
//
// Bounded in count and time. The status is 0 when every match was made, turns were
// relayed, nothing was refused or lost, every player process reported, and the servers
// ended cleanly on SIGTERM; it never depends on how fast anything was.

// Boost 1.74's Asio uses std::exchange without including <utility>: it comes first.
#include <utility>
// The rest in the usual order.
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
#include <cstring>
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
#include <string_view>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "bench/load_processes.h"
#include "bench/load_report.h"
#include "bench/random_turns.h"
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
    int threads = 1;                       // in each player process
    int processes = 0;                     // player processes; 0: as few as the open files allow
    int balancers = 0;                     // HAProxy processes with --through; 0: as few as fit
    std::string server;                    // the program; default: kalvora-server beside this one
    std::string database_dir;              // default: a new directory under $TMPDIR or /tmp
    std::vector<std::string> server_args;  // more words for the server's command line
    enum class tls_mode { off, on, both } tls = tls_mode::off;
    std::string tls_cert, tls_key;  // for a TLS measure: made by this program
    std::string through;            // HAProxy's configuration of shards; "" connects to one server
};

// The most HAProxy processes in front (each a front port of its own).
constexpr int MAX_FRONTS = 16;

// What this process and the player processes share: memory mapped into all of them before
// the fork. The parent's signals, the fronts to connect to, and the matches playing.
struct run_flags {
    std::atomic<bool> go{false};           // front_ports is written: connect
    std::atomic<bool> measuring{false};    // count the turns and ends
    std::atomic<bool> window_over{false};  // note where every match stands
    std::atomic<bool> stopping{false};     // make no new match; a fault now is the stop's
    std::atomic<bool> quit{false};         // close everything, report and exit
    std::atomic<int> playing{0};           // matches whose first turn may be played
    std::atomic<int> noted{0};             // player processes that noted their matches' phases
    int fronts = 0;
    int front_ports[MAX_FRONTS] = {};
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the flags are shared between processes");

// 1. The scripted player's turn: bench/random_turns.h.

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
    shard(const options& o, run_flags& f, std::vector<tcp::endpoint> to, std::vector<int> slots,
          bool over_tls)
        : opts(o), flags(f), fronts(std::move(to)) {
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
    std::vector<tcp::endpoint> fronts;  // the server, or the balancers: slot i uses i mod their count
    // Where slot `index`'s players connect.
    const tcp::endpoint& front_for(int index) const {
        return fronts[static_cast<std::size_t>(index) % fronts.size()];
    }
    asio::io_context io{1};
    std::optional<ssl::context> tls;  // for players over TLS
    load::match_figures stats;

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
    if (!ec && !load::bind_address_only(socket.native_handle()))
        ec = beast::error_code(errno, beast::system_category());
    if (!ec) socket.bind(tcp::endpoint(player_address(index_, who), 0), ec);
    if (ec) return finish("cannot bind a loopback address");
    p->tcp().expires_after(std::chrono::seconds(30));
    const unsigned g = generation_;
    p->tcp().async_connect(owner_.front_for(index_), [this, p, who, g](beast::error_code e) {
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
    const tcp::endpoint& front = owner_.front_for(index_);
    const std::string host = front.address().to_string() + ":" + std::to_string(front.port());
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
        auto turn = load::choose_turn(board_, who, rng_);
        if (!turn) return finish("no legal turn found");
        net::request r;
        r.kind = net::request_kind::turn;
        r.steps = std::move(turn->steps);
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

// 5. The player processes: each holds every P-th match, spread over its threads, and at
// the end writes what its matches saw to the parent over a pipe.

// Waits, polling the shared flags, until `ready` says so.
template <class F>
void wait_until(F ready) {
    while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The body of player process `first` of `count`: once the fronts are known, its matches
// (every count-th from `first`) over its threads; the phases noted when the window is
// over; on quit, everything closed and the report written to `out`. Never returns: a
// forked copy of the parent must not run the parent's destructors.
[[noreturn]] void run_player_process(const options& o, run_flags& flags, int first, int count, bool over_tls,
                                     int out) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a parent that died
    wait_until([&] { return flags.go || flags.quit; });
    if (flags.quit) _exit(0);
    std::vector<tcp::endpoint> fronts;
    for (int i = 0; i < flags.fronts; ++i)
        fronts.emplace_back(asio::ip::make_address_v4("127.0.0.1"),
                            static_cast<unsigned short>(flags.front_ports[i]));
    std::vector<std::unique_ptr<shard>> shards;
    for (int t = 0; t < o.threads; ++t) {
        std::vector<int> slots;
        for (int i = first + t * count; i < o.matches; i += count * o.threads) slots.push_back(i);
        shards.push_back(std::make_unique<shard>(o, flags, fronts, std::move(slots), over_tls));
    }
    std::vector<std::thread> threads;
    for (auto& s : shards) threads.emplace_back([&s] { s->run(); });

    load::player_report report;
    wait_until([&] { return flags.window_over || flags.quit; });
    if (!flags.quit) {
        for (auto& s : shards)
            for (const auto& [phase, n] : s->phases()) report.phases[phase] += n;
        ++flags.noted;
    }
    wait_until([&] { return flags.quit.load(); });
    for (auto& s : shards) s->stop_all();
    for (auto& t : threads) t.join();
    for (auto& s : shards) load::add_figures(report.figures, s->stats);
    const std::string bytes = load::encode_report(report);
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = write(out, bytes.data() + at, bytes.size() - at);
        if (wrote <= 0) break;
        at += static_cast<std::size_t>(wrote);
    }
    _exit(0);
}

// A player process as the parent sees it.
struct player_process {
    pid_t pid = -1;
    int report = -1;  // the pipe's reading end
};

// Forks `count` player processes sharing `flags`; they wait for its go.
std::vector<player_process> start_player_processes(const options& o, run_flags& flags, int count,
                                                   bool over_tls) {
    std::vector<player_process> started;
    std::fflush(stdout);  // or a child's copy of the buffer would be written twice
    for (int n = 0; n < count; ++n) {
        int fds[2];
        if (pipe(fds) != 0) break;
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            for (const auto& earlier : started) close(earlier.report);
            run_player_process(o, flags, n, count, over_tls, fds[1]);
        }
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            break;
        }
        started.push_back({pid, fds[0]});
    }
    return started;
}

// Reads each process's report to its end and reaps it; the reports merged, and how many
// processes gave none (died or wrote half of one).
load::player_report collect_reports(std::vector<player_process>& processes, int& missing) {
    load::player_report all;
    missing = 0;
    for (auto& p : processes) {
        std::string bytes;
        char part[1 << 16];
        for (ssize_t got; (got = read(p.report, part, sizeof part)) > 0;)
            bytes.append(part, static_cast<std::size_t>(got));
        close(p.report);
        int status = 0;
        waitpid(p.pid, &status, 0);
        const auto r = load::decode_report(bytes);
        if (!r || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ++missing;
            continue;
        }
        load::add_figures(all.figures, r->figures);
        for (const auto& [phase, n] : r->phases) all.phases[phase] += n;
    }
    processes.clear();
    return all;
}

// 6. The command line, and the spread the open files allow.

// Reads a number of zero or more that is the whole of `text`.
bool read_number(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && out >= 0;
}

// The options of the command line; nothing when a word is unknown or a value out of range.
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
        } else if (a == "--processes" && n >= 1 && n <= 64) {
            o.processes = static_cast<int>(n);
        } else if (a == "--balancers" && n >= 1 && n <= MAX_FRONTS) {
            o.balancers = static_cast<int>(n);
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

// Raises the soft limit of open files to the hard one (the processes started from here
// inherit it) and returns it.
rlim_t open_files_limit() {
    rlimit r{};
    getrlimit(RLIMIT_NOFILE, &r);
    r.rlim_cur = r.rlim_max;
    setrlimit(RLIMIT_NOFILE, &r);
    getrlimit(RLIMIT_NOFILE, &r);
    return r.rlim_cur;
}

// Files a process keeps beside its connections (its pipes, logs, database, epoll).
constexpr int SPARE_FILES = 64;
// Connections a balancer may hold beyond those its matches need: a match that ended and
// is made again holds its old ones for a moment while it opens new ones.
constexpr int BALANCER_MARGIN = 256;
// Files an HAProxy process needs beyond two a connection (its listeners, checks, threads).
constexpr int BALANCER_OVERHEAD = 200;

// How a measure is spread: the player processes and balancer processes, and the maxconn
// each balancer is given.
struct spread {
    int matches = 0;  // as many as the servers' files allow
    int processes = 1;
    int balancers = 0;
    int balancer_maxconn = 0;
};

// The fewest `n` pieces of `total` such that `fits` holds for the largest piece.
template <class F>
int fewest_pieces(int total, int most, F fits) {
    int n = 1;
    while (n < most && !fits((total + n - 1) / n)) ++n;
    return n;
}

// The spread of `o` under `limit` files a process. One server holds two files a match;
// three behind balancers about a third of that each (a tenth left for the round robin's
// unevenness); a player process two a match; a balancer four a match.
spread plan_spread(const options& o, rlim_t limit) {
    spread s;
    const long files = static_cast<long>(limit) - SPARE_FILES;
    const long fit = o.through.empty() ? files / 2 : files * 3 / 2 * 9 / 10;
    s.matches = static_cast<int>(std::min<long>(o.matches, std::max<long>(fit, 0)));
    s.processes =
        o.processes > 0 ? o.processes : fewest_pieces(s.matches, 64, [&](int m) { return 2L * m <= files; });
    s.processes = std::min(s.processes, s.matches);
    if (!o.through.empty()) {
        auto maxconn = [](int m) { return 2 * m + BALANCER_MARGIN; };
        s.balancers = o.balancers > 0 ? o.balancers : fewest_pieces(s.matches, MAX_FRONTS, [&](int m) {
            return 2L * maxconn(m) + BALANCER_OVERHEAD <= static_cast<long>(limit);
        });
        s.balancers = std::min({s.balancers, s.matches, MAX_FRONTS});
        s.balancer_maxconn = maxconn((s.matches + s.balancers - 1) / s.balancers);
    }
    return s;
}

// The value below which a fraction q of `v` lies (0 for none); reorders `v`.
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

// The command of one server: `o`'s program on port 0 with `database`, room for every
// match, the certificate of a TLS measure, `more` and the --server-arg words.
std::vector<std::string> server_command(const options& o, const std::string& database,
                                        const std::vector<std::string>& more) {
    std::vector<std::string> words = {o.server,
                                      "--listen",
                                      "127.0.0.1:0",
                                      "--database",
                                      database,
                                      "--max-rooms",
                                      std::to_string(o.matches * 2 + 16)};
    if (!o.tls_cert.empty()) words.insert(words.end(), {"--tls-cert", o.tls_cert, "--tls-key", o.tls_key});
    words.insert(words.end(), more.begin(), more.end());
    words.insert(words.end(), o.server_args.begin(), o.server_args.end());
    return words;
}

// The shared flags, in memory every process forked from here sees.
run_flags* map_shared_flags() {
    void* at = mmap(nullptr, sizeof(run_flags), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return at == MAP_FAILED ? nullptr : new (at) run_flags;
}

// One measure against servers of their own, plain or over TLS, in `dir`, spread as `plan`
// says: the report printed, the figures kept; the status as the program's.
int measure(options o, const spread& plan, const std::filesystem::path& dir, bool over_tls, figures& got) {
    std::filesystem::create_directories(dir);
    if (over_tls && !make_certificate(dir, o)) {
        std::fprintf(stderr, "server_load: openssl could not make a certificate in %s\n", dir.c_str());
        return 1;
    }
    std::printf("--- %s\n", over_tls ? "over TLS (wss://)" : "plain WebSocket (ws://)");

    // 1. The player processes first, while this one has no other thread: they wait for
    // the fronts to connect to.
    run_flags* shared = map_shared_flags();
    if (!shared) {
        std::perror("server_load: mmap");
        return 1;
    }
    run_flags& flags = *shared;
    std::vector<player_process> players = start_player_processes(o, flags, plan.processes, over_tls);
    std::vector<std::unique_ptr<load::server_process>> servers;
    std::vector<load::balancer_process> balancers;
    // Gives the measure up before it began: everything started is stopped.
    auto give_up = [&] {
        flags.quit = true;
        int missing = 0;
        collect_reports(players, missing);
        load::stop_balancers(balancers);
        for (auto& s : servers) load::kill_server(*s);
        munmap(shared, sizeof(run_flags));
        return 1;
    };
    if (static_cast<int>(players.size()) != plan.processes) {
        std::perror("server_load: cannot start the player processes");
        return give_up();
    }

    // 2. One server, or three by shard behind HAProxy.
    const std::string letters = o.through.empty() ? "" : "ABC";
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
        load::server_process& server = *servers.emplace_back(std::make_unique<load::server_process>());
        if (!load::start_server(server, server_command(o, database, more))) {
            std::fprintf(stderr, "server_load: %s did not start listening\n", o.server.c_str());
            return give_up();
        }
        ports.push_back(server.port);
        std::printf("server %s on 127.0.0.1:%d, database %s\n", o.server.c_str(), server.port,
                    database.c_str());
    }
    // Every figure of "the server" is the sum over them, and of "HAProxy" or "the players"
    // the sum over their processes.
    auto servers_cpu = [&servers] {
        double sum = 0;
        for (auto& s : servers) sum += load::process_cpu_seconds(s->pid);
        return sum;
    };
    auto servers_memory = [&servers](const char* field) {
        long sum = 0;
        for (auto& s : servers) sum += load::memory_kb(s->pid, field);
        return sum;
    };
    auto balancers_cpu = [&balancers] {
        double sum = 0;
        for (auto& b : balancers) sum += load::process_cpu_seconds(b.pid);
        return sum;
    };
    auto players_cpu = [&players] {
        double sum = 0;
        for (auto& p : players) sum += load::process_cpu_seconds(p.pid);
        return sum;
    };
    flags.fronts = 1;
    flags.front_ports[0] = ports[0];
    if (!letters.empty()) {
        balancers = load::start_balancers(o.through, ports, plan.balancers, plan.balancer_maxconn, dir);
        if (balancers.empty()) return give_up();
        flags.fronts = static_cast<int>(balancers.size());
        for (std::size_t i = 0; i < balancers.size(); ++i) flags.front_ports[i] = balancers[i].port;
        const auto info = load::balancer_info(balancers[0]);
        auto field = [&info](const char* key) {
            const auto at = info.find(key);
            return at == info.end() ? std::string("?") : at->second;
        };
        std::printf(
            "HAProxy (%s): %d processes, fronts on 127.0.0.1:%d..., in front of shards A, B, C; each with "
            "maxconn %s, open files %s, %s threads\n",
            o.through.c_str(), plan.balancers, balancers[0].port, field("Maxconn").c_str(),
            field("Ulimit-n").c_str(), field("Nbthread").c_str());
    }
    const long rss_empty = servers_memory("VmRSS:");

    // 3. The matches: the player processes connect.
    const auto setup_began = steady::now();
    flags.go = true;

    // 4. Wait until every match plays (bounded: a minute and a millisecond a match).
    const auto setup_bound = std::chrono::seconds(60) + std::chrono::milliseconds(o.matches);
    while (flags.playing < o.matches && steady::now() - setup_began < setup_bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double setup_seconds = std::chrono::duration<double>(steady::now() - setup_began).count();
    const int made = flags.playing;

    // 5. The measured window.
    flags.measuring = true;
    const auto window_began = steady::now();
    const double server_cpu_began = servers_cpu(), players_cpu_began = players_cpu();
    const double balancer_cpu_began = balancers_cpu();
    int fewest_held = flags.playing;
    while (steady::now() - window_began < std::chrono::duration<double>(o.seconds)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fewest_held = std::min(fewest_held, flags.playing.load());
    }
    flags.measuring = false;
    const double window_seconds = std::chrono::duration<double>(steady::now() - window_began).count();
    const int held = flags.playing;
    const double server_cpu = servers_cpu() - server_cpu_began;
    const double balancer_cpu = balancers_cpu() - balancer_cpu_began;
    const double own_cpu = players_cpu() - players_cpu_began;
    const long rss_held = servers_memory("VmRSS:");
    const long rss_peak = servers_memory("VmHWM:");
    std::vector<long> balancer_connections;
    for (const auto& b : balancers) {
        const auto info = load::balancer_info(b);
        const auto at = info.find("CurrConns");
        balancer_connections.push_back(at == info.end() ? -1 : std::atol(at->second.c_str()));
    }
    flags.window_over = true;
    const auto noting_began = steady::now();
    while (flags.noted < plan.processes && steady::now() - noting_began < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // 6. Stop: the servers first, with every connection still open, then the balancers and
    // the players, who report.
    flags.stopping = true;
    double stop_seconds = 0;
    int status = 0;
    std::uint64_t lines = 0;
    for (auto& s : servers) {
        double took = 0;
        const int one = load::stop_server(*s, took);
        if (one != 0) status = one;
        stop_seconds = std::max(stop_seconds, took);
        lines += s->lines;
    }
    load::stop_balancers(balancers);
    flags.quit = true;
    int missing = 0;
    load::player_report merged = collect_reports(players, missing);
    munmap(shared, sizeof(run_flags));

    // 7. The report.
    load::match_figures& all = merged.figures;
    const double median = percentile(all.latency_ms, 0.5);
    const double p99 = percentile(all.latency_ms, 0.99);
    const double worst =
        all.latency_ms.empty() ? 0 : *std::max_element(all.latency_ms.begin(), all.latency_ms.end());
    std::printf("matches asked %d, made %d in %.1f s (%d player processes of %d threads, think time %d ms)\n",
                o.matches, made, setup_seconds, plan.processes, o.threads, o.think_ms);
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
        "relay latency (sent -> the other side's \"played\"): median %.3f ms, p99 %.3f ms, worst %.3f ms "
        "(%zu samples from %d processes)\n",
        median, p99, worst, all.latency_ms.size(), plan.processes - missing);
    if (rss_empty > 0 && rss_held > 0 && held > 0)
        std::printf("server memory: %ld kB empty, %ld kB holding %d matches (peak %ld kB): %.1f kB a match\n",
                    rss_empty, rss_held, held, rss_peak, static_cast<double>(rss_held - rss_empty) / held);
    std::printf("CPU in the window: the server %.0f %% of a core, the players %.0f %% (over %d processes)\n",
                100 * server_cpu / window_seconds, 100 * own_cpu / window_seconds, plan.processes);
    got = {median,
           p99,
           static_cast<double>(all.turns) / window_seconds,
           100 * server_cpu / window_seconds,
           all.turns > 0 ? 1000 * server_cpu / static_cast<double>(all.turns) : 0,
           held};
    std::printf("server CPU per turn relayed: %.3f ms\n", got.cpu_per_turn_ms);
    if (!balancer_connections.empty()) {
        std::printf("HAProxy's CPU in the window: %.0f %% of a core (%zu processes); connections at its end:",
                    100 * balancer_cpu / window_seconds, balancer_connections.size());
        for (long n : balancer_connections) std::printf(" %ld", n);
        std::printf("\n");
    }
    std::printf("server: %llu log lines, ended with status %d %.2f s after SIGTERM\n",
                static_cast<unsigned long long>(lines), status, stop_seconds);
    std::printf("refused %llu, connections lost %llu%s%s\n", static_cast<unsigned long long>(all.refused),
                static_cast<unsigned long long>(all.lost),
                all.first_fault.empty() ? "" : ", first: ", all.first_fault.c_str());
    if (missing > 0) std::printf("player processes that gave no report: %d\n", missing);

    const bool ok = made == o.matches && all.turns > 0 && all.refused == 0 && all.lost == 0 && status == 0 &&
                    missing == 0;
    if (held < o.matches) {
        std::printf("where the matches stood at the end:");
        for (const auto& [phase, count] : merged.phases) std::printf(" %s %d;", phase.c_str(), count);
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
            "usage: server_load [--matches N] [--seconds S] [--think-ms T] [--threads K] [--processes P] "
            "[--balancers B] [--server PATH] [--database-dir DIR] [--tls off|on|both] [--server-arg ARG]... "
            "[--through FILE]\n");
        return 2;
    }
    options o = *parsed;
    signal(SIGPIPE, SIG_IGN);

    // 1. The limits: the matches the servers' open files allow, and the processes they
    // need to be spread over.
    const rlim_t limit = open_files_limit();
    const spread plan = plan_spread(o, limit);
    std::printf("open files allowed per process: %llu (hard limit)\n",
                static_cast<unsigned long long>(limit));
    if (o.matches > plan.matches) {
        std::printf("asked for %d matches, more than the server%s can hold; running %d\n", o.matches,
                    o.through.empty() ? "" : "s", plan.matches);
        o.matches = plan.matches;
    }
    std::printf("players in %d processes (about %d files each)", plan.processes,
                2 * ((o.matches + plan.processes - 1) / plan.processes));
    if (plan.balancers > 0)
        std::printf(", HAProxy in %d processes (maxconn %d each)", plan.balancers, plan.balancer_maxconn);
    std::printf("\n");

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
    if (o.tls != options::tls_mode::on) status |= measure(o, plan, dir / "plain", false, plain);
    if (o.tls != options::tls_mode::off) status |= measure(o, plan, dir / "tls", true, secure);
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
