// The match database over SQLite's C interface. The schema:
//   matches(id INTEGER PRIMARY KEY, code TEXT, top_token TEXT, bottom_token TEXT,
//           winner TEXT, reason TEXT)   -- tokens as their BLAKE2b hashes in hexadecimal;
//                                        -- reason NULL while the match goes on; winner
//                                        -- NULL too for a room that expired (no result)
//   turns(match INTEGER, n INTEGER, steps TEXT, PRIMARY KEY(match, n))
//   players(key_hash TEXT PRIMARY KEY, name TEXT, rating REAL, deviation REAL,
//           volatility REAL, games INTEGER, registered INTEGER)
//                                        -- key_hash: the SHA-256 of the player's key; the
//                                        -- key itself is never stored
//   rated_matches(match INTEGER PRIMARY KEY, top_player TEXT, bottom_player TEXT,
//                 counted INTEGER)       -- a match the queue paired; counted 1 once its
//                                        -- result changed the two ratings
//   match_players(match INTEGER, side TEXT, player TEXT, rating_before REAL,
//                 rating_after REAL, PRIMARY KEY(match, side))
//                                        -- a side's player key hash where the side said
//                                        -- who it is (a rated match's both); the ratings
//                                        -- a rated result changed
//   matches.ended REAL                   -- when the match ended, in seconds since 1970
//                                        -- (added to a database made before it, NULL there)
//   shared_rated(match INTEGER PRIMARY KEY, top_player TEXT, bottom_player TEXT,
//                ended INTEGER, sent INTEGER, rated INTEGER)
//                                        -- with a shared players' store: a match the queue
//                                        -- paired, rated there (rated 1), or a friend match
//                                        -- with a player known, kept there for the
//                                        -- histories (rated 0, a side "" when unnamed);
//                                        -- ended in seconds since 1970, sent 1 once the
//                                        -- shared store took its result
// The players' histories read match_players and matches.ended; the rest of the server
// never does.
// A turn's row and, when it decided the match, the match's result are one transaction. The
// server groups the writes of one pass of its loop into a batch, committed before any
// notice of that pass is sent: one sync for all of them. A rated match's result and its
// players' new ratings are one write too, so a match is counted once or not at all.
#include "server/store.h"

#include <sqlite3.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

#include "rating/glicko2.h"

