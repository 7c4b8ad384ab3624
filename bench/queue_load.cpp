// Load of "Play anyone": players arrive at a steady rate, each on a connection of its own
// from a loopback address of its own; each identifies (`player KEY NAME`, a fresh random
// key and a name of its own), queues, is paired, plays a short match of legal random turns
// (or resigns at once) and leaves once its rating changed. Against a kalvora-server this
// program starts itself on 127.0.0.1 port 0, or three behind HAProxy (--through, as
// server_load's, every player creating on /play: the balancer's round robin spreads them,
// and each server pairs only the players queued on it unless --server-arg gives them a
// shared queue). A player paired by another instance than its own hears `paired-on`: it
// closes that connection, opens /play?shard=SHARD through the balancer, sends `rejoin
// TOKEN` and plays the match there from the `state` it hears, as the game does. Reports the
// time from `queue` to `paired` or `paired-on` (median, p99, worst), the pairs made a
// minute, how many players were paired across instances, the most players waiting at once,
// and who waited longer than a few pairing rounds.
//
//   queue_load [--rate N] [--seconds S] [--players N] [--turns T] [--think-ms T] [--resign]
//              [--server PATH] [--database-dir DIR] [--server-arg ARG]... [--through FILE]
//
// --rate N players arrive a minute (default 1,000) for S seconds (default 60), an even
// number of them in all so that every one can be paired; --players N sets the number
// instead (they arrive at the same rate). Through three servers that each pair only their
// own waiters, the round robin gives each a third of the players: unless the number is a
// multiple of six, one is left alone in a queue at the end, never paired, and so reported. A match ends by a
// goal or a lock, or when T turns (default 10) were played by the side to move resigning; --resign has the
// side that moves first resign at once. A turn comes after a think time between half and
// one and a half times --think-ms (default 300).
//
// The status is 0 when every player was paired exactly once, each with a player paired
// with it, on opposite sides, every match ended as both its players' boards and
// resignations say, both sides heard the same end and then their new rating, nothing was
// refused or lost, and the servers ended cleanly on SIGTERM. It never depends on how fast
// anything was: the waits are reported, not judged.

// Boost 1.74's Asio uses std::exchange without including <utility>: it comes first.
#include <utility>
// The rest in the usual order.
#include <signal.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/load_processes.h"
#include "bench/random_turns.h"
#include "net/protocol.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using steady = std::chrono::steady_clock;

struct options {
    double rate = 1000;   // players arriving a minute
    double seconds = 60;  // how long they arrive
    int players = 0;      // how many in all; 0: the rate times the seconds
    int turns = 10;       // the side to move resigns once this many turns were played
    int think_ms = 300;
    std::string server;  // default: kalvora-server beside this program
    std::string database_dir;
    std::vector<std::string> server_args;
    std::string through;  // HAProxy's configuration of shards; "" for one server
};

// A pairing round of the server's queue: a waiter longer than a few is reported.
constexpr double ROUND_SECONDS = 1.0;
constexpr int FEW_ROUNDS = 3;
// How long the last players may take, after the last arrived, to be paired and finish.
constexpr int SETTLE_SECONDS = 60;
// Once only waiters are left, how long without a pairing before they are given up for good.
constexpr int HOPELESS_ROUNDS = 10;

// 1. One player, from its arrival to its leaving.
struct player {
    int index = 0;
    std::string key, name;
    // Its connection; a player paired on another instance moves to a new one there, and the
    // first is kept here until its handlers are done with it.
    std::unique_ptr<websocket::stream<beast::tcp_stream>> ws;
    std::vector<std::unique_ptr<websocket::stream<beast::tcp_stream>>> old;
    beast::flat_buffer in;
    std::deque<std::string> out;
    bool writing = false;
    bool leaving = false;  // closes once its last message is written
    std::unique_ptr<asio::steady_timer> think;
    std::mt19937 rng;

