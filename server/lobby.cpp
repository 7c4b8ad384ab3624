// The lobby's rules: who may create, join, rejoin, play and resign, what each side is
// told, and when a side that stays away forfeits; the players identified, the "Play anyone"
// queue that pairs them, and the ratings told after a rated match.
#include "server/lobby.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "server/players.h"
#include "server/store.h"

namespace server {
namespace {

// Seconds between two countdown notices about a side away: the seconds left before it
// forfeits are told at each whole multiple of this, never at the forfeit itself.
constexpr std::chrono::seconds COUNTDOWN_STEP{10};

std::string side_name(side s) { return s == TOP_SIDE ? "top" : "bottom"; }
std::size_t seat_of(side s) { return s == TOP_SIDE ? 0 : 1; }

std::string refused(net::refusal why) {
    net::notice n;
    n.kind = net::notice_kind::refused;
    n.why = why;
    return net::format_notice(n);
}

constexpr request_verdict ACCEPTED{};

std::string notice_with_side(net::notice_kind kind, side who) {
    net::notice n;
    n.kind = kind;
    n.who = who;
    return net::format_notice(n);
}

std::string end_notice(side winner, net::end_reason why) {
    if (why == net::end_reason::expired) winner = NO_SIDE;
    net::notice n;
    n.kind = net::notice_kind::end;
    n.who = winner;
    n.reason = why;
    return net::format_notice(n);
}

std::string state_notice(const match& m, side who) {
    net::notice n;
    n.kind = net::notice_kind::state;
    n.who = who;
    n.turns = m.turns;
    return net::format_notice(n);
}

// A rating as notices say it: rounded, within what they can say.
int shown_rating(double rating) {
    return static_cast<int>(std::clamp(std::lround(rating), 0L, static_cast<long>(net::MAX_RATING)));
}

net::end_reason reason_of(turn_verdict v) {
    return v == turn_verdict::lock ? net::end_reason::lock : net::end_reason::goal;
}

}  // namespace

bool lobby::stored(const std::function<void()>& write) {
    if (!writable_) return false;
    try {
        write();
    } catch (const std::exception& e) {
        store_failed(e.what());
        return false;
    }
    // In a batch only its commit says the write is kept.
    if (batch_.on) {
        batch_.wrote = true;
    } else if (store_failing_) {
        store_failing_ = false;
        log_("database: writing again");
    }
    return true;
}

void lobby::event_log(const std::string& line) {
    if (batch_.on) {
        batch_.lines.push_back(line);
    } else {
        log_(line);
    }
}

void lobby::store_failed(const std::string& why) {
    // A full disk fails every write until it has room: one line, not one a request.
    if (!store_failing_) log_("database: " + why + "; refusing what needs a write until it can write again");
    store_failing_ = true;
}

request_verdict lobby::refuse(conn_id c, net::refusal why, std::vector<outgoing>& out) {
    out.push_back({c, refused(why)});
    count_refused(net::refusal_word(why), now_);
    using kind = request_verdict::kind;
    return {why == net::refusal::malformed     ? kind::malformed
            : why == net::refusal::unavailable ? kind::unavailable
                                               : kind::refused,
            why};
}

void lobby::count_refused(std::string_view word, clock::time_point now) {
    ++refusals_[std::string(word)];
    if (refusals_due_) return;
    refusals_due_ = now + REFUSALS_PERIOD;
    deadlines_.emplace(*refusals_due_, LOG_REFUSALS);
}

void lobby::log_refusals() {
    refusals_due_.reset();
    if (refusals_.empty()) return;
    std::string line = "refused in the last " + std::to_string(REFUSALS_PERIOD.count()) + " s:";
    for (const auto& [word, n] : refusals_)
        line.append(" ").append(std::to_string(n)).append(" ").append(word).append(",");
    line.pop_back();
    event_log(line);
    refusals_.clear();
}

lobby::lobby(lobby_limits limits, match_store* store, std::function<void(const std::string&)> log,
             bool log_turns)
    : limits_(limits), store_(store), log_(std::move(log)), log_turns_(log_turns) {
    if (store_) own_players_ = std::make_unique<sqlite_players>(*store_);
}

lobby::~lobby() = default;

void lobby::share_players(player_store* shared) {
    shared_ = shared;
    if (shared_ && store_) store_->share_finished_matches();
}

player_store* lobby::players() { return shared_ ? shared_ : own_players_.get(); }

bool lobby::shared_call(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        // A database that is down fails every call until it is back: one line, not one a call.
        if (!shared_failing_)
            log_(std::string("players database: ") + e.what() +
                 "; refusing players, the queue and the leaderboard until it answers");
        shared_failing_ = true;
        return false;
    }
    if (shared_failing_) {
        shared_failing_ = false;
        log_("players database: answering again");
    }
    return true;
}

void lobby::keep_results() {
    if (batch_.on && !batch_.unsent) batch_.unsent = unsent_;
}

void lobby::keep_match(std::int64_t id) {
    if (!batch_.on || batch_.matches.contains(id)) return;
    auto it = live_.find(id);
    batch_.matches[id] = it == live_.end() ? std::nullopt : std::optional<match>(*it->second);
}

