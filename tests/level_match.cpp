// Matches between levels on boards held as values; see tests/level_match.h.
#include "tests/level_match.h"

#include <random>

#include "ai/turn_results.h"
#include "rules/turn_rules.h"

namespace {

using strong_detail::turn_list;

// The greedy player and the random opening list turns under the same caps, so both choose from one
// list for a given position.
constexpr strong_detail::listing_caps CAPS = {20'000, 2'000'000};

// The direction of d seen upside down.
int mirrored_direction(int d) {
    // Looks for the step with the row change negated and the column change kept: 1 (up) gives 5
    // (down), 2 (up-right) gives 4 (down-right), and 3 (right) gives itself.
    for (int m = 1; m <= 8; ++m)
        if (STEP_DELTAS[m][0] == -STEP_DELTAS[d][0] && STEP_DELTAS[m][1] == STEP_DELTAS[d][1]) return m;
    return d;
}

// Its own inverse: the row is reflected twice and the column never changes, which is why mirroring
// a board twice restores it.
int mirrored_cell(int cell) { return cell_of(ROWS - 1 - row_of(cell), col_of(cell)); }

// The steps of one listed result.
std::vector<int> steps_of(const turn_list& list, const strong_detail::turn_result& r) {
    // All results share the one array dirs, and each is a slice of it: first 5 with steps 3 takes
    // entries 5, 6 and 7. The steps are copied out, so they outlive the list.
    return {list.dirs.begin() + r.first, list.dirs.begin() + r.first + r.steps};
}

// The results of the bottom side's turn from `position`.
turn_list turns_from(const value_board& position) {
    value_board b = strong_detail::at_turn_start(position);
    turn_list list;
    std::int64_t steps = 0;
    // The goal attacked is fixed as the top one, so a position for the top side has to be mirrored
    // before it comes here. The count in steps is not used afterwards.
    strong_detail::list_turns(b, TOP_GOAL_ROW, CAPS, list, steps);
    return list;
}

}  // namespace

value_board mirrored(const value_board& b) {
    value_board m;
    for (int cell = 0; cell < CELLS; ++cell) {
        const int to = mirrored_cell(cell);
        // The loop below only adds bits, so the mask has to start empty.
        m.closed[to] = 0;
        for (int d = 1; d <= 8; ++d)
            if (b.closed[cell] & dir_bit(d)) m.closed[to] |= dir_bit(mirrored_direction(d));
        // The touched mark has no direction in it and moves as it is, unlike the closed bits,
        // which must change place within the mask as well.
        m.touched[to] = b.touched[cell];
    }
    m.ball = mirrored_cell(b.ball);
    return m;
}

level_player level_playing(computer_level level) {
    // The level is captured by value, so the player can outlive this call.
    return [level](const value_board& position, std::span<const int> history) {
        return choose_level_turn(level, position, history).steps;
    };
}

level_player greedy_player() {
    return [](const value_board& position, std::span<const int>) {
        const turn_list list = turns_from(position);
        const strong_detail::turn_result* best = nullptr;
        const auto distance = [](int cell) {
            const int off = col_of(cell) > CENTRE_COL ? col_of(cell) - CENTRE_COL : CENTRE_COL - col_of(cell);
            // The offset from the middle is always less than COLS, so the row decides first: a
            // cell at the edge of row 3 is nearer than the middle of row 4.
            return row_of(cell) * COLS + off;
        };
        // The strict comparison keeps the earlier of two equal results. best points into list,
        // which must stay unchanged until the steps are copied out.
        for (const strong_detail::turn_result& r : list.results)
            if (best == nullptr || distance(r.landing) < distance(best->landing)) best = &r;
        return best == nullptr ? std::vector<int>{} : steps_of(list, *best);
    };
}

level_match play_level_match(const level_player& top, const level_player& bottom, std::uint32_t seed,
                             int opening, int turn_limit) {
    level_match m;
    // Drawn from only for the opening turns, so one seed gives the same random turns whichever
    // players sit on the two sides.
    std::mt19937 rng(seed);
    value_board board = fresh_board();
    side mover = TOP_SIDE;
    // Counts from 0 and is not raised on an early return: a match decided by its seventh turn
    // reports turns as 6, while one stopped by the limit reports turn_limit.
    for (m.turns = 0; m.turns < turn_limit; ++m.turns) {
        if (ball_locked(board)) {
            m.winner = other_side(mover);
            return m;
        }
        // Each program sees itself as the bottom side; the top side's board is mirrored,
        // and so are the steps it answers with.
        const bool flip = mover == TOP_SIDE;
        const value_board seen = flip ? mirrored(board) : board;
        std::vector<int> steps;
        if (m.turns < opening) {
            // A random turn that decides nothing, when there is one.
            const turn_list list = turns_from(seen);
            std::vector<const strong_detail::turn_result*> quiet;
            for (const strong_detail::turn_result& r : list.results)
                if (!r.locked && row_of(r.landing) != TOP_GOAL_ROW && row_of(r.landing) != BOTTOM_GOAL_ROW)
                    quiet.push_back(&r);
            // The check also keeps the remainder from dividing by zero. With no quiet turn, steps
            // stays empty and the player itself is asked below.
            if (!quiet.empty()) steps = steps_of(list, *quiet[rng() % quiet.size()]);
        }
        if (steps.empty()) steps = (flip ? top : bottom)(seen, m.history);
        if (flip)
            for (int& d : steps) d = mirrored_direction(d);
        const ::turn_result r = play_turn(board, mover, steps);
        if (r.verdict == turn_verdict::illegal) {
            m.broken = std::string(flip ? "top" : "bottom") + " turn " + std::to_string(m.turns);
            m.winner = other_side(mover);
            return m;
        }
        m.history.insert(m.history.end(), steps.begin(), steps.end());
        if (r.verdict == turn_verdict::goal) {
            // The winner comes from the referee and not from mover, because a side can also end
            // its turn in its own goal.
            m.winner = r.winner;
            return m;
        }
        // A turn that leaves the ball locked: the side to move next cannot step and loses, as
        // the computer's rules against a human have it.
        if (r.verdict == turn_verdict::lock) {
            m.winner = mover;
            return m;
        }
        mover = other_side(mover);
    }
    return m;
}

double points_of(const level_player& a, const level_player& b, int seeds, std::uint32_t first_seed) {
    double points = 0;
    // With seeds 3 and first_seed 1 this plays seeds 1, 2 and 3, six matches in all; four wins and
    // one undecided match for a make 4.5 points.
    for (std::uint32_t s = first_seed; s < first_seed + static_cast<std::uint32_t>(seeds); ++s) {
        const level_match on_top = play_level_match(a, b, s);
        const level_match below = play_level_match(b, a, s);
        points += on_top.winner == TOP_SIDE ? 1 : on_top.winner == NO_SIDE ? 0.5 : 0;
        points += below.winner == BOTTOM_SIDE ? 1 : below.winner == NO_SIDE ? 0.5 : 0;
    }
    return points;
}
