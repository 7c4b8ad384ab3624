// The server's limits without a network: rates by connection and by address, the caps on
// connections and refusals, a request's whole path through them and the lobby on a stepped
// clock; and which file of the page a request target may name.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "server/guard.h"
#include "server/requests.h"
#include "server/web_files.h"
#include "tests/scratch_folder.h"

using namespace std::chrono_literals;
using server::guard;
using rate = server::guard::address_rate;
using time_point = server::clock::time_point;
namespace fs = std::filesystem;

namespace {

// A fixed start, so the tests step time by adding to it and never wait. It lies 1000 hours after a
// default time_point, so times a little before it are still valid.
const time_point T0 = time_point{} + 1000h;

TEST(token_bucket, a_burst_then_the_rate) {
    server::token_bucket b;
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(b.take(T0, 2, 5)) << i;
    EXPECT_FALSE(b.take(T0, 2, 5));
    EXPECT_FALSE(b.take(T0 + 400ms, 2, 5));
    EXPECT_TRUE(b.take(T0 + 600ms, 2, 5)) << "one token back after half a second";
    EXPECT_FALSE(b.take(T0 + 600ms, 2, 5));
    // From the 0.2 left at 600 ms, 1.4 s add 2.8 and make 3.0 of 5; by 3 s, 2.4 s have added 4.8
    // and the bucket is exactly full.
    EXPECT_FALSE(b.full(T0 + 2s, 2, 5));
    EXPECT_TRUE(b.full(T0 + 3s, 2, 5));
    // A rate of 0 means no limit: a thousand takes at one instant pass, although the burst is 1.
    server::token_bucket unlimited;
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(unlimited.take(T0, 0, 1));
}

TEST(guard, an_ipv6_network_counts_as_one_address) {
    struct key_case {
        const char* address;
        const char* key;
    };
    // An IPv4 address written in IPv6 form gets the key of the plain IPv4 one, so both spellings
    // share their limits. Other IPv6 addresses keep their first four groups, as in
    // 2001:db8:1:2:aaaa:bbbb:cccc:dddd to 2001:db8:1:2::/64.
    for (const key_case& k : {key_case{"10.0.0.1", "10.0.0.1"}, key_case{"::ffff:10.0.0.1", "10.0.0.1"},
                              key_case{"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
                              key_case{"2001:db8:1:2::1", "2001:db8:1:2::/64"},
                              key_case{"2001:db8:1:3::1", "2001:db8:1:3::/64"}, key_case{"::1", "::/64"}})
        EXPECT_EQ(server::address_key(k.address), k.key) << k.address;
    // With the connection rate turned off by 0, the cap of two open connections is the one thing
    // that can refuse here.
    guard g({.connections_per_address = 2, .connects_per_minute = 0});
    EXPECT_TRUE(g.admit(server::address_key("2001:db8:1:2::1"), T0));
    EXPECT_TRUE(g.admit(server::address_key("2001:db8:1:2::2"), T0));
    EXPECT_FALSE(g.admit(server::address_key("2001:db8:1:2:ffff::3"), T0))
        << "a fresh address of the same /64";
    EXPECT_TRUE(g.admit(server::address_key("2001:db8:1:3::1"), T0)) << "the next /64";
}

TEST(guard, connections_per_address) {
    guard g({.connections_per_address = 3, .connects_per_minute = 0});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(g.admit("10.0.0.1", T0));
    // A refused connection must not be counted: if it were, the count would be 4, the single close
    // below would leave 3, and the next admit would fail.
    EXPECT_FALSE(g.admit("10.0.0.1", T0));
    EXPECT_TRUE(g.admit("10.0.0.2", T0)) << "another address has its own count";
    g.closed("10.0.0.1", T0);
    EXPECT_TRUE(g.admit("10.0.0.1", T0));
    // closed() is owed once for each admitted connection, so three calls for the first address and
    // one for the second bring both counts to zero. The guard then has to drop the addresses, or
    // it would grow with every visitor.
    for (int i = 0; i < 3; ++i) g.closed("10.0.0.1", T0);
    g.closed("10.0.0.2", T0);
    EXPECT_EQ(g.addresses(), 0u) << "nothing kept of addresses gone";
}

TEST(guard, new_connections_per_minute) {
    // 60 a minute is one a second, with four at once. The cap on open connections is off, so the
    // refusal below comes from the rate.
    guard g({.connections_per_address = 0, .connects_per_minute = 60, .connect_burst = 4});
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(g.admit("a", T0));
        // Closing gives no token back. The guard has to remember the address's rate while it has
        // no connection open, or connecting and leaving in a loop would pass unlimited.
        g.closed("a", T0);
    }
    EXPECT_FALSE(g.admit("a", T0));
    EXPECT_TRUE(g.admit("a", T0 + 1s));
}

TEST(guard, requests_slowed_then_closed) {
    guard g({.messages_per_second = 1, .message_burst = 3, .slow_down_strikes = 4});
    // The record belongs to the caller, one for each connection, and carries its strikes from
    // request to request.
    server::connection_record c;
    ASSERT_TRUE(g.admit("a", T0));
    // Three pass on the burst and the next three are strikes one to three. A second later one
    // token is back and one request passes, but that pass does not clear the strikes, so the next
    // one too many is the fourth and closes.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.request(c, "a", rate::none, T0), guard::verdict::pass);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.request(c, "a", rate::none, T0), guard::verdict::slow_down);
    EXPECT_EQ(g.request(c, "a", rate::none, T0 + 1s), guard::verdict::pass);
    EXPECT_EQ(g.request(c, "a", rate::none, T0 + 1s), guard::verdict::close) << "the fourth strike";
}

TEST(guard, joins_limited_by_address_across_connections) {
    // The message rate is off, so the joins of the address decide alone: two at once, then 6 a
    // minute, one every 10 s.
    guard g({.messages_per_second = 0, .joins_per_minute = 6, .join_burst = 2});
    server::connection_record first, second;
    ASSERT_TRUE(g.admit("a", T0));
    ASSERT_TRUE(g.admit("a", T0));
    // The two connections have records of their own but share the address's two joins, so one join
    // each uses them up and both are slowed.
    EXPECT_EQ(g.request(first, "a", rate::joins, T0), guard::verdict::pass);
    EXPECT_EQ(g.request(second, "a", rate::joins, T0), guard::verdict::pass);
    EXPECT_EQ(g.request(first, "a", rate::joins, T0), guard::verdict::slow_down);
    EXPECT_EQ(g.request(second, "a", rate::joins, T0), guard::verdict::slow_down);
    EXPECT_EQ(g.request(second, "a", rate::none, T0), guard::verdict::pass) << "turns are no joins";
    EXPECT_EQ(g.request(first, "a", rate::joins, T0 + 10s), guard::verdict::pass);
}

TEST(guard, creates_limited_by_address_apart_from_joins) {
    // The bursts differ, one join and two creates, so a shared counter would show: after two
    // creates the join still passes.
    guard g({.messages_per_second = 0,
             .joins_per_minute = 6,
             .join_burst = 1,
             .creates_per_minute = 6,
             .create_burst = 2});
    server::connection_record first, second;
    ASSERT_TRUE(g.admit("a", T0));
    ASSERT_TRUE(g.admit("a", T0));
    EXPECT_EQ(g.request(first, "a", rate::creates, T0), guard::verdict::pass);
    EXPECT_EQ(g.request(second, "a", rate::creates, T0), guard::verdict::pass);
    EXPECT_EQ(g.request(first, "a", rate::creates, T0), guard::verdict::slow_down);
    EXPECT_EQ(g.request(second, "a", rate::joins, T0), guard::verdict::pass) << "joins count apart";
    // At 6 a minute, 10 s bring back one create, whichever of the address's connections asks for
    // it.
    EXPECT_EQ(g.request(second, "a", rate::creates, T0 + 10s), guard::verdict::pass);
    // The rate goes by the address passed with the request; "b" was never admitted and starts with
    // a full allowance of its own.
    EXPECT_EQ(g.request(first, "b", rate::creates, T0 + 10s), guard::verdict::pass) << "another address";
}

// answered() is told what became of each request and returns true when the connection has to be
// closed.
TEST(guard, refusals_counted_to_a_close) {
    guard g({.malformed_before_close = 3, .refused_before_close = 5});
    server::connection_record c;
    using kind = server::request_verdict::kind;
    const server::request_verdict malformed{kind::malformed}, accepted{kind::accepted},
        refused{kind::refused, net::refusal::no_room};
    EXPECT_FALSE(g.answered(c, malformed));
    EXPECT_FALSE(g.answered(c, malformed));
    EXPECT_TRUE(g.answered(c, malformed));
    // A fresh record, so the three malformed requests above do not count towards this bound.
    server::connection_record d;
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(g.answered(d, refused));
    // It also clears nothing: four refusals, an accepted request and one more refusal reach the
    // bound of five.
    EXPECT_FALSE(g.answered(d, accepted)) << "an accepted request counts nothing";
    EXPECT_TRUE(g.answered(d, refused));
}

// The server's own path for a request (take_message: the guard's rates, the lobby, the
// guard's count) under the default limits, on a clock the test steps: two connections of one
// address, as a code guesser and an accomplice.
class request_path : public ::testing::Test {
protected:
    // What connection c was told for `text` at t (its notices, or "(closed)" when the guard
    // closes it).
    std::vector<std::string> say(server::conn_id c, const std::string& text, time_point t) {
        std::vector<server::outgoing> out;
        const server::after_message next =
            server::take_message(limits, matches, records[c], "127.0.0.1", c, text, t, out);
        std::vector<std::string> answer;
        // Notices meant for other connections are dropped, so a test sees just what c itself was
        // sent.
        for (const server::outgoing& o : out)
            if (o.to == c) answer.push_back(o.text);
        // Comes after the notices: a connection closed for its refusals is still told of the last
        // one.
        if (next != server::after_message::read_on) answer.push_back("(closed)");
        return answer;
    }
    using told = std::vector<std::string>;

