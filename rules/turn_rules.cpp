// One turn on a value board, following the human turn step by step: a step uses its
// segment at both ends and touches the point it leaves; an untouched landing point ends
// the turn; the lock test comes after every step, before the turn's end is looked at; the
// goal test comes after the turn.
#include "rules/turn_rules.h"

namespace {

// The pitch's outline drawn round the points of play, in half cells: true when the grid
// point at (r / 2, c / 2) lies strictly inside it. The goal mouths are open, so their
// line counts as inside.
constexpr bool strictly_inside_half(int r, int c) {
    const bool pitch = r > 2 * PITCH_FIRST_ROW && r < 2 * PITCH_LAST_ROW && c > 2 * PITCH_FIRST_COL &&
                       c < 2 * PITCH_LAST_COL;
    const bool goal_cols = c > 2 * GOAL_FIRST_COL && c < 2 * GOAL_LAST_COL;
    const bool top_goal = r > 2 * TOP_GOAL_ROW && r <= 2 * PITCH_FIRST_ROW;
    const bool bottom_goal = r >= 2 * PITCH_LAST_ROW && r < 2 * BOTTOM_GOAL_ROW;
    return pitch || (goal_cols && (top_goal || bottom_goal));
}

// A segment between two points of play is played along when its middle is inside the
// outline; one along the outline or outside it is closed.
constexpr bool segment_of_play(int row, int col, int d) {
    const int r = row + STEP_DELTAS[d][0], c = col + STEP_DELTAS[d][1];
    return is_point_of_play(r, c) && strictly_inside_half(row + r, col + c);
}

// The pitch's border points (the goal mouths' middles are no border) and the centre.
constexpr bool touched_at_start(int row, int col) {
    if (row == CENTRE_ROW && col == CENTRE_COL) return true;
    if (row < PITCH_FIRST_ROW || row > PITCH_LAST_ROW || col < PITCH_FIRST_COL || col > PITCH_LAST_COL)
        return false;
    if (col == PITCH_FIRST_COL || col == PITCH_LAST_COL) return true;
    return (row == PITCH_FIRST_ROW || row == PITCH_LAST_ROW) && col != CENTRE_COL;
}

}  // namespace

value_board fresh_board() {
    value_board b;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            std::uint8_t closed = ALL_DIRECTIONS;
            if (is_point_of_play(r, c))
                for (int d = 1; d <= 8; ++d)
                    if (segment_of_play(r, c, d)) closed = static_cast<std::uint8_t>(closed & ~dir_bit(d));
            b.closed[cell_of(r, c)] = closed;
            b.touched[cell_of(r, c)] = touched_at_start(r, c);
        }
    return b;
}

bool play_step(value_board& b, int d) {
    if (!step_open(b, d)) return false;
    b.ball = play_step(b, b.ball, d);
    return true;
}

turn_result play_turn(value_board& board, side mover, std::span<const int> steps) {
    // 1. Play on a copy, so a refused turn leaves the board as it was.
    value_board b = board;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int d = steps[i];
        const bool last = i + 1 == steps.size();
        // 2. The step along a free segment; the point left behind is touched.
        if (!play_step(b, d)) return {};
        const bool ends = !b.is_touched(b.ball);
        // 3. A locked ball decides the match at once, even on an untouched point: the mover
        // has lost.
        if (ball_locked(b)) {
            if (!last) return {};
            board = b;
            return {turn_verdict::lock, other_side(mover)};
        }
        // 4. An untouched point ends the turn and is touched from now on; a step after it
        // is no part of this turn.
        if (ends) {
            if (!last) return {};
            b.touch(b.ball);
            board = b;
            // 5. The side whose goal line holds the ball has lost, whoever put it there.
            const side conceded = goal_line_side(b.row());
            if (conceded != NO_SIDE) return {turn_verdict::goal, other_side(conceded)};
            return {turn_verdict::goes_on, NO_SIDE};
        }
    }
    // 6. No steps, or the last one left the ball on a touched point: the turn is not over.
    return {};
}
