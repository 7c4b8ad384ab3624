// Rated play through the real server program: a paired match counted once across a kill
// and a restart (its ratings read from the database), the key in no log line, and the
// /leaderboard page with its names escaped and at most a hundred rows.
#include <signal.h>
#include <sqlite3.h>

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rating/glicko2.h"
#include "tests/online_peer.h"
#include "tests/server_process.h"

using namespace online_test;

namespace {

// Two different keys make two different players. Both have the 32 hexadecimal digits the server
// accepts; the last test cuts one to 31 and stretches it to 34 to have it refused.
const std::string KEY_A = "0123456789abcdef0123456789abcdef";
const std::string KEY_B = "fedcba9876543210fedcba9876543210";

// Runs SQL on the server's database (WAL: while the server has it open too); each row's
// columns joined by '|'.
std::vector<std::string> query(const std::filesystem::path& db_file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    if (sqlite3_open(db_file.c_str(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << db_file;
        // SQLite usually hands back a handle even when opening fails, so it is closed on this path
        // too.
        sqlite3_close(db);
        return rows;
    }
    // The running server may hold a lock on the database; SQLite then retries for up to 5 s before
    // the statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    // Captures nothing, so it converts to the plain function pointer sqlite3_exec takes; the rows
    // travel through its void pointer instead. Returning 0 lets the query go on, anything else
    // would abort it.
    auto add = [](void* to, int n, char** values, char**) {
        std::string row;
        // A NULL column arrives as a null pointer, which must not be appended to a string, so it
        // is spelled out. The columns "Ann A.", 1 and 1 become "Ann A.|1|1".
        for (int i = 0; i < n; ++i) row += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
        static_cast<std::vector<std::string>*>(to)->push_back(row);
        return 0;
    };
    // Runs every statement in the text, so a whole BEGIN to COMMIT script can go in one call. On
    // failure the rows collected until then are still returned.
    if (sqlite3_exec(db, sql.c_str(), add, &rows, &error) != SQLITE_OK) ADD_FAILURE() << sql << ": " << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

// The next notice of kind k on p, skipping counts and others; nothing when none came.
std::optional<net::notice> next_of(peer& p, net::notice_kind k) {
    // Bounded, so that a server sending only other notices ends in an empty result after 20 of
    // them and not in an endless loop.
    for (int i = 0; i < 20; ++i) {
        std::optional<net::notice> n = p.next();
        if (!n) return std::nullopt;
        if (n->kind == k) return n;
    }
    return std::nullopt;
}

// Two players identified and paired by the queue; their tokens.
struct paired_pair {
    // Held by pointer so that a test can put new connections in their place after a restart while
    // the tokens stay valid for rejoining.
    std::unique_ptr<peer> top, bottom;
    std::string top_token, bottom_token;
};

// Needs a database that knows neither player, since both must hear "rating 1500 0". It returns a
// value, so gtest's ASSERT macros cannot be used here; a failed pairing shows as empty tokens,
// which the caller has to check.
paired_pair pair_up(unsigned short port) {
    paired_pair g;
    g.top = std::make_unique<peer>(port);
    g.bottom = std::make_unique<peer>(port);
    g.top->send_text("player " + KEY_A + " Ann A.");
    EXPECT_EQ(g.top->next_text(), "rating 1500 0");
    g.bottom->send_text("player " + KEY_B + " Bob");
    EXPECT_EQ(g.bottom->next_text(), "rating 1500 0");
    g.top->send_text("queue");
    // Two online, one waiting: the bottom player is identified before the top one queues, which
    // makes the first count 2.
    EXPECT_EQ(g.top->next_text(), "waiting 2 1");
    g.bottom->send_text("queue");
    // Counts may still arrive before the pairing, so both sides skip ahead to "paired" and do not
    // expect it as the very next line.
    std::optional<net::notice> top = next_of(*g.top, net::notice_kind::paired);
    std::optional<net::notice> bottom = next_of(*g.bottom, net::notice_kind::paired);
    EXPECT_TRUE(top && bottom);
    if (!top || !bottom) return g;
    EXPECT_EQ(top->who, TOP_SIDE) << "the older waiter";
    EXPECT_EQ(top->name, "Bob");
    EXPECT_EQ(bottom->name, "Ann A.");
    EXPECT_EQ(g.top->next_text(), "start");
    EXPECT_EQ(g.bottom->next_text(), "start");
    g.top_token = top->token;
    g.bottom_token = bottom->token;
    return g;
}

TEST(server_rated, a_match_resumed_after_a_kill_is_rated_once) {
    // Declared before the server, so it is removed only after the server has stopped; all three
    // runs share it and so find the same database.
    scratch_folder folder("rated");
    const std::filesystem::path db = folder / "kalvora-server.db";
    std::unique_ptr<server_process> server =
        std::make_unique<server_process>(std::vector<std::string>{}, folder.path());
    paired_pair g = pair_up(server->port());
    ASSERT_FALSE(g.top_token.empty());
    // Three turns up the middle, then the server is killed.
    for (int t = 0; t < 3; ++t) {
        peer& mover = t % 2 == 0 ? *g.top : *g.bottom;
        mover.send(turn_request({1}));
        // Both sides read each turn before the next is sent. This keeps the turns in order and
        // means the third has been answered before the kill.
        ASSERT_EQ(g.top->next_text(), std::string("played ") + (t % 2 == 0 ? "top" : "bottom") + " 1");
        ASSERT_EQ(g.bottom->next_text(), std::string("played ") + (t % 2 == 0 ? "top" : "bottom") + " 1");
    }
    // The log belongs to the process object and goes with it, so it is copied before that object
    // is replaced.
    const std::vector<std::string> first_log = server->log();
    server->kill(SIGKILL);
    // Waiting makes sure the killed process is gone before another opens its database. The status
    // is 128 + 9 = 137.
    ASSERT_EQ(server->wait(), 128 + SIGKILL);
    server = std::make_unique<server_process>(std::vector<std::string>{}, folder.path());
    // Port 0 gives each run a port of its own choosing, so the peers must connect anew to the new
    // one.
    g.top = std::make_unique<peer>(server->port());
    g.bottom = std::make_unique<peer>(server->port());
    g.top->send(rejoin_request(g.top_token));
    // The side, then the three turns played before the kill. The top side returns first and so
    // hears that the other is away, then that it is back.
    ASSERT_EQ(g.top->next_text(), "state top 1 1 1");
    ASSERT_EQ(g.top->next_text(), "away bottom");
    g.bottom->send(rejoin_request(g.bottom_token));
    ASSERT_EQ(g.bottom->next_text(), "state bottom 1 1 1");
    ASSERT_EQ(g.top->next_text(), "back bottom");
    // Three more: the bottom side scores with the sixth turn.
    for (int t = 3; t < 6; ++t) {
        // Counting goes on from 3, so the same even and odd rule gives bottom, top, bottom, and
        // the sixth turn is the bottom side's.
        peer& mover = t % 2 == 0 ? *g.top : *g.bottom;
        mover.send(turn_request({1}));
        ASSERT_EQ(g.top->next_text(), std::string("played ") + (t % 2 == 0 ? "top" : "bottom") + " 1");
        ASSERT_EQ(g.bottom->next_text(), std::string("played ") + (t % 2 == 0 ? "top" : "bottom") + " 1");
    }
    EXPECT_EQ(g.top->next_text(), "end bottom goal");
    EXPECT_EQ(g.bottom->next_text(), "end bottom goal");
    // The expected figures come from the rating code itself: two new players at 1500, one game
    // each. They round to 1338 for the loser and 1662 for the winner, so the notices read "rated
    // 1338 -162" and "rated 1662 +162".
    const glicko2_player fresh;
    const glicko2_game win{fresh, 1.0}, loss{fresh, 0.0};
    const glicko2_player winner = glicko2_update(fresh, std::span(&win, 1));
    const glicko2_player loser = glicko2_update(fresh, std::span(&loss, 1));
    EXPECT_EQ(g.top->next_text(), "rated " + std::to_string(std::lround(loser.rating)) + " -" +
                                      std::to_string(1500 - std::lround(loser.rating)));
    EXPECT_EQ(g.bottom->next_text(), "rated " + std::to_string(std::lround(winner.rating)) + " +" +
                                         std::to_string(std::lround(winner.rating) - 1500));
    // Started once more: nothing is counted again, and both players stand as one match left them.
    const std::vector<std::string> second_log = server->log();
    // Stopped before the next one is made; assigning directly would start the new server while the
    // old one still had the database open.
    server.reset();
    server = std::make_unique<server_process>(std::vector<std::string>{}, folder.path());
    peer ann(server->port());
    ann.send_text("player " + KEY_A + " Ann A.");
    EXPECT_EQ(ann.next_text(), "rating " + std::to_string(std::lround(loser.rating)) + " 1");
    // The tables are joined without a condition, so each player appears once per rated match.
    // Exactly two rows therefore also prove that a single match was stored.
    const std::vector<std::string> rows = query(db,
                                                "SELECT name, games, counted FROM players, rated_matches "
                                                "ORDER BY name");
    EXPECT_EQ(rows, (std::vector<std::string>{"Ann A.|1|1", "Bob|1|1"}));
    const std::vector<std::string> ratings = query(db, "SELECT rating FROM players ORDER BY name");
    ASSERT_EQ(ratings.size(), 2u);
    // Compares the stored ratings unrounded, which the notices cannot show.
    EXPECT_NEAR(std::stod(ratings[0]), loser.rating, 1e-6);
    EXPECT_NEAR(std::stod(ratings[1]), winner.rating, 1e-6);
    // The keys are in no log line of any run, and the table holds their SHA-256 only.
    std::vector<std::string> all = first_log;
    all.insert(all.end(), second_log.begin(), second_log.end());
    for (const std::string& line : server->log()) all.push_back(line);
    for (const std::string& line : all) {
        EXPECT_EQ(line.find(KEY_A), std::string::npos) << line;
        EXPECT_EQ(line.find(KEY_B), std::string::npos) << line;
    }
    EXPECT_TRUE(query(db, "SELECT 1 FROM players WHERE key_hash = '" + KEY_A + "'").empty());
}

TEST(server_rated, the_leaderboard_page_escapes_names_and_lists_a_hundred) {
    server_process server;
    const std::filesystem::path db = server.folder() / "kalvora-server.db";
    // 105 rated players straight into the database; the best one's name is markup.
    std::string sql = "BEGIN;";
    // Ratings run from 1000 to 1104, so place r belongs to n = 105 - r: first is 104, 100th is P5,
    // 101st is P4. The doubled quote in the best name is SQL's way of writing one.
    for (int n = 0; n < 105; ++n)
        sql += "INSERT INTO players(key_hash, name, rating, games, registered) VALUES('h" +
               std::to_string(n) + "', '" + (n == 104 ? std::string("<b>&\"''") : "P" + std::to_string(n)) +
               "', " + std::to_string(1000 + n) + ", 3, " + std::to_string(n) + ");";
    // Leaves rating and games to the table's defaults. The single transaction lets the server see
    // all the players or none.
    sql += "INSERT INTO players(key_hash, name, registered) VALUES('unrated', 'Nobody', 200); COMMIT;";
    query(db, sql);
    const std::string page = http_exchange(server.port(), "GET /leaderboard HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(page.rfind("HTTP/1.1 200", 0), 0u) << page.substr(0, 200);
    // The cut also drops the line end of the last header, so the check for the Server line with
    // its line end needs another header after it.
    const std::string head = page.substr(0, page.find("\r\n\r\n"));
    EXPECT_NE(head.find("Content-Type: text/html; charset=utf-8"), std::string::npos) << head;
    EXPECT_NE(head.find("Server: kalvora-server\r\n"), std::string::npos) << head;
    EXPECT_NE(page.find("<td>&lt;b&gt;&amp;&quot;&#39;</td>"), std::string::npos);
    EXPECT_EQ(page.find("<b>&"), std::string::npos) << "the name never as markup";
    std::size_t rows = 0;
    // Only rows that open with a data cell are counted, which leaves out a heading row made of th
    // cells.
    for (std::size_t at = page.find("<tr><td"); at != std::string::npos; at = page.find("<tr><td", at + 1))
        ++rows;
    EXPECT_EQ(rows, 100u);
    EXPECT_NE(page.find("<td class=\"n\">1</td><td>&lt;b&gt;"), std::string::npos) << "the best first";
    // The "<" after the name keeps P40 to P49, which are listed, from matching.
    EXPECT_EQ(page.find("P4<"), std::string::npos) << "the 101st is left out";
    EXPECT_NE(page.find("<td>P5</td>"), std::string::npos) << "the 100th is in";
    EXPECT_EQ(page.find("Nobody"), std::string::npos) << "no rated match, not listed";
    // The same head for HEAD, without the page.
    const std::string only_head =
        http_exchange(server.port(), "HEAD /leaderboard HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(only_head.rfind("HTTP/1.1 200", 0), 0u);
    EXPECT_EQ(only_head.find("<table>"), std::string::npos);
}

// Hostile player requests through the real server: each refused with its reason, and the
// connection and the server go on.
TEST(server_rated, wrong_player_requests_are_refused_and_nothing_breaks) {
    server_process server;
    peer p(server.port());
    // The order matters: "queue" and "leaderboard" come after the bad requests to show that none
    // of those identified the connection, and again after the good one. The explicit length 5
    // keeps the zero byte in the name, and the split literal stops the "A" of "Ann" from being
    // read as part of the hexadecimal escape.
    const struct {
        std::string text, answer;
    } cases[] = {
        {"player " + KEY_A.substr(0, 31) + " Ann", "refused bad-key"},
        {"player " + KEY_A + "00 Ann", "refused bad-key"},
        {"player " + KEY_A + " A\x1b[2J", "refused bad-name"},
        {"player " + KEY_A + " " + std::string(300, 'x'), "refused bad-name"},
        {"player " + KEY_A + std::string(" Ann\0", 5), "refused bad-name"},
        {"player " + KEY_A + " \xe2\x80\xae" + "Ann", "refused bad-name"},
        {"queue", "refused not-identified"},
        {"leaderboard", "refused not-identified"},
        {"player " + KEY_A + " Ann", "rating 1500 0"},
        {"leaderboard", "place 0 1500"},
    };
    for (const auto& c : cases) {
        p.send_text(c.text);
        EXPECT_EQ(p.next_text(), c.answer) << c.text.substr(0, 60);
    }
    // The last case is answered with two lines and the loop reads one of them, so the other is
    // taken here.
    EXPECT_EQ(p.next_text(), "leaders-end");
    peer q(server.port());
    q.send_text("player " + KEY_B + " Bob");
    EXPECT_EQ(q.next_text(), "rating 1500 0") << "the server is still there";
}

}  // namespace