    steady::time_point queued_at{}, paired_at{};
    int pairings = 0;       // "paired" or "paired-on" notices heard: one, rightly
    bool across = false;    // paired by another instance: rejoined its match there
    bool rejoined = false;  // heard "state" on the hosting instance
    side me = NO_SIDE;
    std::string opponent;  // the name "paired" gave
    value_board board = fresh_board();
    int turns = 0;     // turns played in its match, both sides'
    turn_result last;  // what the match's last turn did, by this player's own board
    bool resigned = false;
    bool moved = false;  // sent a turn or a resignation in its match
    bool ended = false;
    side winner = NO_SIDE;
    net::end_reason reason = net::end_reason::goal;
    bool rated = false;
    std::string fault;  // the first thing that went wrong, "" if nothing did
};

// 2. The run: the players over one io_context, and what they saw together.
struct run {
    explicit run(const options& o) : opts(o) {}
    const options& opts;
    asio::io_context io{1};
    tcp::endpoint front;
    std::vector<std::unique_ptr<player>> players;
    int total = 0;
    int waiting_now = 0, waiting_most = 0;  // queued and not yet paired, as the players count
    long server_waiting_most = 0;           // the most a "waiting" notice said
    int finished = 0, failed = 0;           // players that left with their rating, or by a fault
    int arrived = 0;
    int paired_on = 0;  // players that heard "paired-on": paired by another instance than theirs
    steady::time_point last_pairing{};
    std::unique_ptr<asio::steady_timer> arrivals;
    steady::time_point began{};
};

// Reads p's next notice, and goes on reading until its connection ends.
void read_notices(run& r, player& p);
// What player p does on hearing notice n.
void on_notice(run& r, player& p, const net::notice& n);

// The loopback address player `index` comes from: 127.3.x.y, one each.
asio::ip::address_v4 player_address(int index) {
    const unsigned n = static_cast<unsigned>(index);
    return asio::ip::address_v4((127u << 24) | (3u << 16) | (((n / 250) % 256) << 8) | (n % 250 + 1));
}

// A fresh player key: 32 lower-case hexadecimal digits, random.
std::string fresh_key(std::mt19937_64& rng) {
    static const char digits[] = "0123456789abcdef";
    std::string key;
    for (std::size_t i = 0; i < net::PLAYER_KEY_LENGTH; ++i) key += digits[rng() % 16];
    return key;
}

// Ends player p's part: the fault kept (its first), its connection closed.
void leave(run& r, player& p, const std::string& fault) {
    if (p.leaving) return;
    p.leaving = true;
    if (p.think) p.think->cancel();
    if (!fault.empty()) {
        p.fault = fault;
        ++r.failed;
        if (p.pairings == 0 && p.queued_at != steady::time_point{}) --r.waiting_now;
    } else {
        ++r.finished;
    }
    if (!p.writing && p.ws && p.ws->is_open())
        p.ws->async_close(websocket::close_code::normal, [](beast::error_code) {});
}

// Writes p's waiting messages one at a time; once they are out, closes a player that leaves.
void write_next(player& p) {
    if (p.out.empty()) {
        p.writing = false;
        if (p.leaving && p.ws->is_open())
            p.ws->async_close(websocket::close_code::normal, [](beast::error_code) {});
        return;
    }
    p.writing = true;
    p.ws->text(true);
    auto* s = p.ws.get();
    p.ws->async_write(asio::buffer(p.out.front()), [&p, s](beast::error_code e, std::size_t) {
        if (s != p.ws.get()) return;  // a connection left for the hosting instance's
        p.out.pop_front();
        if (e) {
            p.out.clear();
            p.writing = false;
            return;  // the read side reports the loss
        }
        write_next(p);
    });
}

// Sends `text` after what is already waiting to be written.
void send(player& p, std::string text) {
    p.out.push_back(std::move(text));
    if (!p.writing) write_next(p);
}

