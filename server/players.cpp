// The players' store's parts every implementation shares: the pairing choice, the rating of
// one match, and the single machine's store over the match database.
#include "server/players.h"

#include <cmath>
#include <span>
#include <stdexcept>

#include "server/store.h"

namespace server {
namespace {

// The calls only a shared store takes: the lobby never makes them of another.
[[noreturn]] void not_shared() {
    throw std::logic_error("the lobby keeps this queue and the match store rates");
}

}  // namespace

std::optional<rating_change> player_store::record_result(const rated_result&) { not_shared(); }
queue_entry player_store::enqueue(char, const std::string&, const std::string&, const token_hash&) {
    not_shared();
}
void player_store::unqueue(char, const std::string&) { not_shared(); }
void player_store::forget_waiters(char) { not_shared(); }
std::vector<shared_pairing> player_store::pair_round(char, const std::vector<std::string>&,
                                                     const match_maker&) {
    not_shared();
}
std::vector<remote_pairing> player_store::take_remote_pairings(char) { not_shared(); }

player_standing sqlite_players::identify_player(const std::string& key_hash, const std::string& name) {
    return store_.identify_player(key_hash, name);
}

std::vector<leader_row> sqlite_players::leaders(int most) { return store_.leaders(most); }

std::pair<long, player_standing> sqlite_players::place_of(const std::string& key_hash) {
    return store_.place_of(key_hash);
}

std::vector<past_match> sqlite_players::past_matches(const std::string& key_hash, int most) {
    return store_.past_matches(key_hash, most);
}

std::optional<std::vector<net::turn_steps>> sqlite_players::past_match_turns(const std::string& key_hash,
                                                                             std::int64_t id) {
    return store_.past_match_turns(key_hash, id);
}

std::size_t closest_to_first(const std::vector<std::pair<std::string, double>>& waiters) {
    std::size_t best = 0;
    double best_gap = 0;
    for (std::size_t i = 1; i < waiters.size(); ++i) {
        if (waiters[i].first == waiters[0].first) continue;
        const double gap = std::abs(waiters[i].second - waiters[0].second);
        if (best == 0 || gap < best_gap) {
            best = i;
            best_gap = gap;
        }
    }
    return best;
}

std::array<glicko2_player, 2> rated_pair(const std::array<glicko2_player, 2>& before, side winner) {
    // A win scores 1, a loss (a resignation and a forfeit too) 0.
    std::array<glicko2_player, 2> after;
    for (std::size_t i = 0; i < 2; ++i) {
        const double score = (winner == TOP_SIDE) == (i == 0) ? 1.0 : 0.0;
        const glicko2_game game{before[1 - i], score};
        after[i] = glicko2_update(before[i], std::span(&game, 1));
    }
    return after;
}

}  // namespace server
