// "Play anyone" in the lobby, over a real store in a scratch folder and on the lobby's own
// clock: players identified by key, the queue's pairing rules and notices, Glicko-2 ratings
// after rated matches as a replay through rating/glicko2 computes them, friend matches left
// unrated, the leaderboard, and the key kept only as its hash.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rating/glicko2.h"
#include "server/lobby.h"
#include "server/store.h"
#include "server/tokens.h"
#include "tests/scratch_folder.h"

using namespace std::chrono_literals;
using server::conn_id;
using server::outgoing;
using time_point = server::clock::time_point;

namespace {

const time_point T0 = time_point{} + 1000h;
using lines = std::vector<std::string>;

// The key of player n: 32 hexadecimal digits of its own.
std::string key_of(int n) {
    char key[33];
    std::snprintf(key, sizeof key, "%08x%024x", 0xabcd0000u + static_cast<unsigned>(n), 0u);
    return key;
}

class queue_test : public ::testing::Test {
protected:
    scratch_folder dir{"queue"};
    std::string db_path = (dir / "matches.db").string();
    server::match_store store{db_path};
    std::vector<std::string> log;
    server::lobby lobby{{.max_rooms = 100, .rejoin_window = 120s}, &store, [this](const std::string& line) {
                            log.push_back(line);
                        }};
    std::vector<outgoing> out;

    // Sends text from c at time t; returns what c itself was sent.
    lines say(conn_id c, const std::string& text, time_point t = T0) {
        lobby.on_message(c, text, t, out);
        return sent_to(c);
    }
    // What connection c was sent since the last look, and forget it.
    lines sent_to(conn_id c) {
        lines got;
        std::erase_if(out, [&](const outgoing& o) {
            if (o.to != c) return false;
            got.push_back(o.text);
            return true;
        });
        return got;
    }
    // Identifies connection c as player n ("Player n").
    void identify(conn_id c, int n, time_point t = T0) {
        const lines got = say(c, "player " + key_of(n) + " Player " + std::to_string(n), t);
        ASSERT_FALSE(got.empty());
        ASSERT_EQ(got[0].rfind("rating ", 0), 0u) << got[0];
    }
    // Sets player n's stored rating, as many rated matches would have.
    void set_rating(int n, double rating) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
        const std::string sql = "UPDATE players SET rating = " + std::to_string(rating) +
                                ", games = 1 WHERE key_hash = '" + server::hash_player_key(key_of(n)) + "'";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // The notice of kind k among those c was sent, parsed; nothing when none.
    std::optional<net::notice> find(const lines& got, net::notice_kind k) {
        for (const std::string& text : got)
            if (auto n = net::parse_notice(text); n && n->kind == k) return n;
        return std::nullopt;
    }
    // The stored standing of player n.
    std::pair<double, long> standing(int n) {
        auto [place, s] = store.place_of(server::hash_player_key(key_of(n)));
        return {s.rating, s.games};
    }
};

// Who is paired with whom when several queue within one round: the oldest first, with the
// closest rating (of two as close, the older), and the oldest plays top.
TEST_F(queue_test, pairs_the_oldest_with_the_closest_rating) {
    struct pairing_case {
        const char* what;
        std::vector<double> ratings;                // of players 1, 2, ... queued in that order
        std::vector<std::pair<int, int>> expected;  // (top, bottom) players, in pairing order
    };
    const pairing_case cases[] = {
        {"two: paired", {1500, 2400}, {{1, 2}}},
        {"the closest of two later ones", {1500, 1900, 1550}, {{1, 3}}},
        {"two as close: the older", {1500, 1600, 1400}, {{1, 2}}},
        {"the oldest chooses first", {1800, 1500, 1510, 1490}, {{1, 3}, {2, 4}}},
        {"a lower rating as close as a higher", {1500, 1450, 1550}, {{1, 2}}},
    };
    conn_id next = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<int, conn_id> conn_of;
        std::map<conn_id, int> player_of;
        const int base = static_cast<int>(next);  // players of this case only
        for (std::size_t i = 0; i < c.ratings.size(); ++i) {
            const int player = base + static_cast<int>(i) + 1;
            const conn_id conn = next++;
            conn_of[static_cast<int>(i) + 1] = conn;
            player_of[conn] = static_cast<int>(i) + 1;
            identify(conn, player);
            set_rating(player, c.ratings[i]);
            identify(conn, player);  // read back with the rating set
        }
        for (std::size_t i = 0; i < c.ratings.size(); ++i) {
            const conn_id conn = conn_of[static_cast<int>(i) + 1];
            const lines got = say(conn, "queue", T0 + std::chrono::milliseconds(10 * i));
            EXPECT_TRUE(find(got, net::notice_kind::waiting)) << "answered at once";
            EXPECT_FALSE(find(got, net::notice_kind::paired)) << "not before the round";
        }
        out.clear();
        lobby.expire(T0 + 1s, out);
        std::vector<std::pair<int, int>> made;
        std::map<conn_id, net::notice> paired;
        for (const outgoing& o : out)
            if (auto n = net::parse_notice(o.text); n && n->kind == net::notice_kind::paired)
                paired[o.to] = *n;
        for (const auto& [conn, n] : paired) {
            if (n.who != TOP_SIDE) continue;
            const server::match* m = lobby.match_of(conn);
            ASSERT_TRUE(m);
            const int top = player_of[conn], bottom = player_of[m->conn[1]];
            made.emplace_back(top, bottom);
            // Each side hears the other's rating and name, then start.
            ASSERT_TRUE(paired.contains(m->conn[1]));
            EXPECT_EQ(paired[m->conn[1]].who, BOTTOM_SIDE);
            EXPECT_EQ(n.rating, static_cast<int>(c.ratings[bottom - 1]));
            EXPECT_EQ(n.name, "Player " + std::to_string(base + bottom));
            EXPECT_EQ(paired[m->conn[1]].name, "Player " + std::to_string(base + top));
            EXPECT_EQ(sent_to(conn).back(), "start");
        }
        std::sort(made.begin(), made.end());
        std::vector<std::pair<int, int>> expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(made, expected);
        EXPECT_EQ(lobby.queued(), c.ratings.size() - 2 * c.expected.size());
        for (auto& [player, conn] : conn_of) lobby.on_closed(conn, T0 + 2s, out);
        out.clear();
    }
}

