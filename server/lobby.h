// The rooms and matches the server holds, as plain state: requests and lost connections
// come in, the notices to send (and connections to close) go out. No network here, so a
// test drives it directly and the network layer stays a thin loop around it.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/protocol.h"
#include "rules/turn_rules.h"
#include "server/tokens.h"

namespace server {

using clock = std::chrono::steady_clock;
// A connection, as the network layer numbers them; 0 is none.
using conn_id = std::uint64_t;

// A notice for one connection, and whether the connection is closed once it is sent.
struct outgoing {
    conn_id to = 0;
    std::string text;
    bool close_after = false;
};

// What the lobby made of one request, for the guard to count against its connection: taken
// (whatever it changed), refused with the reason its connection was told, or not a request
// at all (told "refused malformed"); or refused "unavailable", the store's failing and not
// the connection's, so not counted against it.
struct request_verdict {
    enum class kind { accepted, refused, malformed, unavailable };
    kind what = kind::accepted;
    net::refusal why = net::refusal::malformed;  // when refused or malformed
};

// What the lobby is allowed to hold and how long it waits.
struct lobby_limits {
    std::size_t max_rooms = 20000;            // rooms open or playing at once; more are "busy"
    std::chrono::seconds rejoin_window{120};  // how long a side may stay away before it forfeits
    std::chrono::seconds room_window{600};    // how long a room waits for its joiner
    char shard = 0;  // the first letter of every code made here (a balancer routes by it); 0: any
    bool operator==(const lobby_limits&) const = default;
};

class match_store;
class player_store;
struct shared_pairing;
struct rated_result;

// A player's standing: the Glicko-2 rating on the familiar scale, and rated matches played.
struct player_standing {
    double rating = 1500;
    long games = 0;
};

// What a rated match's end did to its two players' ratings, by side (top first).
struct rating_change {
    std::array<double, 2> before{}, after{};
    std::array<long, 2> games{};  // rated matches played, this one counted
};

// One match: its room code while the second side may still join, the two sides' token
// hashes and connections, the referee's board and every accepted turn.
struct match {
    std::int64_t id = 0;                 // the store's number, or the lobby's own without a store
    std::string code;                    // "" once the room is full
    std::array<token_hash, 2> tokens{};  // by side - 1; all zero while the side is not in
    std::array<bool, 2> joined{};
    std::array<conn_id, 2> conn{};  // 0 while the side is away
    std::array<clock::time_point, 2> away_since{};
    // When the side still there is next told how long an away side has left; max() when never.
    std::array<clock::time_point, 2> countdown_at{clock::time_point::max(), clock::time_point::max()};
    clock::time_point opened{};  // when its room was created (or restored)
    value_board board = fresh_board();
    side to_move = TOP_SIDE;
    std::vector<net::turn_steps> turns;
    bool over = false;
    side winner = NO_SIDE;
    net::end_reason reason = net::end_reason::goal;
    bool rated = false;                  // paired by the queue: its end changes two ratings
    std::array<std::string, 2> players;  // key hashes by side: both when rated, "" where unnamed
};

// The lobby: every open room and match, the connections that play them.
class lobby {
public:
    // `store` may be null (nothing is kept across a restart); `log` gets one line per match
    // event (created, joined, away, back, over) and, with `log_turns`, one per turn too.
    lobby(lobby_limits limits, match_store* store, std::function<void(const std::string&)> log,
          bool log_turns = false);
    ~lobby();
    lobby(const lobby&) = delete;
    lobby& operator=(const lobby&) = delete;

    // A request from connection c, parsed once by the caller; the notices it causes are
    // appended to out.
    request_verdict on_request(conn_id c, const net::request& r, clock::time_point now,
                               std::vector<outgoing>& out);
    // A message from connection c that is no request: refused "malformed" (or, for a wrong
    // "player" request, the reason net::why_unparsed() gives).
    request_verdict on_unreadable(conn_id c, clock::time_point now, std::vector<outgoing>& out,
                                  net::refusal why = net::refusal::malformed);
    // A text message from connection c: parsed, then taken as on_request() takes it; one
    // that is no request is refused "malformed".
    request_verdict on_message(conn_id c, std::string_view text, clock::time_point now,
                               std::vector<outgoing>& out);
    // Connection c is gone: its side is away from its match.
    void on_closed(conn_id c, clock::time_point now, std::vector<outgoing>& out);
    // Forfeits the sides away longer than the rejoin window, and drops rooms whose creator
    // left before anyone joined or that nobody joined within the room window.
    void expire(clock::time_point now, std::vector<outgoing>& out);
    // The matches read back from the store at start: every side is away from now on.
    void restore(std::vector<match> matches, clock::time_point now);

