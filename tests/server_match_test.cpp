// The real server program on 127.0.0.1 with two headless games: whole matches played with
// random legal turns, each relayed to both sides and ended as the referee ends it; the
// log's lines a match, with and without --log-turns; the command line; a clean stop on
// SIGTERM and SIGINT.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/online_peer.h"
#include "tests/scratch_folder.h"
#include "tests/server_process.h"

using namespace online_test;

namespace {

// Two games in one match: the creator on top, the joiner at the bottom.
struct two_games {
    std::unique_ptr<peer> top, bottom;
    std::string code, top_token, bottom_token;
};

// Walks the handshake in order: the creator's reply carries the code that the joiner has to send,
// and after the join each side gets "start". A later read therefore begins with the notices of
// play.
two_games open_match(unsigned short port) {
    two_games g;
    g.top = std::make_unique<peer>(port);
    g.bottom = std::make_unique<peer>(port);
    g.top->send(create_request());
    const std::optional<net::notice> created = g.top->next();
    EXPECT_TRUE(created && created->kind == net::notice_kind::created);
    // Without a code there is nothing to join. EXPECT only records the failure, so a caller has to
    // look at HasFailure() before using the result.
    if (!created) return g;
    g.code = created->code;
    g.top_token = created->token;
    g.bottom->send(join_request(g.code));
    const std::optional<net::notice> joined = g.bottom->next();
    EXPECT_TRUE(joined && joined->kind == net::notice_kind::joined);
    if (joined) g.bottom_token = joined->token;
    EXPECT_EQ(g.bottom->next_text(), "start");
    EXPECT_EQ(g.top->next_text(), "start");
    return g;
}

// The text of a notice, for comparisons that print well.
std::string text_of(net::notice n) { return net::format_notice(n); }

std::string played(side who, const std::vector<int>& steps) {
    net::notice n;
    n.kind = net::notice_kind::played;
    n.who = who;
    n.steps = steps;
    return text_of(n);
}

// Only for a verdict that ends a match: whatever is not a lock is written as a goal.
std::string ended(side winner, turn_verdict v) {
    net::notice n;
    n.kind = net::notice_kind::end;
    n.who = winner;
    n.reason = v == turn_verdict::lock ? net::end_reason::lock : net::end_reason::goal;
    return text_of(n);
}

// Plays the match out with random turns from `seed`, checking every relay; returns the
// turns played.
std::vector<std::vector<int>> play_out(two_games& g, unsigned seed) {
    std::mt19937 random(seed);
    value_board board = fresh_board();
    std::vector<std::vector<int>> turns;
    // No end condition here: the loop leaves through the return below, once the verdict ends the
    // match or a check has failed.
    for (side mover = TOP_SIDE;; mover = other_side(mover)) {
        const std::vector<int> t = random_turn(board, random);
        const turn_result r = play_turn(board, mover, t);
        EXPECT_NE(r.verdict, turn_verdict::illegal);
        turns.push_back(t);
        (mover == TOP_SIDE ? g.top : g.bottom)->send(turn_request(t));
        // The mover gets its own turn back too, so both sides are read before the next turn. A
        // notice left unread would be taken for the answer to a later turn.
        for (peer* p : {g.top.get(), g.bottom.get()}) {
            EXPECT_EQ(p->next_text(), played(mover, t));
            if (r.verdict != turn_verdict::goes_on) {
                // The winner comes from the verdict and need not be the mover, since a ball in
                // one's own goal wins for the other side.
                EXPECT_EQ(p->next_text(), ended(r.winner, r.verdict));
            }
        }
        if (r.verdict != turn_verdict::goes_on || ::testing::Test::HasFailure()) return turns;
    }
}

TEST(server_match, whole_matches_relayed_and_refereed) {
    server_process server({"--join-rate", "0"});
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        two_games g = open_match(server.port());
        ASSERT_FALSE(::testing::Test::HasFailure());
        play_out(g, seed);
        ASSERT_FALSE(::testing::Test::HasFailure());
    }
    // Matches side by side: turns of one never reach the other.
    two_games a = open_match(server.port()), b = open_match(server.port());
    a.top->send(turn_request({1}));
    b.top->send(turn_request({5}));
    EXPECT_EQ(a.bottom->next_text(), played(TOP_SIDE, {1}));
    EXPECT_EQ(b.bottom->next_text(), played(TOP_SIDE, {5}));
    EXPECT_EQ(a.top->next_text(), played(TOP_SIDE, {1}));
    EXPECT_EQ(b.top->next_text(), played(TOP_SIDE, {5}));
    // Neither code nor token in the log.
    for (const std::string& line : server.log()) {
        for (const std::string& secret : {a.code, a.top_token, a.bottom_token, b.code})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
}

// A match of six turns with a side away and back in it: the log has a line for each of its
// events, and for its turns and connections only when asked.
TEST(server_match, the_log_has_a_line_per_match_event_and_per_turn_only_when_asked) {
    const struct {
        std::vector<std::string> args;
        std::size_t turn_lines, connection_lines;
    } cases[] = {
        {{}, 0, 0}, {{"--log-turns"}, 6, 6},  // three connections, each opened and closed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "by default" : c.args[0]);
        std::unique_ptr<server_process> server = std::make_unique<server_process>(c.args);
        {
            two_games g = open_match(server->port());
            g.bottom->send(turn_request({3}));
            EXPECT_EQ(g.bottom->next_text(), "refused not-your-turn");
            for (int t = 0; t < 6; ++t) {
                if (t == 2) {
                    g.bottom->cut();
                    EXPECT_EQ(g.top->next_text(), "away bottom");
                    g.bottom = std::make_unique<peer>(server->port());
                    g.bottom->send(rejoin_request(g.bottom_token));
                    EXPECT_TRUE(g.bottom->next());  // its state
                    EXPECT_EQ(g.top->next_text(), "back bottom");
                }
                peer& mover = t % 2 == 0 ? *g.top : *g.bottom;
                mover.send(turn_request({1}));
                EXPECT_TRUE(g.top->next());
                EXPECT_TRUE(g.bottom->next());
            }
            EXPECT_EQ(g.top->next_text(), "end bottom goal");
        }
        EXPECT_TRUE(server->wait_for_log("match 1 over"));
        // Stopped, so that every connection's close has been logged.
        server->kill(SIGTERM);
        EXPECT_EQ(server->wait(), 0);
        std::vector<std::string> events, turns, connections;
        for (const std::string& l : server->log()) {
            if (l.find(": turn ") != std::string::npos)
                turns.push_back(l);
            else if (l.starts_with("match 1"))
                events.push_back(l);
            else if (l.starts_with("connection "))
                connections.push_back(l);
        }
        const std::vector<std::string> expected = {
            "match 1 created on connection 1", "match 1 joined on connection 2; it starts",
            "match 1: bottom side away", "match 1: bottom side back on connection 3",
            "match 1 over: the bottom side won (goal)"};
        EXPECT_EQ(events, expected);
        EXPECT_EQ(turns.size(), c.turn_lines);
        EXPECT_EQ(connections.size(), c.connection_lines);
        if (c.turn_lines > 0) {
            EXPECT_EQ(turns.front(), "match 1: turn 1 by the top side, 1 steps");
        }
    }
}

TEST(server_match, stops_cleanly_on_either_signal) {
    for (int signal : {SIGTERM, SIGINT}) {
        server_process server({"--join-rate", "0"});
        two_games g = open_match(server.port());
        server.kill(signal);
        EXPECT_EQ(server.wait(), 0);
        EXPECT_TRUE(g.top->closed());
    }
}

// The program itself answers its command line (every option's reading is in
// server_options_test): the help and version on standard output, a mistake with status 2.
TEST(server_command_line, help_version_and_mistakes) {
    const scratch_folder folder("server_command_line");
    const finished_run help = run_server_to_end({"--help"}, folder.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--listen ADDR:PORT"), std::string::npos);
    EXPECT_NE(help.out.find("--rejoin-seconds"), std::string::npos);
    const finished_run version = run_server_to_end({"--version"}, folder.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("kalvora-server ")) << version.out;
    struct bad_case {
        std::vector<std::string> args;
        const char* says;
    };
    const bad_case bad_cases[] = {
        {{"--frobnicate"}, "unknown option"},
        {{"--listen"}, "missing value"},
        {{"--listen", "127.0.0.1"}, "ADDR:PORT"},
        {{"--listen", "127.0.0.1:65536"}, "ADDR:PORT"},
        {{"--rejoin-seconds", "-1"}, "--rejoin-seconds"},
        {{"--max-rooms", "0"}, "--max-rooms"},
        {{"--room-seconds", "0"}, "--room-seconds"},
    };
    for (const bad_case& c : bad_cases) {
        const finished_run r = run_server_to_end(c.args, folder.path());
        EXPECT_EQ(r.status, 2) << c.args.front();
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args.front() << ": " << r.out;
    }
    const finished_run no_database =
        run_server_to_end({"--database", "/nonexistent/dir/x.db"}, folder.path());
    EXPECT_EQ(no_database.status, 1);
    EXPECT_NE(no_database.out.find("cannot open the database"), std::string::npos) << no_database.out;
    const finished_run no_page = run_server_to_end({"--web-root", "/nonexistent/page"}, folder.path());
    EXPECT_EQ(no_page.status, 1);
    EXPECT_NE(no_page.out.find("is not a directory"), std::string::npos) << no_page.out;
}

}  // namespace
