// Faults against the real server program: killed with SIGKILL in the middle of a match and
// started again on the same database, the match finishes with the same turns and result as
// one never interrupted; a game's connection cut mid-match (before its turn, or right after
// sending it) and rejoined; a side that never comes back forfeits, and hears of it later;
// writes that fail mid-match (a full disk, an I/O error, a read-only file) refused and
// resumed with the server still running.
#include <sqlite3.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/mount.h>

#include "server/store.h"
#include "tests/online_peer.h"
#include "tests/scratch_folder.h"
#include "tests/server_process.h"

using namespace online_test;
namespace fs = std::filesystem;

namespace {

// A whole match worked out beforehand from a seed: its turns and how it ends.
struct scripted_match {
    std::vector<std::vector<int>> turns;
    std::string end;  // the "end ..." notice
    side winner = NO_SIDE;
    std::string reason;
};

scripted_match script(unsigned seed) {
    std::mt19937 random(seed);
    value_board board = fresh_board();
    scripted_match m;
    for (side mover = TOP_SIDE;; mover = other_side(mover)) {
        m.turns.push_back(random_turn(board, random));
        const turn_result r = play_turn(board, mover, m.turns.back());
        if (r.verdict == turn_verdict::goes_on) continue;
        m.winner = r.winner;
        m.reason = r.verdict == turn_verdict::lock ? "lock" : "goal";
        m.end = std::string("end ") + (r.winner == TOP_SIDE ? "top " : "bottom ") + m.reason;
        return m;
    }
}

side mover_of(std::size_t turn) { return turn % 2 == 0 ? TOP_SIDE : BOTTOM_SIDE; }

std::string played(std::size_t turn, const std::vector<int>& steps) {
    net::notice n;
    n.kind = net::notice_kind::played;
    n.who = mover_of(turn);
    n.steps = steps;
    return net::format_notice(n);
}

std::string state(side who, const std::vector<std::vector<int>>& turns) {
    net::notice n;
    n.kind = net::notice_kind::state;
    n.who = who;
    n.turns = turns;
    return net::format_notice(n);
}

class fault_test : public ::testing::Test {
protected:
    std::string db(const std::string& name) const { return (dir_ / name).string(); }
    const fs::path& folder() const { return dir_.path(); }

    struct two_games {
        std::unique_ptr<peer> top, bottom;
        std::string top_token, bottom_token;
        peer& of(side s) { return s == TOP_SIDE ? *top : *bottom; }
    };

    static two_games open_match(unsigned short port) {
        two_games g;
        g.top = std::make_unique<peer>(port);
        g.bottom = std::make_unique<peer>(port);
        g.top->send(create_request());
        const std::optional<net::notice> created = g.top->next();
        if (!created || created->kind != net::notice_kind::created) {
            ADD_FAILURE() << "no room";
            return g;
        }
        g.top_token = created->token;
        g.bottom->send(join_request(created->code));
        const std::optional<net::notice> joined = g.bottom->next();
        if (joined) g.bottom_token = joined->token;
        EXPECT_EQ(g.bottom->next_text(), "start");
        EXPECT_EQ(g.top->next_text(), "start");
        return g;
    }

    // Plays turns [from, to) of m, each relayed to both; the deciding one ends the match.
    static void play(two_games& g, const scripted_match& m, std::size_t from, std::size_t to) {
        for (std::size_t t = from; t < to && !::testing::Test::HasFailure(); ++t) {
            g.of(mover_of(t)).send(turn_request(m.turns[t]));
            for (peer* p : {g.top.get(), g.bottom.get()}) {
                EXPECT_EQ(p->next_text(), played(t, m.turns[t])) << "turn " << t;
                if (t + 1 == m.turns.size()) {
                    EXPECT_EQ(p->next_text(), m.end);
                }
            }
        }
    }