// Connects player p to the balancer (or the server) from its own address, opens the WebSocket
// at `target`, starts reading its notices and sends `first`.
void connect(run& r, player& p, const std::string& target, std::string first) {
    p.ws = std::make_unique<websocket::stream<beast::tcp_stream>>(r.io);
    auto& socket = beast::get_lowest_layer(*p.ws).socket();
    beast::error_code ec;
    socket.open(tcp::v4(), ec);
    if (!ec && !load::bind_address_only(socket.native_handle()))
        ec = beast::error_code(errno, beast::system_category());
    if (!ec) socket.bind(tcp::endpoint(player_address(p.index), 0), ec);
    if (ec) return leave(r, p, "cannot bind a loopback address");
    beast::get_lowest_layer(*p.ws).expires_after(std::chrono::seconds(30));
    beast::get_lowest_layer(*p.ws).async_connect(r.front, [&r, &p, target, first](beast::error_code e) {
        if (e) return leave(r, p, "connect failed");
        beast::error_code ignored;
        beast::get_lowest_layer(*p.ws).socket().set_option(tcp::no_delay(true), ignored);
        beast::get_lowest_layer(*p.ws).expires_never();
        p.ws->set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        const std::string host = r.front.address().to_string() + ":" + std::to_string(r.front.port());
        p.ws->async_handshake(host, target, [&r, &p, first](beast::error_code e2) {
            if (e2) return leave(r, p, "WebSocket handshake failed");
            read_notices(r, p);
            send(p, first);
        });
    });
}

// Player p arrives: connects at /play and identifies.
void arrive(run& r, player& p) {
    net::request who;
    who.kind = net::request_kind::player;
    who.key = p.key;
    who.name = p.name;
    connect(r, p, "/play", net::format_request(who));
}

// Player p, paired by the instance `shard`, leaves its connection (nothing more comes on it)
// and rejoins the match on a new one to that instance, as the game does.
void move_to(run& r, player& p, char shard, const std::string& token) {
    auto& first = *p.old.emplace_back(std::move(p.ws));
    if (p.writing) {
        beast::error_code ignored;
        beast::get_lowest_layer(first).socket().close(ignored);  // a close cannot wait for the write
    } else {
        first.async_close(websocket::close_code::normal, [](beast::error_code) {});
    }
    p.out.clear();
    p.writing = false;
    net::request back;
    back.kind = net::request_kind::rejoin;
    back.token = token;
    connect(r, p, std::string("/play?shard=") + shard, net::format_request(back));
}

void read_notices(run& r, player& p) {
    auto* s = p.ws.get();
    p.ws->async_read(p.in, [&r, &p, s](beast::error_code e, std::size_t) {
        if (s != p.ws.get()) return;  // the connection left after "paired-on"
        if (e) {
            if (!p.leaving) leave(r, p, "connection lost");
            return;
        }
        const std::string text = beast::buffers_to_string(p.in.data());
        p.in.consume(p.in.size());
        const auto n = net::parse_notice(text);
        if (!n) return leave(r, p, "a notice that does not parse: " + text);
        if (!p.leaving) on_notice(r, p, *n);
        if (s == p.ws.get()) read_notices(r, p);
    });
}

// Player p's move in its match: after a think time, a legal random turn, or a resignation
// once the match has had its turns (at once with --resign) or no turn is found.
void take_turn(run& r, player& p) {
    auto act = [&r, &p] {
        net::request q;
        std::optional<load::chosen_turn> turn;
        if (p.turns < r.opts.turns) turn = load::choose_turn(p.board, p.me, p.rng);
        if (turn) {
            q.kind = net::request_kind::turn;
            q.steps = turn->steps;
            p.last = turn->result;
        } else {
            q.kind = net::request_kind::resign;
            p.resigned = true;
        }
        p.moved = true;
        send(p, net::format_request(q));
    };
    if (r.opts.turns == 0) return act();
    const int t = r.opts.think_ms;
    p.think->expires_after(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(t / 2, t + t / 2)(p.rng)));
    p.think->async_wait([&p, act](beast::error_code e) {
        if (!e && !p.leaving) act();
    });
}

// What the end of p's match should be by its own board and resignation, or why not.
std::string wrong_end(const player& p, const net::notice& n) {
    const side other = p.me == TOP_SIDE ? BOTTOM_SIDE : TOP_SIDE;
    switch (n.reason) {
    case net::end_reason::resign:
        if (n.who != (p.resigned ? other : p.me)) return "a resignation won by the wrong side";
        return "";
    case net::end_reason::goal:
    case net::end_reason::lock: {
        const turn_verdict v = n.reason == net::end_reason::goal ? turn_verdict::goal : turn_verdict::lock;
        if (p.last.verdict != v || p.last.winner != n.who) return "an end the board does not show";
        return "";
    }
    default: return std::string("an end nobody caused: ") + std::string(net::end_reason_word(n.reason));
    }
}