    // The counts and times in the tests on this fixture come from the default limits, so a change
    // to a default has to be made there too.
    guard limits{server::guard_limits{}};
    // There is no store and the log lines are thrown away, so no database takes part.
    server::lobby matches{{}, nullptr, [](const std::string&) {}};
    std::map<server::conn_id, server::connection_record> records;
};

TEST_F(request_path, guessing_room_codes_ten_joins_at_once_per_address_then_slow_down) {
    const server::conn_id guesser = 1, accomplice = 2;
    // Ten different codes that are well formed, so each gets as far as the lobby and is answered
    // "no-room" rather than "malformed".
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(say(guesser, "join ABCDEFG" + std::string(1, net::ROOM_CODE_LETTERS[i]), T0),
                  told{"refused no-room"})
            << i;
    EXPECT_EQ(say(guesser, "join ZZZZZZZZ", T0), told{"refused slow-down"});
    EXPECT_EQ(say(accomplice, "join ZZZZZZZY", T0), told{"refused slow-down"})
        << "the address's limit, not the connection's";
    EXPECT_EQ(say(accomplice, "resign", T0), told{"refused not-in-match"}) << "other requests pass";
    // 20 a minute: one join back every 3 s.
    EXPECT_EQ(say(guesser, "join ZZZZZZZZ", T0 + 2900ms), told{"refused slow-down"});
    // After 2.9 s the address has 2.9 / 3 = 0.97 of a join, not enough; after 3.1 s it has 1.03.
    // The refused tries in between cost nothing, and whichever connection asks first gets the
    // join.
    EXPECT_EQ(say(accomplice, "join ZZZZZZZY", T0 + 3100ms), told{"refused no-room"});
    EXPECT_EQ(say(guesser, "join ZZZZZZZZ", T0 + 3100ms), told{"refused slow-down"}) << "that one was taken";
}

TEST_F(request_path, rooms_created_and_given_up_ten_at_once_per_address_then_slow_down) {
    const server::conn_id creator = 1, accomplice = 2;
    // The two connections take turns, five creates each, so the limit reached afterwards cannot
    // belong to one connection.
    for (int i = 0; i < 10; ++i) {
        const server::conn_id c = i % 2 == 0 ? creator : accomplice;
        const told created = say(c, "create", T0);
        ASSERT_EQ(created.size(), 1u) << i;
        EXPECT_TRUE(created[0].starts_with("created ")) << i << ": " << created[0];
        // Resigning from a room nobody has joined ends it, which lets the same connection create
        // again. It does not give the create back to the address.
        EXPECT_EQ(say(c, "resign", T0), told{"end - expired"}) << i;
    }
    EXPECT_EQ(say(creator, "create", T0), told{"refused slow-down"});
    EXPECT_EQ(say(accomplice, "create", T0), told{"refused slow-down"})
        << "the address's limit, not the connection's";
    EXPECT_EQ(say(accomplice, "join ZZZZZZZY", T0), told{"refused no-room"}) << "joins count apart";
    // A little over 3 s later one create is back, and it goes through although this connection was
    // refused before.
    const told again = say(creator, "create", T0 + 3100ms);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(again[0].starts_with("created ")) << again[0];
}

TEST_F(request_path, refusals_and_unreadable_messages_counted_to_a_close) {
    // Malformed ones close after 8; the lobby's own refusals after 64 of any kind. Spread
    // over time, so the message rate never steps in.
    time_point t = T0;
    // The clock moves on within the argument, so each message comes a second after the last. Seven
    // are merely refused; the eighth, below, is refused and closes.
    for (int i = 1; i < 8; ++i) EXPECT_EQ(say(1, "hello", t += 1s), told{"refused malformed"}) << i;
    EXPECT_EQ(say(1, "hello", t += 1s), (told{"refused malformed", "(closed)"}));
    // Connection 2 has a record of its own and starts from nothing. "turn 1" is readable but comes
    // outside a match, so it counts as refused, not malformed: 63 pass on and the 64th closes.
    for (int i = 1; i < 64; ++i) EXPECT_EQ(say(2, "turn 1", t += 1s), told{"refused not-in-match"}) << i;
    EXPECT_EQ(say(2, "turn 1", t += 1s), (told{"refused not-in-match", "(closed)"}));
}

// A web root with a few files, a hidden one, a directory without an index, and links.
class web_root : public ::testing::Test {
protected:
    // Each file holds its own path as text. outside.txt is a real file next to the root, so the
    // refusals below are not just missing files.
    web_root() {
        fs::create_directories(base_ / "root" / "sub");
        for (const char* f : {"root/index.html", "root/kalvora.js", "root/sub/icon.png", "root/.secret",
                              "outside.txt", "root/a b.css"})
            std::ofstream(base_ / f) << f;
        // One link leads out of the root and must be refused; the other leads to a file inside and
        // is allowed. A check of the target's text alone could not tell them apart.
        fs::create_symlink(base_ / "outside.txt", base_ / "root" / "out-link");
        fs::create_symlink(base_ / "root" / "kalvora.js", base_ / "root" / "in-link.js");
    }
    std::string root() const { return (base_ / "root").string(); }
    // Gives the absolute path with links resolved, the form file_for_target answers in.
    // canonical() throws if the file is missing, so this is for files the fixture has made.
    std::string in_root(const char* f) const { return fs::canonical(base_ / "root" / f).string(); }

private:
    scratch_folder base_{"web"};
};

TEST_F(web_root, targets_inside_the_root_only) {
    struct target_case {
        const char* target;
        const char* file;  // under the root, or nullptr: refused
    };
    // Percent signs are decoded before the path is judged, so "%2e%2e" is refused like "..". A bad
    // or cut escape is refused ("/%zz", "/%4"), as are a NUL, a control character and a backslash
    // path. "/./index.html" is refused although it would lead to a real file. "/in-link.js" gives
    // the path of the file it links to, and a target that does not begin with "/" gives nothing.
    const target_case cases[] = {
        {"/", "index.html"},
        {"/index.html", "index.html"},
        {"/kalvora.js", "kalvora.js"},
        {"/kalvora.js?v=2&x=..", "kalvora.js"},
        {"/sub/icon.png", "sub/icon.png"},
        {"/a%20b.css", "a b.css"},
        {"/in-link.js", "kalvora.js"},
        {"/sub/", nullptr},  // no index there
        {"/sub", nullptr},   // a directory
        {"/missing.html", nullptr},
        {"/../outside.txt", nullptr},
        {"/sub/../../outside.txt", nullptr},
        {"/%2e%2e/outside.txt", nullptr},
        {"/%2E%2E/outside.txt", nullptr},
        {"/sub/..%2f..%2foutside.txt", nullptr},
        {"/..%5coutside.txt", nullptr},
        {"/sub\\..\\..\\outside.txt", nullptr},
        {"/.secret", nullptr},
        {"/%2esecret", nullptr},
        {"/./index.html", nullptr},
        {"//etc/passwd", nullptr},
        {"/out-link", nullptr},
        {"/index.html%00.png", nullptr},
        {"/%zz", nullptr},
        {"/%4", nullptr},
        {"/index.html%", nullptr},
        {"/%25", nullptr},
        {"/\x01", nullptr},
        {"index.html", nullptr},
        {"", nullptr},
        {"http://example.org/index.html", nullptr},
    };
    for (const target_case& c : cases) {
        const std::optional<std::string> got = server::file_for_target(root(), c.target);
        if (c.file) {
            // The result is an optional, and comparing it with a string also fails when it is
            // empty, so no separate check is needed.
            EXPECT_EQ(got, in_root(c.file)) << c.target;
        } else {
            EXPECT_EQ(got, std::nullopt) << c.target;
        }
    }
    EXPECT_EQ(server::file_for_target("", "/index.html"), std::nullopt) << "no web root, no files";
}

// The game's connection with no query or a shard letter alone; any other query on /play
// is a bad request; the rest is for the page's files.
TEST(web_files, the_game_s_address_takes_a_shard_letter_and_no_other_query) {
    using server::play_target;
    struct play_case {
        const char* target;
        play_target is;
    };
    // The path has to be exactly "/play": "/play/" and "/playground" go to the files. After a "?"
    // nothing but "shard=" and one accepted capital letter will do, so a bare "/play?" is a bad
    // query and not the same as no query.
    const play_case cases[] = {
        {"/play", play_target::play},
        {"/play?shard=A", play_target::play},
        {"/play?shard=Z", play_target::play},
        {"/play?shard=I", play_target::bad_query},  // no code starts with I
        {"/play?shard=a", play_target::bad_query},
        {"/play?shard=", play_target::bad_query},
        {"/play?shard=AB", play_target::bad_query},
        {"/play?room=ABCDEFGH", play_target::bad_query},
        {"/play?shard=A&room=ABCDEFGH", play_target::bad_query},
        {"/play?", play_target::bad_query},
        {"/play/", play_target::other},
        {"/playground", play_target::other},
        {"/", play_target::other},
        {"/kalvora/play?shard=A", play_target::other},
    };
    for (const play_case& c : cases) EXPECT_EQ(server::classify_play_target(c.target), c.is) << c.target;
}

// The type comes from the name's extension alone; the test creates no files. An unknown or missing
// extension gives the general binary type, and ".html" counts as a name that starts with a dot,
// not as an extension.
TEST(web_files, content_types) {
    EXPECT_EQ(server::content_type("/x/kalvora.html"), "text/html; charset=utf-8");
    EXPECT_EQ(server::content_type("kalvora.js"), "text/javascript; charset=utf-8");
    EXPECT_EQ(server::content_type("kalvora.wasm"), "application/wasm");
    EXPECT_EQ(server::content_type("kalvora.data"), "application/octet-stream");
    EXPECT_EQ(server::content_type("icon.png"), "image/png");
    EXPECT_EQ(server::content_type("page.css"), "text/css; charset=utf-8");
    EXPECT_EQ(server::content_type("kalvora.webmanifest"), "application/manifest+json");
    EXPECT_EQ(server::content_type("README"), "application/octet-stream");
    EXPECT_EQ(server::content_type(".html"), "application/octet-stream");
}

}  // namespace
