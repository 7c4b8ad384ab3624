// The strong computer's proofs: whether a side wins within some turns against every result
// of every turn of the other side. The look-ahead weighs few results a landing, so a value it
// finds decided may rest on an answer it never weighed; the root trusts such a value only
// once a search here, over every result at the defender's turns, has proved it.
#include <algorithm>
#include <cassert>

#include "ai/strong_look_ahead.h"

namespace strong_detail {
namespace {

using search_detail::key128;

// Caps of a proof's listings: a defender's listing they cut leaves the proof unfinished.
constexpr listing_caps PROOF_CAPS = {20'000, 400'000};

// What the proofs of one choice know of a position: the fewest turns a win was proved within,
// the most turns a win was disproved within.
struct proof_entry {
    key128 key;
    std::uint32_t stamp = 0;
    std::int8_t won_within = 127;
    std::int8_t not_won_within = -1;
};

constexpr int PROOF_TABLE_BITS = 15;

struct prover {
    std::vector<proof_entry> table;
    std::uint32_t stamp = 0;
    std::int64_t until = 0;  // S.nodes at which the proof running gives up
    int attacker = 0;        // the side whose win is being proved (0 the chooser, 1 the other)
    int first_win = -1;      // the result of the first turn's listing a proved win starts with
    std::array<turn_list, MOST_PLIES + 2> lists;
    std::array<std::vector<std::pair<int, int>>, MOST_PLIES + 2> order;  // (reach, result) pairs
};

prover P;

key128 proof_key(int mover) {
    key128 k = S.used;
    k ^= search_detail::KEYS.point[S.b.ball];
    if (mover == 1) k.hi = ~k.hi;
    if (P.attacker == 1) k.lo = ~k.lo;
    return k;
}

proof_entry& entry_of(const key128& key) {
    return P.table[static_cast<std::uint32_t>(key.lo) & ((1u << PROOF_TABLE_BITS) - 1)];
}

void remember(const key128& key, int turns, proof p) {
    if (p == proof::unknown) return;
    proof_entry& e = entry_of(key);
    if (e.stamp != P.stamp || !(e.key == key)) e = {key, P.stamp};
    if (p == proof::won)
        e.won_within = static_cast<std::int8_t>(std::min<int>(e.won_within, turns));
    else
        e.not_won_within = static_cast<std::int8_t>(std::max<int>(e.not_won_within, turns));
}

void play_proof(int at, const turn_result& r) { play_listed(P.lists[static_cast<std::size_t>(at)], r); }

void take_back_proof(int at, const turn_result& r, int start) {
    take_back_listed(P.lists[static_cast<std::size_t>(at)], r, start);
}

// Whether the attacker wins within `turns` turns from the position on S.b, `mover` to move,
// against every result of the defender's turns. `at` is the proof's own ply, for its lists.
proof prove(int at, int mover, int turns) {
    if (S.nodes >= P.until) return proof::unknown;
    const bool attacking = mover == P.attacker;
    // 1. The last turn, and the wins at once, read from the walk of the far end, which finds
    //    exactly the best landing of the mover's turns.
    const int reach = best_reachable_landing(mover);
    if (reach >= WINNING_LANDING_WORTH) return attacking ? proof::won : proof::not_won;
    if (reach == LOSING_LANDING_WORTH) return attacking ? proof::not_won : proof::won;
    if (turns <= 1) return proof::not_won;
    const key128 key = proof_key(mover);
    if (const proof_entry& e = entry_of(key); e.stamp == P.stamp && e.key == key) {
        if (e.won_within <= turns) return proof::won;
        if (e.not_won_within >= turns) return proof::not_won;
    }
    // 2. Every result of the turn, each valued by the other side's best landing after it: the
    //    attacker tries first those that leave the defender least, the defender those that
    //    leave the attacker least. A result after which the defender's turn decides at once
    //    is settled by that.
    turn_list& list = P.lists[static_cast<std::size_t>(at)];
    const side_rules& s = S.sides[mover];
    list_turns(S.b, s.attacked_row, PROOF_CAPS, list, S.nodes);
    if (list.cut && !attacking) return proof::unknown;
    auto& order = P.order[static_cast<std::size_t>(at)];
    order.clear();
    const int start = S.b.ball;
    for (int i = 0; i < static_cast<int>(list.results.size()); ++i) {
        const turn_result& r = list.results[static_cast<std::size_t>(i)];
        if (landing_outcome(s, row_of(r.landing), r.locked) != outcome::open) continue;
        play_proof(at, r);
        const int answer = best_reachable_landing(1 - mover);
        take_back_proof(at, r, start);
        if (attacking) {
            if (answer == LOSING_LANDING_WORTH) {
                if (at == 0) P.first_win = i;
                remember(key, turns, proof::won);
                return proof::won;
            }
            if (answer < WINNING_LANDING_WORTH && turns > 2) order.emplace_back(answer, i);
        } else if (answer < WINNING_LANDING_WORTH) {
            // The attacker cannot win at once after it: with two turns left it escapes.
            if (turns <= 2) {
                remember(key, turns, proof::not_won);
                return proof::not_won;
            }
            order.emplace_back(answer, i);
        }
    }
    if (S.nodes >= P.until) return proof::unknown;
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // 3. The attacker needs one result that wins, the defender none that escapes.
    bool unknown = false;
    for (std::size_t k = 0; k < order.size(); ++k) {
        const turn_result& r =
            P.lists[static_cast<std::size_t>(at)]
                .results[static_cast<std::size_t>(P.order[static_cast<std::size_t>(at)][k].second)];
        play_proof(at, r);
        const proof p = prove(at + 1, 1 - mover, turns - 1);
        take_back_proof(at, r, start);
        if (p == proof::unknown) {
            unknown = true;
            if (S.nodes >= P.until) return proof::unknown;
            if (!attacking) return proof::unknown;
            continue;
        }
        if (attacking && p == proof::won) {
            if (at == 0) P.first_win = P.order[static_cast<std::size_t>(at)][k].second;
            remember(key, turns, proof::won);
            return proof::won;
        }
        if (!attacking && p == proof::not_won) {
            remember(key, turns, proof::not_won);
            return proof::not_won;
        }
    }
    if (unknown) return proof::unknown;
    // The attacker's results, when its listing was cut, were not all tried.
    if (attacking && list.cut) return proof::unknown;
    const proof p = attacking ? proof::not_won : proof::won;
    remember(key, turns, p);
    return p;
}

}  // namespace

void forget_proofs() {
    if (P.table.empty()) P.table.resize(std::size_t{1} << PROOF_TABLE_BITS);
    if (++P.stamp == 0) {
        for (proof_entry& e : P.table) e.stamp = 0;
        P.stamp = 1;
    }
}

proof proves_win(int mover, int attacker, int turns, std::int64_t max_steps) {
    assert(attacker == 0 || attacker == 1);
    if (P.table.empty()) forget_proofs();
    P.attacker = attacker;
    P.until = S.nodes + max_steps;
    P.first_win = -1;
    return prove(0, mover, std::min(turns, MOST_PLIES));
}

const turn_result* first_turn_of_proof() {
    if (P.first_win < 0) return nullptr;
    return &P.lists[0].results[static_cast<std::size_t>(P.first_win)];
}

}  // namespace strong_detail