namespace server {
namespace {

constexpr int BUSY_TIMEOUT_MS = 5000;  // how long a write waits for another process's lock
constexpr int BUSY_RETRY_MS = 5;       // between two tries at the lock

constexpr const char* SCHEMA = R"(
CREATE TABLE IF NOT EXISTS matches(
  id INTEGER PRIMARY KEY, code TEXT, top_token TEXT NOT NULL, bottom_token TEXT,
  winner TEXT, reason TEXT, ended REAL);
CREATE TABLE IF NOT EXISTS turns(
  match INTEGER NOT NULL REFERENCES matches(id), n INTEGER NOT NULL, steps TEXT NOT NULL,
  PRIMARY KEY(match, n));
CREATE INDEX IF NOT EXISTS matches_top_token ON matches(top_token);
CREATE INDEX IF NOT EXISTS matches_bottom_token ON matches(bottom_token);
CREATE TABLE IF NOT EXISTS players(
  key_hash TEXT PRIMARY KEY, name TEXT NOT NULL, rating REAL NOT NULL DEFAULT 1500,
  deviation REAL NOT NULL DEFAULT 350, volatility REAL NOT NULL DEFAULT 0.06,
  games INTEGER NOT NULL DEFAULT 0, registered INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS players_by_rating ON players(rating DESC, games DESC, registered);
CREATE TABLE IF NOT EXISTS rated_matches(
  match INTEGER PRIMARY KEY REFERENCES matches(id),
  top_player TEXT NOT NULL REFERENCES players(key_hash),
  bottom_player TEXT NOT NULL REFERENCES players(key_hash), counted INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS match_players(
  match INTEGER NOT NULL REFERENCES matches(id), side TEXT NOT NULL, player TEXT NOT NULL,
  rating_before REAL, rating_after REAL, PRIMARY KEY(match, side));
CREATE INDEX IF NOT EXISTS match_players_by_player ON match_players(player, match);
CREATE TABLE IF NOT EXISTS shared_rated(
  match INTEGER PRIMARY KEY REFERENCES matches(id), top_player TEXT NOT NULL,
  bottom_player TEXT NOT NULL, ended INTEGER, sent INTEGER NOT NULL DEFAULT 0,
  rated INTEGER NOT NULL DEFAULT 1);
)";

// A database made before the histories (its matches have no end time): its rated matches'
// players are known already.
constexpr const char* EARLIER_RATED_PLAYERS = R"(
INSERT OR IGNORE INTO match_players(match, side, player) SELECT match, 'top', top_player FROM rated_matches;
INSERT OR IGNORE INTO match_players(match, side, player) SELECT match, 'bottom', bottom_player FROM rated_matches;
)";

// The moment, in seconds since 1970 to the millisecond, as SQL.
constexpr const char* NOW_SECONDS = "((julianday('now') - 2440587.5) * 86400.0)";

// The order of the leaderboard, as SQL: best rating, then more games, then registered first.
constexpr const char* RANKED = "games > 0 ORDER BY rating DESC, games DESC, registered";

// One prepared statement, finalised when it goes.
class statement {
public:
    statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &st_, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(db));
    }
    ~statement() { sqlite3_finalize(st_); }
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;

    statement& bind(int i, std::int64_t value) {
        sqlite3_bind_int64(st_, i, value);
        return *this;
    }
    statement& bind(int i, double value) {
        sqlite3_bind_double(st_, i, value);
        return *this;
    }
    statement& bind(int i, const std::string& text) {
        sqlite3_bind_text(st_, i, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Steps once: true while a row is there.
    bool step() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(sqlite3_errmsg(db_));
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
    bool null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    double real(int col) const { return sqlite3_column_double(st_, col); }
    std::string text(int col) const {
        const unsigned char* t = sqlite3_column_text(st_, col);
        return t ? reinterpret_cast<const char*>(t) : "";
    }

private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
};

// A stored turn read back through the protocol's own reader: a row changed by hand or
// damaged on disk is refused with what is wrong, never read as steps it does not hold.
net::turn_steps stored_steps(std::int64_t match, std::int64_t n, const std::string& digits) {
    std::optional<net::turn_steps> steps = net::parse_turn_steps(digits);
    if (!steps)
        throw std::runtime_error("match " + std::to_string(match) + ", turn " + std::to_string(n) +
                                 ": the stored steps \"" + digits.substr(0, 40) + "\" are not a turn");
    return std::move(*steps);
}

std::string side_text(side s) { return s == TOP_SIDE ? "top" : "bottom"; }

// The side a stored word names; NO_SIDE for NULL's empty text.
side side_of_text(const std::string& s) {
    return s == "top" ? TOP_SIDE : s == "bottom" ? BOTTOM_SIDE : NO_SIDE;
}

// The end reason a stored word names; goal for one that names none.
net::end_reason reason_of_text(const std::string& word) {
    for (net::end_reason r : {net::end_reason::goal, net::end_reason::lock, net::end_reason::stuck,
                              net::end_reason::resign, net::end_reason::forfeit, net::end_reason::expired})
        if (net::end_reason_word(r) == word) return r;
    return net::end_reason::goal;
}

// True when the table has that column: a database from before it gets it added.
bool has_column(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* st = nullptr;
    const std::string sql = std::string("SELECT ") + column + " FROM " + table + " LIMIT 0";
    const bool there = sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK;
    sqlite3_finalize(st);
    return there;
}

}  // namespace

match_store::match_store(const std::string& path, std::function<void(const std::string&)> log)
    : log_(std::move(log)) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error(path + ": " + why);
    }
    // Another process writing the file (a backup, an administrator's query) holds its lock a
    // moment: wait for it rather than fail the write, which would stop the server.
    sqlite3_busy_handler(db_, &match_store::wait_for_lock, this);
    try {
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        exec(SCHEMA);
        if (!has_column(db_, "matches", "ended")) {
            exec("ALTER TABLE matches ADD COLUMN ended REAL");
            exec(EARLIER_RATED_PLAYERS);
        }
        if (!has_column(db_, "shared_rated", "rated"))
            exec("ALTER TABLE shared_rated ADD COLUMN rated INTEGER NOT NULL DEFAULT 1");
        // A file SQLite could only open for reading (its permissions, a read-only mount)
        // would start, then fail at the first room: say so now.
        if (sqlite3_db_readonly(db_, "main") == 1) throw std::runtime_error("it is read-only");
    } catch (const std::runtime_error& e) {
        sqlite3_close(db_);
        throw std::runtime_error(path + ": " + e.what());
    }
}

