// The strong computer's look-ahead: a minimax over whole turns with alpha-beta cut-offs and
// a table of positions shared by the deepening iterations. A position is decided by the
// game's own rules (a goal, a ball locked at the end of a turn, a side that cannot finish
// a turn), every landing classified once by classify_landing; otherwise it is valued by how
// near its goal the side to move can land.
#include <algorithm>
#include <cassert>

#include "ai/strong_look_ahead.h"
#include "ai/strong_table.h"

namespace strong_detail {

using search_detail::key128;

searcher S;

int landing_worth(int cell, int defended_row) {
    return modul(row_of(cell) - defended_row) * WORTH_PER_ROW - modul(col_of(cell) - CENTRE_COL);
}

int landing_value(const side_rules& s, int cell, bool locked) {
    switch (landing_outcome(s, row_of(cell), locked)) {
    case outcome::win: return WINNING_LANDING_WORTH;
    case outcome::loss: return LOSING_LANDING_WORTH;
    case outcome::open: break;
    }
    return landing_worth(cell, s.defended_row);
}

void start_search(const value_board& position, const strong_rules& rules, std::int64_t budget) {
    const int other_goal = rules.attacked_row == TOP_GOAL_ROW ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW;
    S.sides[0] = {rules.attacked_row, other_goal, rules.own_lock_loses};
    S.sides[1] = {other_goal, rules.attacked_row, rules.opponent_is_human};
    assert(search_detail::board_is_consistent(position));
    S.b = at_turn_start(position);
    S.used = {0, 0};
    S.nodes = 0;
    S.budget = budget;
    S.out_of_budget = false;
    S.listings_cut = 0;
    forget_table();
    forget_proofs();
}

namespace {

// The walk of the far end: the best landing value the mover reaches through touched points
// (stopping at the first of `enough` or more), and in `room` the distinct points it can land
// on that keep it in the match, as far as the walk went.
int walk_landings(int mover, int enough, int& room) {
    const side_rules& s = S.sides[mover];
    int best = LOSING_LANDING_WORTH;
    room = 0;
    int queue[CELLS];
    bool seen[CELLS] = {};  // touched points queued, and landings counted
    int head = 0, tail = 0;
    queue[tail++] = S.b.ball;
    seen[S.b.ball] = true;
    while (head < tail && best < enough) {
        const int c = queue[head++];
        count_look_ahead_step(S.nodes);
        for (int d = 1; d <= 8; ++d) {
            if (S.b.used_ends(c) & dir_bit(d)) continue;
            const int to = c + step_offset(d);
            if (S.b.touched[to]) {
                if (!seen[to]) {
                    seen[to] = true;
                    queue[tail++] = to;
                }
                continue;
            }
            // A landing: its one segment used is the step into it, so its lock is exact.
            const bool locked = all_ends_used(S.b.used_ends(to) | dir_bit(opposite(d)));
            const int value = landing_value(s, to, locked);
            best = std::max(best, value);
            if (value > LOSING_LANDING_WORTH && !seen[to]) {
                seen[to] = true;
                ++room;
            }
        }
    }
    return best;
}

}  // namespace

int best_reachable_landing(int mover, int enough) {
    int room = 0;
    return walk_landings(mover, enough, room);
}

int far_end_worth(int best, int room) {
    if (best >= WINNING_LANDING_WORTH) return WINNING_LANDING_WORTH * LANDING_WEIGHT + ROOM_COUNTED;
    return best * LANDING_WEIGHT + std::min(room, ROOM_COUNTED);
}

int far_end_value(int ply, int mover, int beta) {
    // The room adds less than one step of landing worth, so the walk may stop at the first
    // landing whose worth alone reaches beta: the value is then beta or more, as alpha-beta
    // may return.
    const int enough = beta >= INFINITE_VALUE ? WINNING_LANDING_WORTH
                                              : std::clamp(beta / LANDING_WEIGHT + 1,
                                                           LOSING_LANDING_WORTH + 1, WINNING_LANDING_WORTH);
    int room = 0;
    const int best = walk_landings(mover, enough, room);
    // No landing that keeps the mover in the match: it has lost.
    return best == LOSING_LANDING_WORTH ? -(STRONG_WIN - ply) : far_end_worth(best, room);
}

bool surely_no_winning_turn(int mover) {
    return best_reachable_landing(mover, WINNING_LANDING_WORTH) < WINNING_LANDING_WORTH;
}

void sort_by_worth(std::vector<int>& order, const turn_list& list, int defended) {
    // A counting sort: worths are whole numbers in a small range, and it is stable.
    constexpr int LOWEST = -COLS, BUCKETS = WINNING_LANDING_WORTH - LOWEST + 1;
    int count[BUCKETS + 1] = {};
    S.worth.resize(list.results.size());
    for (const int i : order) {
        const int w = landing_worth(list.results[static_cast<std::size_t>(i)].landing, defended);
        assert(w >= LOWEST && w <= WINNING_LANDING_WORTH);
        S.worth[static_cast<std::size_t>(i)] = w;
        ++count[WINNING_LANDING_WORTH - w + 1];  // best first: bucket 0 holds the highest worth
    }
    for (int b = 1; b <= BUCKETS; ++b) count[b] += count[b - 1];
    S.sorted.resize(order.size());
    for (const int i : order)
        S.sorted[static_cast<std::size_t>(
            count[WINNING_LANDING_WORTH - S.worth[static_cast<std::size_t>(i)]]++)] = i;
    order.swap(S.sorted);
}

void play_listed(const turn_list& list, const turn_result& r) {
    play_result(S.b, list, r);
    S.used ^= r.used;
}

void take_back_listed(const turn_list& list, const turn_result& r, int start) {
    take_back_result(S.b, list, r, start);
    S.used ^= r.used;
}

void play_at(int ply, const turn_result& r) { play_listed(S.lists[ply], r); }

void take_back_at(int ply, const turn_result& r, int start) { take_back_listed(S.lists[ply], r, start); }

namespace {

// The key of the position on S.b: the segments used since the root, the ball's point and
// the side to move.
key128 position_key(int mover) {
    key128 k = S.used;
    k ^= search_detail::KEYS.point[S.b.ball];
    if (mover == 1) k.hi = ~k.hi;
    return k;
}

// A decided value is stored counted from the position, and read back counted from the root.
int to_table(int value, int ply) {
    if (value >= DECIDED) return value + ply;
    if (value <= -DECIDED) return value - ply;
    return value;
}
int from_table(int value, int ply) {
    if (value >= DECIDED) return value - ply;
    if (value <= -DECIDED) return value + ply;
    return value;
}

// Of the open results in `order` (a listing at `ply`, in listing order), keeps for every
// landing the one after which the other side's best landing is lowest (the first listed of
// equals), drops those after which it wins at once while another keeps the mover in the
// match, and orders the rest by that landing, then by the mover's own landing worth.
void one_result_a_landing(int ply, int mover, std::vector<int>& order) {
    const turn_list& list = S.lists[ply];
    const int defended = S.sides[mover].defended_row;
    const int start = S.b.ball;
    S.worth.resize(list.results.size());
    int kept_of[CELLS];
    std::fill(std::begin(kept_of), std::end(kept_of), -1);
    std::vector<int>& kept = S.sorted;
    kept.clear();
    for (const int i : order) {
        const turn_result& r = list.results[static_cast<std::size_t>(i)];
        play_result(S.b, list, r);
        int& at = kept_of[r.landing];
        // Against the one kept for its landing, the walk stops as soon as it is no better.
        const int answer = best_reachable_landing(
            1 - mover, at < 0 ? WINNING_LANDING_WORTH
                              : -S.worth[static_cast<std::size_t>(kept[static_cast<std::size_t>(at)])]);
        take_back_result(S.b, list, r, start);
        S.worth[static_cast<std::size_t>(i)] = -answer;
        if (at < 0) {
            at = static_cast<int>(kept.size());
            kept.push_back(i);
        } else if (-answer > S.worth[static_cast<std::size_t>(kept[static_cast<std::size_t>(at)])]) {
            kept[static_cast<std::size_t>(at)] = i;
        }
    }
    // The kept ones' answers are exact: each walk that beat the one kept before it ran to its end.
    const bool any_open = std::any_of(kept.begin(), kept.end(), [](int i) {
        return S.worth[static_cast<std::size_t>(i)] > -WINNING_LANDING_WORTH;
    });
    if (any_open)
        kept.erase(std::remove_if(
                       kept.begin(), kept.end(),
                       [](int i) { return S.worth[static_cast<std::size_t>(i)] <= -WINNING_LANDING_WORTH; }),
                   kept.end());
    std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) {
        const int wa = S.worth[static_cast<std::size_t>(a)], wb = S.worth[static_cast<std::size_t>(b)];
        if (wa != wb) return wa > wb;
        return landing_worth(list.results[static_cast<std::size_t>(a)].landing, defended) >
               landing_worth(list.results[static_cast<std::size_t>(b)].landing, defended);
    });
    order.swap(kept);
}

}  // namespace

