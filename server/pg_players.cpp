// The shared players' store over libpq. The schema:
//   players(key_hash TEXT PRIMARY KEY, name, rating, deviation, volatility, games, registered)
//                      -- as in the instance's own store; registered a sequence
//   rated_results(shard, match, top_player, bottom_player, top_name, bottom_name, winner,
//                 reason, turns, ended, counted, rated, top_before, top_after,
//                 bottom_before, bottom_after, number, PRIMARY KEY(shard, match))
//                      -- one row per finished match with a player known (every rated
//                      -- match, and a friend match with a side identified), by the
//                      -- identity of the instance that hosted it: a result sent again is
//                      -- neither counted nor kept again. A friend match's unnamed side has
//                      -- a NULL player and an empty name. turns: every turn's steps as the
//                      -- match store keeps them, separated by spaces; counted: the order in
//                      -- which results were kept; the ratings before and after a rated
//                      -- match (NULL for a friend's); number: the match's number in the
//                      -- players' histories, one across every instance
//   waiters(key_hash PRIMARY KEY, shard, name, rating, token_hash, since, seen, host, match,
//           side, opponent_name, opponent_rating)
//                      -- the "Play anyone" queue of every instance; host NULL while the
//                      -- player waits, then where its match is hosted, until its own
//                      -- instance has told it. Only the token's hash is here. seen: when
//                      -- its instance last ran a round; the waiters of an instance that
//                      -- stopped (killed, its machine gone) are not paired after LIVE_WAITER
//                      -- and are dropped after DEAD_WAITER
//   playing(key_hash PRIMARY KEY, shard, match)
//                      -- the players in a rated match not yet counted: one at a time
// How long a call may wait, so the server's single network thread never stalls for long:
// connecting gives up after CONNECT_SECONDS; on a connection made, a statement is cancelled
// by the server after STATEMENT_MS and a lock waited for after LOCK_MS, and a server that
// stops answering (its machine gone) is given up by the kernel after TCP_USER_TIMEOUT_MS
// of unacknowledged data. A database killed on this machine closes its sockets at once. A
// connection that could not be made is not tried again for RECONNECT_PAUSE: a database whose
// host is gone would otherwise hold every request up for the whole connect timeout.
#include "server/pg_players.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <libpq-fe.h>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace server {
namespace {

constexpr const char* CONNECT_SECONDS = "2";
constexpr const char* TCP_USER_TIMEOUT_MS = "2000";
// The bounds above, and no notices ("already exists, skipping") that libpq would print on
// the log's standard error.
constexpr const char* SESSION_OPTIONS =
    "-c statement_timeout=2000 -c lock_timeout=1000 -c client_min_messages=warning";
constexpr const char* APPLICATION = "kalvora-server";
constexpr std::chrono::seconds RECONNECT_PAUSE{2};
constexpr long SCHEMA_LOCK = 7613;
// An instance with waiters runs a round each second: a waiter not seen for this long is on
// an instance that stopped, and is not paired; after the second, its row goes.
constexpr const char* LIVE_WAITER = "10 seconds";
constexpr const char* DEAD_WAITER =
    "60 seconds";  // the advisory lock that lets one instance create the schema at a time

constexpr const char* SCHEMA = R"(
CREATE TABLE IF NOT EXISTS players(
  key_hash TEXT PRIMARY KEY, name TEXT NOT NULL, rating DOUBLE PRECISION NOT NULL DEFAULT 1500,
  deviation DOUBLE PRECISION NOT NULL DEFAULT 350, volatility DOUBLE PRECISION NOT NULL DEFAULT 0.06,
  games BIGINT NOT NULL DEFAULT 0, registered BIGSERIAL NOT NULL);
CREATE INDEX IF NOT EXISTS players_by_rating ON players(rating DESC, games DESC, registered);
CREATE TABLE IF NOT EXISTS rated_results(
  shard TEXT NOT NULL, match BIGINT NOT NULL,
  top_player TEXT REFERENCES players(key_hash),
  bottom_player TEXT REFERENCES players(key_hash),
  top_name TEXT NOT NULL, bottom_name TEXT NOT NULL, winner TEXT NOT NULL, reason TEXT NOT NULL,
  turns TEXT NOT NULL, ended TIMESTAMPTZ NOT NULL, counted BIGSERIAL NOT NULL,
  rated BOOLEAN NOT NULL DEFAULT true, top_before DOUBLE PRECISION, top_after DOUBLE PRECISION,
  bottom_before DOUBLE PRECISION, bottom_after DOUBLE PRECISION, number BIGSERIAL NOT NULL UNIQUE,
  PRIMARY KEY(shard, match));
CREATE INDEX IF NOT EXISTS rated_results_by_top ON rated_results(top_player, ended);
CREATE INDEX IF NOT EXISTS rated_results_by_bottom ON rated_results(bottom_player, ended);
CREATE TABLE IF NOT EXISTS waiters(
  key_hash TEXT PRIMARY KEY REFERENCES players(key_hash), shard TEXT NOT NULL, name TEXT NOT NULL,
  rating DOUBLE PRECISION NOT NULL, token_hash TEXT NOT NULL, since BIGSERIAL NOT NULL,
  seen TIMESTAMPTZ NOT NULL DEFAULT now(), host TEXT, match BIGINT, side TEXT, opponent_name TEXT, opponent_rating DOUBLE PRECISION);
CREATE INDEX IF NOT EXISTS waiters_by_shard ON waiters(shard);
CREATE TABLE IF NOT EXISTS playing(key_hash TEXT PRIMARY KEY, shard TEXT NOT NULL, match BIGINT NOT NULL);
)";