match_store::~match_store() { sqlite3_close(db_); }

int match_store::wait_for_lock(void* self, int tries) {
    // Said once a wait, so the log shows why the server paused (and a test sees the moment).
    auto* store = static_cast<match_store*>(self);
    if (tries == 0 && store->log_) store->log_("the database is held by another process; waiting for it");
    if (tries * BUSY_RETRY_MS >= BUSY_TIMEOUT_MS) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(BUSY_RETRY_MS));
    return 1;
}

void match_store::exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error(why);
    }
}

void match_store::begin_batch() {
    exec("BEGIN IMMEDIATE");
    in_batch_ = true;
}

void match_store::commit_batch() {
    in_batch_ = false;
    // A full disk or an I/O error may have rolled the whole batch back already: then there
    // is nothing to commit, and it failed.
    if (sqlite3_get_autocommit(db_)) throw std::runtime_error("the batch was rolled back");
    try {
        exec("COMMIT");
    } catch (...) {
        char* ignored = nullptr;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, &ignored);
        sqlite3_free(ignored);
        throw;
    }
}

void match_store::write(const std::function<void()>& change) {
    // In a batch, a savepoint: a write that fails is taken back alone, the batch goes on.
    // A batch SQLite rolled back on an error takes no more writes: a savepoint then would
    // start a transaction of its own, kept while the lobby takes the batch back.
    if (in_batch_ && sqlite3_get_autocommit(db_)) throw std::runtime_error("the batch was rolled back");
    exec(in_batch_ ? "SAVEPOINT one_write" : "BEGIN IMMEDIATE");
    try {
        change();
        exec(in_batch_ ? "RELEASE one_write" : "COMMIT");
    } catch (...) {
        char* ignored = nullptr;
        sqlite3_exec(db_, in_batch_ ? "ROLLBACK TO one_write; RELEASE one_write" : "ROLLBACK", nullptr,
                     nullptr, &ignored);
        sqlite3_free(ignored);
        throw;
    }
}

namespace {

// Keeps which player plays a side of the match, for that player's history.
void keep_side_player(sqlite3* db, std::int64_t id, side s, const std::string& player) {
    if (player.empty()) return;
    statement(db, "INSERT OR REPLACE INTO match_players(match, side, player) VALUES(?, ?, ?)")
        .bind(1, id)
        .bind(2, side_text(s))
        .bind(3, player)
        .step();
}

}  // namespace

std::int64_t match_store::create_match(const token_hash& top, const std::string& code,
                                       const std::string& player) {
    std::int64_t id = 0;
    write([&] {
        statement(db_, "INSERT INTO matches(code, top_token) VALUES(?, ?)")
            .bind(1, code)
            .bind(2, hash_hex(top))
            .step();
        id = sqlite3_last_insert_rowid(db_);
        keep_side_player(db_, id, TOP_SIDE, player);
    });
    return id;
}

