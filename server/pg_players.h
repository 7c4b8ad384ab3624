// The players' store shared by several instances: a PostgreSQL database over libpq, reached
// by a connection URI. Every query is parameterised; the schema is created when missing.
#pragma once

#include <chrono>
#include <string>

#include "server/players.h"

struct pg_conn;

namespace server {

// The shared players' store. It connects at its first use and again at the first use after
// the connection was lost (a couple of seconds at least after a try that failed), so a
// database that went away and came back is used again.
class pg_players : public player_store {
public:
    explicit pg_players(std::string uri);
    ~pg_players() override;
    pg_players(const pg_players&) = delete;
    pg_players& operator=(const pg_players&) = delete;

    player_standing identify_player(const std::string& key_hash, const std::string& name) override;
    std::vector<leader_row> leaders(int most) override;
    std::pair<long, player_standing> place_of(const std::string& key_hash) override;
    std::vector<past_match> past_matches(const std::string& key_hash, int most) override;
    std::optional<std::vector<net::turn_steps>> past_match_turns(const std::string& key_hash,
                                                                 std::int64_t id) override;
    bool shared() const override { return true; }
    std::optional<rating_change> record_result(const rated_result& r) override;
    queue_entry enqueue(char shard, const std::string& key_hash, const std::string& name,
                        const token_hash& token) override;
    void unqueue(char shard, const std::string& key_hash) override;
    void forget_waiters(char shard) override;
    std::vector<shared_pairing> pair_round(char shard, const std::vector<std::string>& own,
                                           const match_maker& make) override;
    std::vector<remote_pairing> take_remote_pairings(char shard) override;
    // Drops the "playing" marks of instance `shard`'s matches but those in `live` (open or
    // with a result not yet sent): a pairing whose match this instance never kept (killed
    // between the round's commit and its own) no longer holds its players.
    void release_lost_matches(char shard, const std::vector<std::int64_t>& live);
    // The highest match number this database holds for the shard (0 for none): an instance
    // whose own database numbers lower (a new file) must number past it, or the results of
    // its new matches would be taken for ones already counted.
    std::int64_t highest_match(char shard);

    // Connects now (and creates the schema), as the first use would; throws when it cannot.
    void connect();

private:
    struct rows;
    // Runs one statement with its parameters as text; its rows. Throws with the database's
    // message, dropping a connection that broke so that the next use connects again.
    rows run(const char* sql, const std::vector<std::string>& params = {});
    // Runs body in one transaction, committed when it returns, rolled back when it throws.
    void in_transaction(const std::function<void()>& body);
    void drop_if_broken();
    // Keeps a friend match's row for its players' histories, once per match identity.
    void keep_friend_match(const rated_result& r);

    std::string uri_;
    pg_conn* conn_ = nullptr;
    bool in_transaction_ = false;
    // After a connection that could not be made: no new try before retry_at_, the same failure.
    std::chrono::steady_clock::time_point retry_at_{};
    std::string last_failure_;  // between BEGIN and its end: a broken statement is not tried again
};

}  // namespace server