void lobby::keep_connection(conn_id c) {
    if (batch_.on && !batch_.done.contains(c)) batch_.done[c] = done_.contains(c);
}

void lobby::keep_finished(const token_hash& h) {
    if (!batch_.on || batch_.finished.contains(h)) return;
    auto it = finished_.find(h);
    batch_.finished[h] = it == finished_.end() ? std::nullopt : std::optional<finished_match>(it->second);
}

void lobby::keep_queue() {
    if (batch_.on && !batch_.queue) batch_.queue = queue_;
}

void lobby::keep_player(conn_id c) {
    if (!batch_.on || batch_.players.contains(c)) return;
    auto it = players_.find(c);
    batch_.players[c] = it == players_.end() ? std::nullopt : std::optional<identified>(it->second);
}

void lobby::begin_batch() {
    writable_ = true;
    batch_ = {};
    batch_.on = true;
    batch_.next_id = next_id_;
    batch_.refusals = refusals_;
    batch_.refusals_due = refusals_due_;
}

void lobby::batch_committed() {
    if (batch_.wrote && store_failing_) {
        store_failing_ = false;
        log_("database: writing again");
    }
    for (const std::string& line : batch_.lines) log_(line);
    batch_ = {};
}

void lobby::store_unwritable(const std::string& why) {
    store_failed(why);
    batch_ = {};
    writable_ = false;
}

void lobby::batch_failed(const std::string& why, std::vector<outgoing>& out) {
    store_failed(why);
    batch_record b = std::move(batch_);
    batch_ = {};
    // 1. Every match the batch touched as it was before it: out, then back, with the
    // deadlines it waits on (those the batch used up are gone; an extra one does no harm).
    for (const auto& [id, before] : b.matches) drop(id);
    for (const auto& [id, before] : b.matches) {
        if (!before) continue;
        auto m = std::make_unique<match>(*before);
        index_match(*m);
        add_deadlines(*m);
        live_[id] = std::move(m);
    }
    for (const auto& [h, before] : b.finished) {
        if (!before) {
            finished_.erase(h);
            continue;
        }
        finished_[h] = *before;
        deadlines_.emplace(before->until, FORGET_FINISHED);
    }
    for (const auto& [c, was_done] : b.done) {
        if (was_done) {
            done_.insert(c);
        } else {
            done_.erase(c);
        }
    }
    for (auto& [c, before] : b.players) {
        if (before) {
            players_[c] = std::move(*before);
        } else {
            players_.erase(c);
        }
    }
    if (b.unsent) unsent_ = std::move(*b.unsent);
    if (b.queue) {
        queue_ = std::move(*b.queue);
        for (const waiter& w : queue_) deadlines_.emplace(w.since + LONG_WAIT, QUEUE_DUE);
        // The round the batch used up is gone with it: the pairing, and the counts held back,
        // are tried again a little later.
        deadlines_.emplace(now_ + STORE_RETRY, QUEUE_DUE);
    }
    next_id_ = b.next_id;
    refusals_ = std::move(b.refusals);
    refusals_due_ = b.refusals_due;
    if (refusals_due_) deadlines_.emplace(*refusals_due_, LOG_REFUSALS);
    // 2. The batch's events again, in order, with no write tried: the notices of what
    // needed none are as the first time, the rest are refusals.
    writable_ = false;
    for (const batch_event& e : b.events) {
        switch (e.what) {
        case batch_event::kind::request: on_request(e.c, e.r, e.now, out); break;
        case batch_event::kind::closed: on_closed(e.c, e.now, out); break;
        case batch_event::kind::expire: expire(e.now, out); break;
        }
    }
    writable_ = true;
}

void lobby::add_deadlines(const match& m) {
    for (std::size_t i = 0; i < 2; ++i)
        if (m.joined[i] && m.conn[i] == 0) deadlines_.emplace(m.away_since[i] + limits_.rejoin_window, m.id);
    if (!m.joined[1]) deadlines_.emplace(m.opened + limits_.room_window, m.id);
}

void lobby::index_match(const match& m) {
    if (!m.code.empty()) codes_[m.code] = m.id;
    for (std::size_t i = 0; i < 2; ++i) {
        const side who = i == 0 ? TOP_SIDE : BOTTOM_SIDE;
        if (m.joined[i]) seats_[m.tokens[i]] = {m.id, who};
        if (m.conn[i] != 0) conns_[m.conn[i]] = {m.id, who};
        if (m.rated) rated_players_[m.players[i]] = m.id;
    }
}

const match* lobby::match_of(conn_id c) const {
    auto s = conns_.find(c);
    if (s == conns_.end()) return nullptr;
    auto m = live_.find(s->second.match_id);
    return m == live_.end() ? nullptr : m->second.get();
}

request_verdict lobby::on_message(conn_id c, std::string_view text, clock::time_point now,
                                  std::vector<outgoing>& out) {
    const std::optional<net::request> r = net::parse_request(text);
    return r ? on_request(c, *r, now, out) : on_unreadable(c, now, out, net::why_unparsed(text));
}

