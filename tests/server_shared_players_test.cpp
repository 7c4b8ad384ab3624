// Three instances (shards A, B and C) behind the shipped HAProxy configuration of shards, with
// their players, ratings and "Play anyone" queue in one PostgreSQL server the test starts on
// its own Unix socket: quick matches paired across instances and played where they are
// hosted, ratings equal to a replay of the results, an instance killed mid-load (friends'
// matches beside the load show the others going on and its own resumed), the database
// killed while friends' matches go on, and the players' past matches read on any shard,
// kept once when their host sends them again.
#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rating/glicko2.h"
#include "tests/online_peer.h"
#include "tests/pg_server.h"
#include "tests/scratch_folder.h"
#include "tests/server_process.h"
#include "tests/test_certificate.h"
#include "tests/tls_proxy.h"

using namespace online_test;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view SHARDS = "ABC";
constexpr int QUICK_MATCHES = 200;
constexpr int PLAYERS = 16;           // playing the quick matches at once, each in a thread
constexpr int KILL_AFTER = 70;        // quick matches ended before shard B is killed
constexpr auto BACK_PATIENCE = 60s;   // a restarted instance seen alive by HAProxy (checks every 2 s)
constexpr auto MATCH_PATIENCE = 60s;  // a notice in a match, a forfeit of 30 s included
constexpr const char* REJOIN_SECONDS = "30";

net::request player_request(const std::string& key, const std::string& name) {
    net::request r;
    r.kind = net::request_kind::player;
    r.key = key;
    r.name = name;
    return r;
}

net::request plain_request(net::request_kind kind) {
    net::request r;
    r.kind = kind;
    return r;
}

// The next notice that is no countdown, nor the other side's away and back.
std::optional<net::notice> next_in_match(peer& p, std::chrono::milliseconds patience = MATCH_PATIENCE) {
    for (;;) {
        std::optional<net::notice> n = p.next(patience);
        if (!n || (n->kind != net::notice_kind::countdown && n->kind != net::notice_kind::away &&
                   n->kind != net::notice_kind::back))
            return n;
    }
}

// A player key for player i of a run: 32 hexadecimal digits.
std::string key_of(int i, int run) {
    char key[33];
    std::snprintf(key, sizeof key, "%016x%016x", 0x5eed0000u + static_cast<unsigned>(run),
                  static_cast<unsigned>(i));
    return key;
}

class server_shared_players : public ::testing::Test {
protected:
    void SetUp() override {
        if (!proxy_installed(proxy_kind::haproxy_shards)) GTEST_SKIP() << "haproxy is not installed";
        if (!pg_server::installed()) GTEST_SKIP() << "PostgreSQL 15 is not installed";
        db_ = std::make_unique<pg_server>(folder_.path() / "pg");
        std::vector<unsigned short> ports;
        for (std::size_t i = 0; i < SHARDS.size(); ++i) {
            start(i);
            ports.push_back(instances_[i]->port());
        }
        proxy_ = std::make_unique<proxy_process>(proxy_kind::haproxy_shards, folder_.path() / "haproxy",
                                                 ports, cert_);
    }

    // Starts shard i's instance (its own match database kept in its folder), on `port` when given.
    void start(std::size_t i, unsigned short port = 0) {
        const fs::path dir = folder_.path() / std::string(1, SHARDS[i]);
        fs::create_directories(dir);
        std::vector<std::string> args{"--shard",           std::string(1, SHARDS[i]),
                                      "--players-db",      db_->uri(),
                                      "--rejoin-seconds",  REJOIN_SECONDS,
                                      "--max-per-address", "0",
                                      "--connect-rate",    "0",
                                      "--join-rate",       "0",
                                      "--message-rate",    "0"};
        if (port != 0) args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
        auto p = std::make_unique<server_process>(args, dir);
        EXPECT_TRUE(p->wait_for_log("players database: connected")) << SHARDS[i];
        if (i < instances_.size())
            instances_[i] = std::move(p);
        else
            instances_.push_back(std::move(p));
    }

    std::unique_ptr<peer> connect(const std::string& target = "/play") {
        return std::make_unique<peer>(proxy_->port(), tls_trust{cert_.cert}, "", target);
    }

