// The lobby with a players' store shared by several instances, here an in-memory one the test
// can take down: rounds that host their matches here and send both players to rejoin them,
// waiters another instance paired, a round whose commit failed, and results that wait for a
// database that is down.
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "server/lobby.h"
#include "server/players.h"
#include "server/store.h"
#include "server/tokens.h"
#include "tests/scratch_folder.h"

using namespace std::chrono_literals;
using server::conn_id;
using server::outgoing;
using time_point = server::clock::time_point;

namespace {

// The times handed to the lobby are offsets from this fixed instant, so rounds, retries and
// timeouts come due without any sleeping.
const time_point T0 = time_point{} + 1000h;
using lines = std::vector<std::string>;

// Gives each n its own 32-digit hexadecimal key: eight digits that carry n, then 24 zeros. For n =
// 1 that is 5a4e0001 and the zeros. The buffer has one byte more for the terminator.
std::string key_of(int n) {
    char key[33];
    std::snprintf(key, sizeof key, "%08x%024x", 0x5a4e0000u + static_cast<unsigned>(n), 0u);
    return key;
}

// A shared store in memory: its queue pairs in order, and it fails every call while `down`.
struct fake_shared : server::player_store {
    static constexpr std::int64_t FIRST_NUMBER = 701;
    bool down = false;
    // Unlike `down`, this lets a round run to its end first, so the lobby has already made matches
    // by the time it hears of the failure.
    bool fail_commit = false;  // a round makes its matches, then its commit fails
    std::map<std::string, server::player_standing> players;
    std::vector<server::shared_waiter> waiters;
    std::vector<server::remote_pairing> remote;  // handed out at the next call
    std::vector<server::rated_result> results;