request_verdict lobby::on_unreadable(conn_id c, clock::time_point now, std::vector<outgoing>& out,
                                     net::refusal why) {
    now_ = now;
    return refuse(c, why, out);
}

request_verdict lobby::on_request(conn_id c, const net::request& r, clock::time_point now,
                                  std::vector<outgoing>& out) {
    now_ = now;
    if (batch_.on) batch_.events.push_back({batch_event::kind::request, c, r, now});
    switch (r.kind) {
    case net::request_kind::create: return create(c, out);
    case net::request_kind::join: return join(c, r.code, out);
    case net::request_kind::rejoin: return rejoin(c, r.token, out);
    case net::request_kind::turn: return turn(c, r.steps, out);
    case net::request_kind::resign: return resign(c, out);
    case net::request_kind::player: return identify(c, r, out);
    case net::request_kind::queue: return enqueue(c, out);
    case net::request_kind::unqueue: return unqueue(c, out);
    case net::request_kind::leaderboard: return leaderboard(c, out);
    case net::request_kind::history: return history(c, out);
    case net::request_kind::replay: return replay(c, r.match, out);
    }
    return refuse(c, net::refusal::malformed, out);
}

std::string lobby::new_code() {
    // 23^8 codes (23^7 under a shard letter) against at most max_rooms in use: a draw that
    // is taken is drawn again.
    for (;;) {
        std::string code = random_room_code(limits_.shard);
        if (!codes_.contains(code)) return code;
    }
}

request_verdict lobby::create(conn_id c, std::vector<outgoing>& out) {
    if (conns_.contains(c)) return refuse(c, net::refusal::already_in, out);
    if (waiter_of(c) != queue_.end()) return refuse(c, net::refusal::queued, out);
    if (live_.size() >= limits_.max_rooms) return refuse(c, net::refusal::busy, out);
    auto m = std::make_unique<match>();
    m->code = new_code();
    const std::string token = random_token();
    m->tokens[0] = hash_token(token);
    m->joined[0] = true;
    m->conn[0] = c;
    m->opened = now_;
    m->players[0] = player_of(c);  // for a shared store's histories: who played (not rated)
    if (store_) {
        if (!stored([&] { m->id = store_->create_match(m->tokens[0], m->code, player_of(c)); }))
            return refuse(c, net::refusal::unavailable, out);
    } else {
        m->id = next_id_++;
    }
    keep_match(m->id);
    keep_connection(c);
    done_.erase(c);
    codes_[m->code] = m->id;
    seats_[m->tokens[0]] = {m->id, TOP_SIDE};
    conns_[c] = {m->id, TOP_SIDE};
    net::notice n;
    n.kind = net::notice_kind::created;
    n.code = m->code;
    n.token = token;
    out.push_back({c, net::format_notice(n)});
    event_log("match " + std::to_string(m->id) + " created on connection " + std::to_string(c));
    // A room nobody joins does not stay: its creator is told and may create another.
    deadlines_.emplace(now_ + limits_.room_window, m->id);
    live_[m->id] = std::move(m);
    return ACCEPTED;
}

request_verdict lobby::join(conn_id c, const std::string& code, std::vector<outgoing>& out) {
    if (conns_.contains(c)) return refuse(c, net::refusal::already_in, out);
    if (waiter_of(c) != queue_.end()) return refuse(c, net::refusal::queued, out);
    auto found = codes_.find(code);
    if (found == codes_.end()) return refuse(c, net::refusal::no_room, out);
    match& m = *live_.at(found->second);
    if (m.joined[1]) return refuse(c, net::refusal::room_full, out);
    const std::string token = random_token();
    const token_hash h = hash_token(token);
    if (store_ && !stored([&] { store_->join_match(m.id, h, player_of(c)); }))
        return refuse(c, net::refusal::unavailable, out);
    keep_match(m.id);
    keep_connection(c);
    done_.erase(c);
    m.tokens[1] = h;
    m.joined[1] = true;
    m.players[1] = player_of(c);
    m.conn[1] = c;
    seats_[m.tokens[1]] = {m.id, BOTTOM_SIDE};
    conns_[c] = {m.id, BOTTOM_SIDE};
    net::notice n;
    n.kind = net::notice_kind::joined;
    n.token = token;
    out.push_back({c, net::format_notice(n)});
    to_both(m, notice_with_side(net::notice_kind::start, NO_SIDE), out);
    if (m.conn[0] == 0) out.push_back({c, notice_with_side(net::notice_kind::away, TOP_SIDE)});
    event_log("match " + std::to_string(m.id) + " joined on connection " + std::to_string(c) + "; it starts");
    return ACCEPTED;
}

