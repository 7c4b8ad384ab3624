// Hostile and broken clients against the real server program, each row with its documented
// result: refused with the connection kept (and the match unchanged), or closed. Two
// tables: messages on a WebSocket in a match or out of one, and connections that misbehave
// before or around the handshake. A match opened before the tables plays on after them,
// and a new one plays as on a quiet server.
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>

#include "tests/online_peer.h"
#include "tests/server_process.h"

using namespace online_test;

namespace {

// A match where the top side has played "1" (the ball on (6, 5), the bottom side to move),
// and a connection that plays no match.
struct arena {
    std::unique_ptr<peer> top, bottom, newcomer;
    std::string code, top_token, bottom_token;
};

// Creates a room, joins it, and plays the top side's first turn. Each notice this causes is read
// here, so the next one an actor reads belongs to the row's own action.
arena open_arena(unsigned short port) {
    arena a;
    a.top = std::make_unique<peer>(port);
    a.bottom = std::make_unique<peer>(port);
    a.newcomer = std::make_unique<peer>(port);
    a.top->send(create_request());
    const std::optional<net::notice> created = a.top->next();
    if (!created || created->kind != net::notice_kind::created) {
        // ASSERT macros need a function that returns void, so this records the failure and hands
        // back a half-filled arena. The caller has to check HasFailure() before it uses the match.
        ADD_FAILURE() << "no room";
        return a;
    }
    a.code = created->code;
    a.top_token = created->token;
    a.bottom->send(join_request(a.code));
    const std::optional<net::notice> joined = a.bottom->next();
    if (joined) a.bottom_token = joined->token;
    EXPECT_EQ(a.bottom->next_text(), "start");
    EXPECT_EQ(a.top->next_text(), "start");
    a.top->send(turn_request({1}));
    EXPECT_EQ(a.top->next_text(), "played top 1");
    EXPECT_EQ(a.bottom->next_text(), "played top 1");
    return a;
}

enum class who { top, bottom, newcomer };

struct message_case {
    const char* name;
    who actor;
    std::function<void(arena&, peer&)> act;
    const char* reply;  // the actor's next notice, or nullptr: none before the close
    bool closed;
    const char* logged = nullptr;  // for a close: why, as the log says it
    int code = 0;                  // for a close: the close frame's code
};

// Captures the text by value, since the function runs long after this call has returned. A
// std::string also keeps its length, so a NUL byte inside reaches the server.
std::function<void(arena&, peer&)> text(std::string t) {
    return [t](arena&, peer& p) { p.send_text(t); };
}
// Sends without reading in between, so the messages arrive as fast as possible and can run into
// the rate or the count of refusals.
std::function<void(arena&, peer&)> repeated(std::string t, int times) {
    return [t, times](arena&, peer& p) {
        for (int i = 0; i < times; ++i) p.send_text(t);
    };
}

// These three strings must stay above the table: it copies them during static initialization,
// which follows the order of definition within a file.
const std::string TOO_LONG = "turn " + std::string(3000, '3');
const std::string ONE_OVER = "turn " + std::string(net::MAX_MESSAGE - 4, '3');  // 2049 bytes
// 5 bytes of "turn " and 2043 digits make 2048, just within the bound, so the refusal comes from
// parsing and the connection is kept.
const std::string AT_BOUND = "turn " + std::string(net::MAX_MESSAGE - 5, '3');  // 2048 bytes, too many steps

const message_case MESSAGE_CASES[] = {
    {"a message over the size bound", who::bottom, text(TOO_LONG), nullptr, true, "over the size bound",
     1009},
    {"one byte over the size bound", who::bottom, text(ONE_OVER), nullptr, true, nullptr, 1009},
    {"at the size bound, too many steps", who::bottom, text(AT_BOUND), "refused malformed", false},
    {"no request at all", who::bottom, text("hello"), "refused malformed", false},
    {"an empty message", who::bottom, text(""), "refused malformed", false},
    {"a trailing space", who::bottom, text("turn 3 "), "refused malformed", false},
    {"upper case", who::bottom, text("TURN 3"), "refused malformed", false},
    {"a tab for the space", who::bottom, text("turn\t3"), "refused malformed", false},
    {"a NUL byte", who::bottom, text(std::string("turn 3\0", 7)), "refused malformed", false},
    {"UTF-8 digits", who::bottom, text("turn \xef\xbc\x93"), "refused malformed", false},
    {"direction 9", who::bottom, text("turn 39"), "refused malformed", false},
    {"two requests in one", who::bottom, text("turn 3 turn 3"), "refused malformed", false},
    {"a binary message", who::bottom, [](arena&, peer& p) { p.send_binary("turn 3"); }, nullptr, true,
     "a binary message", 1003},
    {"malformed again and again", who::bottom, repeated("x", 8), "refused malformed", true, "8 malformed",
     1008},
    {"back along the segment just used", who::bottom, text("turn 5"), "refused illegal-turn", false},
    {"a step after the turn ended", who::bottom, text("turn 32"), "refused illegal-turn", false},
    {"a second room while playing", who::bottom, text("create"), "refused already-in", false},
    {"joining the own room", who::bottom, [](arena& a, peer& p) { p.send(join_request(a.code)); },
     "refused already-in", false},
    {"a rejoin while playing", who::bottom, text("rejoin " + std::string(32, 'a')), "refused already-in",
     false},
    {"a flood of requests", who::bottom, repeated("turn 5", 100), "refused illegal-turn", true,
     "too many requests", 1008},
    {"the other side's turn", who::top, text("turn 3"), "refused not-your-turn", false},
    {"a replay of the turn just accepted", who::top, text("turn 1"), "refused not-your-turn", false},
    {"joining a full room", who::newcomer, [](arena& a, peer& p) { p.send(join_request(a.code)); },
     "refused room-full", false},
    {"an unknown room code", who::newcomer, text("join ABCDEFGH"), "refused no-room", false},
    {"a code with a look-alike letter", who::newcomer, text("join ABCDEFGO"), "refused malformed", false},
    {"a wrong token", who::newcomer, text("rejoin " + std::string(32, '0')), "refused bad-token", false},
    {"a token too short", who::newcomer, text("rejoin 0123"), "refused malformed", false},
    {"a token in upper case", who::newcomer, text("rejoin " + std::string(32, 'A')), "refused malformed",
     false},
    {"a turn outside any match", who::newcomer, text("turn 1"), "refused not-in-match", false},
    {"a turn after the end", who::newcomer,
     [](arena&, peer& p) {
         p.send(create_request());
         p.next();  // created
         p.send(resign_request());
         p.next();  // end - expired
         p.send(turn_request({1}));
     },
     "refused match-over", false},
};

class hostile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new server_process({"--join-rate", "0", "--connect-rate", "0", "--max-per-address", "0"});
    }
    static void TearDownTestSuite() { delete server_; }
    static server_process* server_;
};
server_process* hostile::server_ = nullptr;