TEST_F(queue_test, a_paired_match_plays_and_is_rated_for_both) {
    identify(1, 1);
    identify(2, 2);
    say(1, "queue");
    say(2, "queue");
    lobby.expire(T0 + 1s, out);
    const lines top = sent_to(1), bottom = sent_to(2);
    ASSERT_EQ(top.size(), 2u);  // paired, start: the counts held back are moot once paired
    const auto p = net::parse_notice(top[0]);
    ASSERT_TRUE(p && p->kind == net::notice_kind::paired);
    EXPECT_EQ(p->who, TOP_SIDE);
    EXPECT_EQ(bottom.back(), "start");
    EXPECT_EQ(lobby.queued(), 0u);
    // Played as a friend's match: six turns up the middle, the bottom side scores.
    for (int t = 0; t < 5; ++t) say(t % 2 == 0 ? 1 : 2, "turn 1", T0 + 2s);
    out.clear();
    const lines end = say(2, "turn 1", T0 + 2s);
    ASSERT_EQ(end.size(), 3u);
    EXPECT_EQ(end[1], "end bottom goal");
    EXPECT_EQ(end[2], "rated 1662 +162");
    EXPECT_EQ(sent_to(1), (lines{"played bottom 1", "end bottom goal", "rated 1338 -162"}));
    EXPECT_EQ(say(1, "player " + key_of(1) + " Player 1"), lines{"rating 1338 1"});
    // The rejoin token of "paired" finds the finished match: its end, then the rating it
    // brought that side.
    const lines late = say(5, "rejoin " + p->token);
    ASSERT_GE(late.size(), 2u);
    EXPECT_EQ(late[late.size() - 2], "end bottom goal");
    EXPECT_EQ(late.back(), "rated 1338 -162");
}