// Whether rated_results has the histories' columns, and what adds them to one made without.
constexpr const char* HAS_HISTORY_COLUMNS =
    "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() AND table_name = "
    "'rated_results' AND column_name = 'number'";
constexpr const char* ADD_HISTORY_COLUMNS =
    "ALTER TABLE rated_results ALTER COLUMN top_player DROP NOT NULL, ALTER COLUMN bottom_player DROP NOT "
    "NULL, ADD COLUMN rated BOOLEAN NOT NULL DEFAULT true, ADD COLUMN top_before DOUBLE PRECISION, ADD "
    "COLUMN top_after DOUBLE PRECISION, ADD COLUMN bottom_before DOUBLE PRECISION, ADD COLUMN bottom_after "
    "DOUBLE PRECISION, ADD COLUMN number BIGSERIAL NOT NULL UNIQUE";

// The leaderboard's order, as in the instance's own store.
constexpr const char* RANKED = "games > 0 ORDER BY rating DESC, games DESC, registered";

// A number as a parameter's text: the shortest that reads back exactly.
std::string text_of(double x) {
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, x);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

std::string text_of(std::int64_t x) { return std::to_string(x); }

double real_of(const char* text) {
    double x = 0;
    std::from_chars(text, text + std::char_traits<char>::length(text), x);
    return x;
}

std::int64_t integer_of(const char* text) {
    std::int64_t x = 0;
    std::from_chars(text, text + std::char_traits<char>::length(text), x);
    return x;
}

std::string side_text(side s) { return s == TOP_SIDE ? "top" : "bottom"; }

// The side a kept word names.
side side_of_text(std::string_view text) {
    return text == "top" ? TOP_SIDE : text == "bottom" ? BOTTOM_SIDE : NO_SIDE;
}

// The end reason a kept word names (a goal for a word it does not know).
net::end_reason reason_of_text(std::string_view word) {
    for (net::end_reason e : {net::end_reason::goal, net::end_reason::lock, net::end_reason::stuck,
                              net::end_reason::resign, net::end_reason::forfeit})
        if (net::end_reason_word(e) == word) return e;
    return net::end_reason::goal;
}

// Every turn's steps as the match store keeps them, separated by spaces.
std::string turns_text(const std::vector<net::turn_steps>& turns) {
    std::string text;
    for (const net::turn_steps& t : turns) {
        if (!text.empty()) text += ' ';
        text += net::format_turn_steps(t);
    }
    return text;
}

}  // namespace

// A statement's rows, cleared when they go.
struct pg_players::rows {
    PGresult* result = nullptr;
    explicit rows(PGresult* r) : result(r) {}
    rows(rows&& o) noexcept : result(std::exchange(o.result, nullptr)) {}
    rows& operator=(rows&& o) noexcept {
        std::swap(result, o.result);
        return *this;
    }
    ~rows() { PQclear(result); }
    int count() const { return PQntuples(result); }
    const char* text(int row, int col) const { return PQgetvalue(result, row, col); }
    bool null(int row, int col) const { return PQgetisnull(result, row, col) == 1; }
};

pg_players::pg_players(std::string uri) : uri_(std::move(uri)) {}

pg_players::~pg_players() { PQfinish(conn_); }

