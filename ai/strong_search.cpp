// The strong computer's look-ahead: a minimax over whole turns with alpha-beta cut-offs,
// deepened two turns at a time while the work bound allows. A position is decided by the
// game's own rules (a goal, a ball locked at the end of a turn, a side that cannot finish
// a turn); otherwise it is valued by how near its goal the side to move can land.
#include "ai/strong_search.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "ai/turn_results.h"

namespace strong_detail {
namespace {

using search_detail::col_of;
using search_detail::row_of;

// What a result decides at once, for the side that plays it.
enum class outcome { open, win, loss };

// Listing caps: the chooser's own turn is listed in full as far as the bound allows; the
// turns further ahead, of which there are many, with less room each.
constexpr listing_caps ROOT_CAPS = {20'000, 600'000};
constexpr listing_caps INNER_CAPS = {2'000, 60'000};

// A landing's worth for the side that lands: rows away from its own goal count most, then
// nearness to the middle column, where the goals are.
constexpr int WORTH_PER_ROW = 8;
int landing_worth(int cell, int defended_row) {
    return modul(row_of(cell) - defended_row) * WORTH_PER_ROW - modul(col_of(cell) - CENTRE_COL);
}

// Beyond any value a position can have.
constexpr int INFINITE_VALUE = STRONG_WIN + 1;
// Room for the turns of one look-ahead: the chooser's, the answers, and the last listing.
constexpr int MOST_PLIES = STRONG_MAX_DEPTH + 2;

// The state of the one look-ahead running (the game has one thread and one choice at a time).
struct searcher {
    int goal_row[2];   // by side: 0 the chooser, 1 the other
    bool is_human[2];  // a side whose own lock test makes a locked landing its loss
    play_board b;
    std::int64_t nodes = 0;
    std::int64_t budget = 0;
    bool out_of_budget = false;
    int listings_cut = 0;
    std::array<turn_list, MOST_PLIES> lists;
    std::array<std::vector<int>, MOST_PLIES> order;
};

searcher S;

// What result r decides at once for the side `mover` (0 the chooser, 1 the other) that plays it.
outcome judge(const turn_result& r, int mover) {
    const int row = row_of(r.landing);
    if (S.is_human[mover] && r.locked) return outcome::loss;  // its own lock test ends the match
    if (row == S.goal_row[mover]) return outcome::win;
    if (row == S.goal_row[1 - mover]) return outcome::loss;
    // The side to move next finds the ball locked and cannot step.
    if (r.locked) return outcome::win;
    return outcome::open;
}

// Orders the results listed in `order` best first by landing worth for the side defending
// `defended`, equals in listing order; each worth is worked out once.
void sort_by_worth(std::vector<int>& order, const turn_list& list, int defended) {
    static std::vector<int> worth;
    worth.resize(list.results.size());
    for (const int i : order)
        worth[static_cast<std::size_t>(i)] = landing_worth(list.results[i].landing, defended);
    std::stable_sort(order.begin(), order.end(), [&](int a, int c) {
        return worth[static_cast<std::size_t>(a)] > worth[static_cast<std::size_t>(c)];
    });
}

// Lists the mover's turns at `ply` and keeps, best first by landing worth, those that decide
// nothing at once. Returns the outcome of the position for the mover when one of its
// results wins, or when a complete listing has none that leaves it in the match; otherwise
// outcome::open.
outcome list_and_sort(int ply, int mover, const listing_caps& caps) {
    turn_list& list = S.lists[ply];
    list_turns(S.b, S.goal_row[mover], caps, list, S.nodes);
    if (list.cut) ++S.listings_cut;
    std::vector<int>& order = S.order[ply];
    order.clear();
    for (int i = 0; i < static_cast<int>(list.results.size()); ++i) {
        const outcome o = judge(list.results[i], mover);
        if (o == outcome::win) return outcome::win;
        if (o == outcome::open) order.push_back(i);
    }
    // No turn keeps the mover in the match: a loss, unless the cap cut the listing first.
    if (order.empty()) return list.cut ? outcome::open : outcome::loss;
    sort_by_worth(order, list, S.goal_row[1 - mover]);
    return outcome::open;
}

// Worth, above any landing on the pitch, of a landing that wins.
constexpr int WINNING_LANDING_WORTH = (BOTTOM_GOAL_ROW - TOP_GOAL_ROW + 1) * WORTH_PER_ROW;

// The far end of the look-ahead: how near its goal the mover can land this turn, read from
// the points it can reach through touched points without listing its turns. A segment is
// taken as free however often the walk passes it, so the worth may be more than a turn can
// get; but a landing the walk cannot find, no turn finds, so finding none is exact: the
// mover has no turn that keeps it in the match.
int reach_worth(int ply, int mover) {
    using search_detail::dir_bit;
    using search_detail::step_offset;
    const int defended = S.goal_row[1 - mover];
    int best = -INFINITE_VALUE;
    int queue[CELLS];
    bool seen[CELLS] = {};
    int head = 0, tail = 0;
    queue[tail++] = S.b.ball;
    seen[S.b.ball] = true;
    while (head < tail) {
        const int c = queue[head++];
        count_look_ahead_step(S.nodes);
        for (int d = 1; d <= 8; ++d) {
            if (S.b.closed[c] & dir_bit(d)) continue;
            const int to = c + step_offset(d);
            if (S.b.touched[to]) {
                if (!seen[to]) {
                    seen[to] = true;
                    queue[tail++] = to;
                }
                continue;
            }
            // A landing: locked once the step is taken when its other segments are all used.
            const bool locked = (S.b.closed[to] | dir_bit(opposite(d))) == 0xFF;
            const int row = row_of(to);
            int worth;
            if (S.is_human[mover] && locked)
                continue;  // its own lock test would end the match against it
            else if (row == S.goal_row[mover] || locked)
                worth = WINNING_LANDING_WORTH;
            else if (row == defended)
                continue;
            else
                worth = landing_worth(to, defended);
            if (worth > best) best = worth;
        }
    }
    return best == -INFINITE_VALUE ? -(STRONG_WIN - ply) : best;
}

// Value of the position for the mover, `depth` turns ahead, within (alpha, beta).
int value_of(int ply, int mover, int depth, int alpha, int beta) {
    if (S.nodes >= S.budget) {
        S.out_of_budget = true;
        return 0;
    }
    if (depth == 0) return reach_worth(ply, mover);
    const outcome now = list_and_sort(ply, mover, INNER_CAPS);
    if (now == outcome::win) return STRONG_WIN - ply;
    if (now == outcome::loss) return -(STRONG_WIN - ply);
    // A listing cut before it met an open turn: valued as the far end of a look-ahead.
    if (S.order[ply].empty()) return reach_worth(ply, mover);
    const turn_list& list = S.lists[ply];
    int best = -INFINITE_VALUE;
    const int start = S.b.ball;
    for (const int i : S.order[ply]) {
        const turn_result& r = list.results[i];
        play_result(S.b, list, r);
        const int value = -value_of(ply + 1, 1 - mover, depth - 1, -beta, -alpha);
        take_back_result(S.b, list, r, start);
        if (S.out_of_budget) return 0;
        if (value > best) best = value;
        if (best > alpha) alpha = best;
        if (alpha >= beta) break;
    }
    return best;
}

// Fills the chosen path from result r of the root listing.
void choose(strong_choice& c, const turn_result& r, int value) {
    const turn_list& list = S.lists[0];
    c.found = true;
    c.steps.assign(list.dirs.begin() + r.first, list.dirs.begin() + r.first + r.steps);
    c.landing_row = row_of(r.landing);
    c.landing_col = col_of(r.landing);
    c.value = value;
}

}  // namespace
}  // namespace strong_detail