// Ratings after a run of rated matches, won by goal, by resignation and by forfeit, equal a
// replay of the same results through rating/glicko2, one rating period a match; each side
// hears its new rounded rating and the rounded change.
TEST_F(queue_test, ratings_follow_glicko2_one_period_a_match) {
    enum class how { goal_by_bottom, top_resigns, bottom_resigns, bottom_forfeits };
    struct played {
        int top, bottom;  // players; the first to queue plays top
        how ended;
    };
    const played matches[] = {
        {1, 2, how::goal_by_bottom}, {2, 3, how::top_resigns},    {3, 1, how::bottom_forfeits},
        {1, 2, how::bottom_resigns}, {2, 1, how::goal_by_bottom}, {3, 2, how::top_resigns},
    };
    std::map<int, glicko2_player> expected;
    for (int n = 1; n <= 3; ++n) expected[n] = {};
    time_point t = T0;
    conn_id next = 10;
    for (const played& m : matches) {
        const conn_id top = next++, bottom = next++;
        identify(top, m.top, t);
        identify(bottom, m.bottom, t);
        say(top, "queue", t);
        say(bottom, "queue", t + 1ms);
        t += 1s;
        lobby.expire(t, out);
        ASSERT_TRUE(lobby.match_of(top) && lobby.match_of(top) == lobby.match_of(bottom));
        ASSERT_EQ(lobby.match_of(top)->conn[0], top);
        const auto bottom_paired = find(sent_to(bottom), net::notice_kind::paired);
        ASSERT_TRUE(bottom_paired);
        out.clear();
        bool top_won = false;
        lines to_top, to_bottom;  // what each side heard
        switch (m.ended) {
        case how::goal_by_bottom:
            for (int i = 0; i < 6; ++i) {
                const conn_id mover = i % 2 == 0 ? top : bottom;
                const lines got = say(mover, "turn 1", t);
                (mover == top ? to_top : to_bottom)
                    .insert((mover == top ? to_top : to_bottom).end(), got.begin(), got.end());
            }
            break;
        case how::top_resigns: to_top = say(top, "resign", t); break;
        case how::bottom_resigns:
            to_bottom = say(bottom, "resign", t);
            top_won = true;
            break;
        case how::bottom_forfeits:
            lobby.on_closed(bottom, t, out);
            t += 121s;
            lobby.expire(t, out);
            top_won = true;
            break;
        }
        // The replay: both players as they stood before, one game each.
        const glicko2_player a = expected[m.top], b = expected[m.bottom];
        const glicko2_game for_top{b, top_won ? 1.0 : 0.0}, for_bottom{a, top_won ? 0.0 : 1.0};
        expected[m.top] = glicko2_update(a, std::span(&for_top, 1));
        expected[m.bottom] = glicko2_update(b, std::span(&for_bottom, 1));
        for (const std::string& line : sent_to(top)) to_top.push_back(line);
        for (const std::string& line : sent_to(bottom)) to_bottom.push_back(line);
        const auto rated = find(to_top, net::notice_kind::rated);
        ASSERT_TRUE(rated);
        EXPECT_EQ(rated->rating, std::lround(expected[m.top].rating));
        EXPECT_EQ(rated->change, std::lround(expected[m.top].rating) - std::lround(a.rating));
        const auto other = find(to_bottom, net::notice_kind::rated);
        EXPECT_EQ(other.has_value(), m.ended != how::bottom_forfeits) << "told only when connected";
        if (m.ended == how::bottom_forfeits) {
            // Back after its forfeit, the side hears the end and the rating it cost.
            const auto late = find(say(next++, "rejoin " + bottom_paired->token, t), net::notice_kind::rated);
            ASSERT_TRUE(late);
            EXPECT_EQ(late->rating, std::lround(expected[m.bottom].rating));
        }
        lobby.on_closed(top, t, out);
        lobby.on_closed(bottom, t, out);
        t += 1s;
    }
    std::map<int, long> games{{1, 4}, {2, 5}, {3, 3}};
    for (int n = 1; n <= 3; ++n) {
        EXPECT_NEAR(standing(n).first, expected[n].rating, 1e-9) << "player " << n;
        EXPECT_EQ(standing(n).second, games[n]) << "player " << n;
    }
}

TEST_F(queue_test, friend_matches_leave_ratings_alone) {
    identify(1, 1);
    identify(2, 2);
    const auto created = net::parse_notice(say(1, "create").at(0));
    ASSERT_TRUE(created);
    say(2, "join " + created->code);
    for (int i = 0; i < 5; ++i) say(i % 2 == 0 ? 1 : 2, "turn 1");
    out.clear();
    EXPECT_EQ(say(2, "turn 1"), (lines{"played bottom 1", "end bottom goal"})) << "no rated notice";
    EXPECT_EQ(sent_to(1), (lines{"played bottom 1", "end bottom goal"}));
    EXPECT_EQ(standing(1), (std::pair<double, long>{1500, 0}));
    EXPECT_EQ(standing(2), (std::pair<double, long>{1500, 0}));
}

