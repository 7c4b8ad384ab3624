// A player's past matches in the lobby over a real store: which matches its history lists
// (played identified, friend or rated; never another player's, an unidentified side's or an
// expired room), newest first and at most 50, each from the player's own side; the turns of
// one given only to a player who played it; and a database from before the histories.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

std::string key_of(int n) {
    char key[33];
    std::snprintf(key, sizeof key, "%08x%024x", 0xbeef0000u + static_cast<unsigned>(n), 0u);
    return key;
}

class history_test : public ::testing::Test {
protected:
    scratch_folder dir{"history"};
    std::string db_path = (dir / "matches.db").string();
    server::match_store store{db_path};
    server::lobby lobby{{.max_rooms = 1000, .rejoin_window = 120s}, &store, [](const std::string&) {}};
    std::vector<outgoing> out;
    conn_id next_conn = 1;

    lines say(conn_id c, const std::string& text, time_point t = T0) {
        lobby.on_message(c, text, t, out);
        lines got;
        std::erase_if(out, [&](const outgoing& o) {
            if (o.to != c) return false;
            got.push_back(o.text);
            return true;
        });
        return got;
    }
    // A new connection, identified as player n ("Player n") unless n is 0.
    conn_id connect(int n) {
        const conn_id c = next_conn++;
        if (n != 0) {
            EXPECT_EQ(say(c, "player " + key_of(n) + " Player " + std::to_string(n)).at(0).rfind("rating", 0),
                      0u);
        }
        return c;
    }
    // A friend match of `creator` and `joiner` (0: a side that said no player): six turns
    // straight up the middle, the last in the top goal, or the creator resigning at once.
    void friend_match(int creator, int joiner, bool resign = false) {
        const conn_id top = connect(creator), bottom = connect(joiner);
        const auto created = net::parse_notice(say(top, "create").at(0));
        ASSERT_TRUE(created && created->kind == net::notice_kind::created);
        say(bottom, "join " + created->code);
        if (resign) {
            say(top, "resign");
        } else {
            for (int t = 0; t < 6; ++t) say(t % 2 == 0 ? top : bottom, "turn 1");
        }
        lobby.on_closed(top, T0, out);
        lobby.on_closed(bottom, T0, out);
        out.clear();
    }
    // The history of player n, parsed: every "past" line, and whether "history-end" closed it.
    std::vector<net::notice> history_of(int n) {
        const lines got = say(connect(n), "history");
        std::vector<net::notice> past;
        EXPECT_FALSE(got.empty());
        for (std::size_t i = 0; i < got.size(); ++i) {
            const auto notice = net::parse_notice(got[i]);
            EXPECT_TRUE(notice) << got[i];
            if (!notice) continue;
            if (i + 1 == got.size()) {
                EXPECT_EQ(notice->kind, net::notice_kind::history_end);
            } else {
                EXPECT_EQ(notice->kind, net::notice_kind::past) << got[i];
                past.push_back(*notice);
            }
        }
        return past;
    }
};

