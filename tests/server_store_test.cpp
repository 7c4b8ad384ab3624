// The match database: what is written comes back after the store is closed and opened
// again (as after a kill), open matches go back into a lobby whose sides rejoin with their
// tokens and play on, a restored side that never comes back forfeits, and a room nobody
// joined is kept as no result.
#include <sqlite3.h>

#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

#include "server/lobby.h"
#include "server/store.h"
#include "tests/scratch_folder.h"

using namespace std::chrono_literals;
using server::conn_id;
using server::match_store;
using server::outgoing;
using time_point = server::clock::time_point;

namespace {

// A fixed instant instead of the real clock: tests pass the time in, so a wait of 120 s is only an
// addition.
const time_point T0 = time_point{} + 1000h;
using lines = std::vector<std::string>;

class store_test : public ::testing::Test {
protected:
    std::string path() const { return (dir_ / "matches.db").string(); }

private:
    scratch_folder dir_{"store"};
};

TEST_F(store_test, round_trip) {
    const server::token_hash a = server::hash_token("a"), b = server::hash_token("b"),
                             c = server::hash_token("c");
    std::int64_t done = 0, going = 0, waiting = 0;
    {
        // The inner scope destroys the store, so everything checked further down is read from the
        // file by a second one.
        match_store s(path());
        done = s.create_match(a, "ABCDEFGH");
        s.join_match(done, b);
        // NO_SIDE as winner keeps the match open, despite the reason passed with it; turn 2 names
        // a winner and so closes the match.
        s.record_turn(done, 1, {1}, NO_SIDE, net::end_reason::goal);
        s.record_turn(done, 2, {3, 4}, TOP_SIDE, net::end_reason::lock);
        going = s.create_match(c, "JKMNPQRS");
        s.join_match(going, server::hash_token("d"));
        s.record_turn(going, 1, {5}, NO_SIDE, net::end_reason::goal);
        waiting = s.create_match(server::hash_token("e"), "TUVWXYZA");
    }
    match_store s(path());
    // The finished match is left out; the one still going and the one waiting for a joiner come in
    // order of creation.
    const std::vector<server::match> open = s.open_matches();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].id, going);
    EXPECT_EQ(open[0].code, "JKMNPQRS");
    EXPECT_TRUE(server::same_hash(open[0].tokens[0], c));
    EXPECT_TRUE(open[0].joined[1]);
    EXPECT_EQ(open[0].turns, (std::vector<net::turn_steps>{{5}}));
    EXPECT_EQ(open[1].id, waiting);
    EXPECT_FALSE(open[1].joined[1]);
    EXPECT_TRUE(open[1].turns.empty());

    const match_store::record r = s.read_match(done);
    EXPECT_EQ(r.turns, (std::vector<net::turn_steps>{{1}, {3, 4}}));
    EXPECT_EQ(r.winner, TOP_SIDE);
    EXPECT_EQ(r.reason, "lock");
    // The lookup is by the hash of a side's token: b joined the match, so it finds the bottom
    // side.
    const std::optional<match_store::finished_match> f = s.find_finished(b);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->id, done);
    EXPECT_EQ(f->who, BOTTOM_SIDE);
    EXPECT_EQ(f->reason, net::end_reason::lock);
    EXPECT_FALSE(s.find_finished(c)) << "a match going on is not finished";
    // A turn number written twice is refused, and leaves the match as it was.
    EXPECT_THROW(s.record_turn(going, 1, {7}, TOP_SIDE, net::end_reason::goal), std::runtime_error);
    // The refused call also named a winner, so both are checked: the match keeps turn {5}, not
    // {7}, and stays open.
    EXPECT_EQ(s.read_match(going).turns, (std::vector<net::turn_steps>{{5}}));
    EXPECT_EQ(s.read_match(going).winner, NO_SIDE);
}