// What the queue refuses, and what a refusal leaves as it was.
TEST_F(queue_test, refusals) {
    EXPECT_EQ(say(1, "queue"), lines{"refused not-identified"});
    EXPECT_EQ(say(1, "unqueue"), lines{"refused not-identified"});
    EXPECT_EQ(say(1, "leaderboard"), lines{"refused not-identified"});
    EXPECT_EQ(say(1, "player " + key_of(1).substr(1) + " Ann"), lines{"refused bad-key"});
    EXPECT_EQ(say(1, "player " + key_of(1) + " An"), lines{"refused bad-name"});
    EXPECT_EQ(say(1, "player " + key_of(1) + " Ann "), lines{"refused bad-name"});
    EXPECT_EQ(say(1, "queue"), lines{"refused not-identified"})
        << "a refused player request identifies nobody";
    identify(1, 1);
    EXPECT_EQ(say(1, "queue"), lines{"waiting 1 1"});
    EXPECT_EQ(say(1, "queue"), lines{"refused queued"});
    EXPECT_EQ(say(1, "create"), lines{"refused queued"});
    EXPECT_EQ(say(1, "join ABCDEFGH"), lines{"refused queued"});
    EXPECT_EQ(say(1, "player " + key_of(1) + " Other"), lines{"refused queued"});
    // The same player on a second connection is not queued again: it would meet itself.
    identify(2, 1);
    EXPECT_EQ(say(2, "queue"), lines{"refused queued"});
    EXPECT_EQ(lobby.queued(), 1u);
    // A player in a friend's match cannot queue.
    identify(3, 3);
    ASSERT_EQ(net::parse_notice(say(3, "create").at(0))->kind, net::notice_kind::created);
    EXPECT_EQ(say(3, "queue"), lines{"refused in-match"});
    lobby.expire(T0 + 5s, out);
    EXPECT_EQ(lobby.queued(), 1u) << "nobody to pair player 1 with";
    // A player in a rated match cannot queue on another connection until the match ends.
    identify(4, 4);
    say(4, "queue", T0 + 6s);
    lobby.expire(T0 + 7s, out);
    ASSERT_NE(lobby.match_of(4), nullptr);
    identify(5, 4, T0 + 8s);
    EXPECT_EQ(say(5, "queue", T0 + 8s), lines{"refused in-match"});
    say(4, "resign", T0 + 9s);
    EXPECT_EQ(say(5, "queue", T0 + 9s).at(0).rfind("waiting ", 0), 0u);
}

// Leaving the queue: by unqueue or by the connection closing; either way not paired after.
TEST_F(queue_test, unqueue_and_a_closed_connection_leave_the_queue) {
    identify(1, 1);
    identify(2, 2);
    identify(3, 3);
    say(1, "queue");
    EXPECT_EQ(say(1, "unqueue"), lines{"unqueued"});
    EXPECT_EQ(say(1, "unqueue"), lines{"unqueued"}) << "nothing to leave: answered all the same";
    say(2, "queue", T0 + 10ms);
    lobby.on_closed(2, T0 + 20ms, out);
    EXPECT_EQ(lobby.queued(), 0u);
    const lines got = say(3, "queue", T0 + 30ms);
    EXPECT_EQ(got, lines{"waiting 2 1"}) << "player 2 gone: two online, one waiting";
    lobby.expire(T0 + 2s, out);
    EXPECT_EQ(lobby.match_of(3), nullptr);
    EXPECT_EQ(lobby.match_of(1), nullptr);
    EXPECT_EQ(lobby.queued(), 1u);
}

// A lone waiter hears "waiting-long" once, at 120 s, and stays queued: a player who comes
// later is paired with it. The counts reach it at most once a second.
TEST_F(queue_test, a_lone_waiter_is_told_once_and_stays) {
    identify(1, 1);
    EXPECT_EQ(say(1, "queue"), lines{"waiting 1 1"});
    identify(2, 2, T0 + 200ms);
    identify(3, 3, T0 + 300ms);
    EXPECT_EQ(sent_to(1), lines{}) << "held back: told a moment ago";
    lobby.expire(T0 + 1s, out);
    EXPECT_EQ(sent_to(1), lines{"waiting 3 1"}) << "both changes in one notice";
    lobby.on_closed(3, T0 + 5s, out);
    EXPECT_EQ(sent_to(1), lines{"waiting 2 1"}) << "a second has passed: at once";
    lobby.expire(T0 + 119s, out);
    EXPECT_EQ(sent_to(1), lines{});
    lobby.expire(T0 + 120s, out);
    EXPECT_EQ(sent_to(1), lines{"waiting-long"});
    lobby.expire(T0 + 300s, out);
    EXPECT_EQ(sent_to(1), lines{}) << "once a queueing";
    EXPECT_EQ(lobby.queued(), 1u);
    say(2, "queue", T0 + 400s);
    lobby.expire(T0 + 401s, out);
    ASSERT_NE(lobby.match_of(1), nullptr);
    EXPECT_EQ(lobby.match_of(1), lobby.match_of(2));
    EXPECT_EQ(lobby.match_of(1)->conn[0], 1u) << "the older waiter plays top";
}