// Friend matches played identified, one side or both, and a rated one: each listed for its
// players from their own side, the rated one with the rating change the "rated" notice said.
TEST_F(history_test, lists_the_matches_a_player_played_from_its_side_newest_first) {
    friend_match(1, 0);        // player 1 top, a friend who said no name: bottom wins by goal
    friend_match(0, 0);        // nobody identified: nobody's
    friend_match(2, 1, true);  // player 2 top resigns against player 1
    {                          // an expired room of player 1's: no match played
        const conn_id c = connect(1);
        say(c, "create");
        say(c, "resign");
        lobby.on_closed(c, T0, out);
    }
    // A rated match: 1 queues first and plays top; six turns up, the bottom side (3) wins.
    const conn_id a = connect(1), b = connect(3);
    say(a, "queue");
    say(b, "queue", T0 + 1ms);
    lobby.expire(T0 + 1s, out);
    out.clear();
    std::optional<net::notice> rated;  // what player 3 was told after the end
    for (int t = 0; t < 6; ++t)
        for (const std::string& line : say(t % 2 == 0 ? a : b, "turn 1", T0 + 2s))
            if (auto n = net::parse_notice(line); n && n->kind == net::notice_kind::rated) rated = n;
    ASSERT_TRUE(rated);
    out.clear();

    const std::vector<net::notice> one = history_of(1);
    ASSERT_EQ(one.size(), 3u);
    // Newest first: the rated match, the resignation, the first friend match.
    EXPECT_TRUE(one[0].rated_match && one[0].rating_known);
    EXPECT_EQ(one[0].who, TOP_SIDE);
    EXPECT_FALSE(one[0].won);
    EXPECT_EQ(one[0].reason, net::end_reason::goal);
    EXPECT_EQ(one[0].name, "Player 3");
    EXPECT_EQ(one[0].change, -rated->change) << "two new players change by as much";
    EXPECT_EQ(one[1].who, BOTTOM_SIDE);
    EXPECT_TRUE(one[1].won);
    EXPECT_EQ(one[1].reason, net::end_reason::resign);
    EXPECT_FALSE(one[1].rated_match || one[1].rating_known);
    EXPECT_EQ(one[1].name, "Player 2");
    EXPECT_EQ(one[2].who, TOP_SIDE);
    EXPECT_FALSE(one[2].won);
    EXPECT_EQ(one[2].name, "") << "the friend said no name";
    EXPECT_GT(one[0].match, one[1].match);
    EXPECT_GT(one[1].match, one[2].match);
    for (const net::notice& p : one) EXPECT_GT(p.ended, 1700000000) << "when it ended, in seconds since 1970";

    const std::vector<net::notice> three = history_of(3);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].match, one[0].match);
    EXPECT_EQ(three[0].who, BOTTOM_SIDE);
    EXPECT_TRUE(three[0].won);
    EXPECT_EQ(three[0].rating, rated->rating);
    EXPECT_EQ(three[0].change, rated->change);
    EXPECT_EQ(three[0].name, "Player 1");
    EXPECT_EQ(history_of(2).size(), 1u);
    EXPECT_TRUE(history_of(4).empty()) << "a player who never played";
}

// Newest by its end, not by its start; at most the last 50.
TEST_F(history_test, the_last_fifty_by_their_end) {
    // Two rooms open at once: the first created ends last.
    const conn_id first = connect(1), second = connect(1), f1 = connect(0), f2 = connect(0);
    const auto c1 = net::parse_notice(say(first, "create").at(0));
    const auto c2 = net::parse_notice(say(second, "create").at(0));
    say(f1, "join " + c1->code);
    say(f2, "join " + c2->code);
    say(second, "resign");
    std::this_thread::sleep_for(20ms);  // the store keeps ends to the millisecond
    say(first, "resign");
    std::vector<net::notice> two = history_of(1);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LT(two[0].match, two[1].match) << "the match created first ended last";

    for (int i = 0; i < 55; ++i) friend_match(1, 0, true);
    const std::vector<net::notice> all = history_of(1);
    ASSERT_EQ(all.size(), static_cast<std::size_t>(net::MAX_PAST_MATCHES));
    for (std::size_t i = 1; i < all.size(); ++i) EXPECT_GT(all[i - 1].match, all[i].match);
}

// The turns of a match go only to a player who played it; any other number is refused as
// one that does not exist, and both requests want a player.
TEST_F(history_test, a_match_s_turns_go_only_to_its_players) {
    friend_match(1, 2);
    friend_match(3, 0, true);
    const std::vector<net::notice> one = history_of(1);
    ASSERT_EQ(one.size(), 1u);
    const std::string id = std::to_string(one[0].match);
    const lines turns = say(connect(2), "replay " + id);
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0], "turns " + id + " 1 1 1 1 1 1");
    EXPECT_EQ(say(connect(1), "replay " + id), turns);
    const std::string other = std::to_string(history_of(3).at(0).match);
    EXPECT_EQ(say(connect(3), "replay " + other), (lines{"turns " + other}));  // resigned before a turn
    // A match going on is no past match yet.
    const conn_id top = connect(1), bottom = connect(2);
    say(bottom, "join " + net::parse_notice(say(top, "create").at(0))->code);
    const std::string open = std::to_string(lobby.match_of(top)->id);
    struct refused_case {
        const char* what;
        int player;
        std::string match;
        std::string answer;
    };
    const refused_case cases[] = {
        {"another player's match", 2, other, "refused no-match"},
        {"no such match", 1, "999999", "refused no-match"},
        {"a match going on", 1, open, "refused no-match"},
        {"no player said", 0, id, "refused not-identified"},
    };
    for (const refused_case& c : cases)
        EXPECT_EQ(say(connect(c.player), "replay " + c.match), lines{c.answer}) << c.what;
    EXPECT_EQ(say(connect(0), "history"), lines{"refused not-identified"});
}