    // The one match in the database at path, as kept.
    static server::match_store::record kept(const std::string& path) {
        server::match_store s(path);
        return s.read_match(1);
    }

private:
    scratch_folder dir_{"fault"};
};

TEST_F(fault_test, killed_server_resumes_the_match_with_nothing_lost_or_doubled) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const scripted_match m = script(seed);
        // The kill comes while a turn is on its way: sent, and (for seeds 1 and 2) not yet seen
        // relayed. Seed 1 is killed at the first turn, seed 4 at the last, the others halfway.
        const std::size_t at = seed == 1 ? 0 : seed == 4 ? m.turns.size() - 1 : m.turns.size() / 2;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", killed at turn " + std::to_string(at) + " of " +
                     std::to_string(m.turns.size()));
        const std::string quiet = db("quiet" + std::to_string(seed) + ".db");
        const std::string killed = db("killed" + std::to_string(seed) + ".db");
        {
            server_process server({"--database", quiet}, folder());
            two_games g = open_match(server.port());
            play(g, m, 0, m.turns.size());
        }
        {
            std::unique_ptr<server_process> server =
                std::make_unique<server_process>(std::vector<std::string>{"--database", killed}, folder());
            two_games g = open_match(server->port());
            play(g, m, 0, at);
            g.of(mover_of(at)).send(turn_request(m.turns[at]));
            // Seeds 3 and 4 wait until the mover saw its turn relayed: then it was kept.
            const bool seen = seed >= 3;
            if (seen) {
                EXPECT_EQ(g.of(mover_of(at)).next_text(), played(at, m.turns[at]));
            }
            server->kill(SIGKILL);
            EXPECT_EQ(server->wait(), 128 + SIGKILL);
            server =
                std::make_unique<server_process>(std::vector<std::string>{"--database", killed}, folder());
            // Both come back with their tokens; the state says whether the turn got in.
            g.top = std::make_unique<peer>(server->port());
            g.bottom = std::make_unique<peer>(server->port());
            g.top->send(rejoin_request(g.top_token));
            const std::optional<net::notice> top_state = g.top->next();
            ASSERT_TRUE(top_state && top_state->kind == net::notice_kind::state);
            const std::size_t kept_turns = top_state->turns.size();
            if (seen) {
                ASSERT_EQ(kept_turns, at + 1);
            } else {
                ASSERT_TRUE(kept_turns == at || kept_turns == at + 1) << kept_turns;
            }
            // A match whose last turn got in is over: each side hears how it ended.
            const bool over = kept_turns == m.turns.size();
            EXPECT_EQ(g.top->next_text(), over ? m.end : "away bottom");
            g.bottom->send(rejoin_request(g.bottom_token));
            const std::optional<net::notice> bottom_state = g.bottom->next();
            ASSERT_TRUE(bottom_state && bottom_state->kind == net::notice_kind::state);
            EXPECT_EQ(over ? g.bottom->next_text() : g.top->next_text(), over ? m.end : "back bottom");
            const std::vector<std::vector<int>> so_far(
                m.turns.begin(), m.turns.begin() + static_cast<std::ptrdiff_t>(kept_turns));
            EXPECT_EQ(net::format_notice(*top_state), state(TOP_SIDE, so_far));
            EXPECT_EQ(net::format_notice(*bottom_state), state(BOTTOM_SIDE, so_far));
            // A turn that got in before the kill is not sent again; one that did not is.
            play(g, m, kept_turns, m.turns.size());
        }
        // The same record on disk.
        const server::match_store::record a = kept(quiet), b = kept(killed);
        EXPECT_EQ(a.turns, m.turns);
        EXPECT_EQ(b.turns, m.turns);
        EXPECT_EQ(a.winner, m.winner);
        EXPECT_EQ(b.winner, m.winner);
        EXPECT_EQ(a.reason, m.reason);
        EXPECT_EQ(b.reason, m.reason);
        if (HasFailure()) return;
    }
}

TEST_F(fault_test, a_connection_cut_mid_match_rejoins) {
    const scripted_match m = script(7);
    ASSERT_GT(m.turns.size(), 4u);
    server_process server({"--database", db("cut.db")}, folder());
    two_games g = open_match(server.port());
    play(g, m, 0, 1);
    // 1. The bottom side's connection drops while it is to move.
    g.bottom->cut();
    EXPECT_EQ(g.top->next_text(), "away bottom");
    g.bottom = std::make_unique<peer>(server.port());
    g.bottom->send(rejoin_request(g.bottom_token));
    EXPECT_EQ(g.bottom->next_text(), state(BOTTOM_SIDE, {m.turns[0]}));
    EXPECT_EQ(g.top->next_text(), "back bottom");
    play(g, m, 1, 3);
    // 2. It sends its turn and drops at once: the turn counts, once.
    g.bottom->send(turn_request(m.turns[3]));
    g.bottom->cut();
    EXPECT_EQ(g.top->next_text(), played(3, m.turns[3]));
    EXPECT_EQ(g.top->next_text(), "away bottom");
    g.bottom = std::make_unique<peer>(server.port());
    g.bottom->send(rejoin_request(g.bottom_token));
    EXPECT_EQ(g.bottom->next_text(), state(BOTTOM_SIDE, {m.turns.begin(), m.turns.begin() + 4}));
    EXPECT_EQ(g.top->next_text(), "back bottom");
    play(g, m, 4, m.turns.size());
}