request_verdict lobby::rejoin(conn_id c, const std::string& token, std::vector<outgoing>& out) {
    if (conns_.contains(c)) return refuse(c, net::refusal::already_in, out);
    if (waiter_of(c) != queue_.end()) return refuse(c, net::refusal::queued, out);
    const token_hash h = hash_token(token);
    if (auto f = finished_.find(h); f != finished_.end()) {
        // A side back after its match ended (a forfeit, say): the board as it ended, and the
        // result.
        for (const std::string& line : f->second.lines) out.push_back({c, line});
        keep_finished(h);
        f->second.back = c;  // a rating counted later is told here too
        keep_connection(c);
        done_.insert(c);
        event_log("a side of finished match " + std::to_string(f->second.match_id) +
                  " came back on connection " + std::to_string(c));
        return ACCEPTED;
    }
    auto s = seats_.find(h);
    if (s == seats_.end()) {
        // A match that ended before the server last started is only in the store.
        std::optional<match_store::finished_match> f;
        if (store_) stored([&] { f = store_->find_finished(h); });
        if (!f) return refuse(c, net::refusal::bad_token, out);
        match m;
        m.turns = f->turns;
        out.push_back({c, state_notice(m, f->who)});
        out.push_back({c, end_notice(f->winner, f->reason)});
        keep_connection(c);
        done_.insert(c);
        event_log("a side of finished match " + std::to_string(f->id) + " came back on connection " +
                  std::to_string(c));
        return ACCEPTED;
    }
    match& m = *live_.at(s->second.match_id);
    const side who = s->second.who;
    const std::size_t i = seat_of(who);
    if (!same_hash(m.tokens[i], h)) return refuse(c, net::refusal::bad_token, out);
    keep_match(m.id);
    keep_connection(c);
    done_.erase(c);
    const bool was_away = m.conn[i] == 0;
    if (!was_away) {
        // The side's old connection is stale (the other end cannot tell it from a live
        // one): the new one takes the side, the old one is closed.
        conns_.erase(m.conn[i]);
        out.push_back({m.conn[i], "", true});
    }
    m.conn[i] = c;
    conns_[c] = {m.id, who};
    out.push_back({c, state_notice(m, who)});
    if (m.joined[0] && m.joined[1]) {
        const conn_id other = m.conn[1 - i];
        if (other != 0 && was_away) out.push_back({other, notice_with_side(net::notice_kind::back, who)});
        if (other == 0) out.push_back({c, notice_with_side(net::notice_kind::away, other_side(who))});
    }
    event_log("match " + std::to_string(m.id) + ": " + side_name(who) + " side back on connection " +
              std::to_string(c));
    return ACCEPTED;
}

const lobby::seat* lobby::seat_of_connection(conn_id c, net::refusal& why) const {
    auto s = conns_.find(c);
    if (s != conns_.end()) return &s->second;
    why = done_.contains(c) ? net::refusal::match_over : net::refusal::not_in_match;
    return nullptr;
}

request_verdict lobby::turn(conn_id c, const net::turn_steps& steps, std::vector<outgoing>& out) {
    net::refusal why = net::refusal::not_in_match;
    const seat* s = seat_of_connection(c, why);
    if (!s) return refuse(c, why, out);
    match& m = *live_.at(s->match_id);
    const side who = s->who;
    if (!m.joined[1] || m.to_move != who) return refuse(c, net::refusal::not_your_turn, out);
    value_board after = m.board;
    const turn_result r = play_turn(after, who, steps);
    if (r.verdict == turn_verdict::illegal) return refuse(c, net::refusal::illegal_turn, out);
    // The turn is committed before anyone hears of it: a server killed after this still
    // has it, and one whose database failed has not taken it.
    const bool decided = r.verdict != turn_verdict::goes_on;
    const int n_turn = static_cast<int>(m.turns.size()) + 1;
    std::optional<rating_change> rated;
    if (store_ && !stored([&] {
            rated =
                store_->record_turn(m.id, n_turn, steps, decided ? r.winner : NO_SIDE, reason_of(r.verdict));
        }))
        return refuse(c, net::refusal::unavailable, out);
    keep_match(m.id);
    m.board = after;
    m.turns.push_back(steps);
    m.to_move = other_side(who);
    net::notice n;
    n.kind = net::notice_kind::played;
    n.who = who;
    n.steps = steps;
    to_both(m, net::format_notice(n), out);
    if (log_turns_)
        event_log("match " + std::to_string(m.id) + ": turn " + std::to_string(m.turns.size()) + " by the " +
                  side_name(who) + " side, " + std::to_string(steps.size()) + " steps");
    if (decided) finish(m, r.winner, reason_of(r.verdict), out, false, rated);
    return ACCEPTED;
}

request_verdict lobby::resign(conn_id c, std::vector<outgoing>& out) {
    net::refusal why = net::refusal::not_in_match;
    const seat* s = seat_of_connection(c, why);
    if (!s) return refuse(c, why, out);
    match& m = *live_.at(s->match_id);
    // Nobody joined yet: the room just closes, with no result.
    const bool ended = m.joined[1] ? finish(m, other_side(s->who), net::end_reason::resign, out, true)
                                   : close_empty_room(m, out, "given up before anyone joined");
    return ended ? ACCEPTED : refuse(c, net::refusal::unavailable, out);
}