TEST_F(queue_test, leaderboard_lists_the_rated_best_first_and_the_askers_place) {
    for (int n = 1; n <= 4; ++n) identify(static_cast<conn_id>(n), n);
    set_rating(1, 1600.4);
    set_rating(2, 1700);
    set_rating(3, 1650);
    const lines board = say(4, "leaderboard");
    EXPECT_EQ(board, (lines{"leader 1 1700 1 Player 2", "leader 2 1650 1 Player 3",
                            "leader 3 1600 1 Player 1", "place 0 1500", "leaders-end"}))
        << "player 4 has no rated match: unranked";
    EXPECT_EQ(say(1, "leaderboard").at(3), "place 3 1600");
    // At most a hundred lines however many are rated.
    for (int n = 10; n < 115; ++n) {
        identify(static_cast<conn_id>(n), n);
        set_rating(n, 1000 + n);
    }
    const lines full = say(4, "leaderboard");
    ASSERT_EQ(full.size(), 102u);
    EXPECT_EQ(full[0], "leader 1 1700 1 Player 2");
    EXPECT_EQ(full[99].rfind("leader 100 ", 0), 0u);
}

// The key is in no log line and nowhere in the database's files; its SHA-256 is what the
// players table keeps, with the name beside it.
TEST_F(queue_test, the_key_is_stored_only_as_its_hash) {
    identify(1, 7);
    identify(2, 8);
    say(1, "queue");
    say(2, "queue");
    lobby.expire(T0 + 1s, out);
    say(1, "resign", T0 + 2s);
    for (const std::string& line : log) {
        EXPECT_EQ(line.find(key_of(7)), std::string::npos) << line;
        EXPECT_EQ(line.find(key_of(8)), std::string::npos) << line;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT key_hash, name FROM players ORDER BY name", -1, &q, nullptr),
              SQLITE_OK);
    std::vector<std::pair<std::string, std::string>> rows;
    while (sqlite3_step(q) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
                          reinterpret_cast<const char*>(sqlite3_column_text(q, 1)));
    sqlite3_finalize(q);
    sqlite3_close(db);
    // SHA-256("abcd0007" followed by 24 zeros), as sha256sum computes it.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(key_of(7), "abcd0007000000000000000000000000");
    EXPECT_EQ(rows[0].first, "94407e4b976afa4356e2338c0cb8693b379dd2761dcc65a554e79a944551085c");
    EXPECT_EQ(rows[0].first.size(), 64u);
    EXPECT_EQ(rows[0].second, "Player 7");
    for (const char* file : {"matches.db", "matches.db-wal"}) {
        std::ifstream in(dir / file, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        EXPECT_EQ(bytes.find(key_of(7)), std::string::npos) << file;
        EXPECT_EQ(bytes.find(key_of(8)), std::string::npos) << file;
    }
}

// A pass of the loop whose batch cannot be committed is taken back whole: the pairing it
// made is undone, both players wait on, and they are paired once the store writes again.
TEST_F(queue_test, a_pairing_not_committed_is_taken_back) {
    identify(1, 1);
    identify(2, 2);
    say(1, "queue");
    say(2, "queue");
    out.clear();
    lobby.begin_batch();
    lobby.expire(T0 + 1s, out);
    ASSERT_NE(lobby.match_of(1), nullptr);
    std::vector<outgoing> again;
    lobby.batch_failed("disk full", again);
    for (const outgoing& o : again) EXPECT_EQ(o.text.rfind("paired", 0), std::string::npos) << o.text;
    EXPECT_EQ(lobby.match_of(1), nullptr);
    EXPECT_EQ(lobby.match_of(2), nullptr);
    EXPECT_EQ(lobby.queued(), 2u);
    lobby.expire(T0 + 1s + server::lobby::STORE_RETRY, out);
    ASSERT_NE(lobby.match_of(1), nullptr);
    EXPECT_EQ(lobby.match_of(1), lobby.match_of(2));
    EXPECT_EQ(lobby.queued(), 0u);
    // A player identified in a batch taken back is not identified: its request was refused.
    lobby.begin_batch();
    identify(3, 3, T0 + 10s);
    again.clear();
    lobby.batch_failed("disk full", again);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].to, 3u);
    EXPECT_EQ(again[0].text, "refused unavailable");
    EXPECT_EQ(say(3, "queue", T0 + 11s), lines{"refused not-identified"});
}

}  // namespace
