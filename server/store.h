// The matches kept on disk: a SQLite database in WAL mode with full synchronisation, so a
// turn whose write returned is there after the server is killed, and after a power loss.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "server/lobby.h"
#include "server/players.h"
#include "server/tokens.h"

struct sqlite3;

namespace server {

// The database of matches. Every write is its own committed transaction.
class match_store {
public:
    // Opens (or creates) the database at path; throws std::runtime_error with SQLite's
    // message when it cannot. `log`, when given, hears when a write has to wait for another
    // process that holds the database.
    explicit match_store(const std::string& path, std::function<void(const std::string&)> log = {});
    ~match_store();
    match_store(const match_store&) = delete;
    match_store& operator=(const match_store&) = delete;

    // Starts a batch: the writes until commit_batch() are one transaction, each of them
    // still all or nothing on its own.
    void begin_batch();
    // Commits the batch; throws std::runtime_error when it could not (then nothing of it is
    // kept).
    void commit_batch();

    // A new match with its creator's token hash, and the creator's player key hash when it
    // said who it is ("" when not); returns its number.
    std::int64_t create_match(const token_hash& top, const std::string& code, const std::string& player = "");
    // The second side joined with this token hash (and player key hash, as create_match's).
    void join_match(std::int64_t id, const token_hash& bottom, const std::string& player = "");
    // A match the queue paired: both sides' token hashes and their players' key hashes; it
    // is rated when it ends with a winner. Returns its number.
    std::int64_t create_paired_match(const std::array<token_hash, 2>& tokens,
                                     const std::array<std::string, 2>& players);
    // The same when the players are in a shared store: the match is rated there, once its
    // end is committed here and sent (its result waits here until mark_result_sent()).
    std::int64_t create_shared_paired_match(const std::array<token_hash, 2>& tokens,
                                            const std::array<std::string, 2>& players);
    // From now on a friend match with a player known waits to be sent to the shared store
    // too, once it ends with a result (unsent_results() lists it, not rated).
    void share_finished_matches() { share_finished_ = true; }
    // The matches for a shared store that ended here and were not yet taken there.
    std::vector<rated_result> unsent_results(char shard);
    // The shared store has counted the result of match id.
    void mark_result_sent(std::int64_t id);
    // Turn number n (from 1) of the match, and the result when the turn decided it. For a
    // rated match that this decides, the two ratings change in the same transaction, and
    // what changed is returned.
    std::optional<rating_change> record_turn(std::int64_t id, int n, const net::turn_steps& steps,
                                             side winner, net::end_reason why);
    // The match is over without a turn (a resignation, a forfeit; with NO_SIDE, a room that
    // expired: no result); the ratings as record_turn() changes them.
    std::optional<rating_change> finish_match(std::int64_t id, side winner, net::end_reason why);

    // The player with this key hash, registered with the name when new, renamed when not.
    player_standing identify_player(const std::string& key_hash, const std::string& name);
    // The best `most` players with a rated match, best first (ties: more games, then the
    // earlier registered).
    std::vector<leader_row> leaders(int most);
    // A player's place in that order (0 before its first rated match) and its standing.
    std::pair<long, player_standing> place_of(const std::string& key_hash);

    // The player's last `most` finished matches with a result, newest first: those it played
    // identified, rated or not.
    std::vector<past_match> past_matches(const std::string& key_hash, int most);
    // The turns of finished match id, the top side's first, when the player played it;
    // nothing otherwise (no such match, not over, or not the player's). Throws as
    // open_matches() does.
    std::optional<std::vector<net::turn_steps>> past_match_turns(const std::string& key_hash,
                                                                 std::int64_t id);

    // Makes the next match's number come after `highest` when the database numbers lower (a
    // new file beside a shared store that already holds this shard's matches); true when it
    // had to.
    bool number_past(std::int64_t highest);

    // Every match not over, with its tokens' hashes and turns, for the lobby to restore.
    // Throws std::runtime_error, saying which, when a stored turn is not a turn's steps.
    std::vector<match> open_matches();

    // A finished match as kept: its turns, winner and reason (for a replay, and tests).
    struct record {
        std::vector<net::turn_steps> turns;
        side winner = NO_SIDE;
        std::string reason;  // the end reason's word, "" while the match goes on
    };
    // Throws std::runtime_error as open_matches() does.
    record read_match(std::int64_t id);

    // A finished match found by the token hash of one of its sides.
    struct finished_match {
        std::int64_t id = 0;
        side who = NO_SIDE;  // the side the token is of
        std::vector<net::turn_steps> turns;
        side winner = NO_SIDE;
        net::end_reason reason = net::end_reason::goal;
    };
    std::optional<finished_match> find_finished(const token_hash& h);

private:
    void exec(const char* sql);
    // The match row of a paired match, and its players' row by `insert_players` (the table
    // that rates it: here, or in the shared store); returns its number. Inside a write.
    std::int64_t insert_paired_match(const std::array<token_hash, 2>& tokens,
                                     const std::array<std::string, 2>& players, const char* insert_players);
    // One write, all or nothing: its own transaction, or a savepoint in a batch.
    void write(const std::function<void()>& change);
    std::optional<rating_change> set_result(std::int64_t id, side winner, net::end_reason why);
    // The ratings of a rated match's players after its end, once: nothing for a friend's
    // match, a match without a result, or one already counted.
    std::optional<rating_change> rate_match(std::int64_t id, side winner);
    // SQLite's busy handler: waits up to BUSY_TIMEOUT_MS for another process's lock.
    static int wait_for_lock(void* self, int tries);
    sqlite3* db_ = nullptr;
    bool in_batch_ = false;
    bool share_finished_ = false;  // share_finished_matches() was called
    std::function<void(const std::string&)> log_;
};

}  // namespace server