void lobby::on_closed(conn_id c, clock::time_point now, std::vector<outgoing>& out) {
    now_ = now;
    if (batch_.on) batch_.events.push_back({batch_event::kind::closed, c, {}, now});
    keep_connection(c);
    done_.erase(c);
    // A player gone leaves the queue, and the counts change for those still waiting.
    if (players_.contains(c)) {
        keep_player(c);
        keep_queue();
        if (auto w = waiter_of(c); w != queue_.end()) {
            if (shared_) shared_call([&] { shared_->unqueue(limits_.shard, players_.at(c).key_hash); });
            queue_.erase(w);
        }
        players_.erase(c);
        tell_counts(out);
    }
    auto s = conns_.find(c);
    if (s == conns_.end()) return;
    match& m = *live_.at(s->second.match_id);
    keep_match(m.id);
    const side who = s->second.who;
    conns_.erase(s);
    m.conn[seat_of(who)] = 0;
    m.away_since[seat_of(who)] = now;
    deadlines_.emplace(now + limits_.rejoin_window, m.id);
    schedule_countdown(m, seat_of(who));
    const conn_id other = m.conn[1 - seat_of(who)];
    if (other != 0) out.push_back({other, notice_with_side(net::notice_kind::away, who)});
    event_log("match " + std::to_string(m.id) + ": " + side_name(who) + " side away");
}

void lobby::expire(clock::time_point now, std::vector<outgoing>& out) {
    now_ = now;
    if (batch_.on) batch_.events.push_back({batch_event::kind::expire, 0, {}, now});
    // 1. The matches with a deadline passed (some may have seen their side come back, or
    // ended since), and whether finished matches are due to be forgotten.
    std::set<std::int64_t> due;
    while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
        due.insert(deadlines_.begin()->second);
        deadlines_.erase(deadlines_.begin());
    }
    if (due.erase(LOG_REFUSALS)) log_refusals();
    if (due.erase(QUEUE_DUE)) queue_due(out);
    if (due.erase(PUBLISH_DUE)) publish_results(out);
    // 2. Rooms that waited too long for a joiner, their creator still there, close (or, when
    // that cannot be stored, are tried again a little later).
    std::erase_if(due, [&](std::int64_t id) {
        if (id == FORGET_FINISHED) return false;
        auto it = live_.find(id);
        if (it == live_.end()) return true;
        match& m = *it->second;
        if (m.joined[1] || m.conn[0] == 0 || m.opened + limits_.room_window > now) return false;
        if (!close_empty_room(m, out, "expired: nobody joined it in time"))
            deadlines_.emplace(now + STORE_RETRY, id);
        return true;
    });
    // 3. Sides away too long: the first to have gone forfeits.
    std::vector<std::pair<std::int64_t, side>> forfeits;
    for (std::int64_t id : due) {
        auto it = live_.find(id);
        if (it == live_.end()) continue;
        const std::unique_ptr<match>& m = it->second;
        side gone = NO_SIDE;
        clock::time_point since = clock::time_point::max();
        for (side s : {TOP_SIDE, BOTTOM_SIDE}) {
            const std::size_t i = seat_of(s);
            if (m->joined[i] && m->conn[i] == 0 && m->away_since[i] + limits_.rejoin_window <= now &&
                m->away_since[i] < since) {
                gone = s;
                since = m->away_since[i];
            }
        }
        if (gone != NO_SIDE) forfeits.emplace_back(id, gone);
    }
    for (const auto& [forfeited, gone] : forfeits) {
        const std::int64_t id = forfeited;  // a plain name: lambdas cannot take a binding in C++20
        match& m = *live_.at(id);
        const bool ended = m.joined[1]
                               ? finish(m, other_side(gone), net::end_reason::forfeit, out, true)
                               : close_empty_room(m, out, "expired: its creator left before anyone joined");
        if (!ended) deadlines_.emplace(now + STORE_RETRY, id);
    }
    // 4. The side still there told how long an away side has left, where it is due.
    for (std::int64_t id : due)
        if (auto it = live_.find(id); it != live_.end()) count_down(*it->second, out);
    // 5. Finished matches no late rejoin can ask for any more.
    if (due.contains(FORGET_FINISHED))
        std::erase_if(finished_, [&](const auto& f) {
            if (f.second.until > now) return false;
            keep_finished(f.first);
            return true;
        });
}

std::optional<clock::time_point> lobby::next_deadline() const {
    if (deadlines_.empty()) return std::nullopt;
    return deadlines_.begin()->first;
}

void lobby::restore(std::vector<match> matches, clock::time_point now) {
    now_ = now;
    for (match& loaded : matches) {
        auto m = std::make_unique<match>(std::move(loaded));
        m->conn = {0, 0};
        m->away_since = {now, now};
        m->opened = now;
        deadlines_.emplace(now + limits_.rejoin_window, m->id);
        if (!m->joined[1]) deadlines_.emplace(now + limits_.room_window, m->id);
        // The board again from the turns: the referee's own position, never one read back.
        // A stored turn the referee refuses (a database changed by hand) leaves the match out.
        m->board = fresh_board();
        side mover = TOP_SIDE;
        bool sound = true;
        for (const net::turn_steps& t : m->turns) {
            if (play_turn(m->board, mover, t).verdict != turn_verdict::goes_on) sound = false;
            mover = other_side(mover);
        }
        if (!sound) {
            log_("match " + std::to_string(m->id) +
                 " not restored: its stored turns are not a match going on");
            continue;
        }
        m->to_move = mover;
        for (std::size_t i = 0; i < 2; ++i)
            if (m->joined[i]) schedule_countdown(*m, i);
        index_match(*m);
        if (m->id >= next_id_) next_id_ = m->id + 1;
        live_[m->id] = std::move(m);
    }
}