void pg_players::connect() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return;
    PQfinish(conn_);
    conn_ = nullptr;
    const auto now = std::chrono::steady_clock::now();
    if (now < retry_at_) throw std::runtime_error(last_failure_);
    // The defaults first: what the URI itself says (its own connect_timeout) wins over them.
    const char* keys[] = {"connect_timeout",  "tcp_user_timeout", "options",
                          "application_name", "dbname",           nullptr};
    const char* values[] = {CONNECT_SECONDS, TCP_USER_TIMEOUT_MS, SESSION_OPTIONS,
                            APPLICATION,     uri_.c_str(),        nullptr};
    conn_ = PQconnectdbParams(keys, values, 1);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        PQfinish(conn_);
        conn_ = nullptr;
        last_failure_ = "cannot connect: " + why;
        retry_at_ = now + RECONNECT_PAUSE;
        throw std::runtime_error(last_failure_);
    }
    // Three instances starting at once each create what is missing, one after the other. A
    // connection without its tables is not kept: the next use tries it all again.
    try {
        in_transaction([&] {
            run("SELECT pg_advisory_xact_lock($1::bigint)", {std::to_string(SCHEMA_LOCK)});
            rows r(PQexec(conn_, SCHEMA));
            if (PQresultStatus(r.result) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(conn_));
            // A database made before the histories were kept here: its results take their
            // columns once (looked up first, as an ALTER would lock the table at every start).
            if (run(HAS_HISTORY_COLUMNS).count() == 0) run(ADD_HISTORY_COLUMNS);
        });
    } catch (...) {
        PQfinish(conn_);
        conn_ = nullptr;
        throw;
    }
}

void pg_players::drop_if_broken() {
    if (conn_ && PQstatus(conn_) != CONNECTION_OK) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
}

pg_players::rows pg_players::run(const char* sql, const std::vector<std::string>& params) {
    connect();
    std::vector<const char*> values;
    for (const std::string& p : params) values.push_back(p.c_str());
    const auto once = [&] {
        return rows(PQexecParams(conn_, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                 nullptr, 0));
    };
    const auto failed = [](const rows& r) {
        const ExecStatusType status = PQresultStatus(r.result);
        return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
    };
    rows r = once();
    // A connection the database dropped (it restarted) is only found dead by its next use:
    // outside a transaction, that use is tried once more on a new connection.
    if (failed(r) && !in_transaction_ && PQstatus(conn_) != CONNECTION_OK) {
        drop_if_broken();
        connect();
        r = once();
    }
    if (failed(r)) {
        std::string why = PQerrorMessage(conn_);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        drop_if_broken();
        throw std::runtime_error(why);
    }
    return r;
}

void pg_players::in_transaction(const std::function<void()>& body) {
    run("BEGIN");
    in_transaction_ = true;
    try {
        body();
        run("COMMIT");
        in_transaction_ = false;
    } catch (...) {
        in_transaction_ = false;
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        drop_if_broken();
        throw;
    }
}

player_standing pg_players::identify_player(const std::string& key_hash, const std::string& name) {
    const rows r =
        run("INSERT INTO players(key_hash, name) VALUES($1, $2) ON CONFLICT(key_hash) DO UPDATE SET name = "
            "excluded.name RETURNING rating, games",
            {key_hash, name});
    return {real_of(r.text(0, 0)), static_cast<long>(integer_of(r.text(0, 1)))};
}

std::vector<leader_row> pg_players::leaders(int most) {
    const rows r =
        run((std::string("SELECT name, rating, games FROM players WHERE ") + RANKED + " LIMIT $1").c_str(),
            {std::to_string(most)});
    std::vector<leader_row> out;
    for (int i = 0; i < r.count(); ++i)
        out.push_back({r.text(i, 0), real_of(r.text(i, 1)), static_cast<long>(integer_of(r.text(i, 2)))});
    return out;
}

std::pair<long, player_standing> pg_players::place_of(const std::string& key_hash) {
    const rows q = run("SELECT rating, games, registered FROM players WHERE key_hash = $1", {key_hash});
    if (q.count() == 0) return {0, {}};
    const player_standing standing{real_of(q.text(0, 0)), static_cast<long>(integer_of(q.text(0, 1)))};
    if (standing.games == 0) return {0, standing};
    // Those before it in the leaderboard's order, plus itself.
    const rows above = run(
        "SELECT COUNT(*) FROM players WHERE games > 0 AND (rating > $1::float8 OR (rating = $1::float8 AND "
        "(games > $2::bigint OR (games = $2::bigint AND registered < $3::bigint))))",
        {q.text(0, 0), q.text(0, 1), q.text(0, 2)});
    return {static_cast<long>(integer_of(above.text(0, 0))) + 1, standing};
}

