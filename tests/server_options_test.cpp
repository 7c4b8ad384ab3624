// The server's command line read by parse_server_options: one table of argument lists, each
// with the settings it gives (the defaults, changed as the row says) or the mistake it is.
// The program's own answer (help text, status 2) is in server_match_test.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "server/options.h"

using namespace std::chrono_literals;
using server::parsed_command_line;
using server::server_options;
using action = parsed_command_line::action;

namespace {

// One row of the table: an argument list without the program name, the action it must lead to, and
// either the settings or the message that goes with that action.
struct option_case {
    std::vector<std::string> args;
    action what;
    // A row that is not for serve leaves this empty, and calling an empty std::function throws, so
    // the test must not reach the call for such rows. A serve row needs one even when nothing
    // changes, as the row with no arguments shows.
    std::function<void(server_options&)> change = {};  // for serve: what differs from the defaults
    // Compared in full for every row, so the empty default also demands that help, version and
    // serve rows give no message. An unknown word at the end of the line shares its message with a
    // missing value; with another word after it, it is plainly an unknown option.
    const char* error = "";                            // for a mistake: the message
};

// Rows state only differences, so they pin defaults too: "[::1]:7613" changes just the address,
// which makes 7613 the default port, and the address loses its brackets. When --listen comes twice
// the later one wins. Help and version end the reading, so "--version --frobnicate" is no mistake.
const option_case CASES[] = {
    {{}, action::serve, [](server_options&) {}},
    {{"--listen", "0.0.0.0:80"},
     action::serve,
     [](server_options& o) {
         o.network.address = "0.0.0.0";
         o.network.port = 80;
     }},
    {{"--listen", "[::1]:7613"}, action::serve, [](server_options& o) { o.network.address = "::1"; }},
    {{"--listen", "127.0.0.1:1", "--listen", "127.0.0.1:0"},
     action::serve,
     [](server_options& o) { o.network.port = 0; }},
    {{"--database", "m.db"}, action::serve, [](server_options& o) { o.database = "m.db"; }},
    {{"--log-turns", "--database", "m.db"},  // a switch: what follows is the next option
     action::serve,
     [](server_options& o) {
         o.log_turns = true;
         o.database = "m.db";
     }},
    {{"--rejoin-seconds", "0", "--room-seconds", "86400"},
     action::serve,
     [](server_options& o) {
         // Both ends of the range are accepted: 0 for the rejoin window and 86400 for the room
         // window. The room window starts at 1, and its 0 is among the mistakes below.
         o.limits.rejoin_window = 0s;
         o.limits.room_window = 86400s;
     }},
    {{"--web-root", "page", "--allow-origin", "https://a.example", "--allow-origin", "https://b.example"},
     action::serve,
     [](server_options& o) {
         o.network.web_root = "page";
         // A repeated --allow-origin adds to the list, where a repeated --listen replaces the
         // earlier value.
         o.network.allowed_origins = {"https://a.example", "https://b.example"};
     }},
    {{"--tls-key", "key.pem", "--tls-cert", "cert.pem"},
     action::serve,
     [](server_options& o) {
         // The key comes first on this command line: the two options need each other but may stand
         // in either order.
         o.network.tls_cert = "cert.pem";
         o.network.tls_key = "key.pem";
     }},
    {{"--shard", "Z"}, action::serve, [](server_options& o) { o.limits.shard = 'Z'; }},
    {{"--players-db", "postgresql:///kalvora", "--shard", "B"},
     action::serve,
     [](server_options& o) {
         o.players_db = "postgresql:///kalvora";
         // The shard follows --players-db here, so the check that both are given can only be made
         // once the whole line is read.
         o.limits.shard = 'B';
     }},
    {{"--max-per-address", "0", "--max-rooms", "1"},
     action::serve,
     [](server_options& o) {
         // Zero is a valid value here, while --max-rooms takes nothing below 1.
         o.network.limits.connections_per_address = 0;
         o.limits.max_rooms = 1;
     }},
    {{"--connect-rate", "1"},
     action::serve,
     [](server_options& o) {
         o.network.limits.connects_per_minute = 1;
         o.network.limits.connect_burst = 1;  // never less than one at once
     }},
    {{"--join-rate", "30"},
     action::serve,
     [](server_options& o) {
         // One option sets two rates, joins and creates, and both bursts with them.
         o.network.limits.joins_per_minute = o.network.limits.creates_per_minute = 30;
         // The burst is half the rate: 30 a minute gives 15 at once.
         o.network.limits.join_burst = o.network.limits.create_burst = 15;
     }},
    {{"--join-rate", "0"},
     action::serve,
     [](server_options& o) {
         o.network.limits.joins_per_minute = o.network.limits.creates_per_minute = 0;
         // Half of 0 would be 0, but the burst stays at 1 even when the rate is 0.
         o.network.limits.join_burst = o.network.limits.create_burst = 1;
     }},
    {{"--message-rate", "5"},
     action::serve,
     [](server_options& o) {
         o.network.limits.messages_per_second = 5;
         // Messages get a burst of twice the rate, 5 a second giving 10, unlike the halved burst
         // of joins.
         o.network.limits.message_burst = 10;
     }},
    {{"--handshake-seconds", "1", "--idle-seconds", "3600"},
     action::serve,
     [](server_options& o) {
         o.network.handshake_timeout = 1s;
         o.network.idle_timeout = 3600s;
     }},
    {{"--help"}, action::help},
    {{"--version"}, action::version},
    {{"--max-rooms", "5", "--help"}, action::help},
    {{"--version", "--frobnicate"}, action::version},
    {{"--frobnicate", "1"}, action::mistake, {}, "unknown option: --frobnicate"},
    {{"--tls-cert", "cert.pem"}, action::mistake, {}, "--tls-cert and --tls-key go together"},
    {{"--tls-key", "key.pem", "--listen", "127.0.0.1:1"},
     action::mistake,
     {},
     "--tls-cert and --tls-key go together"},
    {{"--frobnicate"}, action::mistake, {}, "unknown option or missing value: --frobnicate"},
    {{"--listen"}, action::mistake, {}, "unknown option or missing value: --listen"},
    {{"--help", "--x"}, action::help},
    {{"--listen", "127.0.0.1"}, action::mistake, {}, "--listen wants ADDR:PORT, not 127.0.0.1"},
    {{"--listen", ":80"}, action::mistake, {}, "--listen wants ADDR:PORT, not :80"},
    {{"--listen", "127.0.0.1:65536"}, action::mistake, {}, "--listen wants ADDR:PORT, not 127.0.0.1:65536"},
    {{"--listen", "127.0.0.1:8o"}, action::mistake, {}, "--listen wants ADDR:PORT, not 127.0.0.1:8o"},
    {{"--rejoin-seconds", "-1"}, action::mistake, {}, "--rejoin-seconds wants 0 to 86400 seconds"},
    {{"--rejoin-seconds", "86401"}, action::mistake, {}, "--rejoin-seconds wants 0 to 86400 seconds"},
    {{"--room-seconds", "0"}, action::mistake, {}, "--room-seconds wants 1 to 86400 seconds"},
    {{"--max-rooms", "0"}, action::mistake, {}, "--max-rooms wants 1 to 10000000"},
    {{"--max-rooms", "10000001"}, action::mistake, {}, "--max-rooms wants 1 to 10000000"},
    {{"--shard", "I"}, action::mistake, {}, "--shard wants one letter of ABCDEFGHJKMNPQRSTUVWXYZ"},
    {{"--shard", "a"}, action::mistake, {}, "--shard wants one letter of ABCDEFGHJKMNPQRSTUVWXYZ"},
    {{"--shard", "AB"}, action::mistake, {}, "--shard wants one letter of ABCDEFGHJKMNPQRSTUVWXYZ"},
    {{"--shard", ""}, action::mistake, {}, "--shard wants one letter of ABCDEFGHJKMNPQRSTUVWXYZ"},
    {{"--players-db", "postgresql:///kalvora"},
     action::mistake,
     {},
     "--players-db wants a --shard letter too"},
    {{"--players-db", "", "--shard", "A"},
     action::mistake,
     {},
     "--players-db wants a PostgreSQL connection URI"},
    {{"--join-rate", "1e3"}, action::mistake, {}, "--join-rate wants 0 to 10000000"},
    {{"--message-rate", " 5"}, action::mistake, {}, "--message-rate wants 0 to 10000000"},
    {{"--idle-seconds", "0"}, action::mistake, {}, "--idle-seconds wants 1 to 3600"},
    {{"--handshake-seconds", "3601"}, action::mistake, {}, "--handshake-seconds wants 1 to 3600"},
    {{"--database", "m.db", "--max-rooms", "x"}, action::mistake, {}, "--max-rooms wants 1 to 10000000"},
};

// Joins the row into one line for the failure trace. Arguments are not quoted, so an empty one
// shows only as an extra space.
std::string shown(const std::vector<std::string>& args) {
    std::string s = "kalvora-server";
    for (const std::string& a : args) s += " " + a;
    return s;
}

// Runs every row even after one fails, since the expectations are not fatal; the trace tells which
// row a failure belongs to.
TEST(server_options, each_argument_list_gives_its_settings_or_its_mistake) {
    for (const option_case& c : CASES) {
        SCOPED_TRACE(shown(c.args));
        // The parser gets its arguments as main would, with the program name at index 0.
        std::vector<const char*> argv{"kalvora-server"};
        // These pointers borrow from the row's own strings, which outlive the call because the
        // table is static.
        for (const std::string& a : c.args) argv.push_back(a.c_str());
        // No null pointer follows the last argument, so the count alone marks the end.
        const parsed_command_line p =
            server::parse_server_options(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(p.what, c.what);
        EXPECT_EQ(p.error, c.error);
        // Options are compared for serve rows only; what the parser leaves in them after help,
        // version or a mistake is not checked.
        if (c.what != action::serve) continue;
        // Starts from the defaults, so a setting changed by accident fails the comparison as
        // surely as one not set.
        server_options expected;
        c.change(expected);
        EXPECT_TRUE(p.options == expected);
        // Already covered by the comparison of the whole, but these two print both values when
        // they differ, where the line above would only say false.
        EXPECT_EQ(p.options.network.address, expected.network.address);
        EXPECT_EQ(p.options.network.port, expected.network.port);
    }
}

}  // namespace
