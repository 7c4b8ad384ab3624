// Three server instances, shards A, B and C, behind the shipped HAProxy configuration of
// shards (data/server/haproxy-shards.cfg) on 127.0.0.1, over TLS: matches created through
// the balancer until every shard has made one, joined by the code's letter alone and
// played; a rejoin through the balancer; one instance killed mid-match and started again,
// its match resumed while the other two go on; and no room code in HAProxy's log.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/online_peer.h"
#include "tests/scratch_folder.h"
#include "tests/server_process.h"
#include "tests/test_certificate.h"
#include "tests/tls_proxy.h"

using namespace online_test;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view SHARDS = "ABC";  // the shipped configuration's letters, in its order
constexpr int MOST_CREATES = 60;            // creates through the balancer before every shard has one
// How long a restarted instance may take to be checked alive by HAProxy (its checks come every
// 2 s); reaching it is a failure, never a measure.
constexpr auto BACK_PATIENCE = 30s;

// One match through the balancer: its two sides, their tokens, its code and its board as played.
struct shard_match {
    std::unique_ptr<peer> top, bottom;
    std::string code, top_token, bottom_token;
    value_board board = fresh_board();
    side mover = TOP_SIDE;
    std::vector<net::turn_steps> turns;
    bool over = false;
};

// The next notice that is no countdown (which the side still there hears while the other is away).
std::optional<net::notice> next_said(peer& p) {
    for (;;) {
        std::optional<net::notice> n = p.next();
        if (!n || n->kind != net::notice_kind::countdown) return n;
    }
}

// Plays one random legal turn of m; both sides must hear it, and how the match ended when it did.
void play_one(shard_match& m, std::mt19937& random) {
    const std::vector<int> t = random_turn(m.board, random);
    const turn_result r = play_turn(m.board, m.mover, t);
    (m.mover == TOP_SIDE ? m.top : m.bottom)->send(turn_request(t));
    for (peer* p : {m.top.get(), m.bottom.get()}) {
        const std::optional<net::notice> played = next_said(*p);
        ASSERT_TRUE(played && played->kind == net::notice_kind::played && played->steps == t)
            << m.code[0] << ": " << (played ? net::format_notice(*played) : "nothing");
        if (r.verdict != turn_verdict::goes_on) {
            const std::optional<net::notice> end = next_said(*p);
            ASSERT_TRUE(end && end->kind == net::notice_kind::end) << m.code[0];
        }
    }
    m.turns.push_back(t);
    m.mover = other_side(m.mover);
    m.over = r.verdict != turn_verdict::goes_on;
}

class server_shards : public ::testing::Test {
protected:
    void SetUp() override {
        if (!proxy_installed(proxy_kind::haproxy_shards)) GTEST_SKIP() << "haproxy is not installed";
        std::vector<unsigned short> ports;
        for (std::size_t i = 0; i < SHARDS.size(); ++i) {
            start(i);
            ports.push_back(instances_[i]->port());
        }
        proxy_ = std::make_unique<proxy_process>(proxy_kind::haproxy_shards, folder_.path() / "haproxy",
                                                 ports, cert_);
    }

    // Starts shard i's instance in its folder (its database kept there across a restart), on
    // `port` when given; every connection comes from the balancer, so no limit per address.
    void start(std::size_t i, unsigned short port = 0) {
        const fs::path dir = folder_.path() / std::string(1, SHARDS[i]);
        fs::create_directories(dir);
        // (and no limit of requests a second: the test plays far faster than a person).
        std::vector<std::string> args{"--shard",           std::string(1, SHARDS[i]),
                                      "--max-per-address", "0",
                                      "--connect-rate",    "0",
                                      "--join-rate",       "0",
                                      "--message-rate",    "0"};
        if (port != 0) args.insert(args.end(), {"--listen", "127.0.0.1:" + std::to_string(port)});
        if (i < instances_.size())
            instances_[i] = std::make_unique<server_process>(args, dir);
        else
            instances_.push_back(std::make_unique<server_process>(args, dir));
    }

    // A game's connection through the balancer, asking for `target`.
    std::unique_ptr<peer> connect(const std::string& target = "/play") {
        return std::make_unique<peer>(proxy_->port(), tls_trust{cert_.cert}, "", target);
    }