std::optional<rating_change> pg_players::record_result(const rated_result& r) {
    if (!r.rated) {
        keep_friend_match(r);
        return std::nullopt;
    }
    std::optional<rating_change> change;
    const std::string shard(1, r.shard), match = text_of(r.match);
    in_transaction([&] {
        change.reset();
        // 1. Both players locked, in one order whatever the sides, so two results of one
        // player are counted one after the other and never deadlock.
        const rows p =
            run("SELECT key_hash, rating, deviation, volatility, games, name FROM players WHERE key_hash IN "
                "($1, $2) "
                "ORDER BY key_hash FOR UPDATE",
                {r.players[0], r.players[1]});
        std::array<glicko2_player, 2> before;
        std::array<long, 2> games{};
        std::array<std::string, 2> names;
        int found = 0;
        for (int row = 0; row < p.count(); ++row)
            for (std::size_t i = 0; i < 2; ++i)
                if (r.players[i] == p.text(row, 0)) {
                    before[i] = {real_of(p.text(row, 1)), real_of(p.text(row, 2)), real_of(p.text(row, 3))};
                    games[i] = static_cast<long>(integer_of(p.text(row, 4))) + 1;
                    names[i] = p.text(row, 5);
                    ++found;
                }
        if (found != 2)
            throw std::runtime_error("match " + shard + match + ": a rated side's player is not there");
        // 2. The result with both ratings before and after it, once per match: a result sent
        // again finds its row and changes nothing.
        const std::array<glicko2_player, 2> after = rated_pair(before, r.winner);
        const rows inserted =
            run("INSERT INTO rated_results(shard, match, top_player, bottom_player, top_name, bottom_name, "
                "winner, reason, turns, ended, top_before, top_after, bottom_before, bottom_after) "
                "VALUES($1, $2::bigint, $3, $4, $5, $6, $7, $8, $9, to_timestamp($10::float8), $11::float8, "
                "$12::float8, $13::float8, $14::float8) "
                "ON CONFLICT (shard, match) DO NOTHING RETURNING counted",
                {shard, match, r.players[0], r.players[1], names[0], names[1], side_text(r.winner),
                 std::string(net::end_reason_word(r.reason)), turns_text(r.turns), text_of(r.ended),
                 text_of(before[0].rating), text_of(after[0].rating), text_of(before[1].rating),
                 text_of(after[1].rating)});
        run("DELETE FROM playing WHERE shard = $1 AND match = $2::bigint", {shard, match});
        if (inserted.count() == 0) return;
        // 3. Both ratings, in the same transaction as the result.
        rating_change c;
        for (std::size_t i = 0; i < 2; ++i) {
            run("UPDATE players SET rating = $1::float8, deviation = $2::float8, volatility = $3::float8, "
                "games = "
                "$4::bigint WHERE key_hash = $5",
                {text_of(after[i].rating), text_of(after[i].deviation), text_of(after[i].volatility),
                 std::to_string(games[i]), r.players[i]});
            c.before[i] = before[i].rating;
            c.after[i] = after[i].rating;
            c.games[i] = games[i];
        }
        change = c;
    });
    return change;
}

void pg_players::keep_friend_match(const rated_result& r) {
    // A side's player and name where the players' table knows it: a key it never took (the
    // side said none) leaves both empty, and the row still goes in for the other side.
    run("INSERT INTO rated_results(shard, match, top_player, bottom_player, top_name, bottom_name, winner, "
        "reason, turns, ended, rated) SELECT $1, $2::bigint, t.key_hash, b.key_hash, COALESCE(t.name, ''), "
        "COALESCE(b.name, ''), $5, $6, $7, to_timestamp($8::float8), false FROM (SELECT 1) AS one "
        "LEFT JOIN players t ON t.key_hash = $3 LEFT JOIN players b ON b.key_hash = $4 "
        "ON CONFLICT (shard, match) DO NOTHING",
        {std::string(1, r.shard), text_of(r.match), r.players[0], r.players[1], side_text(r.winner),
         std::string(net::end_reason_word(r.reason)), turns_text(r.turns), text_of(r.ended)});
}