    // Players, ratings, rated results and the queue in `shared`, a store every instance
    // uses (null: the match store's own, as without a call). The lobby needs a match store
    // and a shard letter then: a match's identity across instances is the two.
    void share_players(player_store* shared);
    // The rated results that ended here and the shared store has not counted yet (read back
    // at start): sent at the next pass.
    void restore_results(std::vector<rated_result> unsent, clock::time_point now);
    // The players' store in use: the shared one, the match store's, or none.
    player_store* players();

    // When expire() next has something to do, if ever.
    std::optional<clock::time_point> next_deadline() const;

    // The store's batch, as the network loop runs it: from begin_batch() the lobby keeps what
    // each event found and the events themselves, so that a batch the store could not commit
    // can be taken back. batch_committed() forgets them (and says once that the store writes
    // again, after a failure); batch_failed() puts every match the batch touched back as it
    // was, then takes the batch's events again with no write allowed: what needed one is
    // refused "unavailable", the rest happens as before. Its notices replace the batch's.
    void begin_batch();
    void batch_committed();
    void batch_failed(const std::string& why, std::vector<outgoing>& out);
    // The store cannot write at all (it could not even start a batch): the change that
    // follows is taken with every write refused, as batch_failed() takes its events again.
    void store_unwritable(const std::string& why);

    // Counts a refusal (or a refused connection) by its word for the log: expire() logs the
    // counts once a REFUSALS_PERIOD as one line, rather than one line a refusal.
    void count_refused(std::string_view word, clock::time_point now);
    static constexpr std::chrono::seconds REFUSALS_PERIOD{60};
    // How long a forfeit or a closing room that could not be stored waits to be tried again.
    static constexpr std::chrono::seconds STORE_RETRY{5};

    // Whether the log has a line per turn and per connection (--log-turns).
    bool logs_turns() const { return log_turns_; }
    // Rooms held (waiting or playing).
    std::size_t rooms() const { return live_.size(); }
    // The match connection c plays, if any (for tests and the log).
    const match* match_of(conn_id c) const;
    // Players in the "Play anyone" queue.
    std::size_t queued() const { return queue_.size(); }