void on_notice(run& r, player& p, const net::notice& n) {
    using net::notice_kind;
    switch (n.kind) {
    case notice_kind::rating:
        if (p.queued_at != steady::time_point{}) return leave(r, p, "a second \"rating\"");
        p.queued_at = steady::now();
        ++r.waiting_now;
        r.waiting_most = std::max(r.waiting_most, r.waiting_now);
        send(p, "queue");
        break;
    case notice_kind::waiting: r.server_waiting_most = std::max(r.server_waiting_most, n.waiting); break;
    case notice_kind::waiting_long: break;  // still queued: the wait is measured
    case notice_kind::paired:
    case notice_kind::paired_on:
        if (++p.pairings > 1) return leave(r, p, "paired twice");
        p.paired_at = steady::now();
        r.last_pairing = p.paired_at;
        --r.waiting_now;
        p.me = n.who;
        p.opponent = n.name;
        if (n.kind == notice_kind::paired_on) {
            p.across = true;
            ++r.paired_on;
            move_to(r, p, n.shard, n.token);
        }
        break;
    case notice_kind::start:
        if (p.pairings != 1 || p.across) return leave(r, p, "\"start\" without \"paired\"");
        if (p.me == TOP_SIDE) take_turn(r, p);
        break;
    case notice_kind::state: {
        // The rejoined match, from the turns played before this side came: replayed on its
        // board, then its move if it is its side's.
        if (!p.across || p.rejoined) return leave(r, p, "\"state\" out of place");
        if (n.who != p.me) return leave(r, p, "rejoined on the other side than \"paired-on\" said");
        p.rejoined = true;
        side mover = TOP_SIDE;
        for (const auto& steps : n.turns) {
            p.last = play_turn(p.board, mover, steps);
            ++p.turns;
            if (p.last.verdict == turn_verdict::illegal) return leave(r, p, "an illegal turn in \"state\"");
            mover = mover == TOP_SIDE ? BOTTOM_SIDE : TOP_SIDE;
        }
        if ((n.turns.empty() || p.last.verdict == turn_verdict::goes_on) && mover == p.me) take_turn(r, p);
        break;
    }
    case notice_kind::away:
    case notice_kind::back:
    case notice_kind::countdown:
        // The other side on its way to the hosting instance, or there.
        if (!p.rejoined) return leave(r, p, "a notice out of place");
        break;
    case notice_kind::played:
        if (p.pairings != 1 || (p.across && !p.rejoined)) return leave(r, p, "a turn out of place");
        ++p.turns;
        if (n.who != p.me) {  // the other side's turn: on this player's board too, then its move
            p.last = play_turn(p.board, n.who, n.steps);
            if (p.last.verdict == turn_verdict::illegal) return leave(r, p, "an illegal turn relayed");
            if (p.last.verdict == turn_verdict::goes_on) take_turn(r, p);
        }
        break;
    case notice_kind::end: {
        if (p.ended || p.pairings != 1) return leave(r, p, "an end out of place");
        const std::string wrong = wrong_end(p, n);
        if (!wrong.empty()) return leave(r, p, wrong);
        p.ended = true;
        p.winner = n.who;
        p.reason = n.reason;
        break;
    }
    case notice_kind::rated:
        if (!p.ended) return leave(r, p, "a rating before the end");
        p.rated = true;
        leave(r, p, "");
        break;
    case notice_kind::refused: return leave(r, p, "refused " + std::string(net::refusal_word(n.why)));
    default: return leave(r, p, "a notice out of place");
    }
}