    // The calls that can fail run this before anything else, so a call made while the store is
    // down throws without having changed the queue or the results.
    void check() const {
        if (down) throw std::runtime_error("the database is down");
    }
    server::player_standing identify_player(const std::string& key_hash, const std::string&) override {
        check();
        // Looking up an unknown key adds a default standing, so a new player needs no separate
        // registration. The tests see that default as "rating 1500 0".
        return players[key_hash];
    }
    std::vector<server::leader_row> leaders(int) override {
        check();
        return {};
    }
    std::pair<long, server::player_standing> place_of(const std::string& key_hash) override {
        check();
        return {0, players[key_hash]};
    }
    // The results kept, newest first, numbered from FIRST_NUMBER in the order they came (not
    // as the match store numbers its matches, so a history read there shows).
    std::vector<server::past_match> past_matches(const std::string& key_hash, int) override {
        check();
        std::vector<server::past_match> rows;
        // The test comes before the decrement, so the unsigned index stops at 0 without wrapping,
        // and an empty list gives no rows.
        for (std::size_t i = results.size(); i-- > 0;)
            for (side s : {TOP_SIDE, BOTTOM_SIDE})
                if (results[i].players[s == TOP_SIDE ? 0 : 1] == key_hash)
                    rows.push_back({static_cast<std::int64_t>(i) + FIRST_NUMBER,
                                    results[i].ended,
                                    s,
                                    results[i].winner,
                                    results[i].reason,
                                    results[i].rated,
                                    {},
                                    {},
                                    ""});
        return rows;
    }
    std::optional<std::vector<net::turn_steps>> past_match_turns(const std::string& key_hash,
                                                                 std::int64_t id) override {
        check();
        // The lower bound is tested first, so the subtraction is never negative when it is cast to
        // an unsigned index. With two results kept, 701 and 702 map to 0 and 1, and 703 is turned
        // away.
        if (id < FIRST_NUMBER || static_cast<std::size_t>(id - FIRST_NUMBER) >= results.size())
            return std::nullopt;
        const server::rated_result& r = results[static_cast<std::size_t>(id - FIRST_NUMBER)];
        // A match the key did not play in gets the same answer as a number that does not exist.
        if (r.players[0] != key_hash && r.players[1] != key_hash) return std::nullopt;
        return r.turns;
    }
    bool shared() const override { return true; }
    std::optional<server::rating_change> record_result(const server::rated_result& r) override {
        check();
        // Shard and match number together identify a result. One sent a second time is neither
        // stored again nor given a rating change, so a sender can repeat a call without counting
        // the match twice.
        for (const server::rated_result& old : results)
            if (old.shard == r.shard && old.match == r.match) return std::nullopt;
        results.push_back(r);
        if (!r.rated) return std::nullopt;  // a friend match changes no rating
        // Both sides are rated as fresh players whatever `players` holds, and the new ratings are
        // only returned, not written back. A player who identifies again after a rated match is
        // therefore still at 1500.
        const auto after = server::rated_pair({glicko2_player{}, glicko2_player{}}, r.winner);
        return server::rating_change{{1500, 1500}, {after[0].rating, after[1].rating}, {1, 1}};
    }
    server::queue_entry enqueue(char shard, const std::string& key_hash, const std::string& name,
                                const server::token_hash& token) override {
        check();
        // A key can wait only once, whichever shard it queued from; the entry already there keeps
        // its first token.
        for (const server::shared_waiter& w : waiters)
            if (w.key_hash == key_hash) return server::queue_entry::already_queued;
        // Only the hash of the token is kept, never the token itself, so a pairing made from this
        // entry cannot tell anyone the token.
        waiters.push_back({key_hash, name, shard, 1500, token});
        return server::queue_entry::queued;
    }
    void unqueue(char, const std::string& key_hash) override {
        check();
        std::erase_if(waiters, [&](const server::shared_waiter& w) { return w.key_hash == key_hash; });
    }
    void forget_waiters(char) override {}
    // Pairs waiters in order of arrival, ignoring the shard and the list it is given. `make` is
    // called for each pair and creates the match on the lobby's side; the queue changes only after
    // all pairs are made, as a transaction would do it.
    std::vector<server::shared_pairing> pair_round(char, const std::vector<std::string>&,
                                                   const server::match_maker& make) override {
        check();
        std::vector<server::shared_pairing> made;
        // The round works on a copy, so a throw from `make` or from the failed commit leaves
        // everyone in `waiters`, ready for the next round.
        std::vector<server::shared_waiter> left = waiters;
        // With three waiting, the first two are paired and the third stays for a later round.
        while (left.size() >= 2) {
            const std::optional<std::int64_t> id = make(left[0], left[1]);
            // No id means the lobby made no match. The round stops there with these two still
            // queued, and the pairs made before them stand.
            if (!id) break;
            made.push_back({*id, {left[0], left[1]}});
            left.erase(left.begin(), left.begin() + 2);
        }
        // Thrown after the matches exist but before the queue is updated: the lobby is left
        // holding matches that the store never agreed to.
        if (fail_commit) throw std::runtime_error("the commit failed");
        waiters = left;
        return made;
    }
    std::vector<server::remote_pairing> take_remote_pairings(char) override {
        check();
        // Emptied as it is read, so each pairing is handed out once.
        return std::exchange(remote, {});
    }
};

class shared_queue_test : public ::testing::Test {
protected:
    void SetUp() override { lobby.share_players(&shared); }

    // Returns everything waiting for c, including lines that earlier messages caused and nobody
    // read. What went to other connections stays in `out` until it is asked for.
    lines say(conn_id c, const std::string& text, time_point t = T0) {
        lobby.on_message(c, text, t, out);
        return sent_to(c);
    }
    // Takes the lines out as it collects them, so a second call shows only what was sent since.
    lines sent_to(conn_id c) {
        lines got;
        std::erase_if(out, [&](const outgoing& o) {
            if (o.to != c) return false;
            got.push_back(o.text);
            return true;
        });
        return got;
    }
    // Players n on connection n, identified and queued.
    void queue(std::initializer_list<int> players) {
        // A failed ASSERT leaves only this helper, not the test that called it. The key is given
        // first because the shared queue is kept by player.
        for (int n : players) {
            ASSERT_EQ(say(n, "player " + key_of(n) + " Player " + std::to_string(n)),
                      (lines{"rating 1500 0"}));
            ASSERT_EQ(say(n, "queue").at(0).rfind("waiting ", 0), 0u);
        }
    }
    // The "paired-on" notice among what c was sent.
    std::optional<net::notice> paired_on(const lines& got) {
        for (const std::string& text : got)
            if (auto n = net::parse_notice(text); n && n->kind == net::notice_kind::paired_on) return n;
        return std::nullopt;
    }
    // Pairing rounds, sending results and retries all happen in this pass, so a test must tick
    // past the due time to see them.
    void tick(time_point t) { lobby.expire(t, out); }