outcome weighed_turns(int ply, int mover, int depth, int first) {
    turn_list& list = S.lists[ply];
    const side_rules& s = S.sides[mover];
    list_turns(S.b, s.attacked_row, INNER_CAPS, list, S.nodes);
    if (list.cut) ++S.listings_cut;
    std::vector<int>& order = S.order[ply];
    order.clear();
    for (int i = 0; i < static_cast<int>(list.results.size()); ++i) {
        const turn_result& r = list.results[static_cast<std::size_t>(i)];
        const outcome o = landing_outcome(s, row_of(r.landing), r.locked);
        if (o == outcome::win) return outcome::win;
        if (o == outcome::open) order.push_back(i);
    }
    // No turn keeps the mover in the match: a loss, unless the cap cut the listing first.
    if (order.empty()) return list.cut ? outcome::open : outcome::loss;
    if (depth >= 2)
        one_result_a_landing(ply, mover, order);
    else
        sort_by_worth(order, list, s.defended_row);
    // The table's best first, or the result kept for its landing.
    if (first >= 0 && first < static_cast<int>(list.results.size())) {
        const int landing = list.results[static_cast<std::size_t>(first)].landing;
        auto at = std::find(order.begin(), order.end(), first);
        if (at == order.end())
            at = std::find_if(order.begin(), order.end(), [&](int i) {
                return list.results[static_cast<std::size_t>(i)].landing == landing;
            });
        if (at != order.end()) std::rotate(order.begin(), at, at + 1);
    }
    return outcome::open;
}