// A client's text frame as it goes on the wire: FIN, text, masked (clients must mask),
// payload under 126 bytes.
std::string client_frame(const std::string& payload) {
    const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
    std::string f;
    f.push_back(static_cast<char>(0x81));
    f.push_back(static_cast<char>(0x80 | payload.size()));
    for (unsigned char m : mask) f.push_back(static_cast<char>(m));
    for (std::size_t i = 0; i < payload.size(); ++i) f.push_back(static_cast<char>(payload[i] ^ mask[i % 4]));
    return f;
}

TEST_F(fault_test, a_turn_cut_off_halfway_through_its_frame_is_no_turn) {
    server_process server({"--database", db("half.db")}, folder());
    two_games g = open_match(server.port());
    play(g, script(3), 0, 1);
    // The bottom side comes back on a connection of its own making, then sends half of
    // the frame of its turn and drops.
    g.bottom->cut();
    EXPECT_EQ(g.top->next_text(), "away bottom");
    {
        raw_connection raw(server.port());
        raw.send(
            "GET /play HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        EXPECT_NE(raw.until("\r\n\r\n").find("HTTP/1.1 101"), std::string::npos);
        raw.send(client_frame("rejoin " + g.bottom_token));
        EXPECT_EQ(g.top->next_text(), "back bottom");
        const std::string frame = client_frame("turn 3");
        raw.send(frame.substr(0, frame.size() - 3));
    }
    EXPECT_EQ(g.top->next_text(), "away bottom");
    // Nothing of it counts: back again, the board is as it was and the turn can be made.
    g.bottom = std::make_unique<peer>(server.port());
    g.bottom->send(rejoin_request(g.bottom_token));
    EXPECT_EQ(g.bottom->next_text(), state(BOTTOM_SIDE, {script(3).turns[0]}));
    EXPECT_EQ(g.top->next_text(), "back bottom");
    play(g, script(3), 1, script(3).turns.size());
}

TEST_F(fault_test, a_side_that_stays_away_forfeits_and_hears_of_it_later) {
    server_process server({"--database", db("forfeit.db"), "--rejoin-seconds", "1"}, folder());
    two_games g = open_match(server.port());
    g.top->send(turn_request({1}));
    EXPECT_EQ(g.top->next_text(), "played top 1");
    EXPECT_EQ(g.bottom->next_text(), "played top 1");
    g.top->cut();
    EXPECT_EQ(g.bottom->next_text(), "away top");
    EXPECT_EQ(g.bottom->next_text(), "end bottom forfeit");
    peer late(server.port());
    late.send(rejoin_request(g.top_token));
    EXPECT_EQ(late.next_text(), "state top 1");
    EXPECT_EQ(late.next_text(), "end bottom forfeit");
    late.send(turn_request({3}));
    EXPECT_EQ(late.next_text(), "refused match-over");
}

TEST_F(fault_test, a_database_another_process_holds_a_moment_only_delays_the_server) {
    server_process server({"--database", db("held.db")}, folder());
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db("held.db").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    peer top(server.port());
    top.send(create_request());
    // The server meets the lock and says it waits; only then is the lock given back.
    EXPECT_TRUE(server.wait_for_log("the database is held by another process; waiting for it"));
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    const std::optional<net::notice> created = top.next();
    EXPECT_TRUE(created && created->kind == net::notice_kind::created);
    for (const std::string& line : server.log()) EXPECT_EQ(line.find("database:"), std::string::npos) << line;
}

TEST_F(fault_test, a_read_only_database_stops_the_server_at_start) {
    // A file the server may not write: SQLite opens it for reading only. (Tests may run as
    // root, whom permissions do not stop, so the file is opened read-only by its URI.)
    { server::match_store made(db("read-only.db")); }
    // Bounded: a server that starts anyway is killed after PATIENCE (status 128 + SIGKILL).
    const finished_run run =
        run_server_to_end({"--database", "file:" + db("read-only.db") + "?mode=ro"}, folder());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("cannot open the database"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("read-only"), std::string::npos) << run.out;
}

TEST_F(fault_test, a_damaged_database_stops_the_server_with_its_reason) {
    // A database whose header and schema are sound but whose rows are overwritten: it opens,
    // and reading the matches back is what fails.
    const std::string path = db("damaged.db");
    {
        server::match_store s(path);
        for (int i = 0; i < 300; ++i) s.create_match(server::hash_token(std::to_string(i)), "ABCDEFGH");
    }
    const std::uintmax_t size = fs::file_size(path);
    ASSERT_GT(size, 3u * 4096);
    {
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 2 * 4096, SEEK_SET);
        for (std::uintmax_t i = 2 * 4096; i < size; ++i) std::fputc(0x5a, f);
        std::fclose(f);
    }
    const finished_run run = run_server_to_end({"--database", path}, folder());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("cannot read the database " + path + ": "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("listening on"), std::string::npos) << run.out;
}

