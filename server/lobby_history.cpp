// A player's past matches, as the lobby answers for them: the list of the last ones and the
// turns of one, read for the player identified on the asking connection from the players'
// store in use (the instance's own, or the one several instances share).
// Only reads: nothing here changes a match, a player or the queue.
#include <algorithm>
#include <cmath>

#include "server/lobby.h"
#include "server/players.h"
#include "server/store.h"

namespace server {
namespace {

// A rating rounded as the "rated" notice after the match said it.
int said_rating(double rating) {
    return static_cast<int>(std::clamp(std::lround(rating), 0L, static_cast<long>(net::MAX_RATING)));
}

// The "past" notice of one match.
std::string past_notice(const past_match& p) {
    net::notice n;
    n.kind = net::notice_kind::past;
    n.match = static_cast<long>(p.id);
    n.ended = p.ended;
    n.who = p.played;
    n.won = p.winner == p.played;
    n.reason = p.reason;
    n.rated_match = p.rated;
    if (p.rated && p.rating_before && p.rating_after) {
        n.rating_known = true;
        n.rating = said_rating(*p.rating_after);
        n.change = n.rating - said_rating(*p.rating_before);
    }
    n.name = p.opponent;
    return net::format_notice(n);
}

}  // namespace

std::string lobby::player_of(conn_id c) const {
    auto p = players_.find(c);
    return p == players_.end() ? std::string() : p->second.key_hash;
}

bool lobby::read_players(const std::function<void(player_store&)>& read) {
    player_store* p = players();
    if (!p) return true;
    if (shared_) return shared_call([&] { read(*p); });
    try {
        read(*p);
    } catch (const std::exception& e) {
        store_failed(e.what());
        return false;
    }
    return true;
}

request_verdict lobby::history(conn_id c, std::vector<outgoing>& out) {
    const std::string key_hash = player_of(c);
    if (key_hash.empty()) return refuse(c, net::refusal::not_identified, out);
    std::vector<past_match> rows;
    if (!read_players([&](player_store& p) { rows = p.past_matches(key_hash, net::MAX_PAST_MATCHES); }))
        return refuse(c, net::refusal::unavailable, out);
    for (const past_match& p : rows) out.push_back({c, past_notice(p)});
    net::notice end;
    end.kind = net::notice_kind::history_end;
    out.push_back({c, net::format_notice(end)});
    return {};
}

request_verdict lobby::replay(conn_id c, long id, std::vector<outgoing>& out) {
    const std::string key_hash = player_of(c);
    if (key_hash.empty()) return refuse(c, net::refusal::not_identified, out);
    std::optional<std::vector<net::turn_steps>> turns;
    if (!read_players([&](player_store& p) { turns = p.past_match_turns(key_hash, id); }))
        return refuse(c, net::refusal::unavailable, out);
    if (!turns) return refuse(c, net::refusal::no_match, out);
    net::notice n;
    n.kind = net::notice_kind::turns;
    n.match = id;
    n.turns = std::move(*turns);
    out.push_back({c, net::format_notice(n)});
    return {};
}

}  // namespace server
