// The players' side of the server behind one small interface: who the players are, their
// ratings, the leaderboard, rated results and the "Play anyone" queue. One instance keeps
// them in its own SQLite database (sqlite_players); several instances share a PostgreSQL
// database (pg_players), whose queue every instance pairs from.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/protocol.h"
#include "rating/glicko2.h"
#include "server/lobby.h"
#include "server/tokens.h"

namespace server {

class match_store;

// One line of the leaderboard.
struct leader_row {
    std::string name;
    double rating = 1500;
    long games = 0;
};

// One finished match in a player's history, seen from that player's side.
struct past_match {
    std::int64_t id = 0;
    std::int64_t ended = 0;  // seconds since 1970 when it ended; 0 for a match that ended unkept
    side played = NO_SIDE;   // the player's side
    side winner = NO_SIDE;
    net::end_reason reason = net::end_reason::goal;
    bool rated = false;
    // A rated match's rating of the player before and after it, where the store kept them.
    std::optional<double> rating_before, rating_after;
    std::string opponent;  // the other side's player's name; "" when not known (a friend unnamed)
};

// A finished match's end as the shared store keeps it, for a replay of the ratings and for
// its players' histories: a rated match's, or a friend match's with a player known.
struct rated_result {
    char shard = 0;          // the instance that hosted it: with `match`, its identity
    std::int64_t match = 0;  // its number in that instance's match store
    // The players' key hashes, top first; "" for a friend match's side that said no name.
    std::array<std::string, 2> players;
    side winner = NO_SIDE;
    net::end_reason reason = net::end_reason::goal;
    std::vector<net::turn_steps> turns;
    std::int64_t ended = 0;  // when it ended, in seconds since 1970 (UTC)
    bool rated = true;       // false: a friend match, kept for the histories and changing no rating
};

// A player waiting in the shared queue, as a pairing round reads it.
struct shared_waiter {
    std::string key_hash, name;
    char shard = 0;  // the instance its connection is on
    double rating = 1500;
    token_hash token{};  // the hash of the token its own instance made for it
};

// A pairing a round made and committed: its match's number on the instance that ran the
// round, and its two waiters, top first.
struct shared_pairing {
    std::int64_t match = 0;
    std::array<shared_waiter, 2> sides;
};

// A waiter of this instance that another instance's round paired: where its match is
// hosted, the side it plays there and its opponent.
struct remote_pairing {
    std::string key_hash;
    char host = 0;
    side who = NO_SIDE;
    double opponent_rating = 1500;
    std::string opponent_name;
};

// What became of a player asking to wait in the shared queue.
enum class queue_entry { queued, already_queued, in_match };

// Makes the match of a pairing on this instance (top first); its number, or nothing when it
// cannot (the round then stops, its waiters still queued).
using match_maker = std::function<std::optional<std::int64_t>(const shared_waiter&, const shared_waiter&)>;

// The players' store. Every call throws std::runtime_error when the store cannot answer.
class player_store {
public:
    virtual ~player_store() = default;
    // The player with this key hash, registered with the name when new, renamed when not.
    virtual player_standing identify_player(const std::string& key_hash, const std::string& name) = 0;
    // The best `most` players with a rated match, best first (ties: more games, then the
    // earlier registered).
    virtual std::vector<leader_row> leaders(int most) = 0;
    // A player's place in that order (0 before its first rated match) and its standing.
    virtual std::pair<long, player_standing> place_of(const std::string& key_hash) = 0;
    // The player's last `most` finished matches with a result, newest first: those it played
    // identified, rated or not.
    virtual std::vector<past_match> past_matches(const std::string& key_hash, int most) = 0;
    // The turns of finished match `id` (as past_matches numbers it), the top side's first,
    // when the player played it; nothing otherwise.
    virtual std::optional<std::vector<net::turn_steps>> past_match_turns(const std::string& key_hash,
                                                                         std::int64_t id) = 0;

    // Whether the queue and the rated results live here, shared by every instance; when
    // not, the lobby keeps the queue and the match store rates a match in the transaction
    // of its end (the calls below are then never made).
    virtual bool shared() const { return false; }
    // Counts a rated match's result: both ratings change with it in one transaction, once
    // per match identity whatever the number of calls. The change, or nothing when the
    // result was counted before. A friend match's (not rated) is kept once the same way, for
    // the histories, and changes nothing.
    virtual std::optional<rating_change> record_result(const rated_result& r);
    // The player waits in the shared queue from instance `shard` with the hash of the token
    // it will play with; again from the same instance, the token is replaced.
    virtual queue_entry enqueue(char shard, const std::string& key_hash, const std::string& name,
                                const token_hash& token);
    // The player waits no more (nothing when it was paired meanwhile).
    virtual void unqueue(char shard, const std::string& key_hash);
    // Every waiter of instance `shard` forgotten: its connections are gone (it starts again).
    virtual void forget_waiters(char shard);
    // One pairing round run by instance `shard`, in one transaction: the waiters no other
    // round holds, oldest first, each paired with the one of the closest rating; `make`
    // makes each match here. Waiters of this instance not in `own` (their connection gone)
    // are dropped. The pairings committed; throws, with nothing kept, when the commit fails.
    virtual std::vector<shared_pairing> pair_round(char shard, const std::vector<std::string>& own,
                                                   const match_maker& make);
    // The waiters of instance `shard` that other instances paired since the last call.
    virtual std::vector<remote_pairing> take_remote_pairings(char shard);
};

// The players in the instance's own match store (today's single-machine default); the
// queue stays in the lobby.
class sqlite_players : public player_store {
public:
    explicit sqlite_players(match_store& store) : store_(store) {}
    player_standing identify_player(const std::string& key_hash, const std::string& name) override;
    std::vector<leader_row> leaders(int most) override;
    std::pair<long, player_standing> place_of(const std::string& key_hash) override;
    std::vector<past_match> past_matches(const std::string& key_hash, int most) override;
    std::optional<std::vector<net::turn_steps>> past_match_turns(const std::string& key_hash,
                                                                 std::int64_t id) override;

private:
    match_store& store_;
};

// Of the waiters (oldest first), the one to pair with the first: the closest rating, of two
// as close the one that waited longer; never one of the same key. 0 when there is none.
std::size_t closest_to_first(const std::vector<std::pair<std::string, double>>& waiters);

// Both players of a rated match after it, `winner` scoring 1 and the other 0, the match one
// Glicko-2 rating period for each.
std::array<glicko2_player, 2> rated_pair(const std::array<glicko2_player, 2>& before, side winner);

}  // namespace server