// Lets the next player arrive on time, and the run stop when everyone has left.
void schedule_arrivals(run& r, int next) {
    if (next >= r.total) return;
    const auto due = r.began + std::chrono::duration_cast<steady::duration>(
                                   std::chrono::duration<double>(60.0 * next / r.opts.rate));
    r.arrivals->expires_at(due);
    r.arrivals->async_wait([&r, next](beast::error_code e) {
        if (e) return;
        arrive(r, *r.players[static_cast<std::size_t>(next)]);
        ++r.arrived;
        schedule_arrivals(r, next + 1);
    });
}

// 3. The report's figures.

// The value below which a fraction q of `v` lies (0 for none).
double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

// Checks every pair both ways: p's opponent names a player whose opponent is p, on the other
// side, who heard the same end. The faults found, one line each.
std::vector<std::string> check_pairs(const run& r) {
    std::map<std::string, const player*> by_name;
    for (const auto& p : r.players) by_name[p->name] = p.get();
    std::vector<std::string> faults;
    for (const auto& p : r.players) {
        if (p->pairings != 1) continue;
        const auto at = by_name.find(p->opponent);
        if (at == by_name.end()) {
            faults.push_back(p->name + " was paired with \"" + p->opponent + "\", who never came");
            continue;
        }
        const player& o = *at->second;
        if (o.pairings != 1 || o.opponent != p->name || o.me == p->me)
            faults.push_back(p->name + " and " + o.name + " were not paired with each other on two sides");
        else if (p->ended && o.ended && (o.winner != p->winner || o.reason != p->reason))
            faults.push_back(p->name + " and " + o.name + " heard different ends");
    }
    return faults;
}

// 4. The command line.