TEST_F(hostile, each_message_refused_or_closed_as_documented_and_other_matches_play_on) {
    // A match before the table, left waiting for its bottom side through all of it.
    arena witness = open_arena(server_->port());
    for (const message_case& c : MESSAGE_CASES) {
        SCOPED_TRACE(c.name);
        arena a = open_arena(server_->port());
        ASSERT_FALSE(HasFailure());
        peer& actor = c.actor == who::top ? *a.top : c.actor == who::bottom ? *a.bottom : *a.newcomer;
        c.act(a, actor);
        if (c.reply) {
            EXPECT_EQ(actor.next_text(), c.reply);
        }
        if (c.closed) {
            EXPECT_TRUE(actor.closed());
            EXPECT_EQ(actor.close_code(), c.code);
            if (c.logged) {
                EXPECT_TRUE(server_->wait_for_log(c.logged));
            }
            if (c.actor == who::bottom) {
                EXPECT_EQ(a.top->next_text(), "away bottom");
            }
            continue;
        }
        // Kept, and nothing changed: the connection still answers, and the match goes on
        // from where it was.
        if (c.actor == who::newcomer) {
            actor.send(create_request());
            const std::optional<net::notice> n = actor.next();
            EXPECT_TRUE(n && (n->kind == net::notice_kind::created ||
                              (n->kind == net::notice_kind::refused && n->why == net::refusal::already_in)));
        }
        a.bottom->send(turn_request({3}));
        EXPECT_EQ(a.bottom->next_text(), "played bottom 3");
        EXPECT_EQ(a.top->next_text(), "played bottom 3");
    }
    // The witness plays on, and so does a new match: straight up the middle to a goal.
    witness.bottom->send(turn_request({1}));
    EXPECT_EQ(witness.top->next_text(), "played bottom 1");
    EXPECT_EQ(witness.bottom->next_text(), "played bottom 1");
    arena fresh = open_arena(server_->port());
    for (int t = 1; t < 6; ++t) {
        peer& mover = t % 2 == 1 ? *fresh.bottom : *fresh.top;
        mover.send(turn_request({1}));
        const std::string side = t % 2 == 1 ? "bottom" : "top";
        for (peer* p : {fresh.top.get(), fresh.bottom.get()})
            EXPECT_EQ(p->next_text(), "played " + side + " 1");
    }
    for (peer* p : {fresh.top.get(), fresh.bottom.get()}) EXPECT_EQ(p->next_text(), "end bottom goal");
}