void match_store::join_match(std::int64_t id, const token_hash& bottom, const std::string& player) {
    write([&] {
        statement(db_, "UPDATE matches SET bottom_token = ? WHERE id = ?")
            .bind(1, hash_hex(bottom))
            .bind(2, id)
            .step();
        keep_side_player(db_, id, BOTTOM_SIDE, player);
    });
}

std::int64_t match_store::insert_paired_match(const std::array<token_hash, 2>& tokens,
                                              const std::array<std::string, 2>& players,
                                              const char* insert_players) {
    statement(db_, "INSERT INTO matches(top_token, bottom_token) VALUES(?, ?)")
        .bind(1, hash_hex(tokens[0]))
        .bind(2, hash_hex(tokens[1]))
        .step();
    const std::int64_t id = sqlite3_last_insert_rowid(db_);
    statement(db_, insert_players).bind(1, id).bind(2, players[0]).bind(3, players[1]).step();
    return id;
}

std::int64_t match_store::create_paired_match(const std::array<token_hash, 2>& tokens,
                                              const std::array<std::string, 2>& players) {
    std::int64_t id = 0;
    write([&] {
        id = insert_paired_match(
            tokens, players, "INSERT INTO rated_matches(match, top_player, bottom_player) VALUES(?, ?, ?)");
        keep_side_player(db_, id, TOP_SIDE, players[0]);
        keep_side_player(db_, id, BOTTOM_SIDE, players[1]);
    });
    return id;
}

std::int64_t match_store::create_shared_paired_match(const std::array<token_hash, 2>& tokens,
                                                     const std::array<std::string, 2>& players) {
    std::int64_t id = 0;
    write([&] {
        id = insert_paired_match(
            tokens, players, "INSERT INTO shared_rated(match, top_player, bottom_player) VALUES(?, ?, ?)");
    });
    return id;
}

std::vector<rated_result> match_store::unsent_results(char shard) {
    std::vector<rated_result> results;
    statement q(db_,
                "SELECT id, s.top_player, s.bottom_player, winner, reason, s.ended, s.rated FROM matches "
                "JOIN shared_rated s ON s.match = id WHERE s.sent = 0 AND winner IS NOT NULL ORDER BY id");
    while (q.step()) {
        rated_result r;
        r.shard = shard;
        r.match = q.integer(0);
        r.players = {q.text(1), q.text(2)};
        r.winner = q.text(3) == "top" ? TOP_SIDE : BOTTOM_SIDE;
        const std::string reason = q.text(4);
        for (net::end_reason e : {net::end_reason::goal, net::end_reason::lock, net::end_reason::stuck,
                                  net::end_reason::resign, net::end_reason::forfeit})
            if (net::end_reason_word(e) == reason) r.reason = e;
        r.ended = q.integer(5);
        r.rated = q.integer(6) != 0;
        results.push_back(std::move(r));
    }
    for (rated_result& r : results) r.turns = read_match(r.match).turns;
    return results;
}

bool match_store::number_past(std::int64_t highest) {
    bool moved = false;
    write([&] {
        // A room closed unjoined under that number, which no token rejoins and no list shows,
        // holds the numbering: SQLite gives the next match the number after the highest.
        statement q(db_,
                    "INSERT INTO matches(id, top_token, reason) SELECT ?, '', 'expired' "
                    "WHERE (SELECT COALESCE(MAX(id), 0) FROM matches) < ?");
        q.bind(1, highest).bind(2, highest).step();
        moved = sqlite3_changes(db_) > 0;
    });
    return moved;
}

void match_store::mark_result_sent(std::int64_t id) {
    write([&] { statement(db_, "UPDATE shared_rated SET sent = 1 WHERE match = ?").bind(1, id).step(); });
}