// The options of the command line; nothing when a word is unknown or a value out of range.
std::optional<options> parse_options(int argc, char** argv) {
    options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--resign") {
            o.turns = 0;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const char* value = argv[++i];
        char* end = nullptr;
        const double n = std::strtod(value, &end);
        const bool number = end && *end == '\0' && n >= 0;
        if (a == "--server") {
            o.server = value;
        } else if (a == "--database-dir") {
            o.database_dir = value;
        } else if (a == "--server-arg") {
            o.server_args.emplace_back(value);
        } else if (a == "--through") {
            o.through = value;
        } else if (a == "--rate" && number && n > 0) {
            o.rate = n;
        } else if (a == "--seconds" && number && n > 0) {
            o.seconds = n;
        } else if (a == "--players" && number && n >= 2 && n <= 64000) {
            o.players = static_cast<int>(n);
        } else if (a == "--turns" && number && n <= 1000) {
            o.turns = static_cast<int>(n);
        } else if (a == "--think-ms" && number) {
            o.think_ms = static_cast<int>(n);
        } else {
            return std::nullopt;
        }
    }
    if (o.server.empty()) {
        std::error_code ec;
        o.server =
            (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "kalvora-server").string();
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = parse_options(argc, argv);
    if (!parsed) {
        std::fprintf(
            stderr,
            "usage: queue_load [--rate N] [--seconds S] [--players N] [--turns T] [--think-ms T] [--resign] "
            "[--server PATH] [--database-dir DIR] [--server-arg ARG]... [--through FILE]\n");
        return 2;
    }
    const options o = *parsed;
    signal(SIGPIPE, SIG_IGN);

    // 1. A folder for the databases.
    std::filesystem::path dir;
    if (o.database_dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/queue_load.XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            return 1;
        }
        dir = pattern;
    } else {
        dir = o.database_dir;
        std::filesystem::create_directories(dir);
    }

    // 2. One server, or three by shard behind one HAProxy.
    const std::string letters = o.through.empty() ? "" : "ABC";
    std::vector<std::unique_ptr<load::server_process>> servers;
    std::vector<load::balancer_process> balancers;
    std::vector<int> ports;
    auto give_up = [&] {
        load::stop_balancers(balancers);
        for (auto& s : servers) load::kill_server(*s);
        return 1;
    };
    for (std::size_t i = 0; i < std::max<std::size_t>(1, letters.size()); ++i) {
        const std::string name = letters.empty() ? "queue" : std::string("queue-") + letters[i];
        std::vector<std::string> words = {o.server, "--listen", "127.0.0.1:0", "--database",
                                          (dir / (name + ".db")).string()};
        if (!letters.empty())
            words.insert(words.end(), {"--shard", std::string(1, letters[i]), "--max-per-address", "0",
                                       "--connect-rate", "0", "--join-rate", "0"});
        words.insert(words.end(), o.server_args.begin(), o.server_args.end());
        auto& server = *servers.emplace_back(std::make_unique<load::server_process>());
        // A waiter of this instance's paired by another's round, as the instance logs it.
        server.counted = "paired from the queue, its match hosted on shard";
        if (!load::start_server(server, words)) {
            std::fprintf(stderr, "queue_load: %s did not start listening\n", o.server.c_str());
            return give_up();
        }
        ports.push_back(server.port);
        std::printf("server on 127.0.0.1:%d, database %s\n", server.port, words[4].c_str());
    }
    int front = ports[0];
    if (!letters.empty()) {
        balancers = load::start_balancers(o.through, ports, 1, 0, dir);
        if (balancers.empty()) return give_up();
        front = balancers[0].port;
        std::printf("HAProxy (%s) on 127.0.0.1:%d in front of shards A, B, C\n", o.through.c_str(), front);
    }

    // 3. The players, arriving one after another at the rate asked.
    run r(o);
    r.front = tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(front));
    r.total = o.players > 0 ? o.players : std::max(2, static_cast<int>(o.rate * o.seconds / 60 + 0.5));
    if (o.players == 0) r.total += r.total % 2;
    const double arriving_seconds = 60.0 * r.total / o.rate;
    std::mt19937_64 keys(std::random_device{}());
    for (int i = 0; i < r.total; ++i) {
        auto p = std::make_unique<player>();
        p->index = i;
        p->key = fresh_key(keys);
        p->name = "Queuer " + std::to_string(i);
        p->rng.seed(static_cast<unsigned>(i) + 1);
        p->think = std::make_unique<asio::steady_timer>(r.io);
        r.players.push_back(std::move(p));
    }
    r.arrivals = std::make_unique<asio::steady_timer>(r.io);
    r.began = steady::now();
    const double servers_cpu_began = [&] {
        double sum = 0;
        for (auto& s : servers) sum += load::process_cpu_seconds(s->pid);
        return sum;
    }();
    schedule_arrivals(r, 0);
    // Until everyone has left, or the last arrival's time and a settling time are past, or
    // only waiters are left and nobody was paired for some rounds (a lone waiter on each of
    // some servers, never to be paired).
    const auto bound = r.began + std::chrono::duration_cast<steady::duration>(
                                     std::chrono::duration<double>(arriving_seconds + SETTLE_SECONDS));
    auto hopeless = [&r] {
        return r.arrived == r.total && r.waiting_now == r.total - r.finished - r.failed &&
               steady::now() - std::max(r.last_pairing, r.began) >
                   std::chrono::duration<double>(HOPELESS_ROUNDS * ROUND_SECONDS);
    };
    while (r.finished + r.failed < r.total && steady::now() < bound && !hopeless())
        r.io.run_for(std::chrono::milliseconds(100));
    const auto stopped_at = steady::now();
    const double run_seconds = std::chrono::duration<double>(steady::now() - r.began).count();
    double servers_cpu = -servers_cpu_began;
    for (auto& s : servers) servers_cpu += load::process_cpu_seconds(s->pid);

    // 4. Stop the servers, then the balancer and the players still there.
    int status = 0;
    for (auto& s : servers) {
        double took = 0;
        const int one = load::stop_server(*s, took);
        if (one != 0) status = one;
    }
    load::stop_balancers(balancers);
    r.io.stop();

    // 5. The report.
    std::vector<double> waits;
    steady::time_point first_queued = steady::time_point::max(), last_paired{};
    int unpaired = 0, waited_long = 0, ended = 0;
    double longest_unpaired = 0;
    std::map<std::string, int> faults, reasons;
    for (const auto& p : r.players) {
        if (p->queued_at != steady::time_point{}) first_queued = std::min(first_queued, p->queued_at);
        if (p->pairings == 1) {
            const double wait = std::chrono::duration<double>(p->paired_at - p->queued_at).count();
            waits.push_back(wait * 1000);
            if (wait > FEW_ROUNDS * ROUND_SECONDS) ++waited_long;
            last_paired = std::max(last_paired, p->paired_at);
        } else {
            ++unpaired;
            if (p->queued_at != steady::time_point{}) {
                longest_unpaired = std::max(longest_unpaired,
                                            std::chrono::duration<double>(stopped_at - p->queued_at).count());
                ++waited_long;
            }
        }
        if (p->ended) {
            ++ended;
            ++reasons[std::string(net::end_reason_word(p->reason))];
        }
        if (!p->fault.empty())
            ++faults[p->fault];
        else if (p->pairings == 0)
            ++faults["never paired, still queued when the run stopped"];
        else if (!p->rated && p->ended)
            ++faults[p->moved ? "heard the end, never its new rating"
                              : "heard the end, never its new rating (its match was over before it moved)"];
        else if (!p->rated)
            ++faults["still in its match when the run stopped"];
    }
    const std::vector<std::string> pair_faults = check_pairs(r);
    const double pairing_seconds =
        waits.empty() ? 0 : std::chrono::duration<double>(last_paired - first_queued).count();
    std::printf("players: %d arriving over %.1f s (%.0f a minute), %s\n", r.total, arriving_seconds, o.rate,
                o.turns == 0 ? "the first mover resigning at once"
                             : ("matches of at most " + std::to_string(o.turns) + " turns, think time " +
                                std::to_string(o.think_ms) + " ms")
                                   .c_str());
    std::printf("paired: %zu players (%zu pairs), %d never paired", waits.size(), waits.size() / 2, unpaired);
    if (longest_unpaired > 0) std::printf(" (queued up to %.1f s when the run stopped)", longest_unpaired);
    std::printf("; %d left with their new rating\n", r.finished);
    std::uint64_t across = 0;
    for (auto& s : servers) {
        std::lock_guard lock(s->mutex);
        across += s->counted_lines;
    }
    std::printf(
        "paired-on: %d players heard it and rejoined on the hosting instance, %llu of them paired "
        "by another instance than their own (its log)\n",
        r.paired_on, static_cast<unsigned long long>(across));
    std::printf(
        "queue -> paired (or paired-on): median %.0f ms, p99 %.0f ms, worst %.0f ms; %d waited (or were left "
        "waiting) over "
        "%d rounds (%.0f s)\n",
        percentile(waits, 0.5), percentile(waits, 0.99),
        waits.empty() ? 0 : *std::max_element(waits.begin(), waits.end()), waited_long, FEW_ROUNDS,
        FEW_ROUNDS * ROUND_SECONDS);
    if (pairing_seconds > 0)
        std::printf("pairs a minute: %.0f (from the first queue to the last pairing, %.1f s)\n",
                    static_cast<double>(waits.size() / 2) * 60 / pairing_seconds, pairing_seconds);
    std::printf("waiting at most at once: %d players (the servers' \"waiting\" said at most %ld)\n",
                r.waiting_most, r.server_waiting_most);
    std::printf("matches ended: %d players heard an end:", ended);
    for (const auto& [reason, count] : reasons) std::printf(" %s %d;", reason.c_str(), count);
    std::printf("\nservers' CPU over the %.1f s: %.1f s; ended with status %d\n", run_seconds, servers_cpu,
                status);
    for (const auto& [fault, count] : faults) std::printf("fault: %s (players: %d)\n", fault.c_str(), count);
    for (const auto& fault : pair_faults) std::printf("fault: %s\n", fault.c_str());

    if (o.database_dir.empty()) std::filesystem::remove_all(dir);
    const bool ok =
        unpaired == 0 && faults.empty() && pair_faults.empty() && r.finished == r.total && status == 0;
    if (!ok) {
        std::fprintf(stderr, "queue_load: FAILED; the servers' last lines:\n");
        for (auto& s : servers)
            for (const auto& line : s->last_lines) std::fprintf(stderr, "  %s\n", line.c_str());
    }
    return ok ? 0 : 1;
}
