// The lobby with a players' store shared by several instances: the queue's rounds over every
// instance's waiters, the matches they make hosted here, the waiters another instance paired
// sent there, and rated results counted there once their end is committed here.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "server/lobby.h"
#include "server/players.h"
#include "server/store.h"

namespace server {
namespace {

std::string side_name(side s) { return s == TOP_SIDE ? "top" : "bottom"; }

// A rating as notices say it: rounded, within what they can say.
int shown_rating(double rating) {
    return static_cast<int>(std::clamp(std::lround(rating), 0L, static_cast<long>(net::MAX_RATING)));
}

// "paired-on": the match is hosted on the instance of that letter, rejoined there with the token.
std::string paired_on_notice(char host, side who, const std::string& token, double opponent_rating,
                             const std::string& opponent_name) {
    net::notice n;
    n.kind = net::notice_kind::paired_on;
    n.shard = host;
    n.who = who;
    n.token = token;
    n.rating = shown_rating(opponent_rating);
    n.name = opponent_name;
    return net::format_notice(n);
}

}  // namespace

void lobby::restore_results(std::vector<rated_result> unsent, clock::time_point now) {
    now_ = now;
    for (rated_result& r : unsent)
        unsent_[r.match] = {r.players, {0, 0}, r.winner, r.reason, std::move(r.turns), r.ended, r.rated};
    if (!unsent_.empty()) deadlines_.emplace(now, PUBLISH_DUE);
}

void lobby::shared_round(std::vector<outgoing>& out) {
    // 1. Waiters here that another instance's round paired: told where their match is.
    std::vector<remote_pairing> moved;
    if (!shared_call([&] { moved = shared_->take_remote_pairings(limits_.shard); })) {
        deadlines_.emplace(now_ + STORE_RETRY, QUEUE_DUE);
        return;
    }
    for (const remote_pairing& p : moved) {
        auto w = std::find_if(queue_.begin(), queue_.end(),
                              [&](const waiter& q) { return players_.at(q.c).key_hash == p.key_hash; });
        if (w == queue_.end()) continue;  // gone meanwhile: its side forfeits there
        out.push_back({w->c, paired_on_notice(p.host, p.who, w->token, p.opponent_rating, p.opponent_name)});
        event_log("connection " + std::to_string(w->c) +
                  " paired from the queue, its match hosted on shard " + std::string(1, p.host));
        keep_queue();
        queue_.erase(w);
    }
    if (queue_.empty()) return;
    // 2. A round over every instance's waiters, each match made here in the store's batch.
    std::vector<std::string> own;
    for (const waiter& w : queue_) own.push_back(players_.at(w.c).key_hash);
    std::vector<std::int64_t> made;
    const match_maker make = [&](const shared_waiter& top,
                                 const shared_waiter& bottom) -> std::optional<std::int64_t> {
        if (live_.size() + made.size() >= limits_.max_rooms) return std::nullopt;
        std::int64_t id = 0;
        if (!stored([&] {
                id = store_->create_shared_paired_match({top.token, bottom.token},
                                                        {top.key_hash, bottom.key_hash});
            }))
            return std::nullopt;
        made.push_back(id);
        return id;
    };
    std::vector<shared_pairing> pairs;
    if (!shared_call([&] { pairs = shared_->pair_round(limits_.shard, own, make); })) {
        // Nothing of the round was committed there: the matches it made here close at once
        // with no result, and their waiters, still queued, are paired by a later round.
        for (std::int64_t id : made)
            stored([&] { store_->finish_match(id, NO_SIDE, net::end_reason::expired); });
        deadlines_.emplace(now_ + STORE_RETRY, QUEUE_DUE);
        return;
    }
    for (const shared_pairing& p : pairs) open_shared_match(p, out);
}

void lobby::open_shared_match(const shared_pairing& p, std::vector<outgoing>& out) {
    // 1. The match, both sides away: each plays it by rejoining here with its token, from
    // this instance or another alike, so a game reaches its match one way only.
    auto m = std::make_unique<match>();
    m->id = p.match;
    m->tokens = {p.sides[0].token, p.sides[1].token};
    m->players = {p.sides[0].key_hash, p.sides[1].key_hash};
    m->rated = true;
    m->joined = {true, true};
    m->opened = now_;
    m->away_since = {now_, now_};
    keep_match(m->id);
    deadlines_.emplace(now_ + limits_.rejoin_window, m->id);
    for (std::size_t i = 0; i < 2; ++i) schedule_countdown(*m, i);
    index_match(*m);
    // 2. This instance's waiters told where to play; another's hear it from their own.
    for (std::size_t i = 0; i < 2; ++i) {
        if (p.sides[i].shard != limits_.shard) continue;
        auto w = std::find_if(queue_.begin(), queue_.end(), [&](const waiter& q) {
            return players_.at(q.c).key_hash == p.sides[i].key_hash;
        });
        if (w == queue_.end()) continue;
        const shared_waiter& opponent = p.sides[1 - i];
        out.push_back({w->c, paired_on_notice(limits_.shard, i == 0 ? TOP_SIDE : BOTTOM_SIDE, w->token,
                                              opponent.rating, opponent.name)});
        keep_queue();
        queue_.erase(w);
    }
    event_log("match " + std::to_string(m->id) + " paired from the shared queue (top from shard " +
              std::string(1, p.sides[0].shard) + ", bottom from shard " + std::string(1, p.sides[1].shard) +
              "); its sides rejoin it here");
    live_[m->id] = std::move(m);
}

void lobby::publish_results(std::vector<outgoing>& out) {
    while (!unsent_.empty()) {
        const auto it = unsent_.begin();
        const unsent_result& u = it->second;
        const rated_result r{limits_.shard, it->first, u.players, u.winner,
                             u.reason,      u.turns,   u.ended,   u.rated};
        std::optional<rating_change> change;
        if (!shared_call([&] { change = shared_->record_result(r); })) {
            deadlines_.emplace(now_ + STORE_RETRY, PUBLISH_DUE);
            return;
        }
        if (change) tell_ratings(u.conn, u.players, u.tokens, *change, out);
        // A mark that is lost (this instance killed now) sends the result again at the next
        // start, and the shared store does not count it twice.
        stored([&] { store_->mark_result_sent(r.match); });
        event_log("match " + std::to_string(r.match) + ": its result " + (r.rated ? "counted" : "kept") +
                  " in the players database (the " + side_name(u.winner) + " side won)");
        keep_results();
        unsent_.erase(r.match);
    }
}

}  // namespace server
