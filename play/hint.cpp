// Hints: the strong computer's choice, asked for the player's side, shown and taken off.
#include "play/hint.h"

#include "ai/strong_search.h"
#include "gfx/graphics2.h"

namespace {

// Round the landing, as the marks are: within the pitch's margins, which stay clear.
constexpr int HINT_RING_RADIUS = 5;

// The rules of `mover`'s turn as the strong computer weighs them: the goal it attacks, its
// own lock test (every human side's), and what a lock left by the other side means (its own
// loss when the other side is human too, the mover's when it is the computer).
strong_rules rules_for(side mover, match_mode mode) {
    strong_rules r;
    r.attacked_row = mover == TOP_SIDE ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW;
    r.opponent_is_human = mode != AGAINST_COMPUTER;
    r.own_lock_loses = true;
    return r;
}

}  // namespace

std::vector<int> hint_steps(const grid_board& board, side mover, match_mode mode) {
    // No fallback to the classic search when nothing is found: it heads for the top goal,
    // which is the top side's own.
    const strong_choice c = choose_strong_turn(value_board_of(board), rules_for(mover, mode));
    return c.found ? c.steps : std::vector<int>{};
}

void show_hint(const grid_board& board, std::span<const int> steps) {
    if (steps.empty()) return;  // no turn to show: the side is stuck, as its next click will find
    // 1. The whole window kept, and the drawing state.
    const screen_area before = save_area(0, 0, WINDOW_W - 1, WINDOW_H - 1);
    const int colour = getcolor(), fill = getfillcolor();

    // 2. The trail over the pitch, point to point as the board stores them, the landing ringed.
    const punct_grid grid = board.grid();
    setcolor(LIGHT_CYAN);
    int at = board.ball();
    for (int d : steps) {
        const int next = at + step_offset(d);
        line(grid.at(at).getX(), grid.at(at).getY(), grid.at(next).getX(), grid.at(next).getY());
        at = next;
    }
    circle(grid.at(at).getX(), grid.at(at).getY(), HINT_RING_RADIUS);

    // 3. Shown for a while, then the window and the drawing state as they were.
    delay(HINT_SHOW_MS);
    restore_area(before);
    setcolor(colour);
    setfillstyle(SOLID_FILL, fill);
}
