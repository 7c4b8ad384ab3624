// The strong computer's root: its own turns listed, a win at once taken, every turn checked
// for an answer that wins at once, then the look-ahead deepened over the turns not known to
// lose, two turns at a time, while the work bound allows.
#include <algorithm>
#include <cassert>

#include "ai/strong_look_ahead.h"

namespace strong_detail {
namespace {

// What the check of the other side's answers showed of a move.
enum class safety : std::uint8_t {
    refuted,  // an answer wins at once
    safe,     // proved: no answer wins at once
    unknown,  // the check's cap ended it first
};

// Steps the checks of all moves may take together; the moves left then stay unchecked.
constexpr std::int64_t SAFETY_STEPS = 4'000'000;

// The look-ahead of up to this many turns is tried whatever the steps left; a deeper one
// only when it is likely to finish within the bound.
constexpr int ALWAYS_TRIED_TURNS = 8;

// Of its own moves to one landing the look-ahead weighs this many: those after which the
// other side's best landing is lowest. They differ only in the segments they use on the way,
// and there may be thousands of them; but a win may need one particular trail (of sixteen
// to one point, eight winning, none of them among the two ranked first), and a win proved
// one turn must be found again the next, so the root weighs all but the most crowded.
constexpr int MOVES_A_LANDING = 64;

// Steps one proof of a decided value may take (all of them together take at most the
// limits' proof_steps); a value left unproved when they run out is not trusted.
constexpr std::int64_t PROOF_STEPS = 1'000'000;

// Steps the proof from the root of a win the look-ahead could not prove may take (within
// the limits' proof_steps, shared with the proofs of its moves).
constexpr std::int64_t ROOT_PROOF_STEPS = 2'000'000;

// The root's state for one choice, kept for the whole run so its vectors keep their room.
struct root_state {
    std::vector<int> moves;         // results of the root listing that decide nothing at once
    std::vector<safety> safety_of;  // by result
    std::vector<int> values;        // by result: the value of the last look-ahead that reached it
    std::vector<bool> looked_at;    // by result: valued in the current iteration
    std::vector<int> answer;        // by result: the other side's best landing after it
    // By result: the fewest turns within which its claimed end was proved, and the most
    // within which a proof failed (0 when none was tried).
    std::vector<int> proved_within, failed_within;
    std::int64_t proof_steps = 0;  // steps the proofs of this choice took
};

root_state R;

// Fills the chosen path from result r of the root listing.
void choose(strong_choice& c, const turn_result& r, int value) {
    const turn_list& list = S.lists[0];
    c.found = true;
    c.steps.assign(list.dirs.begin() + r.first, list.dirs.begin() + r.first + r.steps);
    c.landing_row = row_of(r.landing);
    c.landing_col = col_of(r.landing);
    c.value = value;
}

// A win at once, when there is one: a goal before a lock, so that the match ends as a
// player sees it. Returns false when there is none.
bool take_a_win(strong_choice& c) {
    const turn_list& root = S.lists[0];
    int win = -1;
    for (int i = 0; i < static_cast<int>(root.results.size()); ++i) {
        const turn_result& r = root.results[static_cast<std::size_t>(i)];
        const landing_kind k = classify_landing(S.sides[0], row_of(r.landing), r.locked);
        if (outcome_of(S.sides[0], k) != outcome::win) continue;
        if (win < 0 || k == landing_kind::goal_scored) win = i;
        if (k == landing_kind::goal_scored) break;
    }
    if (win < 0) return false;
    choose(c, root.results[static_cast<std::size_t>(win)], STRONG_WIN);
    return true;
}

// Whether the other side can win at once after result r: the far end's walk finds exactly
// the best landing of its answers, so a winning landing there is a winning answer.
safety check_answers(const turn_result& r) {
    const int start = S.b.ball;
    play_at(0, r);
    const safety s = surely_no_winning_turn(1) ? safety::safe : safety::refuted;
    take_back_at(0, r, start);
    return s;
}

// True when no turn that ends on `cell` can leave the other side a winning answer: the
// far end's walk from it over the board before the turn finds none. The turn's own segments
// only take room from that walk, and it uses none at the points the answer can land on
// (those are untouched, so reaching one would have ended the turn), so their locks are the
// same.
bool landing_surely_safe(int cell) {
    const int ball = S.b.ball;
    const bool was_touched = S.b.touched[cell];
    S.b.ball = cell;
    S.b.touched[cell] = true;
    const bool safe = surely_no_winning_turn(1);
    S.b.touched[cell] = was_touched;
    S.b.ball = ball;
    return safe;
}

// Checks every move's answers, the moves best first by worth, so that all are decided
// before the look-ahead starts. Leaves the moves not known to lose first, in their order.
void check_safety(strong_choice& c) {
    const turn_list& root = S.lists[0];
    R.safety_of.assign(root.results.size(), safety::unknown);
    std::vector<signed char> landing_safe(CELLS, -1);
    const std::int64_t most = S.nodes + SAFETY_STEPS;
    for (const int i : R.moves) {
        if (S.nodes >= most) break;
        const turn_result& r = root.results[static_cast<std::size_t>(i)];
        signed char& by_landing = landing_safe[static_cast<std::size_t>(r.landing)];
        if (by_landing < 0) by_landing = landing_surely_safe(r.landing) ? 1 : 0;
        R.safety_of[static_cast<std::size_t>(i)] = by_landing == 1 ? safety::safe : check_answers(r);
    }
    c.refuted_moves = c.safe_moves = c.unchecked_moves = 0;
    std::stable_partition(R.moves.begin(), R.moves.end(),
                          [](int i) { return R.safety_of[static_cast<std::size_t>(i)] != safety::refuted; });
    for (const int i : R.moves) {
        switch (R.safety_of[static_cast<std::size_t>(i)]) {
        case safety::refuted: ++c.refuted_moves; break;
        case safety::safe: ++c.safe_moves; break;
        case safety::unknown: ++c.unchecked_moves; break;
        }
    }
}

// When the bound ends an iteration: its best, unless that is a proven loss while a move
// it did not reach is not known to lose; then the first such move in the iteration's order
// (by the last complete iteration's values), proven safe ones before unchecked ones.
int pick_when_cut(int best_move, int best_value, const std::vector<int>& candidates) {
    if (best_move >= 0 && best_value > -DECIDED) return best_move;
    for (const safety wanted : {safety::safe, safety::unknown})
        for (const int i : candidates)
            if (!R.looked_at[static_cast<std::size_t>(i)] &&
                R.safety_of[static_cast<std::size_t>(i)] == wanted &&
                R.values[static_cast<std::size_t>(i)] > -DECIDED)
                return i;
    return best_move;
}

// The value of result r of the root listing, `value` as the look-ahead found it, once a
// decided value is checked: a win or a loss `p` turns ahead stands only when a proof over
// every result of the losing side's turns confirms it; otherwise it becomes an unproved
// value, still above (or below) every undecided one. The proof's steps are its own: the
// look-ahead's bound moves on by them.
int trusted_value(strong_choice& c, const strong_limits& limits, int r, int value) {
    if (value < DECIDED && value > -DECIDED) return value;
    if (limits.proof_steps == 0) return value;
    const int p = STRONG_WIN - (value > 0 ? value : -value);
    const auto at = static_cast<std::size_t>(r);
    const int unproved = value > 0 ? UNPROVEN_WIN - p : -(UNPROVEN_WIN - p);
    if (R.proved_within[at] > 0 && R.proved_within[at] <= p) return value;
    if (R.failed_within[at] >= p) return unproved;
    const std::int64_t left = limits.proof_steps - R.proof_steps;
    if (left <= 0) {
        ++c.claims_unproved;
        return unproved;
    }
    const std::int64_t before = S.nodes;
    const int start = S.b.ball;
    const turn_result& move = S.lists[0].results[at];
    play_at(0, move);
    const proof found = proves_win(1, value > 0 ? 0 : 1, p, std::min(PROOF_STEPS, left));
    take_back_at(0, move, start);
    R.proof_steps += S.nodes - before;
    S.budget += S.nodes - before;
    if (found == proof::won) {
        R.proved_within[at] = p;
        return value;
    }
    ++(found == proof::not_won ? c.claims_disproved : c.claims_unproved);
    R.failed_within[at] = std::max(R.failed_within[at], p);
    return unproved;
}

// Keeps of the candidates MOVES_A_LANDING a landing, proved safe before unchecked, then those
// after which the other side's best landing (by the walk of the far end) is lowest, then in
// their order; the kept ones ordered by that landing, then in their order.
void fewest_a_landing(std::vector<int>& candidates) {
    const turn_list& root = S.lists[0];
    const int start = S.b.ball;
    R.answer.assign(root.results.size(), 0);
    for (const int i : candidates) {
        const turn_result& r = root.results[static_cast<std::size_t>(i)];
        play_at(0, r);
        R.answer[static_cast<std::size_t>(i)] = best_reachable_landing(1);
        take_back_at(0, r, start);
    }
    const auto by_answer = [](int a, int b) {
        return R.answer[static_cast<std::size_t>(a)] < R.answer[static_cast<std::size_t>(b)];
    };
    std::vector<int> ranked = candidates;
    std::stable_sort(ranked.begin(), ranked.end(), [&](int a, int b) {
        const bool safe_a = R.safety_of[static_cast<std::size_t>(a)] == safety::safe;
        const bool safe_b = R.safety_of[static_cast<std::size_t>(b)] == safety::safe;
        if (safe_a != safe_b) return safe_a;
        return by_answer(a, b);
    });
    int kept_at[CELLS] = {};
    std::vector<bool> kept(root.results.size(), false);
    for (const int i : ranked)
        if (kept_at[root.results[static_cast<std::size_t>(i)].landing]++ < MOVES_A_LANDING)
            kept[static_cast<std::size_t>(i)] = true;
    std::erase_if(candidates, [&](int i) { return !kept[static_cast<std::size_t>(i)]; });
    std::stable_sort(candidates.begin(), candidates.end(), by_answer);
}

// When the look-ahead's best is a win it could not prove, a proof from the root itself over
// every result of its own turn: the look-ahead weighs few trails a landing, and the one the
// win needs (a proof may have found it a turn before) may be another. A proved win is played.
void prove_from_root(strong_choice& c, const strong_limits& limits) {
    if (c.value >= DECIDED || c.value < UNPROVEN_WIN - MOST_PLIES || limits.proof_steps == 0) return;
    const std::int64_t left = limits.proof_steps - R.proof_steps;
    if (left <= 0) return;
    // The claimed win is on the chooser's turn `p` turns after this one.
    const int p = UNPROVEN_WIN - c.value;
    const std::int64_t before = S.nodes;
    const proof found = proves_win(0, 0, p + 1, std::min(ROOT_PROOF_STEPS, left));
    R.proof_steps += S.nodes - before;
    const turn_result* first = found == proof::won ? first_turn_of_proof() : nullptr;
    if (first == nullptr) return;
    for (const turn_result& r : S.lists[0].results)
        if (r.landing == first->landing && r.used == first->used) {
            choose(c, r, STRONG_WIN - p);
            ++c.root_wins_proved;
            return;
        }
}

// Deeper and deeper: each move valued by the other side's best answer, the answers by the
// chooser's best reply and so on, down to the far end. The previous iteration's best goes
// first; an iteration the bound ends counts for the moves it finished.
void deepen(strong_choice& c, const strong_limits& limits) {
    const turn_list& root = S.lists[0];
    // The moves not known to lose, or all when every one is refuted.
    std::vector<int> candidates;
    for (const int i : R.moves)
        if (R.safety_of[static_cast<std::size_t>(i)] != safety::refuted) candidates.push_back(i);
    if (candidates.empty()) candidates = R.moves;
    fewest_a_landing(candidates);
    R.values.assign(root.results.size(), 0);
    R.proved_within.assign(root.results.size(), 0);
    R.failed_within.assign(root.results.size(), 0);
    R.proof_steps = 0;
    for (const int i : R.moves)
        if (R.safety_of[static_cast<std::size_t>(i)] == safety::refuted)
            R.values[static_cast<std::size_t>(i)] = -(STRONG_WIN - 1);
    const int first = candidates[0];
    choose(c, root.results[static_cast<std::size_t>(first)],
           landing_worth(root.results[static_cast<std::size_t>(first)].landing, S.sides[1].attacked_row));
    const int start = S.b.ball;
    const std::int64_t first_step = S.nodes;
    for (int depth = 1; depth < limits.max_depth; depth += 2) {
        // Beyond ALWAYS_TRIED_TURNS a look-ahead starts only when the bound leaves it twice
        // the steps spent so far: it would rarely finish with less.
        if (depth + 1 > ALWAYS_TRIED_TURNS && 2 * (S.nodes - first_step) > S.budget - S.nodes) break;
        int alpha = -INFINITE_VALUE;
        int best_move = -1;
        R.looked_at.assign(root.results.size(), false);
        std::vector<int> values = R.values;
        for (const int i : candidates) {
            const turn_result& r = root.results[static_cast<std::size_t>(i)];
            play_at(0, r);
            int value = best_move < 0 ? -value_of(1, 1, depth, -INFINITE_VALUE, INFINITE_VALUE)
                                      : probe_then_search(1, 1, depth, alpha, INFINITE_VALUE);
            take_back_at(0, r, start);
            if (S.out_of_budget) break;
            // A decided value that would be the best so far is trusted only when proved (one
            // no better than the best changes nothing, and may be only a bound).
            if ((value >= DECIDED || value <= -DECIDED) && value > alpha)
                value = trusted_value(c, limits, i, value);
            values[static_cast<std::size_t>(i)] = value;
            R.looked_at[static_cast<std::size_t>(i)] = true;
            if (value > alpha) {
                alpha = value;
                best_move = i;
            }
        }
        if (S.out_of_budget) {
            const int pick = pick_when_cut(best_move, alpha, candidates);
            if (pick >= 0)
                choose(c, root.results[static_cast<std::size_t>(pick)],
                       pick == best_move ? alpha : R.values[static_cast<std::size_t>(pick)]);
            break;
        }
        choose(c, root.results[static_cast<std::size_t>(best_move)], alpha);
        c.depth = depth + 1;
        R.values = values;
        if (alpha >= DECIDED || alpha <= -DECIDED) break;
        // The next look-ahead tries the best first; equals keep their order.
        std::stable_sort(candidates.begin(), candidates.end(), [](int a, int b) {
            return R.values[static_cast<std::size_t>(a)] > R.values[static_cast<std::size_t>(b)];
        });
    }
    prove_from_root(c, limits);
}

// The chooser's turns that decide nothing at once, best first by worth.
void collect_moves() {
    const turn_list& root = S.lists[0];
    R.moves.clear();
    for (int i = 0; i < static_cast<int>(root.results.size()); ++i) {
        const turn_result& r = root.results[static_cast<std::size_t>(i)];
        if (landing_outcome(S.sides[0], row_of(r.landing), r.locked) == outcome::open) R.moves.push_back(i);
    }
    sort_by_worth(R.moves, root, S.sides[0].defended_row);
}

// The moves collect_moves found, their answers checked. A listing its cap cut has left turns
// out, and the walk tries the turns towards the goal first, so the turns it left out are
// those that head away, where defence is: when none of the listed moves is proved safe, the
// turns are listed again heading away first, and that listing is kept when it has a move
// proved safe (or, failing that, more moves not known to lose).
void moves_checked(strong_choice& c, const strong_limits& limits) {
    check_safety(c);
    if (!S.lists[0].cut || c.safe_moves > 0) return;
    turn_list& root = S.lists[0];
    std::swap(root, S.other_root);
    list_turns(S.b, S.sides[0].defended_row, {limits.root_results, limits.root_steps}, root, S.nodes);
    strong_choice again{};
    collect_moves();
    if (!R.moves.empty()) check_safety(again);
    const int not_refuted = c.safe_moves + c.unchecked_moves;
    if (again.safe_moves > 0 || again.safe_moves + again.unchecked_moves > not_refuted) {
        c.refuted_moves = again.refuted_moves;
        c.safe_moves = again.safe_moves;
        c.unchecked_moves = again.unchecked_moves;
        c.listed_away_first = true;
        return;
    }
    std::swap(root, S.other_root);
    collect_moves();
    check_safety(again);
}

}  // namespace
}  // namespace strong_detail

