// The computer's turn: highlight its label, search the live board for the best
// continuous move and play it back one step at a time, pausing after every step.
#include "ai/computer_turn.h"

#include <cassert>

#include "ai/path_search.h"
#include "ai/search_engine.h"
#include "ai/strong_search.h"
#include "board/grid.h"
#include "board/match_texts.h"
#include "board/pitch.h"
#include "board/timing.h"
#include "gfx/graphics2.h"

namespace {

// Redraws both labels in the drawing colour the human turn left (taking the highlight off
// "Player"), then "Computer" once more on the highlight colour.
void show_computer_to_move() { draw_side_labels(BOTTOM_SIDE, AGAINST_COMPUTER); }

// One search from the ball's point into Best; true when it found a path.
bool search_from_ball(step_rule rule) { return search_path(xm, ym, rule).summary.dir != NO_PATH; }

// Plays the path held in Best on the board and on screen. The ball globals move only
// with the last step, to the landing point's stored position.
void replay_best() {
    const int n = Best[0].dir;
    assert(n >= 1 && n < PATH_ENTRIES);
    int i = 1;
    // Every step but the last arrives at a point that the next step leaves.
    for (; i < n; ++i) {
        punct& p = v[Best[i].x][Best[i].y];
        punct& q = v[Best[i + 1].x][Best[i + 1].y];
        p.setHIT(1);
        set_segment_used(Best[i].x, Best[i].y, Best[i].dir, 1);
        draw_replayed_step(p.getX(), p.getY(), q.getX(), q.getY());
        delay(STEP_PAUSE_MS);
    }
    // The last step arrives at the landing point, which stays untouched. The point it
    // leaves is touched already: the ball's point or one the path passed through.
    punct& p = v[Best[n].x][Best[n].y];
    punct& landing = v[Best[0].x][Best[0].y];
    draw_replayed_step(p.getX(), p.getY(), landing.getX(), landing.getY());
    xm = Best[0].x;
    ym = Best[0].y;
    set_segment_used(Best[n].x, Best[n].y, Best[n].dir, 1);
    mingeX = v[xm][ym].getX();
    mingeY = v[xm][ym].getY();
    delay(STEP_PAUSE_MS);
}

}  // namespace

bool computer() {
    show_computer_to_move();
    // With every free segment leading into refused points or dead ends, the ordinary
    // search finds nothing; lifting the refusal of points with one used segment may
    // still give the computer a move.
    if (!search_from_ball(step_rule::avoid_closed) && !search_from_ball(step_rule::enter_closed)) return true;
    replay_best();
    return false;
}

bool strong_computer() {
    show_computer_to_move();
    const strong_choice choice = choose_strong_turn(AGAINST_HUMAN);
    if (!choice.found) {
        // A listing its cap ended before it met a finished turn proves nothing: the classic
        // search with its refusal lifted finds a turn whenever the rules leave one.
        if (!choice.own_turns_cut || !search_from_ball(step_rule::enter_closed)) return true;
        replay_best();
        return false;
    }
    // The path into Best, as the classic search leaves its own, so that it is played and
    // drawn the same way.
    const int n = static_cast<int>(choice.steps.size());
    assert(n >= 1 && n < PATH_ENTRIES);
    int row = xm, col = ym;
    for (int i = 1; i <= n; ++i) {
        const int d = choice.steps[i - 1];
        Best[i] = {row, col, d};
        row += dl[d];
        col += dc[d];
    }
    Best[0] = {row, col, n};
    v[xm][ym].setHIT(1);
    replay_best();
    return false;
}