    // The order of these members matters. The folder must exist before the store opens its file in
    // it, and the lobby, which holds pointers to both stores and writes to `log`, is built after
    // them and destroyed before them.
    scratch_folder dir{"shared_queue"};
    server::match_store store{(dir / "matches.db").string()};
    fake_shared shared;
    std::vector<std::string> log;
    server::lobby lobby{{.max_rooms = 100, .rejoin_window = 120s, .shard = 'A'},
                        &store,
                        [this](const std::string& line) { log.push_back(line); }};
    std::vector<outgoing> out;
};

TEST_F(shared_queue_test, a_round_hosts_the_match_here_and_both_sides_rejoin_it_then_it_is_rated_once) {
    queue({1, 2});
    tick(T0 + server::lobby::PAIRING_ROUND);
    // The fake pairs in order of arrival, so player 1, who queued first, is expected on top.
    const std::optional<net::notice> top = paired_on(sent_to(1)), bottom = paired_on(sent_to(2));
    ASSERT_TRUE(top && bottom);
    EXPECT_EQ(top->shard, 'A');
    EXPECT_EQ(top->who, TOP_SIDE);
    EXPECT_EQ(top->name, "Player 2");
    EXPECT_EQ(bottom->who, BOTTOM_SIDE);
    EXPECT_TRUE(shared.waiters.empty());
    // Each side plays by rejoining with its token, whichever connection brings it.
    EXPECT_EQ(say(11, "rejoin " + top->token), (lines{"state top", "away bottom"}));
    EXPECT_EQ(say(12, "rejoin " + bottom->token), (lines{"state bottom"}));
    EXPECT_EQ(sent_to(11), (lines{"back bottom"}));
    EXPECT_EQ(say(11, "resign"), (lines{"end bottom resign"}));
    EXPECT_EQ(sent_to(12), (lines{"end bottom resign"}));
    // Counted by the shared store at the next pass, once this end is kept here.
    EXPECT_TRUE(shared.results.empty());
    tick(T0 + 2s);
    ASSERT_EQ(shared.results.size(), 1u);
    EXPECT_EQ(shared.results[0].shard, 'A');
    EXPECT_EQ(shared.results[0].winner, BOTTOM_SIDE);
    EXPECT_EQ(shared.results[0].reason, net::end_reason::resign);
    // The first place in `players` is the top side, and the store is given the hash of the key
    // rather than the key.
    EXPECT_EQ(shared.results[0].players[0], server::hash_player_key(key_of(1)));
    EXPECT_EQ(sent_to(12).at(0).rfind("rated ", 0), 0u);
    EXPECT_EQ(sent_to(11).at(0).rfind("rated ", 0), 0u);
    EXPECT_TRUE(store.unsent_results('A').empty()) << "marked sent";
}

TEST_F(shared_queue_test, a_waiter_another_instance_paired_is_sent_there_with_its_own_token) {
    queue({1});
    ASSERT_EQ(shared.waiters.size(), 1u);
    // Copied before the tick, to compare the token in the notice with what was really queued.
    const server::token_hash enqueued = shared.waiters[0].token;
    shared.remote.push_back({server::hash_player_key(key_of(1)), 'C', BOTTOM_SIDE, 1612.4, "Zed"});
    tick(T0 + server::lobby::PAIRING_ROUND);
    const std::optional<net::notice> moved = paired_on(sent_to(1));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->shard, 'C');
    EXPECT_EQ(moved->who, BOTTOM_SIDE);
    // The notice carries a whole number, so 1612.4 arrives as 1612.
    EXPECT_EQ(moved->rating, 1612);
    EXPECT_EQ(moved->name, "Zed");
    // The other instance knows this player only by the hash in the queue, so the token sent must
    // be the one behind that hash or the rejoin there would fail.
    EXPECT_TRUE(server::same_hash(server::hash_token(moved->token), enqueued)) << "the hash it queued with";
    EXPECT_EQ(lobby.queued(), 0u);
    EXPECT_EQ(lobby.rooms(), 0u) << "hosted there, not here";
}