std::vector<past_match> pg_players::past_matches(const std::string& key_hash, int most) {
    // Each match from the asker's side; a match it played on both sides is listed twice, as
    // the instance's own store lists it.
    const rows r = run(
        "SELECT number, floor(extract(epoch FROM ended))::bigint, side, winner, reason, rated, before, "
        "after, "
        "opponent FROM (SELECT number, ended, 'top' AS side, winner, reason, rated, top_before AS before, "
        "top_after AS after, bottom_name AS opponent FROM rated_results WHERE top_player = $1 UNION ALL "
        "SELECT number, ended, 'bottom', winner, reason, rated, bottom_before, bottom_after, top_name FROM "
        "rated_results WHERE bottom_player = $1) AS mine ORDER BY ended DESC, number DESC LIMIT $2::bigint",
        {key_hash, std::to_string(most)});
    std::vector<past_match> out;
    for (int i = 0; i < r.count(); ++i) {
        past_match p;
        p.id = integer_of(r.text(i, 0));
        p.ended = integer_of(r.text(i, 1));
        p.played = side_of_text(r.text(i, 2));
        p.winner = side_of_text(r.text(i, 3));
        p.reason = reason_of_text(r.text(i, 4));
        p.rated = std::string_view(r.text(i, 5)) == "t";
        if (!r.null(i, 6) && !r.null(i, 7)) {
            p.rating_before = real_of(r.text(i, 6));
            p.rating_after = real_of(r.text(i, 7));
        }
        p.opponent = r.text(i, 8);
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<std::vector<net::turn_steps>> pg_players::past_match_turns(const std::string& key_hash,
                                                                         std::int64_t id) {
    const rows r =
        run("SELECT turns FROM rated_results WHERE number = $1::bigint AND (top_player = $2 OR "
            "bottom_player = $2)",
            {text_of(id), key_hash});
    if (r.count() == 0) return std::nullopt;
    std::vector<net::turn_steps> turns;
    const std::string_view text = r.text(0, 0);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t space = text.find(' ', at);
        if (space == std::string_view::npos) space = text.size();
        const std::optional<net::turn_steps> steps = net::parse_turn_steps(text.substr(at, space - at));
        if (!steps)
            throw std::runtime_error("past match " + text_of(id) + ": a kept turn is not a turn's steps");
        turns.push_back(*steps);
        at = space + 1;
    }
    return turns;
}

queue_entry pg_players::enqueue(char shard, const std::string& key_hash, const std::string& name,
                                const token_hash& token) {
    // The rating the round pairs by is the player's as it stands now, whichever instance
    // last changed it.
    const rows r = run(
        "INSERT INTO waiters(key_hash, shard, name, rating, token_hash) SELECT $1, $2, $3, rating, $4 FROM "
        "players WHERE key_hash = $1 AND NOT EXISTS (SELECT 1 FROM playing WHERE key_hash = $1) "
        "ON CONFLICT (key_hash) DO UPDATE SET token_hash = excluded.token_hash, name = excluded.name, shard "
        "= "
        "excluded.shard, seen = now() WHERE waiters.host IS NULL AND (waiters.shard = excluded.shard OR "
        "waiters.seen < now() - $5::interval) RETURNING since",
        {key_hash, std::string(1, shard), name, hash_hex(token), LIVE_WAITER});
    if (r.count() == 1) return queue_entry::queued;
    const rows playing = run("SELECT 1 FROM playing WHERE key_hash = $1", {key_hash});
    return playing.count() > 0 ? queue_entry::in_match : queue_entry::already_queued;
}

void pg_players::unqueue(char shard, const std::string& key_hash) {
    run("DELETE FROM waiters WHERE key_hash = $1 AND shard = $2 AND host IS NULL",
        {key_hash, std::string(1, shard)});
}

void pg_players::forget_waiters(char shard) {
    run("DELETE FROM waiters WHERE shard = $1", {std::string(1, shard)});
}

std::vector<shared_pairing> pg_players::pair_round(char shard, const std::vector<std::string>& own,
                                                   const match_maker& make) {
    std::vector<shared_pairing> made;
    const std::string here(1, shard);
    // 1. This instance's waiters seen alive, those of an instance long stopped dropped: each
    // its own statement, before the round, and never waiting for rows a round holds (such a
    // row is being paired, or gone, anyway).
    run("UPDATE waiters SET seen = now() WHERE key_hash IN (SELECT key_hash FROM waiters WHERE shard = $1 "
        "AND host IS NULL FOR UPDATE SKIP LOCKED)",
        {here});
    run("DELETE FROM waiters WHERE key_hash IN (SELECT key_hash FROM waiters WHERE seen < now() - "
        "$1::interval "
        "FOR UPDATE SKIP LOCKED)",
        {DEAD_WAITER});
    in_transaction([&] {
        made.clear();
        // 2. The live waiters no other round holds, oldest first; those of this instance whose
        // connection is gone are dropped.
        const rows r =
            run("SELECT key_hash, shard, name, rating, token_hash FROM waiters WHERE host IS NULL AND seen "
                ">= now() - "
                "$1::interval ORDER BY since FOR UPDATE SKIP LOCKED",
                {LIVE_WAITER});
        std::vector<shared_waiter> queue;
        for (int i = 0; i < r.count(); ++i) {
            shared_waiter w{r.text(i, 0), r.text(i, 2), r.text(i, 1)[0], real_of(r.text(i, 3)), {}};
            const bool gone = w.shard == shard && std::find(own.begin(), own.end(), w.key_hash) == own.end();
            if (gone || !hash_from_hex(r.text(i, 4), w.token)) {
                run("DELETE FROM waiters WHERE key_hash = $1", {w.key_hash});
                continue;
            }
            queue.push_back(std::move(w));
        }
        // 3. The oldest with the closest rating, as one instance's queue pairs.
        while (queue.size() >= 2) {
            std::vector<std::pair<std::string, double>> ratings;
            for (const shared_waiter& w : queue) ratings.emplace_back(w.key_hash, w.rating);
            const std::size_t best = closest_to_first(ratings);
            if (best == 0) break;
            const std::optional<std::int64_t> id = make(queue[0], queue[best]);
            if (!id) break;
            shared_pairing p{*id, {queue[0], queue[best]}};
            // 4. Each side out of the queue: this instance's are told by the caller; another's
            // row says where to go until that instance has told it.
            for (std::size_t i = 0; i < 2; ++i) {
                const shared_waiter& w = p.sides[i];
                const shared_waiter& other = p.sides[1 - i];
                if (w.shard == shard) {
                    run("DELETE FROM waiters WHERE key_hash = $1", {w.key_hash});
                } else {
                    run("UPDATE waiters SET host = $2, match = $3::bigint, side = $4, opponent_name = $5, "
                        "opponent_rating = $6::float8 WHERE key_hash = $1",
                        {w.key_hash, here, text_of(*id), side_text(i == 0 ? TOP_SIDE : BOTTOM_SIDE),
                         other.name, text_of(other.rating)});
                }
                run("INSERT INTO playing(key_hash, shard, match) VALUES($1, $2, $3::bigint) ON CONFLICT "
                    "(key_hash) DO UPDATE SET shard = excluded.shard, match = excluded.match",
                    {w.key_hash, here, text_of(*id)});
            }
            made.push_back(std::move(p));
            queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(best));
            queue.erase(queue.begin());
        }
    });
    return made;
}