    // How long a player waits alone in the queue before it is told ("waiting-long").
    static constexpr std::chrono::seconds LONG_WAIT{120};
    // How long after a player queues the queue pairs who waits (the queue's other deadlines
    // pair too: a pairing round is any of them).
    static constexpr std::chrono::seconds PAIRING_ROUND{1};
    // The least time between two "waiting" notices to one player.
    static constexpr std::chrono::seconds COUNTS_PERIOD{1};

private:
    struct seat {
        std::int64_t match_id;
        side who;
    };
    // The side connection c plays; nothing, with the refusal it earns in `why`, when it plays
    // none: "match-over" once its match ended, "not-in-match" before it created or joined one.
    const seat* seat_of_connection(conn_id c, net::refusal& why) const;
    request_verdict create(conn_id c, std::vector<outgoing>& out);
    request_verdict join(conn_id c, const std::string& code, std::vector<outgoing>& out);
    request_verdict rejoin(conn_id c, const std::string& token, std::vector<outgoing>& out);
    request_verdict turn(conn_id c, const net::turn_steps& steps, std::vector<outgoing>& out);
    request_verdict resign(conn_id c, std::vector<outgoing>& out);
    // "player": connection c is that key's player, registered or renamed in the store.
    request_verdict identify(conn_id c, const net::request& r, std::vector<outgoing>& out);
    // "queue": c waits to be paired at the next round.
    request_verdict enqueue(conn_id c, std::vector<outgoing>& out);
    // "unqueue": c waits no more.
    request_verdict unqueue(conn_id c, std::vector<outgoing>& out);
    // "leaderboard": the best players from the store, then c's own place.
    request_verdict leaderboard(conn_id c, std::vector<outgoing>& out);
    // "history": c's player's last finished matches from the store, newest first.
    request_verdict history(conn_id c, std::vector<outgoing>& out);
    // "replay MATCH": the turns of a finished match c's player played; any other number is
    // refused "no-match", as one that does not exist.
    request_verdict replay(conn_id c, long id, std::vector<outgoing>& out);
    // The key hash of the player identified on connection c; "" when it said none.
    std::string player_of(conn_id c) const;
    // Runs a read of the players' store in use (none: nothing read); false when it failed,
    // the failure logged as that store's are.
    bool read_players(const std::function<void(player_store&)>& read);
    // Pairs waiting players while two or more can be: the oldest waiter with the one whose
    // rating is closest to its own. A pairing that cannot be stored is tried again later.
    void pair_waiters(std::vector<outgoing>& out);
    // Opens the match of two waiters (top first); false, with nothing changed, when it
    // cannot be stored or the lobby holds as many rooms as it may.
    bool start_paired(conn_id top, conn_id bottom, std::vector<outgoing>& out);
    // Tells each waiter the counts of players online and waiting where they changed since
    // it was last told, and a second has passed since then (else when it has).
    void tell_counts(std::vector<outgoing>& out);
    // The queue's timed work: a lone wait's notice, counts held back, a pairing to retry.
    void queue_due(std::vector<outgoing>& out);
    // The queue's place of connection c, or queue_.end().
    auto waiter_of(conn_id c) {
        return std::find_if(queue_.begin(), queue_.end(), [c](const auto& w) { return w.c == c; });
    }
    // Tells each connected side of a rated match its new rating, and keeps it for the queue;
    // a side away when the match ended hears it when it comes back (by its token, as the end).
    void tell_ratings(const std::array<conn_id, 2>& conn, const std::array<std::string, 2>& players,
                      const std::array<token_hash, 2>& tokens, const rating_change& change,
                      std::vector<outgoing>& out);
    // The shared queue's round: waiters here that another instance paired told where to
    // play, then a round over every instance's waiters, its matches hosted here.
    void shared_round(std::vector<outgoing>& out);
    // Opens the match of a pairing the shared store committed: this instance's sides told
    // and playing, another instance's away until they come.
    void open_shared_match(const shared_pairing& p, std::vector<outgoing>& out);
    // Sends the rated results waiting for the shared store; those it could not take are
    // tried again a little later.
    void publish_results(std::vector<outgoing>& out);
    // Runs a call to the shared store; false when it failed (the first failure logged, and
    // the first success after it).
    bool shared_call(const std::function<void()>& call);
    void keep_results();
    // Keeps the queue, and the player of connection c, as they were before the batch's first
    // change to them.
    void keep_queue();
    void keep_player(conn_id c);
    // Ends the match; false, with nothing changed, when `record` asks for a write that failed.
    // `rated` is what the write of the deciding turn did to the ratings, if anything.
    bool finish(match& m, side winner, net::end_reason why, std::vector<outgoing>& out, bool record,
                std::optional<rating_change> rated = std::nullopt);
    void to_both(const match& m, const std::string& text, std::vector<outgoing>& out);
    // Sets when the side still there next hears how long side i of m, away, has left.
    void schedule_countdown(match& m, std::size_t i);
    // Tells the side still there how long each away side of m has left, where it is due.
    void count_down(match& m, std::vector<outgoing>& out);
    void drop(std::int64_t id);
    // Runs a write to the store; false when it failed or the store is not writable now (the
    // first failure logged, not every one).
    bool stored(const std::function<void()>& write);
    // A line of the log for a match event: held with the batch while one is open, so that
    // what a failed batch took back is never said.
    void event_log(const std::string& line);
    // The store failed: logged once until a write succeeds again.
    void store_failed(const std::string& why);
    // Tells connection c why its request was refused, counting the refusal for the log.
    request_verdict refuse(conn_id c, net::refusal why, std::vector<outgoing>& out);
    // Ends a room nobody joined: no result, its creator (if there) told "end - expired";
    // false, with nothing changed, when the write failed.
    bool close_empty_room(match& m, std::vector<outgoing>& out, const std::string& why);
    // Logs the refusals counted since the last such line, if any.
    void log_refusals();
    // Keeps match id (or its absence) and connection c as they were before the batch's first
    // change to them, and the finished match kept under token h.
    void keep_match(std::int64_t id);
    void keep_connection(conn_id c);
    void keep_finished(const token_hash& h);
    // The deadlines a match put back by batch_failed() waits on.
    void add_deadlines(const match& m);
    // Enters a live match in the maps by code, token hash and connection.
    void index_match(const match& m);
    std::string new_code();