TEST_F(shared_queue_test, a_round_whose_commit_failed_closes_its_match_and_pairs_them_later) {
    queue({1, 2});
    shared.fail_commit = true;
    tick(T0 + server::lobby::PAIRING_ROUND);
    EXPECT_FALSE(paired_on(sent_to(1)));
    EXPECT_FALSE(paired_on(sent_to(2)));
    // The match store is new for each test, so the match made for the failed round is number 1.
    EXPECT_EQ(store.read_match(1).reason, "expired") << "the match made for it, closed with no result";
    EXPECT_EQ(lobby.rooms(), 0u);
    // Both are still waiting, so the later round pairs them without a second "queue" from either.
    EXPECT_EQ(lobby.queued(), 2u);
    shared.fail_commit = false;
    // The wait is counted from the failed round, so the next attempt is due by this tick.
    tick(T0 + server::lobby::PAIRING_ROUND + server::lobby::STORE_RETRY);
    const std::optional<net::notice> top = paired_on(sent_to(1));
    ASSERT_TRUE(top);
    EXPECT_EQ(say(11, "rejoin " + top->token).at(0), "state top");
}

TEST_F(shared_queue_test, while_the_database_is_down_players_are_refused_and_a_result_waits_for_it) {
    queue({1, 2});
    tick(T0 + server::lobby::PAIRING_ROUND);
    const std::optional<net::notice> top = paired_on(sent_to(1));
    ASSERT_TRUE(top);
    ASSERT_EQ(say(11, "rejoin " + top->token).at(0), "state top");
    // Player 4 identifies before the outage, so the refusals below come from the queue and the
    // leaderboard and not from a missing identity.
    ASSERT_EQ(say(4, "player " + key_of(4) + " Player 4"), (lines{"rating 1500 0"}));
    shared.down = true;
    // 1. What needs the database is refused, not counted against the connection.
    const server::request_verdict v = lobby.on_message(3, "player " + key_of(3) + " Player 3", T0 + 2s, out);
    EXPECT_EQ(v.what, server::request_verdict::kind::unavailable);
    EXPECT_EQ(sent_to(3), (lines{"refused unavailable"}));
    EXPECT_EQ(say(4, "queue", T0 + 2s), (lines{"refused unavailable"}));
    EXPECT_EQ(say(4, "leaderboard", T0 + 2s), (lines{"refused unavailable"}));
    // 2. A rated match ends: its end at once, its rating once the database is back.
    EXPECT_EQ(say(11, "resign", T0 + 3s), (lines{"end bottom resign"}));
    tick(T0 + 3s);
    EXPECT_TRUE(sent_to(11).empty());
    EXPECT_EQ(store.unsent_results('A').size(), 1u) << "kept here for a restart";
    shared.down = false;
    // The attempt at 3 s failed, so the next is due STORE_RETRY after it.
    tick(T0 + 3s + server::lobby::STORE_RETRY);
    ASSERT_EQ(shared.results.size(), 1u);
    EXPECT_EQ(sent_to(11).at(0).rfind("rated ", 0), 0u);
    // Several calls failed in between, from the refused requests to the unsent result, yet the log
    // may hold only one line for them all.
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) {
                                return l.rfind("players database: the database is down", 0) == 0;
                            }),
              1)
        << "one line for the outage";
    EXPECT_EQ(say(3, "player " + key_of(3) + " Player 3", T0 + 9s), (lines{"rating 1500 0"}));
}

