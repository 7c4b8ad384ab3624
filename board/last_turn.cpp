// The other side's last turn marked on the pitch: its trail recoloured, each pixel's old
// colour kept so that taking the marking off leaves no trace.
#include "board/last_turn.h"

#include <algorithm>

#include "gfx/graphics2.h"

namespace {

last_turn_state state;

// The points the turn passed through, from its start to its landing.
std::vector<int> cells_of(const played_turn& t) {
    std::vector<int> cells{t.from};
    for (int d : t.steps) cells.push_back(cells.back() + step_offset(d));
    return cells;
}

}  // namespace

last_turn_state& last_turn() { return state; }

void remember_turn(int from, std::span<const int> steps) {
    state.turn = {true, from, {steps.begin(), steps.end()}};
    state.marked.clear();
}

void forget_turns() { state = {}; }

void mark_last_turn(const grid_board& board) {
    if (!state.turn.known || state.turn.steps.empty() || !state.marked.empty()) return;
    const std::vector<int> cells = cells_of(state.turn);
    if (cells.back() != board.ball()) return;
    const punct_grid grid = board.grid();

    // 1. Keep the rectangle the trail and the ball take, and the points' own boxes.
    int left = WINDOW_W, top = WINDOW_H, right = -1, bottom = -1;
    for (int c : cells) {
        left = std::min(left, grid.at(c).getX() - BALL_RADIUS);
        right = std::max(right, grid.at(c).getX() + BALL_RADIUS);
        top = std::min(top, grid.at(c).getY() - BALL_RADIUS);
        bottom = std::max(bottom, grid.at(c).getY() + BALL_RADIUS);
    }
    const screen_area before = save_area(left, top, right, bottom);
    std::vector<screen_area> points;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int r = i + 1 == cells.size() ? BALL_RADIUS : DOT_RADIUS;
        const int x = grid.at(cells[i]).getX(), y = grid.at(cells[i]).getY();
        points.push_back(save_area(x - r, y - r, x + r, y + r));
    }

    // 2. The trail in yellow, then the dots and the ball back over it.
    const int colour = getcolor(), fill = getfillcolor();
    setcolor(YELLOW);
    for (std::size_t i = 0; i + 1 < cells.size(); ++i)
        line(grid.at(cells[i]).getX(), grid.at(cells[i]).getY(), grid.at(cells[i + 1]).getX(),
             grid.at(cells[i + 1]).getY());
    for (const screen_area& p : points) restore_area(p);
    setcolor(colour);
    setfillstyle(SOLID_FILL, fill);

    // 3. What changed, to be put back.
    std::size_t i = 0;
    for (int y = before.top; y <= before.bottom; ++y)
        for (int x = before.left; x <= before.right; ++x, ++i)
            if (getpixel(x, y) != before.px[i]) state.marked.push_back({x, y, before.px[i]});
}

void unmark_last_turn() {
    for (const changed_pixel& p : state.marked) putpixel(p.x, p.y, p.was);
    state.marked.clear();
}