std::optional<rating_change> match_store::record_turn(std::int64_t id, int n, const net::turn_steps& steps,
                                                      side winner, net::end_reason why) {
    std::optional<rating_change> rated;
    write([&] {
        statement(db_, "INSERT INTO turns(match, n, steps) VALUES(?, ?, ?)")
            .bind(1, id)
            .bind(2, static_cast<std::int64_t>(n))
            .bind(3, net::format_turn_steps(steps))
            .step();
        if (winner != NO_SIDE) rated = set_result(id, winner, why);
    });
    return rated;
}

std::optional<rating_change> match_store::finish_match(std::int64_t id, side winner, net::end_reason why) {
    std::optional<rating_change> rated;
    write([&] { rated = set_result(id, winner, why); });
    return rated;
}

std::optional<rating_change> match_store::set_result(std::int64_t id, side winner, net::end_reason why) {
    // A match without a winner keeps winner NULL: no side is credited with it.
    statement st(db_, (std::string("UPDATE matches SET winner = ?, reason = ?, code = NULL, ended = ") +
                       NOW_SECONDS + " WHERE id = ?")
                          .c_str());
    if (winner != NO_SIDE) st.bind(1, side_text(winner));
    st.bind(2, std::string(net::end_reason_word(why))).bind(3, id).step();
    // With a shared store, a friend match with a player known is sent there too, for the
    // histories: its row waits here in the same transaction as its end.
    if (share_finished_ && winner != NO_SIDE)
        statement(db_,
                  "INSERT OR IGNORE INTO shared_rated(match, top_player, bottom_player, rated) SELECT ?1, "
                  "COALESCE((SELECT player FROM match_players WHERE match = ?1 AND side = 'top'), ''), "
                  "COALESCE((SELECT player FROM match_players WHERE match = ?1 AND side = 'bottom'), ''), 0 "
                  "WHERE EXISTS (SELECT 1 FROM match_players WHERE match = ?1)")
            .bind(1, id)
            .step();
    // A match sent to a shared store keeps when it ended, for the result sent there.
    const auto ended =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    statement(db_, "UPDATE shared_rated SET ended = ? WHERE match = ?")
        .bind(1, static_cast<std::int64_t>(ended.count()))
        .bind(2, id)
        .step();
    return rate_match(id, winner);
}

std::optional<rating_change> match_store::rate_match(std::int64_t id, side winner) {
    if (winner == NO_SIDE) return std::nullopt;
    statement q(db_, "SELECT top_player, bottom_player FROM rated_matches WHERE match = ? AND counted = 0");
    q.bind(1, id);
    if (!q.step()) return std::nullopt;
    const std::array<std::string, 2> who{q.text(0), q.text(1)};
    // 1. Both players as they stood before the match.
    std::array<glicko2_player, 2> before;
    std::array<long, 2> games{};
    for (std::size_t i = 0; i < 2; ++i) {
        statement p(db_, "SELECT rating, deviation, volatility, games FROM players WHERE key_hash = ?");
        p.bind(1, who[i]);
        if (!p.step())
            throw std::runtime_error("match " + std::to_string(id) + ": a rated side's player is not there");
        before[i] = {p.real(0), p.real(1), p.real(2)};
        games[i] = static_cast<long>(p.integer(3)) + 1;
    }
    // 2. The match is one rating period for each.
    rating_change change;
    const std::array<glicko2_player, 2> rated = rated_pair(before, winner);
    for (std::size_t i = 0; i < 2; ++i) {
        const glicko2_player& after = rated[i];
        statement(
            db_, "UPDATE players SET rating = ?, deviation = ?, volatility = ?, games = ? WHERE key_hash = ?")
            .bind(1, after.rating)
            .bind(2, after.deviation)
            .bind(3, after.volatility)
            .bind(4, static_cast<std::int64_t>(games[i]))
            .bind(5, who[i])
            .step();
        change.before[i] = before[i].rating;
        change.after[i] = after.rating;
        change.games[i] = games[i];
        statement(db_,
                  "UPDATE match_players SET rating_before = ?, rating_after = ? WHERE match = ? AND side = ?")
            .bind(1, before[i].rating)
            .bind(2, after.rating)
            .bind(3, id)
            .bind(4, side_text(i == 0 ? TOP_SIDE : BOTTOM_SIDE))
            .step();
    }
    // 3. Counted: a match resumed after a restart and finished again cannot count twice.
    statement(db_, "UPDATE rated_matches SET counted = 1 WHERE match = ?").bind(1, id).step();
    return change;
}