// A lobby over the store at path, with what each connection was sent.
struct stored_lobby {
    explicit stored_lobby(const std::string& path) : store(path) {}
    // Member order matters: the lobby is given the address of store and a callback into log, so
    // both have to be built before it and destroyed after it. For the same reason the object must
    // stay where it was built.
    match_store store;
    std::vector<std::string> log;
    server::lobby lobby{{.max_rooms = 100, .rejoin_window = 120s}, &store, [this](const std::string& l) {
                            log.push_back(l);
                        }};
    std::vector<outgoing> out;
    // Returns only what went to c; messages for other connections stay in out until sent_to asks
    // for them.
    lines say(conn_id c, const std::string& text, time_point t = T0) {
        lobby.on_message(c, text, t, out);
        return sent_to(c);
    }
    lines sent_to(conn_id c) {
        lines got;
        // One pass both collects and removes, so each message is handed out once and the next call
        // sees only newer ones.
        std::erase_if(out, [&](const outgoing& o) {
            if (o.to != c) return false;
            got.push_back(o.text);
            return true;
        });
        return got;
    }
};

TEST_F(store_test, open_matches_come_back_and_play_on) {
    std::string top, bottom, waiting_code, waiting_token;
    {
        stored_lobby before(path());
        const std::optional<net::notice> created = net::parse_notice(before.say(1, "create").at(0));
        top = created->token;
        bottom = net::parse_notice(before.say(2, "join " + created->code).at(0))->token;
        before.say(1, "turn 1");
        before.say(2, "turn 3");
        const std::optional<net::notice> w = net::parse_notice(before.say(3, "create").at(0));
        waiting_code = w->code;
        waiting_token = w->token;
    }  // gone without a word, as a killed server
    stored_lobby after(path());
    // Has to come before any rejoin: the new lobby starts without rooms, and its sides are known
    // only by what the store kept.
    after.lobby.restore(after.store.open_matches(), T0);
    EXPECT_EQ(after.lobby.rooms(), 2u);
    // The state line replays both sides' turns, 1 from the top and 3 from the bottom; the bottom
    // is away until its own rejoin.
    EXPECT_EQ(after.say(11, "rejoin " + top), (lines{"state top 1 3", "away bottom"}));
    EXPECT_EQ(after.say(12, "rejoin " + bottom), lines{"state bottom 1 3"});
    EXPECT_EQ(after.sent_to(11), lines{"back bottom"});
    // Two turns are on record, so the top moves next; the lobby has to work that out from the
    // restored turns.
    EXPECT_EQ(after.say(12, "turn 1"), lines{"refused not-your-turn"});
    EXPECT_EQ(after.say(11, "turn 1"), lines{"played top 1"});
    // The room that waited still waits for its code.
    const lines joined = after.say(14, "join " + waiting_code);
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[1], "start");
    EXPECT_EQ(joined[2], "away top") << "its creator has not come back yet";
    EXPECT_EQ(after.say(13, "rejoin " + waiting_token), (lines{"state top"}));
    EXPECT_EQ(after.sent_to(14), lines{"back top"});
}

TEST_F(store_test, a_restored_side_that_never_comes_back_forfeits) {
    std::string top;
    std::int64_t id = 0;
    {
        stored_lobby before(path());
        const std::optional<net::notice> created = net::parse_notice(before.say(1, "create").at(0));
        top = created->token;
        before.say(2, "join " + created->code);
        before.say(1, "turn 1");
        id = before.lobby.match_of(1)->id;
    }
    {
        stored_lobby after(path());
        after.lobby.restore(after.store.open_matches(), T0);
        EXPECT_EQ(after.say(11, "rejoin " + top, T0 + 10s).at(0), "state top 1");
        // The window runs from the restore at T0, so at T0 + 120 s it has run out for the bottom;
        // the top, back after 10 s, wins.
        after.lobby.expire(T0 + 120s, after.out);
        EXPECT_EQ(after.sent_to(11), lines{"end top forfeit"});
        EXPECT_EQ(after.store.read_match(id).reason, "forfeit");
    }
    // And after one more restart, the token still tells how it ended.
    stored_lobby later(path());
    // A forfeit closes the match in the store, so no room comes back; the reply to the rejoin has
    // to come from the finished record.
    later.lobby.restore(later.store.open_matches(), T0);
    EXPECT_EQ(later.lobby.rooms(), 0u);
    EXPECT_EQ(later.say(21, "rejoin " + top), (lines{"state top 1", "end top forfeit"}));
}