int probe_then_search(int ply, int mover, int depth, int alpha, int beta) {
    // Values are whole numbers, so a window of width one asks "better than alpha?" alone.
    const int probe = -value_of(ply, mover, depth, -alpha - 1, -alpha);
    if (S.out_of_budget || probe <= alpha || probe >= beta) return probe;
    return -value_of(ply, mover, depth, -beta, -alpha);
}

int value_of(int ply, int mover, int depth, int alpha, int beta) {
    if (S.nodes >= S.budget) {
        S.out_of_budget = true;
        return 0;
    }
    if (depth == 0) return far_end_value(ply, mover, beta);
    // 1. What the table knows: a value at this depth that settles the window, and the best
    //    result of an earlier look (a shallower iteration's, or another order's) to try first.
    const key128 key = position_key(mover);
    int first = -1;
    if (const table_entry* e = find_position(key)) {
        first = e->best;
        if (e->depth == depth) {
            const int v = from_table(e->value, ply);
            if (e->bound == value_bound::exact) return v;
            if (e->bound == value_bound::at_least && v >= beta) return v;
            if (e->bound == value_bound::at_most && v <= alpha) return v;
        }
    }
    // 2. The mover's turns: decided at once, or ordered for the search.
    const outcome now = weighed_turns(ply, mover, depth, first);
    if (now != outcome::open) {
        const int v = now == outcome::win ? STRONG_WIN - ply : -(STRONG_WIN - ply);
        record_position(key, depth, to_table(v, ply), value_bound::exact, -1);
        return v;
    }
    // A listing cut before it met an open turn: valued as the far end of a look-ahead.
    if (S.order[ply].empty()) return far_end_value(ply, mover, beta);
    // 3. Alpha-beta over the open turns: the first searched in the whole window, the others
    //    first asked whether they beat the best so far.
    const turn_list& list = S.lists[ply];
    const int alpha_at_start = alpha;
    int best = -INFINITE_VALUE;
    int best_result = -1;
    const int start = S.b.ball;
    for (const int i : S.order[ply]) {
        const turn_result& r = list.results[static_cast<std::size_t>(i)];
        play_at(ply, r);
        const int value = best_result < 0 ? -value_of(ply + 1, 1 - mover, depth - 1, -beta, -alpha)
                                          : probe_then_search(ply + 1, 1 - mover, depth - 1, alpha, beta);
        take_back_at(ply, r, start);
        if (S.out_of_budget) return 0;
        if (value > best) {
            best = value;
            best_result = i;
        }
        if (best > alpha) alpha = best;
        if (alpha >= beta) break;
    }
    // 4. Remembered. A cut listing's best is only what the listed turns give the mover: its
    //    value is kept as a lower bound, never as the position's value.
    value_bound bound = best <= alpha_at_start ? value_bound::at_most
                        : best >= beta         ? value_bound::at_least
                                               : value_bound::exact;
    if (list.cut && bound != value_bound::at_least) {
        record_position(key, -1, 0, value_bound::exact, best_result);
    } else {
        record_position(key, depth, to_table(best, ply), bound, best_result);
    }
    return best;
}

int look_ahead_value(const value_board& position, const strong_rules& rules, int turns) {
    assert(turns <= STRONG_MAX_DEPTH + 1);
    start_search(position, rules, INT64_MAX);
    return value_of(0, 0, turns, -INFINITE_VALUE, INFINITE_VALUE);
}

}  // namespace strong_detail