TEST_F(fault_test, a_stored_turn_that_is_no_turn_stops_the_server_with_its_reason) {
    // Sound pages, a row changed by hand: the turn's steps are read by the protocol's own
    // reader, which refuses them.
    const std::string path = db("changed.db");
    {
        server::match_store s(path);
        const std::int64_t id = s.create_match(server::hash_token("a"), "ABCDEFGH");
        s.join_match(id, server::hash_token("b"));
        s.record_turn(id, 1, {1}, NO_SIDE, net::end_reason::goal);
    }
    sqlite3* hand = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &hand), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(hand, "UPDATE turns SET steps = '19' WHERE n = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(hand);
    const finished_run run = run_server_to_end({"--database", path}, folder());
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_NE(run.out.find("cannot read the database " + path +
                           ": match 1, turn 1: the stored steps \"19\" are not a turn"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("listening on"), std::string::npos) << run.out;
}

// The server with the failing VFS preloaded (tests/failing_vfs_preload.cpp) and chosen by
// its database's URI: writes fail while the control file says how.
class failing_disk_test : public fault_test {
protected:
    void write_control(const char* word) { std::ofstream(control()) << word; }
    std::string control() const { return (folder() / "control").string(); }
    std::unique_ptr<server_process> start_server() {
        setenv("KALVORA_FAILING_VFS_CONTROL", control().c_str(), 1);
        setenv("LD_PRELOAD", KALVORA_FAILING_VFS_PATH, 1);
        setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);  // a sanitized server with the VFS
        auto s = std::make_unique<server_process>(
            std::vector<std::string>{"--database", "file:" + db("failing.db") + "?vfs=failing"}, folder());
        unsetenv("LD_PRELOAD");
        unsetenv("KALVORA_FAILING_VFS_CONTROL");
        return s;
    }
    static std::size_t lines_with(const server_process& s, std::string_view text) {
        std::size_t n = 0;
        for (const std::string& l : s.log()) n += l.find(text) != std::string::npos;
        return n;
    }
};