bool lobby::finish(match& m, side winner, net::end_reason why, std::vector<outgoing>& out, bool record,
                   std::optional<rating_change> rated) {
    if (record && store_ && !stored([&] { rated = store_->finish_match(m.id, winner, why); })) return false;
    keep_match(m.id);
    const std::string end = end_notice(winner, why);
    to_both(m, end, out);
    const bool player_known = !m.players[0].empty() || !m.players[1].empty();
    if ((m.rated || player_known) && shared_ && winner != NO_SIDE) {
        // Counted by the shared store (a friend match kept there for the histories) once this
        // end is committed here: at the next pass.
        keep_results();
        const auto ended = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        unsent_[m.id] = {m.players, m.conn,  winner, why, m.turns, static_cast<std::int64_t>(ended.count()),
                         m.rated,   m.tokens};
        deadlines_.emplace(now_, PUBLISH_DUE);
    }
    event_log("match " + std::to_string(m.id) + " over: the " + side_name(winner) + " side won (" +
              std::string(net::end_reason_word(why)) + ")");
    const clock::time_point until = now_ + limits_.rejoin_window;
    deadlines_.emplace(until, FORGET_FINISHED);
    for (side s : {TOP_SIDE, BOTTOM_SIDE}) {
        const std::size_t i = seat_of(s);
        if (!m.joined[i]) continue;
        keep_finished(m.tokens[i]);
        finished_[m.tokens[i]] = {m.id, {state_notice(m, s), end}, until};
        if (m.conn[i] != 0) {
            keep_connection(m.conn[i]);
            conns_.erase(m.conn[i]);
            done_.insert(m.conn[i]);
        }
    }
    if (rated) tell_ratings(m.conn, m.players, m.tokens, *rated, out);
    drop(m.id);
    return true;
}

bool lobby::close_empty_room(match& m, std::vector<outgoing>& out, const std::string& why) {
    if (store_ && !stored([&] { store_->finish_match(m.id, NO_SIDE, net::end_reason::expired); }))
        return false;
    keep_match(m.id);
    event_log("match " + std::to_string(m.id) + " " + why);
    const conn_id creator = m.conn[0];
    if (creator != 0) {
        out.push_back({creator, end_notice(NO_SIDE, net::end_reason::expired)});
        keep_connection(creator);
        done_.insert(creator);
    }
    drop(m.id);
    return true;
}

void lobby::to_both(const match& m, const std::string& text, std::vector<outgoing>& out) {
    for (conn_id c : m.conn)
        if (c != 0) out.push_back({c, text});
}

void lobby::schedule_countdown(match& m, std::size_t i) {
    const clock::time_point forfeit_at = m.away_since[i] + limits_.rejoin_window;
    const clock::duration left = forfeit_at - now_;
    // The next whole multiple of the step strictly below the time left; none when the time
    // left is a step or less.
    const auto steps = left > clock::duration::zero() ? (left - clock::duration(1)) / COUNTDOWN_STEP : 0;
    if (steps <= 0) {
        m.countdown_at[i] = clock::time_point::max();
        return;
    }
    m.countdown_at[i] = forfeit_at - steps * COUNTDOWN_STEP;
    deadlines_.emplace(m.countdown_at[i], m.id);
}

void lobby::count_down(match& m, std::vector<outgoing>& out) {
    for (side s : {TOP_SIDE, BOTTOM_SIDE}) {
        const std::size_t i = seat_of(s);
        // A deadline left over from an earlier absence, or from one that ended, finds
        // nothing due here.
        if (!m.joined[i] || m.conn[i] != 0 || m.countdown_at[i] > now_) continue;
        const auto left =
            std::chrono::ceil<std::chrono::seconds>(m.away_since[i] + limits_.rejoin_window - now_);
        const conn_id other = m.conn[1 - i];
        if (other != 0 && left.count() > 0) {
            net::notice n;
            n.kind = net::notice_kind::countdown;
            n.who = s;
            n.seconds = static_cast<int>(
                std::min<std::chrono::seconds::rep>(left.count(), net::MAX_COUNTDOWN_SECONDS));
            out.push_back({other, net::format_notice(n)});
        }
        schedule_countdown(m, i);
    }
}

void lobby::drop(std::int64_t id) {
    auto it = live_.find(id);
    if (it == live_.end()) return;
    match& m = *it->second;
    if (!m.code.empty()) codes_.erase(m.code);
    for (std::size_t i = 0; i < 2; ++i) {
        if (m.joined[i]) seats_.erase(m.tokens[i]);
        if (m.conn[i] != 0) conns_.erase(m.conn[i]);
        if (m.rated) rated_players_.erase(m.players[i]);
    }
    live_.erase(it);
}

}  // namespace server

