// The server's address as --server and the page give it: ws:// or wss://HOST[:PORT][/PATH],
// read strictly, a table of what is taken and what is refused.
#include <gtest/gtest.h>

#include "link/ws_url.h"

namespace {

struct taken {
    const char* text;
    ws_url url;
};

TEST(ws_url, addresses_taken_with_their_parts) {
    const taken cases[] = {
        {"ws://127.0.0.1:7613/play", {"127.0.0.1", 7613, "/play"}},
        {"ws://localhost/play", {"localhost", 80, "/play"}},
        {"ws://example.org", {"example.org", 80, "/"}},
        {"ws://example.org:8080", {"example.org", 8080, "/"}},
        {"WS://Example.ORG:1/", {"Example.ORG", 1, "/"}},
        {"ws://game-server.example.org:65535/a/b?x=1&y=%2F",
         {"game-server.example.org", 65535, "/a/b?x=1&y=%2F"}},
        {"ws://[::1]:7613/play", {"::1", 7613, "/play"}},
        {"ws://[2001:db8::7]/play", {"2001:db8::7", 80, "/play"}},
        {"ws://host?join", {"host", 80, "/?join"}},
        {"ws://10.0.0.255:80/", {"10.0.0.255", 80, "/"}},
        // Over TLS: port 443 unless given, the path as for ws://.
        {"wss://example.org/kalvora/play", {"example.org", 443, "/kalvora/play", true}},
        {"WSS://[::1]:8443/play", {"::1", 8443, "/play", true}},
        {"wss://127.0.0.1:80", {"127.0.0.1", 80, "/", true}},
    };
    for (const taken& c : cases) {
        const std::optional<ws_url> u = parse_ws_url(c.text);
        // Must stop the test here, since the next line dereferences the optional, which is
        // undefined when it is empty.
        ASSERT_TRUE(u.has_value()) << c.text;
        EXPECT_EQ(*u, c.url) << c.text;
    }
}

TEST(ws_url, anything_else_is_refused_whole) {
    const char* cases[] = {
        "",
        "ws:/host/play",
        "ws//host",
        "wss:/host/play",
        "wss://",
        "wss://host:0/play",
        "wss://user@host/play",
        "wsss://host/play",
        "https://host/play",
        "http://host/play",
        "ws://",
        "ws:///play",
        "ws://:7613/play",
        "ws://host:/play",
        "ws://host:0/play",
        "ws://host:65536/play",
        "ws://host:123456/play",
        "ws://host:76a/play",
        "ws://user@host/play",
        "ws://user:pw@host/play",
        "ws://host/play#part",
        "ws://host/pl ay",
        "ws://ho st/play",
        "ws://host/play\n",
        "ws://host/\x7f",
        "ws://host/caf\xc3\xa9",
        "ws://host/%2",
        "ws://host/%zz",
        "ws://host/a\\b",
        "ws://-host/play",
        "ws://host-/play",
        "ws://host..org/play",
        "ws://.host/play",
        "ws://host./play",
        "ws://ho_st/play",
        "ws://256.1.1.1/play",
        "ws://1.2.3/play",
        "ws://01.2.3.4/play",
        "ws://1.2.3.4.5/play",
        "ws://[::1/play",
        "ws://[host]/play",
        "ws://[::1]x/play",
        "ws://[]/play",
        " ws://host/play",
    };
    // The quotes in the message make an empty address or a leading space visible.
    for (const char* c : cases) EXPECT_FALSE(parse_ws_url(c).has_value()) << '"' << c << '"';
}

TEST(ws_url, a_long_address_is_refused_at_the_limit) {
    const std::string base = "ws://host/";
    // The base is 10 characters, so the padding brings the address to exactly MAX_URL_LENGTH,
    // which is still taken; one more is refused.
    EXPECT_TRUE(parse_ws_url(base + std::string(MAX_URL_LENGTH - base.size(), 'a')));
    EXPECT_FALSE(parse_ws_url(base + std::string(MAX_URL_LENGTH - base.size() + 1, 'a')));
    // This address and the next differ by one letter, which pins the longest label at 63, the
    // limit DNS sets.
    EXPECT_FALSE(parse_ws_url("ws://" + std::string(64, 'a') + ".org/"));  // a label of 64
    EXPECT_TRUE(parse_ws_url("ws://" + std::string(63, 'a') + ".org/"));
}

TEST(ws_url, the_host_header_brackets_ipv6_and_names_the_port) {
    // Parsing removed the brackets, so they must be put back, or the port's colon would look like
    // part of the address. The default port is written out too.
    EXPECT_EQ(ws_host_header(*parse_ws_url("ws://[::1]/play")), "[::1]:80");
    EXPECT_EQ(ws_host_header(*parse_ws_url("ws://127.0.0.1:7613/play")), "127.0.0.1:7613");
}

// Joins and rejoins carry the code's first letter alone, for a balancer to route by; a
// create carries nothing.
TEST(ws_url, a_join_s_address_names_the_code_s_shard_letter_alone) {
    struct shard_case {
        const char *server, *code, *address;
    };
    // The letter is added with "?", or with "&" when the address already has a query; an empty
    // code leaves the address unchanged.
    const shard_case cases[] = {
        {"ws://127.0.0.1:7613/play", "KBCDEFGH", "ws://127.0.0.1:7613/play?shard=K"},
        {"wss://games.example.org/kalvora/play", "ZZZZZZZZ", "wss://games.example.org/kalvora/play?shard=Z"},
        {"ws://host/play?v=1", "MBCDEFGH", "ws://host/play?v=1&shard=M"},
        {"ws://127.0.0.1:7613/play", "", "ws://127.0.0.1:7613/play"},
    };
    for (const shard_case& c : cases) {
        const std::string address = shard_address(c.server, c.code);
        EXPECT_EQ(address, c.address) << c.server << " " << c.code;
        // The extended address must still pass the strict parser.
        EXPECT_TRUE(parse_ws_url(address)) << address;
    }
}

}  // namespace