player_standing match_store::identify_player(const std::string& key_hash, const std::string& name) {
    player_standing standing;
    write([&] {
        statement(db_,
                  "INSERT INTO players(key_hash, name, registered) VALUES(?, ?, "
                  "(SELECT COALESCE(MAX(registered), 0) + 1 FROM players)) "
                  "ON CONFLICT(key_hash) DO UPDATE SET name = excluded.name")
            .bind(1, key_hash)
            .bind(2, name)
            .step();
        statement q(db_, "SELECT rating, games FROM players WHERE key_hash = ?");
        q.bind(1, key_hash);
        if (q.step()) standing = {q.real(0), static_cast<long>(q.integer(1))};
    });
    return standing;
}

std::vector<leader_row> match_store::leaders(int most) {
    std::vector<leader_row> rows;
    statement q(
        db_, (std::string("SELECT name, rating, games FROM players WHERE ") + RANKED + " LIMIT ?").c_str());
    q.bind(1, static_cast<std::int64_t>(most));
    while (q.step()) rows.push_back({q.text(0), q.real(1), static_cast<long>(q.integer(2))});
    return rows;
}

std::pair<long, player_standing> match_store::place_of(const std::string& key_hash) {
    statement q(db_, "SELECT rating, games, registered FROM players WHERE key_hash = ?");
    q.bind(1, key_hash);
    if (!q.step()) return {0, {}};
    const player_standing standing{q.real(0), static_cast<long>(q.integer(1))};
    if (standing.games == 0) return {0, standing};
    // Those before it in the leaderboard's order, plus itself.
    statement above(db_,
                    "SELECT COUNT(*) FROM players WHERE games > 0 AND (rating > ?1 OR (rating = ?1 AND "
                    "(games > ?2 OR (games = ?2 AND registered < ?3))))");
    above.bind(1, standing.rating).bind(2, static_cast<std::int64_t>(standing.games)).bind(3, q.integer(2));
    above.step();
    return {static_cast<long>(above.integer(0)) + 1, standing};
}

std::vector<past_match> match_store::past_matches(const std::string& key_hash, int most) {
    // The player's side of each match, the other side's player's name where it is known;
    // an expired room (no winner) is no match played.
    statement q(db_,
                "SELECT m.id, m.ended, me.side, m.winner, m.reason, r.match IS NOT NULL, me.rating_before, "
                "me.rating_after, o.name FROM match_players me JOIN matches m ON m.id = me.match "
                "LEFT JOIN match_players them ON them.match = me.match AND them.side <> me.side "
                "LEFT JOIN players o ON o.key_hash = them.player LEFT JOIN rated_matches r ON r.match = m.id "
                "WHERE me.player = ? AND m.winner IS NOT NULL ORDER BY m.ended DESC, m.id DESC LIMIT ?");
    q.bind(1, key_hash).bind(2, static_cast<std::int64_t>(most));
    std::vector<past_match> rows;
    while (q.step()) {
        past_match p;
        p.id = q.integer(0);
        p.ended = static_cast<std::int64_t>(q.real(1));
        p.played = side_of_text(q.text(2));
        p.winner = side_of_text(q.text(3));
        p.reason = reason_of_text(q.text(4));
        p.rated = q.integer(5) != 0;
        if (!q.null(6) && !q.null(7)) {
            p.rating_before = q.real(6);
            p.rating_after = q.real(7);
        }
        p.opponent = q.text(8);
        rows.push_back(std::move(p));
    }
    return rows;
}

