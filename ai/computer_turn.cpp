// The computer's turn: highlight its label, search the live board for the best
// continuous move and play it back one step at a time, pausing after every step.
#include "ai/computer_turn.h"

#include <cassert>
#include <vector>

#include "ai/computer_levels.h"
#include "ai/path_search.h"
#include "ai/search_engine.h"
#include "board/grid.h"
#include "board/match_texts.h"
#include "board/turn_replay.h"
#include "gfx/graphics2.h"

namespace {

// Redraws both labels in the drawing colour the human turn left (taking the highlight off
// "Player"), then "Computer" once more on the highlight colour.
void show_computer_to_move() { draw_side_labels(BOTTOM_SIDE, AGAINST_COMPUTER); }

// One search from the ball's point of `board` into Best; true when it found a path.
bool search_from_ball(const grid_board& board, step_rule rule) {
    return search_path(board.points, *board.row, *board.col, rule).summary.dir != NO_PATH;
}

// The steps of the path held in Best (Best[1..n], each leaving the point the one before
// reached), as directions.
std::vector<int> best_steps() {
    const int n = Best[0].dir;
    assert(n >= 1 && n < PATH_ENTRIES);
    std::vector<int> steps;
    for (int i = 1; i <= n; ++i) steps.push_back(Best[i].dir);
    return steps;
}

}  // namespace

bool computer() {
    show_computer_to_move();
    // With every free segment leading into refused points or dead ends, the ordinary
    // search finds nothing; lifting the refusal of points with one used segment may
    // still give the computer a move.
    const grid_board board = shared_board();
    if (!search_from_ball(board, step_rule::avoid_closed) &&
        !search_from_ball(board, step_rule::enter_closed))
        return true;
    replay_turn(board, best_steps());
    return false;
}

bool level_computer(computer_level level, const grid_board& board, std::span<const int> history,
                    std::vector<int>& played) {
    if (level == computer_level::classic) {
        // The classic computer keeps the seed's own turn, which searches the game's board.
        assert(board.points == shared_board().points);
        if (computer()) return true;
        const std::vector<int> steps = best_steps();
        played.insert(played.end(), steps.begin(), steps.end());
        return false;
    }
    show_computer_to_move();
    const level_turn turn = choose_level_turn(level, value_board_of(board), history);
    if (!turn.found) return true;
    replay_turn(board, turn.steps);
    played.insert(played.end(), turn.steps.begin(), turn.steps.end());
    return false;
}

bool strong_computer(const grid_board& board) {
    std::vector<int> played;
    return level_computer(computer_level::strong, board, {}, played);
}
