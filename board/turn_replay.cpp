// Playing back a turn given as its steps, on the board and on screen.
#include "board/turn_replay.h"

#include "board/last_turn.h"
#include "board/pitch.h"
#include "gfx/graphics2.h"

int replay_step(const punct_grid& grid, int at, int d) {
    const punct& from = grid.at(at);
    const int to = play_step(grid, at, d);
    draw_replayed_step(from.getX(), from.getY(), grid.at(to).getX(), grid.at(to).getY());
    return to;
}

void replay_turn(const grid_board& board, std::span<const int> steps, int pause_ms) {
    const punct_grid grid = board.grid();
    int at = board.ball();
    remember_turn(at, steps);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        at = replay_step(grid, at, steps[i]);
        play_sound(sound_event::step);
        // The ball's position moves with the last step, before its pause.
        if (i + 1 == steps.size()) board.put_ball(at);
        delay(pause_ms);
    }
    if (!steps.empty()) play_sound(sound_event::turn_over);
}