TEST_F(shared_queue_test, a_friend_match_with_a_player_known_is_kept_in_the_shared_store_and_read_from_it) {
    // 1. Player 1 creates a room and resigns against a joiner who said no name: the match is
    //    kept there, not rated, once its end is kept here; nobody hears a rating.
    ASSERT_EQ(say(1, "player " + key_of(1) + " Player 1"), (lines{"rating 1500 0"}));
    const auto created = net::parse_notice(say(1, "create").at(0));
    ASSERT_TRUE(created && created->kind == net::notice_kind::created);
    ASSERT_EQ(say(2, "join " + created->code).size(), 2u);
    // Throws away what the creator was sent when the other side joined; otherwise those lines
    // would come back with the answer to "resign".
    sent_to(1);
    EXPECT_EQ(say(1, "resign"), (lines{"end bottom resign"}));
    EXPECT_EQ(sent_to(2), (lines{"end bottom resign"}));
    tick(T0 + 2s);
    ASSERT_EQ(shared.results.size(), 1u);
    EXPECT_FALSE(shared.results[0].rated);
    EXPECT_EQ(shared.results[0].players[0], server::hash_player_key(key_of(1)));
    EXPECT_EQ(shared.results[0].players[1], "");
    EXPECT_TRUE(sent_to(1).empty() && sent_to(2).empty()) << "a friend match changes no rating";
    EXPECT_TRUE(store.unsent_results('A').empty()) << "marked sent";
    // 2. A friend match where nobody said who it is: nothing to keep there.
    const auto unnamed = net::parse_notice(say(3, "create").at(0));
    ASSERT_TRUE(unnamed);
    say(4, "join " + unnamed->code);
    say(3, "resign", T0 + 3s);
    tick(T0 + 4s);
    EXPECT_EQ(shared.results.size(), 1u);
    // 3. One that ends while the database is down waits here, as a restart would send it.
    ASSERT_EQ(say(5, "player " + key_of(5) + " Player 5"), (lines{"rating 1500 0"}));
    const auto later = net::parse_notice(say(5, "create", T0 + 5s).at(0));
    ASSERT_TRUE(later);
    say(6, "join " + later->code, T0 + 5s);
    shared.down = true;
    say(5, "resign", T0 + 5s);
    tick(T0 + 6s);
    // The tick at 6 s could not deliver the result, so it is still listed here as unsent, marked
    // as not rated.
    const std::vector<server::rated_result> waiting = store.unsent_results('A');
    ASSERT_EQ(waiting.size(), 1u);
    EXPECT_FALSE(waiting[0].rated);
    EXPECT_EQ(waiting[0].players[0], server::hash_player_key(key_of(5)));
    shared.down = false;
    tick(T0 + 6s + server::lobby::STORE_RETRY);
    EXPECT_EQ(shared.results.size(), 2u);
    // 4. The history and the turns come from the shared store, by its numbers.
    const lines history = say(1, "history", T0 + 9s);
    ASSERT_EQ(history.size(), 2u);
    // 701 is the first number of the shared store, which shows the history did not come from the
    // local match store. Player 5's match, 702, is not listed, so one row and the end line make
    // two.
    EXPECT_EQ(history[0].rfind("past 701 ", 0), 0u) << history[0];
    EXPECT_NE(history[0].find(" top lost resign friend - - -"), std::string::npos) << history[0];
    EXPECT_EQ(history[1], "history-end");
    // No turns follow the number because player 1 resigned before any was played.
    EXPECT_EQ(say(1, "replay 701", T0 + 9s), (lines{"turns 701"}));
    EXPECT_EQ(say(1, "replay 702", T0 + 9s), (lines{"refused no-match"})) << "player 5's, not player 1's";
    shared.down = true;
    // Player 1's match is in the local store too, but the history is refused rather than read from
    // there.
    EXPECT_EQ(say(1, "history", T0 + 10s), (lines{"refused unavailable"}));
}

}  // namespace