// A database written before the histories: its matches have no end time, its rated matches'
// players are in rated_matches alone. Opened now, those rated matches are listed (with no
// time and no rating change), and new matches are kept as usual.
TEST_F(history_test, a_database_from_before_lists_its_rated_matches) {
    const std::string old_path = (dir / "old.db").string();
    const std::string a = server::hash_player_key(key_of(1)), b = server::hash_player_key(key_of(2));
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(old_path.c_str(), &db), SQLITE_OK);
        const std::string sql =
            "CREATE TABLE matches(id INTEGER PRIMARY KEY, code TEXT, top_token TEXT NOT NULL, bottom_token "
            "TEXT, "
            "winner TEXT, reason TEXT);"
            "CREATE TABLE turns(match INTEGER NOT NULL REFERENCES matches(id), n INTEGER NOT NULL, steps "
            "TEXT NOT "
            "NULL, PRIMARY KEY(match, n));"
            "CREATE TABLE players(key_hash TEXT PRIMARY KEY, name TEXT NOT NULL, rating REAL NOT NULL "
            "DEFAULT 1500,"
            " deviation REAL NOT NULL DEFAULT 350, volatility REAL NOT NULL DEFAULT 0.06, games INTEGER NOT "
            "NULL "
            "DEFAULT 0, registered INTEGER NOT NULL);"
            "CREATE TABLE rated_matches(match INTEGER PRIMARY KEY REFERENCES matches(id), top_player TEXT "
            "NOT NULL,"
            " bottom_player TEXT NOT NULL, counted INTEGER NOT NULL DEFAULT 0);"
            "INSERT INTO players VALUES('" +
            a + "', 'Ann', 1600, 200, 0.06, 1, 1), ('" + b +
            "', 'Bob', 1400, 200, 0.06, 1, 2);"
            "INSERT INTO matches VALUES(7, NULL, 'aa', 'bb', 'top', 'resign');"
            "INSERT INTO rated_matches VALUES(7, '" +
            a + "', '" + b +
            "', 1);"
            "INSERT INTO matches VALUES(8, NULL, 'cc', 'dd', 'top', 'goal');";  // a friend match: nobody's
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    server::match_store old(old_path);
    const std::vector<server::past_match> bob = old.past_matches(b, net::MAX_PAST_MATCHES);
    ASSERT_EQ(bob.size(), 1u);
    EXPECT_EQ(bob[0].id, 7);
    EXPECT_EQ(bob[0].ended, 0);
    EXPECT_EQ(bob[0].played, BOTTOM_SIDE);
    EXPECT_EQ(bob[0].winner, TOP_SIDE);
    EXPECT_EQ(bob[0].reason, net::end_reason::resign);
    EXPECT_TRUE(bob[0].rated);
    EXPECT_FALSE(bob[0].rating_after);
    EXPECT_EQ(bob[0].opponent, "Ann");
    EXPECT_EQ(old.past_match_turns(a, 7), std::vector<net::turn_steps>{});
    EXPECT_FALSE(old.past_match_turns(a, 8));
    // A new match on the old database is kept with its end and its player.
    const std::int64_t id = old.create_match(server::hash_token("t"), "ABCDEFGH", a);
    old.join_match(id, server::hash_token("u"));
    old.finish_match(id, TOP_SIDE, net::end_reason::resign);
    const std::vector<server::past_match> ann = old.past_matches(a, net::MAX_PAST_MATCHES);
    ASSERT_EQ(ann.size(), 2u);
    EXPECT_EQ(ann[0].id, id);
    EXPECT_GT(ann[0].ended, 1700000000);
    EXPECT_FALSE(ann[0].rated);
}

}  // namespace