std::optional<std::vector<net::turn_steps>> match_store::past_match_turns(const std::string& key_hash,
                                                                          std::int64_t id) {
    statement q(db_,
                "SELECT 1 FROM match_players me JOIN matches m ON m.id = me.match "
                "WHERE me.player = ? AND me.match = ? AND m.winner IS NOT NULL");
    q.bind(1, key_hash).bind(2, id);
    if (!q.step()) return std::nullopt;
    return read_match(id).turns;
}

std::vector<match> match_store::open_matches() {
    std::vector<match> open;
    statement q(db_,
                "SELECT id, code, top_token, bottom_token, COALESCE(r.top_player, s.top_player, t.player), "
                "COALESCE(r.bottom_player, s.bottom_player, b.player), r.match IS NOT NULL OR "
                "COALESCE(s.rated, 0) = 1 "
                "FROM matches LEFT JOIN rated_matches r ON r.match = id LEFT JOIN shared_rated s ON "
                "s.match = id LEFT JOIN match_players t ON t.match = id AND t.side = 'top' LEFT JOIN "
                "match_players b ON b.match = id AND b.side = 'bottom' WHERE reason IS NULL ORDER BY id");
    while (q.step()) {
        match m;
        m.id = q.integer(0);
        m.code = q.text(1);
        m.joined[0] = hash_from_hex(q.text(2), m.tokens[0]);
        m.joined[1] = hash_from_hex(q.text(3), m.tokens[1]);
        m.players = {q.text(4), q.text(5)};
        m.rated = q.integer(6) != 0;
        open.push_back(std::move(m));
    }
    for (match& m : open) {
        statement t(db_, "SELECT n, steps FROM turns WHERE match = ? ORDER BY n");
        t.bind(1, m.id);
        while (t.step()) m.turns.push_back(stored_steps(m.id, t.integer(0), t.text(1)));
    }
    return open;
}

match_store::record match_store::read_match(std::int64_t id) {
    record r;
    statement q(db_, "SELECT winner, reason FROM matches WHERE id = ?");
    q.bind(1, id);
    if (q.step()) {
        const std::string w = q.text(0);
        r.winner = w == "top" ? TOP_SIDE : w == "bottom" ? BOTTOM_SIDE : NO_SIDE;
        r.reason = q.text(1);
    }
    statement t(db_, "SELECT n, steps FROM turns WHERE match = ? ORDER BY n");
    t.bind(1, id);
    while (t.step()) r.turns.push_back(stored_steps(id, t.integer(0), t.text(1)));
    return r;
}

std::optional<match_store::finished_match> match_store::find_finished(const token_hash& h) {
    const std::string hex = hash_hex(h);
    statement q(db_,
                "SELECT id, top_token, winner, reason FROM matches WHERE reason IS NOT NULL AND "
                "(top_token = ?1 OR bottom_token = ?1)");
    q.bind(1, hex);
    if (!q.step()) return std::nullopt;
    finished_match f;
    f.id = q.integer(0);
    token_hash top{};
    hash_from_hex(q.text(1), top);
    f.who = same_hash(top, h) ? TOP_SIDE : BOTTOM_SIDE;
    const std::string w = q.text(2);
    f.winner = w == "top" ? TOP_SIDE : w == "bottom" ? BOTTOM_SIDE : NO_SIDE;
    const std::string reason = q.text(3);
    for (net::end_reason r : {net::end_reason::goal, net::end_reason::lock, net::end_reason::stuck,
                              net::end_reason::resign, net::end_reason::forfeit, net::end_reason::expired})
        if (net::end_reason_word(r) == reason) f.reason = r;
    f.turns = read_match(f.id).turns;
    return f;
}

}  // namespace server