// A stored turn that is not a turn's steps (a row changed by hand, a damaged page): the store
// refuses to read it, saying which match and turn, instead of taking it for steps. The server
// then stops at start with that reason (fault_test).
TEST_F(store_test, a_damaged_stored_turn_is_refused_with_its_match_and_turn) {
    const struct {
        const char* steps;
        const char* why;
    } cases[] = {
        {"39", "direction 9"}, {"3a", "not a digit"}, {"0", "direction 0"},
        {"", "no steps"},      {"3 4", "a space"},    {"-1", "a sign"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        std::int64_t id = 0;
        {
            match_store s(path());
            id = s.create_match(server::hash_token("a"), "ABCDEFGH");
            s.join_match(id, server::hash_token("b"));
            s.record_turn(id, 1, {1}, NO_SIDE, net::end_reason::goal);
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
        const std::string damage =
            "INSERT INTO turns(match, n, steps) VALUES(" + std::to_string(id) + ", 2, '" + c.steps + "')";
        EXPECT_EQ(sqlite3_exec(db, damage.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        match_store s(path());
        const std::string expected =
            "match " + std::to_string(id) + ", turn 2: the stored steps \"" + c.steps + "\" are not a turn";
        for (const auto& read : std::initializer_list<std::function<void()>>{[&] { s.open_matches(); },
                                                                             [&] { s.read_match(id); }}) {
            try {
                read();
                ADD_FAILURE() << "read as a turn";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), expected);
            }
        }
        // Fixed by hand, the match reads again: nothing else was harmed.
        sqlite3* fix = nullptr;
        ASSERT_EQ(sqlite3_open(path().c_str(), &fix), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(fix, "DELETE FROM turns WHERE n = 2", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(fix);
        EXPECT_EQ(s.read_match(id).turns, (std::vector<net::turn_steps>{{1}}));
    }
}

// However a room ends before anyone joined it, no side won it: it is kept with no winner,
// is no open match at the next start, and its creator's token tells how it ended.
// A new database beside a shared store that already holds this shard's matches up to 41
// numbers its own from 42, and the number kept for it is no match: nothing to restore, list
// or rejoin. A database already past that number is left as it is.
TEST_F(store_test, a_new_database_numbers_past_the_shared_stores_matches) {
    const std::string key(64, 'a');
    {
        match_store s(path());
        EXPECT_TRUE(s.number_past(41));
        EXPECT_FALSE(s.number_past(41));
        EXPECT_FALSE(s.number_past(7));
        const std::int64_t first = s.create_match(server::hash_token("a"), "ABCDEFGH", key);
        EXPECT_EQ(first, 42);
        s.join_match(first, server::hash_token("b"));
        s.record_turn(first, 1, {5}, NO_SIDE, net::end_reason::goal);
    }
    match_store s(path());
    const std::vector<server::match> open = s.open_matches();
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].id, 42);
    EXPECT_FALSE(s.find_finished(server::hash_token("")));
    EXPECT_TRUE(s.past_matches(key, 50).empty());
    EXPECT_EQ(s.create_match(server::hash_token("c"), "JKMNPQRS"), 43);
}

TEST_F(store_test, a_room_nobody_joined_is_kept_as_no_result) {
    const struct {
        const char* name;
        std::function<void(stored_lobby&)> end;
        lines creator_told;
    } cases[] = {
        {"its time ran out", [](stored_lobby& l) { l.lobby.expire(T0 + 600s, l.out); }, {"end - expired"}},
        {"its creator left and stayed away",
         [](stored_lobby& l) {
             l.lobby.on_closed(1, T0, l.out);
             l.lobby.expire(T0 + 120s, l.out);
         },
         {}},
        {"its creator gave it up",
         [](stored_lobby& l) { l.lobby.on_message(1, "resign", T0, l.out); },
         {"end - expired"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string db = path() + std::to_string(n++);
        std::string token;
        {
            stored_lobby l(db);
            token = net::parse_notice(l.say(1, "create").at(0))->token;
            c.end(l);
            EXPECT_EQ(l.sent_to(1), c.creator_told);
            EXPECT_EQ(l.lobby.rooms(), 0u);
            const match_store::record r = l.store.read_match(1);
            EXPECT_EQ(r.winner, NO_SIDE);
            EXPECT_EQ(r.reason, "expired");
        }
        stored_lobby after(db);
        EXPECT_TRUE(after.store.open_matches().empty());
        EXPECT_EQ(after.say(2, "rejoin " + token), (lines{"state top", "end - expired"}));
    }
}

}  // namespace