// The second table: a server with short timeouts, a cap of 6 connections per address, and a
// join rate of 1 a minute (so a burst of 1 join and 1 create per address). A token comes back
// only after a minute, longer than all the waits of one block can take before one fails, so
// no slow machine sees one return mid-block. The default burst of 10, on a clock the test
// steps, is in server_guard_test.
constexpr int JOIN_BURST = 1;

// The second table: a server with the default limits but short timeouts, and a cap of 6
// connections per address.
const char* const UPGRADE =
    "Upgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n";

// With no line end in the response, find() gives npos and substr() returns it all, so an empty
// answer fails the comparison instead of throwing.
std::string status_line(const std::string& response) { return response.substr(0, response.find("\r\n")); }

TEST(hostile_connections, each_refused_or_closed_as_documented) {
    server_process server({"--handshake-seconds", "1", "--idle-seconds", "2", "--max-per-address", "6",
                           "--join-rate", "1", "--allow-origin", "https://kalvora.example.org"});
    const unsigned short port = server.port();
    const std::string host = "127.0.0.1:" + std::to_string(port);
    {
        SCOPED_TRACE("a page from another site: refused at the handshake");
        EXPECT_THROW(peer(port, "https://evil.example.com"), std::exception);
        const std::string r =
            http_exchange(port, "GET /play HTTP/1.1\r\nHost: " + host +
                                    "\r\nOrigin: http://evil.example.com\r\n" + UPGRADE + "\r\n");
        EXPECT_EQ(status_line(r), "HTTP/1.1 403 Forbidden");
    }
    {
        SCOPED_TRACE("a page served by this host, and one allowed by name: let in");
        peer own(port, "http://" + host);
        own.send(resign_request());
        EXPECT_EQ(own.next_text(), "refused not-in-match");
        peer named(port, "https://kalvora.example.org");
        named.send(resign_request());
        EXPECT_EQ(named.next_text(), "refused not-in-match");
    }
    {
        SCOPED_TRACE("half a request, then silence (slow loris): closed after the handshake time");
        raw_connection c(port);
        c.send("GET /play HTTP/1.1\r\nHost: " + host + "\r\n");
        EXPECT_TRUE(c.until_closed());
    }
    {
        SCOPED_TRACE("a request header over 8 KiB: answered 431 and closed");
        raw_connection c(port);
        c.send("GET /play HTTP/1.1\r\nHost: " + host + "\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n");
        const std::optional<std::string> answer = c.until_closed();
        ASSERT_TRUE(answer);
        EXPECT_EQ(status_line(*answer), "HTTP/1.1 431 Request Header Fields Too Large");
    }
    {
        SCOPED_TRACE("a WebSocket that never answers the server's pings: closed after the idle time");
        raw_connection c(port);
        c.send("GET /play HTTP/1.1\r\nHost: " + host + "\r\n" + UPGRADE + "\r\n");
        EXPECT_NE(c.until("\r\n\r\n").find("HTTP/1.1 101"), std::string::npos);
        EXPECT_TRUE(c.until_closed());
    }
    {
        SCOPED_TRACE("/play without the upgrade, and a method other than GET");
        EXPECT_EQ(status_line(http_exchange(port, "GET /play HTTP/1.1\r\nHost: " + host + "\r\n\r\n")),
                  "HTTP/1.1 426 Upgrade Required");
        EXPECT_EQ(status_line(http_exchange(port, "POST /x HTTP/1.1\r\nHost: " + host + "\r\n\r\n")),
                  "HTTP/1.1 405 Method Not Allowed");
    }
    {
        SCOPED_TRACE("more connections from one address than allowed: the one over is closed at once");
        std::vector<std::unique_ptr<peer>> open;
        for (int i = 0; i < 6; ++i) open.push_back(std::make_unique<peer>(port));
        EXPECT_THROW(peer{port}, std::exception);
        open.front()->send(resign_request());
        EXPECT_EQ(open.front()->next_text(), "refused not-in-match") << "those in are kept";
        open.pop_back();
        bool let_in = false;
        // The server counts the closed one out when it reads its end; try until it has.
        for (const auto until = std::chrono::steady_clock::now() + PATIENCE;
             !let_in && std::chrono::steady_clock::now() < until;) {
            try {
                peer again(port);
                let_in = true;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(20ms);
            }
        }
        EXPECT_TRUE(let_in);
    }
    {
        SCOPED_TRACE("guessing room codes: the burst of joins per address, then slow-down");
        peer guesser(port), accomplice(port);
        for (int i = 0; i < JOIN_BURST; ++i) {
            guesser.send(join_request("ABCDEFG" + std::string(1, net::ROOM_CODE_LETTERS[i])));
            EXPECT_EQ(guesser.next_text(), "refused no-room") << i;
        }
        guesser.send(join_request("ZZZZZZZZ"));
        EXPECT_EQ(guesser.next_text(), "refused slow-down");
        accomplice.send(join_request("ZZZZZZZY"));
        EXPECT_EQ(accomplice.next_text(), "refused slow-down") << "the address's limit, not the connection's";
        accomplice.send(resign_request());
        EXPECT_EQ(accomplice.next_text(), "refused not-in-match") << "other requests pass";
    }
    {
        SCOPED_TRACE("rooms created and given up over and over: the burst per address, then slow-down");
        peer creator(port), accomplice(port);
        for (int i = 0; i < JOIN_BURST; ++i) {
            peer& p = i % 2 == 0 ? creator : accomplice;
            p.send(create_request());
            const std::optional<net::notice> created = p.next();
            EXPECT_TRUE(created && created->kind == net::notice_kind::created) << i;
            p.send(resign_request());
            EXPECT_EQ(p.next_text(), "end - expired") << i;
        }
        creator.send(create_request());
        EXPECT_EQ(creator.next_text(), "refused slow-down");
        accomplice.send(create_request());
        EXPECT_EQ(accomplice.next_text(), "refused slow-down") << "the address's limit, not the connection's";
    }
    // After all of it the server still opens rooms for others (joins and creates from this
    // address wait for their rates; the first table shows whole matches after hostile ones).
    peer after(port, "", "127.0.0.2");
    after.send(create_request());
    const std::optional<net::notice> created = after.next();
    EXPECT_TRUE(created && created->kind == net::notice_kind::created);
}

}  // namespace