    // Rejoins with `token` through the balancer at the code's letter, trying again while the
    // balancer finds no live instance for it; the state, with the new connection in `side`.
    std::optional<net::notice> rejoin(std::unique_ptr<peer>& side, const std::string& token, char letter) {
        const auto until = std::chrono::steady_clock::now() + BACK_PATIENCE;
        while (std::chrono::steady_clock::now() < until) {
            try {
                std::unique_ptr<peer> p = connect(std::string("/play?shard=") + letter);
                p->send(rejoin_request(token));
                std::optional<net::notice> n = p->next();
                if (n && n->kind == net::notice_kind::state) {
                    side = std::move(p);
                    return n;
                }
            } catch (const std::exception&) {
                // HAProxy answered 503: the instance is not yet seen alive.
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    scratch_folder folder_{"server_shards"};
    test_certificate cert_ = make_certificate(folder_.path(), "front", "IP:127.0.0.1");
    std::vector<std::unique_ptr<server_process>> instances_;  // by shard, in SHARDS' order
    std::unique_ptr<proxy_process> proxy_;
};

TEST_F(server_shards, matches_on_every_shard_are_joined_by_letter_and_outlive_a_killed_instance) {
    // 1. Creates through the balancer (any instance) until every shard has a room; a room
    //    of a shard already held is given up by closing its connection.
    std::map<char, shard_match> matches;
    for (int n = 0; n < MOST_CREATES && matches.size() < SHARDS.size(); ++n) {
        std::unique_ptr<peer> p = connect();
        p->send(create_request());
        const std::optional<net::notice> created = p->next();
        ASSERT_TRUE(created && created->kind == net::notice_kind::created);
        const char letter = created->code.front();
        ASSERT_NE(SHARDS.find(letter), std::string_view::npos) << created->code << ": a code of no instance";
        if (matches.contains(letter)) continue;
        shard_match& m = matches[letter];
        m.top = std::move(p);
        m.code = created->code;
        m.top_token = created->token;
    }
    ASSERT_EQ(matches.size(), SHARDS.size())
        << "every shard made a room within " << MOST_CREATES << " creates";

    // 2. Asked for at another shard's letter, a code is no room there; at its own, it joins.
    {
        std::unique_ptr<peer> elsewhere = connect("/play?shard=B");
        elsewhere->send(join_request(matches['A'].code));
        EXPECT_EQ(elsewhere->next_text(), "refused no-room");
    }
    for (auto& [letter, m] : matches) {
        m.bottom = connect(std::string("/play?shard=") + letter);
        m.bottom->send(join_request(m.code));
        const std::optional<net::notice> joined = m.bottom->next();
        ASSERT_TRUE(joined && joined->kind == net::notice_kind::joined) << letter;
        m.bottom_token = joined->token;
        EXPECT_EQ(m.bottom->next_text(), "start");
        EXPECT_EQ(m.top->next_text(), "start");
    }
    std::mt19937 random(2027);
    for (int n = 0; n < 3; ++n)
        for (auto& [letter, m] : matches) ASSERT_NO_FATAL_FAILURE(play_one(m, random));

    // 3. A side of A's match loses its connection and rejoins through the balancer.
    {
        shard_match& a = matches['A'];
        a.bottom->cut();
        EXPECT_EQ(a.top->next_text(), "away bottom");
        const std::optional<net::notice> state = rejoin(a.bottom, a.bottom_token, 'A');
        ASSERT_TRUE(state);
        EXPECT_EQ(state->turns, a.turns);
        EXPECT_EQ(next_said(*a.top)->kind, net::notice_kind::back);
        ASSERT_NO_FATAL_FAILURE(play_one(a, random));
    }

    // 4. B's instance killed mid-match: A's and C's matches go on meanwhile.
    for (const auto& [letter, m] : matches)
        ASSERT_FALSE(m.over) << letter << ": the seed ended a match early";
    const unsigned short b_port = instances_[1]->port();
    instances_[1]->kill(SIGKILL);
    EXPECT_EQ(instances_[1]->wait(), 128 + SIGKILL);
    shard_match& b = matches['B'];
    EXPECT_TRUE(b.top->closed());
    EXPECT_TRUE(b.bottom->closed());
    for (int n = 0; n < 2; ++n)
        for (char letter : {'A', 'C'}) ASSERT_NO_FATAL_FAILURE(play_one(matches[letter], random));

    // 5. Started again on its port, B resumes its match from its database: both sides rejoin
    //    through the balancer and find every turn played before the kill.
    start(1, b_port);
    const std::optional<net::notice> top_state = rejoin(b.top, b.top_token, 'B');
    ASSERT_TRUE(top_state) << "B's match came back through the balancer";
    EXPECT_EQ(top_state->turns, b.turns);
    EXPECT_EQ(next_said(*b.top)->kind, net::notice_kind::away);
    const std::optional<net::notice> bottom_state = rejoin(b.bottom, b.bottom_token, 'B');
    ASSERT_TRUE(bottom_state);
    EXPECT_EQ(bottom_state->turns, b.turns);
    EXPECT_EQ(next_said(*b.top)->kind, net::notice_kind::back);

    // 6. All three played to their ends.
    for (auto& [letter, m] : matches) {
        for (int n = 0; n < 1000 && !m.over; ++n) ASSERT_NO_FATAL_FAILURE(play_one(m, random));
        EXPECT_TRUE(m.over) << letter;
    }

    // 7. HAProxy logs each connection as it closes: the joins went to their shards' own
    //    backends, and no code is in its log.
    for (auto& [letter, m] : matches) {
        m.top.reset();
        m.bottom.reset();
    }
    for (char letter : SHARDS) {
        const std::string backend = std::string("kalvora_") + letter + "/" + char(letter - 'A' + 'a');
        EXPECT_TRUE(proxy_->wait_for_log(backend + " GET /play ")) << backend;
    }
    EXPECT_TRUE(proxy_->wait_for_log("kalvora_any/")) << "creates went to any instance";
    const std::string log = proxy_->access_log();
    for (const auto& [letter, m] : matches) EXPECT_EQ(log.find(m.code), std::string::npos) << m.code;
    EXPECT_EQ(log.find("shard="), std::string::npos) << "the path alone is logged";
}

}  // namespace