strong_choice choose_strong_turn(const strong_rules& rules, const strong_limits& limits) {
    using namespace strong_detail;
    assert(limits.max_depth <= STRONG_MAX_DEPTH);
    S.goal_row[0] = rules.attacked_row;
    S.goal_row[1] = rules.attacked_row == TOP_GOAL_ROW ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW;
    S.is_human[0] = false;
    S.is_human[1] = rules.opponent_is_human;
    S.b = board_from_globals();
    S.nodes = 0;
    S.budget = limits.node_budget;
    S.out_of_budget = false;
    S.listings_cut = 0;

    strong_choice c{};
    c.found = false;
    // 1. The chooser's own turns. A win at once is taken; with nothing that keeps it in the
    //    match, the first finished turn is played, if there is one.
    turn_list& root = S.lists[0];
    list_turns(S.b, S.goal_row[0], ROOT_CAPS, root, S.nodes);
    c.own_turns_cut = root.cut;
    //    Of the wins, a goal is taken before a lock, so that the match ends as a player sees it.
    std::vector<int> moves;
    int win = -1;
    for (int i = 0; i < static_cast<int>(root.results.size()); ++i) {
        const outcome o = judge(root.results[i], 0);
        const bool goal = row_of(root.results[i].landing) == rules.attacked_row;
        if (o == outcome::win &&
            (win < 0 || (goal && row_of(root.results[win].landing) != rules.attacked_row)))
            win = i;
        if (o == outcome::open) moves.push_back(i);
    }
    if (win >= 0) {
        choose(c, root.results[win], STRONG_WIN);
        c.nodes = S.nodes;
        return c;
    }
    if (moves.empty()) {
        if (!root.results.empty()) choose(c, root.results[0], -STRONG_WIN);
        c.nodes = S.nodes;
        return c;
    }
    // 2. Best first by where they land; until a look-ahead completes, the first is the choice.
    const int defended = S.goal_row[1];
    sort_by_worth(moves, root, defended);
    choose(c, root.results[moves[0]], landing_worth(root.results[moves[0]].landing, defended));
    // 3. Deeper and deeper: each move valued by the other side's best answer, the answers by
    //    the chooser's best reply and so on, down to a listing of the side to move. The
    //    previous choice is tried first; a look-ahead the bound ends still counts for the
    //    moves it finished, since they are valued alike.
    const int start = S.b.ball;
    for (int depth = 1; depth <= limits.max_depth; depth += 2) {
        int alpha = -INFINITE_VALUE;
        int best_move = -1;
        std::vector<int> values(root.results.size(), -INFINITE_VALUE);
        for (const int i : moves) {
            const turn_result& r = root.results[i];
            play_result(S.b, root, r);
            const int value = -value_of(1, 1, depth, -INFINITE_VALUE, -alpha);
            take_back_result(S.b, root, r, start);
            if (S.out_of_budget) break;
            values[i] = value;
            if (value > alpha) {
                alpha = value;
                best_move = i;
            }
        }
        if (best_move >= 0) {
            choose(c, root.results[best_move], alpha);
            if (!S.out_of_budget) c.depth = depth + 1;
        }
        if (S.out_of_budget || alpha >= STRONG_WIN - MOST_PLIES || alpha <= -(STRONG_WIN - MOST_PLIES)) break;
        // The next look-ahead tries the best first; equals keep their order.
        std::stable_sort(moves.begin(), moves.end(), [&](int a, int b) { return values[a] > values[b]; });
    }
    c.nodes = S.nodes;
    c.budget_tripped = S.out_of_budget;
    c.listings_cut = S.listings_cut;
    return c;
}