std::vector<remote_pairing> pg_players::take_remote_pairings(char shard) {
    const rows r =
        run("DELETE FROM waiters WHERE shard = $1 AND host IS NOT NULL RETURNING key_hash, host, side, "
            "opponent_name, opponent_rating",
            {std::string(1, shard)});
    std::vector<remote_pairing> out;
    for (int i = 0; i < r.count(); ++i)
        out.push_back({r.text(i, 0), r.text(i, 1)[0],
                       std::string(r.text(i, 2)) == "top" ? TOP_SIDE : BOTTOM_SIDE, real_of(r.text(i, 4)),
                       r.text(i, 3)});
    return out;
}

std::int64_t pg_players::highest_match(char shard) {
    const rows r =
        run("SELECT GREATEST((SELECT COALESCE(MAX(match), 0) FROM rated_results WHERE shard = $1), "
            "(SELECT COALESCE(MAX(match), 0) FROM playing WHERE shard = $1))",
            {std::string(1, shard)});
    return integer_of(r.text(0, 0));
}

void pg_players::release_lost_matches(char shard, const std::vector<std::int64_t>& live) {
    std::string list = "{";
    for (std::int64_t id : live) {
        if (list.size() > 1) list += ',';
        list += std::to_string(id);
    }
    list += "}";
    run("DELETE FROM playing WHERE shard = $1 AND NOT (match = ANY($2::bigint[]))",
        {std::string(1, shard), list});
}

}  // namespace server
