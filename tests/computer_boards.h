// Small boards for the computer-turn and match tests: every point of play in place with
// all its segments closed, then only the segments a test opens, so the path the
// computer can take is the one the test intends.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "board/grid.h"
#include "gfx/graphics2.h"
#include "tests/fixture.h"

namespace boards {

// A closed board (every segment closed) with the ball on the centre point, touched as the
// point a turn ends on is.
inline void closed_board_ball_touched() {
    closed_board();
    v[CENTRE_ROW][CENTRE_COL].setHIT(1);
}

struct cell {
    int row, col;
    bool operator==(const cell&) const = default;
};

// Frees the chain of segments that leaves (r, c) in the given directions, one after
// the other; returns the point where the chain ends.
inline cell open_chain(int r, int c, const std::vector<int>& dirs) {
    for (int d : dirs) {
        set_segment(r, c, d, 0);
        r += dl[d];
        c += dc[d];
    }
    return {r, c};
}

// Marks every point the chain from (r, c) passes through touched, the end excluded.
inline void touch_chain(int r, int c, const std::vector<int>& dirs) {
    for (int d : dirs) {
        v[r][c].setHIT(1);
        r += dl[d];
        c += dc[d];
    }
}

// The screen as a match shows it: slate background, every dot of play in white with a
// near-white inside, the ball in near-white on its point; then the drawing state a
// human turn leaves (drawing in near-white, text on the background colour).
inline void draw_pitch_and_ball() {
    draw_dots_of_play();
    setcolor(NEAR_WHITE);
    fillellipse(mingeX, mingeY, BALL_RADIUS, BALL_RADIUS);
    setbkcolor(SLATE);
}

// A board with one path open from the centre, along `dirs` through touched points, drawn as
// a match shows it, with the side labels' text style set: every computer has only that path
// to play, so their turns can be compared on screen.
inline void lay_one_open_path(const std::vector<int>& dirs) {
    closed_board_ball_touched();
    open_chain(CENTRE_ROW, CENTRE_COL, dirs);
    touch_chain(CENTRE_ROW, CENTRE_COL, dirs);
    draw_pitch_and_ball();
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
}

// Writes the board as a board file: the 105 points of play and, to make up the 123
// records, the cells of rows 0 and 14 in columns 0..10 and 0..6, closed.
inline bool write_board_file(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    auto record = [f](int r, int c, int hit, int x, int y, const int* flags) {
        std::fprintf(f, "%d %d %d %d %d", r, c, hit, x, y);
        for (int d = 1; d <= 8; ++d) std::fprintf(f, " %d", flags[d]);
        std::fprintf(f, "\n");
    };
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            int flags[9] = {};
            for (int d = 1; d <= 8; ++d) flags[d] = v[r][c].getV(d);
            record(r, c, v[r][c].getHIT(), v[r][c].getX(), v[r][c].getY(), flags);
        }
    const int closed[9] = {0, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int c = 0; c < COLS; ++c) record(0, c, 0, CELL * c, 0, closed);
    for (int c = 0; c <= 6; ++c) record(ROWS - 1, c, 0, CELL * c, CELL * (ROWS - 1), closed);
    return std::fclose(f) == 0;
}

}  // namespace boards