    lobby_limits limits_;
    match_store* store_;
    std::function<void(const std::string&)> log_;
    std::int64_t next_id_ = 1;
    std::map<std::int64_t, std::unique_ptr<match>> live_;          // every match not yet over
    std::unordered_map<std::string, std::int64_t> codes_;          // room code -> match
    std::map<token_hash, seat> seats_;                             // token hash -> its match's side
    std::unordered_map<std::string, std::int64_t> rated_players_;  // key hash -> its live rated match
    std::unordered_map<conn_id, seat> conns_;                      // connection -> the side it plays
    // A finished match as a late rejoin is told of it: its state and its end.
    struct finished_match {
        std::int64_t match_id;
        std::vector<std::string> lines;
        clock::time_point until;  // forgotten then
        conn_id back = 0;         // the connection that came back to it since, if any
    };
    std::map<token_hash, finished_match> finished_;  // by the token hash of either side
    std::set<conn_id> done_;  // connections whose match is over: a turn there is "match-over"
    // The players identified on this server, by connection, as "player" said and the store
    // answered.
    struct identified {
        std::string key_hash, name;
        player_standing standing;
    };
    std::unordered_map<conn_id, identified> players_;
    // A player in the queue, and what it was last told of the counts, when.
    struct waiter {
        conn_id c = 0;
        std::string token;  // with a shared store: the token made for it when it queued
        clock::time_point since{};
        bool told_long = false;
        clock::time_point counts_at{};
        std::size_t told_online = 0, told_waiting = 0;
    };
    std::vector<waiter> queue_;  // oldest first
    clock::time_point now_{};    // the time of the event being handled
    // When expire() has something to look at: a match whose side went away (or was
    // restored away) then, or FORGET_FINISHED. Kept sorted, so the next one is at hand;
    // an entry whose side came back is dropped when it comes up.
    static constexpr std::int64_t FORGET_FINISHED = 0;
    std::multimap<clock::time_point, std::int64_t> deadlines_;

    bool log_turns_ = false;
    // Refusals by word since the last line of counts, and when that line is due.
    std::map<std::string, std::uint64_t> refusals_;
    std::optional<clock::time_point> refusals_due_;
    static constexpr std::int64_t LOG_REFUSALS = -1;  // a deadline that logs the counts
    static constexpr std::int64_t QUEUE_DUE = -2;     // a deadline of the queue's (queue_due)
    static constexpr std::int64_t PUBLISH_DUE = -3;   // rated results to send to the shared store

    // The players' store: the shared one (null: none), and the match store's own.
    player_store* shared_ = nullptr;
    std::unique_ptr<player_store> own_players_;
    bool shared_failing_ = false;  // the shared store's last call failed (logged once)
    // A rated match ended here and not yet counted by the shared store, by match number.
    struct unsent_result {
        std::array<std::string, 2> players;
        std::array<conn_id, 2> conn{};  // told their new ratings once counted
        side winner = NO_SIDE;
        net::end_reason reason = net::end_reason::goal;
        std::vector<net::turn_steps> turns;
        std::int64_t ended = 0;              // seconds since 1970
        bool rated = true;                   // false: a friend match, kept there for its players' histories
        std::array<token_hash, 2> tokens{};  // the sides' tokens (none when read back at start)
    };
    std::map<std::int64_t, unsent_result> unsent_;

    // The store: whether writes are tried (false while a batch's events are taken again), and
    // whether the last one failed (logged once).
    bool writable_ = true;
    bool store_failing_ = false;
    // The batch being recorded: what it touched as it was before, and its events in order.
    struct batch_event {
        enum class kind { request, closed, expire } what = kind::request;
        conn_id c = 0;
        net::request r;
        clock::time_point now{};
    };
    struct batch_record {
        bool on = false;
        std::map<std::int64_t, std::optional<match>> matches;  // by id; nothing: not there
        std::map<conn_id, bool> done;                          // whether it was in done_
        std::map<token_hash, std::optional<finished_match>> finished;
        std::vector<batch_event> events;
        std::int64_t next_id = 1;
        std::map<std::string, std::uint64_t> refusals;
        std::optional<clock::time_point> refusals_due;
        bool wrote = false;  // a write of the batch succeeded (so far: the commit decides)
        std::map<conn_id, std::optional<identified>> players;  // by connection; nothing: not there
        std::optional<std::vector<waiter>> queue;
        std::optional<std::map<std::int64_t, unsent_result>> unsent;
        std::vector<std::string> lines;  // the log's, said once the batch is kept
    };
    batch_record batch_;
};

}  // namespace server