    // Rejoins with `token` at shard `letter` through the balancer, trying again while no live
    // instance answers there; the first notice ("state", or a refusal), with the connection.
    std::optional<net::notice> rejoin(std::unique_ptr<peer>& out, const std::string& token, char letter) {
        const auto until = std::chrono::steady_clock::now() + BACK_PATIENCE;
        while (std::chrono::steady_clock::now() < until) {
            try {
                std::unique_ptr<peer> p = connect(std::string("/play?shard=") + letter);
                p->send(rejoin_request(token));
                std::optional<net::notice> n = p->next();
                if (n) {
                    out = std::move(p);
                    return n;
                }
            } catch (const std::exception&) {
                // HAProxy answered 503: the instance is not yet seen alive.
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    // A player identified through the balancer and queued; its pairing, or nothing.
    std::optional<net::notice> queue_and_pair(peer& p, const std::string& key, const std::string& name) {
        p.send(player_request(key, name));
        const std::optional<net::notice> rated = p.next();
        if (!rated || rated->kind != net::notice_kind::rating) return rated;
        p.send(plain_request(net::request_kind::queue));
        for (;;) {
            std::optional<net::notice> n = p.next(MATCH_PATIENCE);
            if (!n || (n->kind != net::notice_kind::waiting && n->kind != net::notice_kind::waiting_long))
                return n;
        }
    }

    // A friend's match through the balancer: its sides, their tokens, its board as played.
    struct friends {
        std::unique_ptr<peer> top, bottom;
        std::string top_token, bottom_token;
        value_board board = fresh_board();
        side mover = TOP_SIDE;
        std::vector<net::turn_steps> turns;
    };

    // Creates friends' matches through the balancer (any instance) until every shard has
    // one, each joined at its code's letter.
    void friends_on_every_shard(std::map<char, friends>& matches) {
        for (int n = 0; n < 60 && matches.size() < SHARDS.size(); ++n) {
            std::unique_ptr<peer> p = connect();
            p->send(create_request());
            const std::optional<net::notice> created = p->next();
            ASSERT_TRUE(created && created->kind == net::notice_kind::created);
            const char letter = created->code.front();
            if (matches.contains(letter)) continue;
            friends& f = matches[letter];
            f.top = std::move(p);
            f.top_token = created->token;
            f.bottom = connect(std::string("/play?shard=") + letter);
            f.bottom->send(join_request(created->code));
            const std::optional<net::notice> joined = f.bottom->next();
            ASSERT_TRUE(joined && joined->kind == net::notice_kind::joined);
            f.bottom_token = joined->token;
            ASSERT_EQ(f.bottom->next_text(), "start");
            ASSERT_EQ(f.top->next_text(), "start");
        }
        ASSERT_EQ(matches.size(), SHARDS.size());
    }

    // One random turn of a friend's match that leaves it going on; both sides hear it.
    static void play_one(friends& f, std::mt19937& random) {
        std::vector<int> t;
        value_board after;
        for (int tries = 0; tries < 100; ++tries) {
            t = random_turn(f.board, random);
            after = f.board;
            if (play_turn(after, f.mover, t).verdict == turn_verdict::goes_on) break;
        }
        ASSERT_EQ(play_turn(f.board, f.mover, t).verdict, turn_verdict::goes_on);
        (f.mover == TOP_SIDE ? f.top : f.bottom)->send(turn_request(t));
        for (peer* p : {f.top.get(), f.bottom.get()}) {
            const std::optional<net::notice> played = next_in_match(*p);
            ASSERT_TRUE(played && played->kind == net::notice_kind::played && played->steps == t);
        }
        f.turns.push_back(t);
        f.mover = other_side(f.mover);
    }

    scratch_folder folder_{"server_shared_players"};
    test_certificate cert_ = make_certificate(folder_.path(), "front", "IP:127.0.0.1");
    std::unique_ptr<pg_server> db_;
    std::vector<std::unique_ptr<server_process>> instances_;
    std::unique_ptr<proxy_process> proxy_;
};

// One player's side of a match, played where it is hosted: random legal turns, resigning
// at its `resign_at`-th turn of the match; true once it heard the end (and its rating change,
// unless the connection went first).
struct side_player {
    std::function<std::optional<net::notice>(std::unique_ptr<peer>&, const std::string&, char)> rejoin;
    std::unique_ptr<peer> conn;
    std::string token;
    char host = 0;
    side who = NO_SIDE;
    std::size_t resign_at = 4;
    std::mt19937 random{1};
    net::notice end;

    // Plays from the "state" it rejoined with; false with why in `failure`.
    bool play(net::notice state, std::string& failure) {
        for (;;) {
            value_board board = fresh_board();
            side mover = TOP_SIDE;
            for (const net::turn_steps& t : state.turns) {
                play_turn(board, mover, t);
                mover = other_side(mover);
            }
            std::size_t turns = state.turns.size();
            bool sent = false;
            for (;;) {
                if (mover == who && !sent) {
                    conn->send(turns >= resign_at ? resign_request()
                                                  : turn_request(random_turn(board, random)));
                    sent = true;
                }
                const std::optional<net::notice> n = next_in_match(*conn);
                if (!n) break;  // the connection went: rejoin
                if (n->kind == net::notice_kind::played) {
                    play_turn(board, mover, n->steps);
                    mover = other_side(mover);
                    ++turns;
                    sent = false;
                } else if (n->kind == net::notice_kind::end) {
                    end = *n;
                    // The rating change follows once the players' database counted the end.
                    (void)next_in_match(*conn);
                    return true;
                } else {
                    failure = "in a match: " + net::format_notice(*n);
                    return false;
                }
            }
            const std::optional<net::notice> back = rejoin(conn, token, host);
            if (!back || back->kind != net::notice_kind::state) {
                failure = "no rejoin at shard " + std::string(1, host) +
                          (back ? ": " + net::format_notice(*back) : "");
                return false;
            }
            state = *back;
        }
    }
};

TEST_F(server_shared_players, quick_matches_pair_across_instances_and_rate_once_through_a_killed_instance) {
    std::atomic<int> ended{0};  // matches whose top side heard the end
    // Heard by a side: ends but forfeits, by the top side (which always comes back to hear
    // its match's end); forfeits, by the winner (the side that forfeited may never have come:
    // a waiter whose instance was killed before it told it where its match was).
    std::atomic<int> heard_played{0}, heard_forfeits{0};
    std::atomic<bool> stop{false};
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    const auto fail = [&](const std::string& why) {
        std::lock_guard lock(failures_mutex);
        failures.push_back(why);
        stop = true;
    };
    const auto rejoin_fn = [this](std::unique_ptr<peer>& out, const std::string& token, char letter) {
        return rejoin(out, token, letter);
    };

    // 1. Each player in a thread: identified, queued, paired, its match played where it is
    //    hosted, again and again until the quick matches are all played.
    const auto run_player = [&](int i) {
        std::mt19937 random(static_cast<unsigned>(i) + 1);
        const std::string key = key_of(i, 1), name = "quick " + std::to_string(i);
        while (!stop && ended < QUICK_MATCHES) {
            std::optional<net::notice> paired;
            try {
                std::unique_ptr<peer> p = connect();
                paired = queue_and_pair(*p, key, name);
            } catch (const std::exception&) {
                // The balancer has no live instance for a moment (one was killed).
            }
            if (!paired || paired->kind == net::notice_kind::refused) {
                // Lost with a killed instance, or still held by a match another instance waits
                // for it in: tried again.
                std::this_thread::sleep_for(100ms);
                continue;
            }
            if (paired->kind != net::notice_kind::paired_on) {
                fail("paired with " + net::format_notice(*paired));
                return;
            }
            side_player s{rejoin_fn,   nullptr,          paired->token,          paired->shard,
                          paired->who, 3 + random() % 4, std::mt19937(random()), {}};
            const std::optional<net::notice> state = rejoin(s.conn, s.token, s.host);
            if (!state || state->kind != net::notice_kind::state) {
                // A pairing whose host was killed before it kept the match: nothing to play.
                if (state && state->kind == net::notice_kind::refused &&
                    state->why == net::refusal::bad_token)
                    continue;
                fail("no state for a pairing on " + std::string(1, s.host));
                return;
            }
            std::string why;
            if (!s.play(*state, why)) {
                fail(name + ": " + why);
                return;
            }
            if (s.who == TOP_SIDE) ++ended;
            const bool forfeit = s.end.reason == net::end_reason::forfeit;
            if (!forfeit && s.who == TOP_SIDE) ++heard_played;
            if (forfeit && s.end.who == s.who) ++heard_forfeits;
        }
    };
    std::vector<std::thread> players;
    for (int i = 0; i < PLAYERS; ++i) players.emplace_back(run_player, i);

    // 2. Shard B killed mid-load and started again on its port: its matches resume there, the
    //    other shards' go on meanwhile.
    ASSERT_TRUE(instances_[0]->wait_for_log("counted in the players database", 120s, 1));
    while (ended < KILL_AFTER && !stop) std::this_thread::sleep_for(50ms);
    // A friend's match on every shard, each a turn in, beside the load.
    std::map<char, friends> steady;
    ASSERT_NO_FATAL_FAILURE(friends_on_every_shard(steady));
    std::mt19937 random(7);
    for (auto& [letter, f] : steady) ASSERT_NO_FATAL_FAILURE(play_one(f, random));
    // Killed just after it kept a new rated match, when it does within a while, so that one
    // is likely in play there too.
    const std::string made_here = "paired from the shared queue";
    std::size_t made = 0;
    for (const std::string& l : instances_[1]->log()) made += l.find(made_here) != std::string::npos;
    (void)instances_[1]->wait_for_log(made_here, 20s, made + 1);
    const unsigned short b_port = instances_[1]->port();
    instances_[1]->kill(SIGKILL);
    EXPECT_EQ(instances_[1]->wait(), 128 + SIGKILL);
    // A's and C's matches go on without B.
    for (int n = 0; n < 2; ++n)
        for (char letter : {'A', 'C'}) ASSERT_NO_FATAL_FAILURE(play_one(steady[letter], random));
    start(1, b_port);
    int resumed = 0;
    for (const std::string& l : instances_[1]->log())
        std::sscanf(l.c_str(), "loaded %d open matches", &resumed);
    EXPECT_GE(resumed, 1) << "B had a match in play when it was killed";
    // B's friends' match resumed with every turn, and played on.
    friends& b = steady['B'];
    const std::optional<net::notice> top_state = rejoin(b.top, b.top_token, 'B');
    ASSERT_TRUE(top_state && top_state->kind == net::notice_kind::state);
    EXPECT_EQ(top_state->turns, b.turns);
    const std::optional<net::notice> bottom_state = rejoin(b.bottom, b.bottom_token, 'B');
    ASSERT_TRUE(bottom_state && bottom_state->kind == net::notice_kind::state);
    EXPECT_EQ(bottom_state->turns, b.turns);
    ASSERT_NO_FATAL_FAILURE(play_one(b, random));
    for (std::thread& t : players) t.join();
    for (const std::string& f : failures) ADD_FAILURE() << f;
    ASSERT_TRUE(failures.empty());
    EXPECT_GE(ended.load(), QUICK_MATCHES);

    // 3. Every match counted exactly once, and played on every shard.
    const std::string results = db_->query(
        "SELECT top_player, bottom_player, winner, shard, reason FROM rated_results ORDER BY counted");
    std::istringstream lines(results);
    std::string line;
    std::map<std::string, glicko2_player> replay;
    std::map<std::string, long> games;
    std::map<char, int> hosted;
    int rows = 0, forfeits = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string top, bottom, winner, shard, reason;
        std::getline(fields, top, '|');
        std::getline(fields, bottom, '|');
        std::getline(fields, winner, '|');
        std::getline(fields, shard, '|');
        std::getline(fields, reason, '|');
        ++rows;
        forfeits += reason == "forfeit";
        ++hosted[shard[0]];
        // The same formulas, in the order the database counted them.
        const glicko2_player t = replay[top], u = replay[bottom];
        const double top_score = winner == "top" ? 1.0 : 0.0;
        const glicko2_game against_bottom{u, top_score}, against_top{t, 1.0 - top_score};
        replay[top] = glicko2_update(t, std::span(&against_bottom, 1));
        replay[bottom] = glicko2_update(u, std::span(&against_top, 1));
        ++games[top];
        ++games[bottom];
    }
    EXPECT_EQ(rows - forfeits, heard_played.load()) << "one result a match whose end was heard, none twice";
    EXPECT_GE(forfeits, heard_forfeits.load());
    EXPECT_LE(forfeits, heard_forfeits.load() + PLAYERS / 2)
        << "forfeits nobody heard: only pairings the kill cut";
    for (char letter : SHARDS) EXPECT_GT(hosted[letter], 0) << letter << " hosted no rated match";

    // 4. The ratings stored are those of the replay.
    std::istringstream stored(
        db_->query("SELECT key_hash, rating, deviation, volatility, games FROM players"));
    int players_rated = 0;
    while (std::getline(stored, line)) {
        std::istringstream fields(line);
        std::string hash, rating, deviation, volatility, count;
        std::getline(fields, hash, '|');
        std::getline(fields, rating, '|');
        std::getline(fields, deviation, '|');
        std::getline(fields, volatility, '|');
        std::getline(fields, count, '|');
        if (!replay.contains(hash)) continue;
        ++players_rated;
        EXPECT_DOUBLE_EQ(std::stod(rating), replay[hash].rating) << hash;
        EXPECT_DOUBLE_EQ(std::stod(deviation), replay[hash].deviation) << hash;
        EXPECT_DOUBLE_EQ(std::stod(volatility), replay[hash].volatility) << hash;
        EXPECT_EQ(std::stol(count), games[hash]) << hash;
    }
    EXPECT_EQ(players_rated, static_cast<int>(replay.size()));
}

TEST_F(server_shared_players, friends_play_on_while_the_players_database_is_down) {
    // 1. A friend's match on every shard, created through the balancer and joined by letter.
    std::map<char, friends> matches;
    ASSERT_NO_FATAL_FAILURE(friends_on_every_shard(matches));
    std::mt19937 random(2027);
    for (auto& [letter, f] : matches) ASSERT_NO_FATAL_FAILURE(play_one(f, random));

    // 2. One player twice: queued on one connection, refused "queued" on another (whatever
    //    instance each reached); paired, refused "in-match" while its rated match goes on.
    std::unique_ptr<peer> ann = connect(), bob = connect(), ann_again = connect();
    ann->send(player_request(key_of(1, 2), "Ann"));
    ASSERT_EQ(ann->next()->kind, net::notice_kind::rating);
    ann->send(plain_request(net::request_kind::queue));
    ASSERT_EQ(ann->next()->kind, net::notice_kind::waiting);
    ann_again->send(player_request(key_of(1, 2), "Ann"));
    ASSERT_EQ(ann_again->next()->kind, net::notice_kind::rating);
    ann_again->send(plain_request(net::request_kind::queue));
    EXPECT_EQ(ann_again->next_text(), "refused queued");
    const std::optional<net::notice> bob_paired = queue_and_pair(*bob, key_of(2, 2), "Bob");
    std::optional<net::notice> ann_paired;
    do {
        ann_paired = ann->next(MATCH_PATIENCE);
    } while (ann_paired && ann_paired->kind == net::notice_kind::waiting);
    ASSERT_TRUE(ann_paired && ann_paired->kind == net::notice_kind::paired_on);
    ASSERT_TRUE(bob_paired && bob_paired->kind == net::notice_kind::paired_on);
    EXPECT_EQ(ann_paired->shard, bob_paired->shard) << "one host for both sides";
    EXPECT_EQ(ann_paired->name, "Bob");
    EXPECT_NE(ann_paired->who, bob_paired->who);
    std::unique_ptr<peer> ann_game, bob_game;
    const std::optional<net::notice> ann_state = rejoin(ann_game, ann_paired->token, ann_paired->shard);
    const std::optional<net::notice> bob_state = rejoin(bob_game, bob_paired->token, bob_paired->shard);
    ASSERT_TRUE(ann_state && ann_state->kind == net::notice_kind::state && ann_state->who == ann_paired->who);
    ASSERT_TRUE(bob_state && bob_state->kind == net::notice_kind::state && bob_state->who == bob_paired->who);
    ann_again->send(plain_request(net::request_kind::queue));
    EXPECT_EQ(ann_again->next_text(), "refused in-match");

    // 3. The database killed: the friends' matches go on; "player", "queue" and
    //    "leaderboard" are refused "unavailable"; Ann's resignation ends her match.
    std::unique_ptr<peer> dee = connect();
    dee->send(player_request(key_of(4, 2), "Dee"));
    ASSERT_EQ(dee->next()->kind, net::notice_kind::rating);
    db_->kill_all();
    dee->send(plain_request(net::request_kind::queue));
    EXPECT_EQ(dee->next_text(), "refused unavailable");
    for (auto& [letter, f] : matches) ASSERT_NO_FATAL_FAILURE(play_one(f, random));
    {
        std::unique_ptr<peer> carl = connect();
        carl->send(player_request(key_of(3, 2), "Carl"));
        EXPECT_EQ(carl->next_text(), "refused unavailable");
    }
    ann_again->send(plain_request(net::request_kind::leaderboard));
    EXPECT_EQ(ann_again->next_text(), "refused unavailable");
    ann_game->send(resign_request());
    const std::optional<net::notice> bob_end = next_in_match(*bob_game);
    ASSERT_TRUE(bob_end && bob_end->kind == net::notice_kind::end && bob_end->who == bob_paired->who);

    // 4. The database back: Ann's resignation is counted and Bob hears his new rating; new
    //    players are registered and paired again.
    db_->start();
    const std::optional<net::notice> bob_rated = next_in_match(*bob_game);
    ASSERT_TRUE(bob_rated && bob_rated->kind == net::notice_kind::rated) << "Bob's rating after the outage";
    EXPECT_GT(bob_rated->change, 0);
    dee->send(plain_request(net::request_kind::queue));
    std::unique_ptr<peer> carl = connect();
    const std::optional<net::notice> carl_paired = queue_and_pair(*carl, key_of(3, 2), "Carl");
    std::optional<net::notice> dee_paired;
    do {
        dee_paired = dee->next(MATCH_PATIENCE);
    } while (dee_paired && dee_paired->kind == net::notice_kind::waiting);
    ASSERT_TRUE(carl_paired && carl_paired->kind == net::notice_kind::paired_on) << "quick matches again";
    ASSERT_TRUE(dee_paired && dee_paired->kind == net::notice_kind::paired_on);
    std::unique_ptr<peer> carl_game, dee_game;
    ASSERT_EQ(rejoin(carl_game, carl_paired->token, carl_paired->shard)->kind, net::notice_kind::state);
    ASSERT_EQ(rejoin(dee_game, dee_paired->token, dee_paired->shard)->kind, net::notice_kind::state);
    carl_game->send(resign_request());
    EXPECT_EQ(next_in_match(*dee_game)->kind, net::notice_kind::end);
    EXPECT_EQ(next_in_match(*dee_game)->kind, net::notice_kind::rated);
    EXPECT_EQ(db_->query("SELECT COUNT(*) FROM rated_results"), "2\n");
    for (auto& [letter, f] : matches) ASSERT_NO_FATAL_FAILURE(play_one(f, random));
}

}  // namespace

namespace {

// The asker's history as the server sends it: its "past" lines, or nothing when
// "history-end" did not close them.
std::optional<std::vector<net::notice>> history_of(peer& p) {
    p.send(plain_request(net::request_kind::history));
    std::vector<net::notice> rows;
    for (;;) {
        std::optional<net::notice> n = p.next();
        if (!n) return std::nullopt;
        if (n->kind == net::notice_kind::history_end) return rows;
        if (n->kind != net::notice_kind::past) return std::nullopt;
        rows.push_back(*n);
    }
}

// The answer to "replay MATCH", as text.
std::optional<std::string> replay_of(peer& p, long match) {
    net::request r = plain_request(net::request_kind::replay);
    r.match = match;
    p.send(r);
    return p.next_text();
}

// The "turns" notice of these turns, as a replay of that match answers.
std::string turns_text(long match, const std::vector<net::turn_steps>& turns) {
    net::notice n;
    n.kind = net::notice_kind::turns;
    n.match = match;
    n.turns = turns;
    return net::format_notice(n);
}

}  // namespace

TEST_F(server_shared_players, past_matches_are_read_on_every_shard_and_kept_once_across_a_killed_instance) {
    std::mt19937 random(2028);
    // 1. Ann and Bob paired by the queue, played where the match is hosted: one turn of the
    //    top side's, then the bottom side resigns; both hear their new ratings.
    std::unique_ptr<peer> ann = connect(), bob = connect();
    ann->send(player_request(key_of(1, 3), "Ann"));
    ASSERT_EQ(ann->next()->kind, net::notice_kind::rating);
    ann->send(plain_request(net::request_kind::queue));
    ASSERT_EQ(ann->next()->kind, net::notice_kind::waiting);
    const std::optional<net::notice> bob_paired = queue_and_pair(*bob, key_of(2, 3), "Bob");
    std::optional<net::notice> ann_paired;
    do {
        ann_paired = ann->next(MATCH_PATIENCE);
    } while (ann_paired && ann_paired->kind == net::notice_kind::waiting);
    ASSERT_TRUE(ann_paired && ann_paired->kind == net::notice_kind::paired_on);
    ASSERT_TRUE(bob_paired && bob_paired->kind == net::notice_kind::paired_on);
    const char host = ann_paired->shard;
    std::unique_ptr<peer> ann_game, bob_game;
    ASSERT_EQ(rejoin(ann_game, ann_paired->token, host)->kind, net::notice_kind::state);
    ASSERT_EQ(rejoin(bob_game, bob_paired->token, host)->kind, net::notice_kind::state);
    const bool ann_top = ann_paired->who == TOP_SIDE;
    peer& top = ann_top ? *ann_game : *bob_game;
    peer& bottom = ann_top ? *bob_game : *ann_game;
    const std::vector<int> rated_turn = random_turn(fresh_board(), random);
    top.send(turn_request(rated_turn));
    for (peer* p : {&top, &bottom}) ASSERT_EQ(next_in_match(*p)->kind, net::notice_kind::played);
    bottom.send(resign_request());
    std::optional<net::notice> ann_rated;
    for (peer* p : {ann_game.get(), bob_game.get()}) {
        ASSERT_EQ(next_in_match(*p)->kind, net::notice_kind::end);
        const std::optional<net::notice> rated = next_in_match(*p);
        ASSERT_TRUE(rated && rated->kind == net::notice_kind::rated);
        if (p == ann_game.get()) ann_rated = rated;
    }

    // 2. A friend match between them on another shard, each identified on its connection:
    //    Ann creates it and plays a turn, Bob joins, then Ann resigns.
    std::string others;
    for (char letter : SHARDS)
        if (letter != host) others += letter;
    const char friend_host = others[0], reader_shard = others[1];
    std::unique_ptr<peer> ann_friend = connect(std::string("/play?shard=") + friend_host);
    std::unique_ptr<peer> bob_friend = connect(std::string("/play?shard=") + friend_host);
    ann_friend->send(player_request(key_of(1, 3), "Ann"));
    ASSERT_EQ(ann_friend->next()->kind, net::notice_kind::rating);
    bob_friend->send(player_request(key_of(2, 3), "Bob"));
    ASSERT_EQ(bob_friend->next()->kind, net::notice_kind::rating);
    ann_friend->send(create_request());
    const std::optional<net::notice> created = ann_friend->next();
    ASSERT_TRUE(created && created->kind == net::notice_kind::created);
    ASSERT_EQ(created->code.front(), friend_host);
    bob_friend->send(join_request(created->code));
    ASSERT_EQ(bob_friend->next()->kind, net::notice_kind::joined);
    ASSERT_EQ(bob_friend->next_text(), "start");
    ASSERT_EQ(ann_friend->next_text(), "start");
    const std::vector<int> friend_turn = random_turn(fresh_board(), random);
    ann_friend->send(turn_request(friend_turn));
    for (peer* p : {ann_friend.get(), bob_friend.get()})
        ASSERT_EQ(next_in_match(*p)->kind, net::notice_kind::played);
    ann_friend->send(resign_request());
    for (peer* p : {ann_friend.get(), bob_friend.get()})
        ASSERT_EQ(next_in_match(*p)->kind, net::notice_kind::end);
    const std::size_t friend_i = static_cast<std::size_t>(SHARDS.find(friend_host));
    ASSERT_TRUE(instances_[friend_i]->wait_for_log("its result kept in the players database"));

    // 3. The rated match's host killed, its note that the players' database took the result
    //    taken back as a kill between that commit and its own would leave it, and started
    //    again: it sends the result again, and the database keeps and counts it once.
    const std::size_t host_i = static_cast<std::size_t>(SHARDS.find(host));
    const unsigned short host_port = instances_[host_i]->port();
    instances_[host_i]->kill(SIGKILL);
    ASSERT_EQ(instances_[host_i]->wait(), 128 + SIGKILL);
    {
        sqlite3* db = nullptr;
        const fs::path file = folder_.path() / std::string(1, host) / "kalvora-server.db";
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(
            sqlite3_exec(db, "UPDATE shared_rated SET sent = 0 WHERE rated = 1", nullptr, nullptr, nullptr),
            SQLITE_OK);
        EXPECT_EQ(sqlite3_changes(db), 1) << "the rated match's result, noted as sent";
        sqlite3_close(db);
    }
    start(host_i, host_port);
    ASSERT_TRUE(instances_[host_i]->wait_for_log("its result counted in the players database"));
    // The database is this test's own: its only rated match is Ann's and Bob's.
    EXPECT_EQ(db_->query("SELECT count(*) FROM rated_results WHERE rated"), "1\n");
    EXPECT_EQ(db_->query("SELECT name, games FROM players WHERE games > 0 ORDER BY name"), "Ann|1\nBob|1\n");

    // 4. Ann's history read on the third shard, where neither match was played: the friend
    //    match first, then the rated one with the rating she heard; each replayed there.
    std::unique_ptr<peer> reader = connect(std::string("/play?shard=") + reader_shard);
    reader->send(player_request(key_of(1, 3), "Ann"));
    ASSERT_EQ(reader->next()->kind, net::notice_kind::rating);
    const std::optional<std::vector<net::notice>> rows = history_of(*reader);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    const net::notice& friendly = (*rows)[0];
    const net::notice& rated = (*rows)[1];
    EXPECT_FALSE(friendly.rated_match || friendly.rating_known);
    EXPECT_EQ(friendly.who, TOP_SIDE);
    EXPECT_FALSE(friendly.won);
    EXPECT_EQ(friendly.reason, net::end_reason::resign);
    EXPECT_EQ(friendly.name, "Bob");
    EXPECT_TRUE(rated.rated_match && rated.rating_known);
    EXPECT_EQ(rated.who, ann_paired->who);
    EXPECT_EQ(rated.won, ann_top);
    EXPECT_EQ(rated.reason, net::end_reason::resign);
    EXPECT_EQ(rated.rating, ann_rated->rating);
    EXPECT_EQ(rated.change, ann_rated->change);
    EXPECT_EQ(rated.name, "Bob");
    EXPECT_GE(friendly.ended, rated.ended);
    EXPECT_NE(friendly.match, rated.match);
    EXPECT_EQ(replay_of(*reader, rated.match), turns_text(rated.match, {rated_turn}));
    EXPECT_EQ(replay_of(*reader, friendly.match), turns_text(friendly.match, {friend_turn}));

    // 5. Bob reads the same matches by the same numbers on the rated match's host; a player
    //    who played neither is refused them.
    std::unique_ptr<peer> bob_reader = connect(std::string("/play?shard=") + host);
    bob_reader->send(player_request(key_of(2, 3), "Bob"));
    ASSERT_EQ(bob_reader->next()->kind, net::notice_kind::rating);
    const std::optional<std::vector<net::notice>> bob_rows = history_of(*bob_reader);
    ASSERT_TRUE(bob_rows);
    ASSERT_EQ(bob_rows->size(), 2u);
    EXPECT_EQ((*bob_rows)[0].match, friendly.match);
    EXPECT_EQ((*bob_rows)[0].name, "Ann");
    EXPECT_TRUE((*bob_rows)[0].won);
    EXPECT_EQ((*bob_rows)[1].match, rated.match);
    EXPECT_EQ(replay_of(*bob_reader, friendly.match), turns_text(friendly.match, {friend_turn}));
    std::unique_ptr<peer> carl = connect(std::string("/play?shard=") + friend_host);
    carl->send(player_request(key_of(3, 3), "Carl"));
    ASSERT_EQ(carl->next()->kind, net::notice_kind::rating);
    const std::optional<std::vector<net::notice>> carl_rows = history_of(*carl);
    ASSERT_TRUE(carl_rows);
    EXPECT_TRUE(carl_rows->empty());
    EXPECT_EQ(replay_of(*carl, friendly.match), "refused no-match");
}