TEST_F(failing_disk_test, writes_that_fail_are_refused_and_the_matches_go_on_when_they_pass) {
    std::unique_ptr<server_process> server = start_server();
    two_games a = open_match(server->port()), b = open_match(server->port());
    a.top->send(turn_request({1}));
    EXPECT_EQ(a.top->next_text(), "played top 1");
    EXPECT_EQ(a.bottom->next_text(), "played top 1");
    std::vector<std::vector<int>> turns{{1}};
    const char* const kinds[] = {"full", "io", "read-only"};
    for (std::size_t k = 0; k < std::size(kinds); ++k) {
        SCOPED_TRACE(kinds[k]);
        write_control(kinds[k]);
        // 1. What needs a write is refused, and nobody else hears of it: a turn, a room.
        side mover = turns.size() % 2 == 0 ? TOP_SIDE : BOTTOM_SIDE;
        const std::vector<int> turn = mover == TOP_SIDE ? std::vector<int>{1} : std::vector<int>{3};
        a.of(mover).send(turn_request(turn));
        EXPECT_EQ(a.of(mover).next_text(), "refused unavailable");
        peer newcomer(server->port());
        newcomer.send(create_request());
        EXPECT_EQ(newcomer.next_text(), "refused unavailable");
        // 2. What needs none goes on: a side of the other match goes and comes back.
        b.bottom->cut();
        EXPECT_EQ(b.top->next_text(), "away bottom");
        b.bottom = std::make_unique<peer>(server->port());
        b.bottom->send(rejoin_request(b.bottom_token));
        EXPECT_EQ(b.bottom->next_text(), "state bottom");
        EXPECT_EQ(b.top->next_text(), "back bottom");
        EXPECT_EQ(lines_with(*server, "refusing what needs a write"), k + 1) << "once a failure";
        // 3. Writes pass again: the same turn is played, as if nothing had been.
        write_control("");
        a.of(mover).send(turn_request(turn));
        const std::string played =
            std::string("played ") + (mover == TOP_SIDE ? "top " : "bottom ") + net::format_turn_steps(turn);
        EXPECT_EQ(a.of(other_side(mover)).next_text(), played) << "the refused turn was never relayed";
        EXPECT_EQ(a.of(mover).next_text(), played);
        turns.push_back(turn);
        // Each failure's end is told once: wait for this one's line, not an earlier one's.
        EXPECT_TRUE(server->wait_for_log("database: writing again", PATIENCE, k + 1));
        if (HasFailure()) return;
    }
    EXPECT_EQ(lines_with(*server, "database: writing again"), 3u);
    // What was acknowledged is on disk: killed and started again, the match is as played.
    server->kill(SIGKILL);
    server->wait();
    server = start_server();
    peer back(server->port());
    back.send(rejoin_request(a.top_token));
    EXPECT_EQ(back.next_text(), state(TOP_SIDE, turns));
}

// A real full disk: a tmpfs of 1 MiB of the test's own (so only as root), the database on
// it, filled by a file mid-match and emptied again.
class small_disk {
public:
    explicit small_disk(const fs::path& where) : where_(where) {
        fs::create_directories(where_);
        mounted_ = mount("tmpfs", where_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0700") == 0;
    }
    ~small_disk() {
        if (mounted_) umount2(where_.c_str(), MNT_DETACH);
    }
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    bool mounted() const { return mounted_; }
    // Writes a file until the disk has no room left; the bytes it took.
    std::size_t fill() {
        std::FILE* f = std::fopen((where_ / "filler").c_str(), "wb");
        if (!f) return 0;
        std::setvbuf(f, nullptr, _IONBF, 0);
        const std::string chunk(4096, 'x');
        std::size_t taken = 0;
        for (int i = 0; i < 1024 && std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size(); ++i)
            taken += chunk.size();
        std::fclose(f);
        return taken;
    }
    void empty() { fs::remove(where_ / "filler"); }

private:
    fs::path where_;
    bool mounted_ = false;
};

TEST_F(fault_test, a_database_on_a_disk_that_fills_mid_match_refuses_and_resumes) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs takes root";
    small_disk disk(folder() / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted here";
    {
        server_process server({"--database", (folder() / "disk" / "m.db").string()}, folder());
        two_games g = open_match(server.port());
        g.top->send(turn_request({1}));
        EXPECT_EQ(g.top->next_text(), "played top 1");
        EXPECT_EQ(g.bottom->next_text(), "played top 1");
        EXPECT_GT(disk.fill(), 0u);
        g.bottom->send(turn_request({3}));
        EXPECT_EQ(g.bottom->next_text(), "refused unavailable");
        EXPECT_TRUE(server.wait_for_log("database or disk is full; refusing what needs a write"));
        disk.empty();
        g.bottom->send(turn_request({3}));
        EXPECT_EQ(g.top->next_text(), "played bottom 3") << "the refused turn was never relayed";
        EXPECT_EQ(g.bottom->next_text(), "played bottom 3");
        EXPECT_TRUE(server.wait_for_log("database: writing again"));
    }
    EXPECT_EQ(kept((folder() / "disk" / "m.db").string()).turns, (std::vector<std::vector<int>>{{1}, {3}}));
}

}  // namespace