namespace server {

request_verdict lobby::identify(conn_id c, const net::request& r, std::vector<outgoing>& out) {
    // The queue pairs by the rating it was given: a player queued keeps its identity.
    if (waiter_of(c) != queue_.end()) return refuse(c, net::refusal::queued, out);
    const std::string key_hash = hash_player_key(r.key);
    player_standing standing;
    if (shared_) {
        if (!shared_call([&] { standing = shared_->identify_player(key_hash, r.name); }))
            return refuse(c, net::refusal::unavailable, out);
    } else if (store_ && !stored([&] { standing = own_players_->identify_player(key_hash, r.name); })) {
        return refuse(c, net::refusal::unavailable, out);
    }
    keep_player(c);
    players_[c] = {key_hash, r.name, standing};
    net::notice n;
    n.kind = net::notice_kind::rating;
    n.rating = shown_rating(standing.rating);
    n.games = standing.games;
    out.push_back({c, net::format_notice(n)});
    tell_counts(out);
    return ACCEPTED;
}

request_verdict lobby::enqueue(conn_id c, std::vector<outgoing>& out) {
    auto p = players_.find(c);
    if (p == players_.end()) return refuse(c, net::refusal::not_identified, out);
    // One rated match at a time for a player, whichever connection plays it.
    if (conns_.contains(c) || rated_players_.contains(p->second.key_hash))
        return refuse(c, net::refusal::in_match, out);
    // The same player twice (two connections with one key) would be paired with itself.
    for (const waiter& w : queue_)
        if (players_.at(w.c).key_hash == p->second.key_hash) return refuse(c, net::refusal::queued, out);
    // In the shared queue the waiter's token is made here, and only its hash leaves: the
    // instance that hosts its match knows the side by that hash alone.
    std::string token;
    if (shared_) {
        token = random_token();
        queue_entry entry = queue_entry::queued;
        if (!shared_call([&] {
                entry =
                    shared_->enqueue(limits_.shard, p->second.key_hash, p->second.name, hash_token(token));
            }))
            return refuse(c, net::refusal::unavailable, out);
        if (entry == queue_entry::in_match) return refuse(c, net::refusal::in_match, out);
        if (entry == queue_entry::already_queued) return refuse(c, net::refusal::queued, out);
    }
    keep_queue();
    keep_connection(c);
    done_.erase(c);
    queue_.push_back({c, token, now_, false, now_, players_.size(), queue_.size() + 1});
    net::notice n;
    n.kind = net::notice_kind::waiting;
    n.online = static_cast<long>(players_.size());
    n.waiting = static_cast<long>(queue_.size());
    out.push_back({c, net::format_notice(n)});
    deadlines_.emplace(now_ + LONG_WAIT, QUEUE_DUE);
    // Paired at the next round, not at once: players who queue within a round are paired
    // by their ratings, not by who came just after whom.
    deadlines_.emplace(now_ + PAIRING_ROUND, QUEUE_DUE);
    tell_counts(out);
    return ACCEPTED;
}

request_verdict lobby::unqueue(conn_id c, std::vector<outgoing>& out) {
    if (!players_.contains(c)) return refuse(c, net::refusal::not_identified, out);
    if (auto w = waiter_of(c); w != queue_.end()) {
        // Out of the shared queue too; a row left by a failed call is dropped by this
        // instance's next round, its connection no longer waiting here.
        if (shared_) shared_call([&] { shared_->unqueue(limits_.shard, players_.at(c).key_hash); });
        keep_queue();
        queue_.erase(w);
    }
    out.push_back({c, notice_with_side(net::notice_kind::unqueued, NO_SIDE)});
    tell_counts(out);
    return ACCEPTED;
}

request_verdict lobby::leaderboard(conn_id c, std::vector<outgoing>& out) {
    auto p = players_.find(c);
    if (p == players_.end()) return refuse(c, net::refusal::not_identified, out);
    std::vector<leader_row> rows;
    std::pair<long, player_standing> own{0, p->second.standing};
    // Reads only: they need no batch, but a failing disk may fail them too.
    if (shared_) {
        if (!shared_call([&] {
                rows = shared_->leaders(net::MAX_LEADERS);
                own = shared_->place_of(p->second.key_hash);
            }))
            return refuse(c, net::refusal::unavailable, out);
    } else if (store_) {
        try {
            rows = own_players_->leaders(net::MAX_LEADERS);
            own = own_players_->place_of(p->second.key_hash);
        } catch (const std::exception& e) {
            store_failed(e.what());
            return refuse(c, net::refusal::unavailable, out);
        }
    }
    long place = 0;
    for (const leader_row& row : rows) {
        net::notice n;
        n.kind = net::notice_kind::leader;
        n.place = ++place;
        n.rating = shown_rating(row.rating);
        n.games = row.games;
        n.name = row.name;
        out.push_back({c, net::format_notice(n)});
    }
    net::notice n;
    n.kind = net::notice_kind::place;
    n.place = own.first;
    n.rating = shown_rating(own.second.rating);
    out.push_back({c, net::format_notice(n)});
    out.push_back({c, notice_with_side(net::notice_kind::leaders_end, NO_SIDE)});
    return ACCEPTED;
}

void lobby::pair_waiters(std::vector<outgoing>& out) {
    while (queue_.size() >= 2) {
        std::vector<std::pair<std::string, double>> ratings;
        for (const waiter& w : queue_) {
            const identified& who = players_.at(w.c);
            ratings.emplace_back(who.key_hash, who.standing.rating);
        }
        const std::size_t best = closest_to_first(ratings);
        if (best == 0) return;
        if (!start_paired(queue_[0].c, queue_[best].c, out)) {
            deadlines_.emplace(now_ + STORE_RETRY, QUEUE_DUE);
            return;
        }
        keep_queue();
        queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(best));
        queue_.erase(queue_.begin());
    }
}