strong_choice choose_strong_turn(const value_board& position, const strong_rules& rules,
                                 const strong_limits& limits) {
    using namespace strong_detail;
    assert(limits.max_depth <= STRONG_MAX_DEPTH);
    start_search(position, rules, limits.node_budget);
    strong_choice c{};
    // 1. The chooser's own turns, listed towards its goal first; a win at once is taken.
    turn_list& root = S.lists[0];
    list_turns(S.b, S.sides[0].attacked_row, {limits.root_results, limits.root_steps}, root, S.nodes);
    c.own_turns_cut = root.cut;
    c.own_turns = static_cast<int>(root.results.size());
    if (!take_a_win(c)) {
        collect_moves();
        if (R.moves.empty() && !root.cut) {
            // Nothing keeps it in the match: the first finished turn, if there is one.
            if (!root.results.empty()) choose(c, root.results[0], -STRONG_WIN);
        } else {
            // 2. Every move's answers checked for a win at once.
            moves_checked(c, limits);
            // 3. The look-ahead over the moves not known to lose; its bound is counted from
            //    here, the check above being its own work.
            S.budget = S.nodes + limits.node_budget;
            if (!R.moves.empty())
                deepen(c, limits);
            else if (!S.lists[0].results.empty())
                choose(c, S.lists[0].results[0], -STRONG_WIN);
        }
    }
    c.nodes = S.nodes;
    c.budget_tripped = S.out_of_budget;
    c.listings_cut = S.listings_cut;
    return c;
}
