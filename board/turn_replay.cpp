// Playing back a turn given as its steps, on the board and on screen.
#include "board/turn_replay.h"

#include "board/last_turn.h"
#include "board/pitch.h"
#include "gfx/graphics2.h"

void replay_turn(const grid_board& board, std::span<const int> steps, int pause_ms) {
    const punct_grid grid = board.grid();
    int at = board.ball();
    remember_turn(at, steps);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const punct& from = grid.at(at);
        at = play_step(grid, at, steps[i]);
        draw_replayed_step(from.getX(), from.getY(), grid.at(at).getX(), grid.at(at).getY());
        play_sound(sound_event::step);
        // The ball's position moves with the last step, before its pause.
        if (i + 1 == steps.size()) board.put_ball(at);
        delay(pause_ms);
    }
    if (!steps.empty()) play_sound(sound_event::turn_over);
}