bool lobby::start_paired(conn_id top, conn_id bottom, std::vector<outgoing>& out) {
    if (live_.size() >= limits_.max_rooms) return false;
    const std::array<conn_id, 2> conn{top, bottom};
    const std::array<const identified*, 2> who{&players_.at(top), &players_.at(bottom)};
    const std::array<std::string, 2> tokens{random_token(), random_token()};
    auto m = std::make_unique<match>();
    m->tokens = {hash_token(tokens[0]), hash_token(tokens[1])};
    m->players = {who[0]->key_hash, who[1]->key_hash};
    m->rated = true;
    if (store_) {
        if (!stored([&] { m->id = store_->create_paired_match(m->tokens, m->players); })) return false;
    } else {
        m->id = next_id_++;
    }
    keep_match(m->id);
    m->joined = {true, true};
    m->conn = conn;
    m->opened = now_;
    for (std::size_t i = 0; i < 2; ++i) {
        const side s = i == 0 ? TOP_SIDE : BOTTOM_SIDE;
        keep_connection(conn[i]);
        done_.erase(conn[i]);
        net::notice n;
        n.kind = net::notice_kind::paired;
        n.who = s;
        n.token = tokens[i];
        n.rating = shown_rating(who[1 - i]->standing.rating);
        n.name = who[1 - i]->name;
        out.push_back({conn[i], net::format_notice(n)});
    }
    index_match(*m);
    to_both(*m, notice_with_side(net::notice_kind::start, NO_SIDE), out);
    event_log("match " + std::to_string(m->id) + " paired from the queue on connections " +
              std::to_string(top) + " and " + std::to_string(bottom) + "; it starts");
    live_[m->id] = std::move(m);
    return true;
}

void lobby::tell_counts(std::vector<outgoing>& out) {
    const std::size_t online = players_.size(), waiting = queue_.size();
    for (waiter& w : queue_) {
        if (w.told_online == online && w.told_waiting == waiting) continue;
        if (now_ < w.counts_at + COUNTS_PERIOD) {
            deadlines_.emplace(w.counts_at + COUNTS_PERIOD, QUEUE_DUE);
            continue;
        }
        keep_queue();
        w.counts_at = now_;
        w.told_online = online;
        w.told_waiting = waiting;
        net::notice n;
        n.kind = net::notice_kind::waiting;
        n.online = static_cast<long>(online);
        n.waiting = static_cast<long>(waiting);
        out.push_back({w.c, net::format_notice(n)});
    }
}

void lobby::queue_due(std::vector<outgoing>& out) {
    for (waiter& w : queue_) {
        if (w.told_long || w.since + LONG_WAIT > now_) continue;
        keep_queue();
        w.told_long = true;
        out.push_back({w.c, notice_with_side(net::notice_kind::waiting_long, NO_SIDE)});
    }
    if (shared_) {
        shared_round(out);
        // Other instances' players may queue at any moment: a round each while one waits here.
        if (!queue_.empty()) deadlines_.emplace(now_ + PAIRING_ROUND, QUEUE_DUE);
    } else {
        pair_waiters(out);
    }
    tell_counts(out);
}

void lobby::tell_ratings(const std::array<conn_id, 2>& conn, const std::array<std::string, 2>& players,
                         const std::array<token_hash, 2>& tokens, const rating_change& change,
                         std::vector<outgoing>& out) {
    for (std::size_t i = 0; i < 2; ++i) {
        net::notice n;
        n.kind = net::notice_kind::rated;
        n.rating = shown_rating(change.after[i]);
        n.change = n.rating - shown_rating(change.before[i]);
        const std::string line = net::format_notice(n);
        if (conn[i] != 0) out.push_back({conn[i], line});
        // A side that was away when it ended (or came back before the rating was counted)
        // hears it with the end.
        if (auto f = finished_.find(tokens[i]); f != finished_.end() && tokens[i] != token_hash{}) {
            keep_finished(tokens[i]);
            f->second.lines.push_back(line);
            if (f->second.back != 0 && f->second.back != conn[i]) out.push_back({f->second.back, line});
        }
        // Every connection of that player pairs by its new rating from now on.
        for (auto& [c, p] : players_)
            if (p.key_hash == players[i]) {
                keep_player(c);
                p.standing = {change.after[i], change.games[i]};
            }
    }
}

}  // namespace server
