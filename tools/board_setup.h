// Boards laid out in memory for tests and benchmarks, and whole-board snapshots to check
// what a piece of the game changed. Plain board code: no window, no test framework.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "board/grid.h"

// Clears the board and the ball, as at program start.
inline void clear_board() {
    std::memset(static_cast<void*>(v), 0, sizeof v);
    mingeX = mingeY = xm = ym = 0;
}

// Clears the board and lays every point of play at (50 * column, 50 * row), untouched.
// With `open`, its segments are free except those that leave play, which are closed at
// the end in play; otherwise all eight are closed.
inline void lay_points_of_play(bool open) {
    clear_board();
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            v[r][c].setX(CELL * c);
            v[r][c].setY(CELL * r);
            for (int d = 1; d <= 8; ++d)
                v[r][c].setV(open && is_point_of_play(r + dl[d], c + dc[d]) ? 0 : 1, d);
        }
}

// Puts the ball globals on (row, col) by the grid-to-pixel rule.
inline void place_ball(int row, int col) {
    xm = row;
    ym = col;
    mingeX = CELL * col;
    mingeY = CELL * row;
}

// An open pitch: the points of play laid out open, the ball on the centre point.
inline void open_board() {
    lay_points_of_play(true);
    place_ball(CENTRE_ROW, CENTRE_COL);
}

// A board with nothing free: the points of play laid out closed, the ball on the centre
// point. Tests open what they need.
inline void closed_board() {
    lay_points_of_play(false);
    place_ball(CENTRE_ROW, CENTRE_COL);
}

// Marks the segment leaving (row, col) in direction d used (1) or free (0) at both ends.
inline void set_segment(int row, int col, int d, int flag) { set_segment_used(row, col, d, flag); }

// Everything the board holds, flag 0 included (nothing may write it).
struct board_snapshot {
    std::int32_t x[ROWS][COLS];
    std::int32_t y[ROWS][COLS];
    std::int32_t hit[ROWS][COLS];
    std::int32_t flag[ROWS][COLS][9];
    bool operator==(const board_snapshot&) const = default;
};

// Takes a snapshot of v.
inline board_snapshot snapshot_board() {
    board_snapshot s{};
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            const punct& p = v[r][c];
            s.x[r][c] = p.getX();
            s.y[r][c] = p.getY();
            s.hit[r][c] = p.getHIT();
            for (int d = 0; d <= 8; ++d) s.flag[r][c][d] = p.getV(d);
        }
    return s;
}

// Puts a snapshot back on the board.
inline void restore_board(const board_snapshot& s) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            punct& p = v[r][c];
            p.setX(s.x[r][c]);
            p.setY(s.y[r][c]);
            p.setHIT(s.hit[r][c]);
            for (int d = 0; d <= 8; ++d) p.setV(s.flag[r][c][d], d);
        }
}

// Describes the first difference between two snapshots, or "" when they agree.
inline std::string board_difference(const board_snapshot& before, const board_snapshot& after) {
    std::ostringstream out;
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (before.x[r][c] != after.x[r][c] || before.y[r][c] != after.y[r][c]) {
                out << "position of (" << r << ", " << c << "): (" << before.x[r][c] << ", " << before.y[r][c]
                    << ") became (" << after.x[r][c] << ", " << after.y[r][c] << ")";
                return out.str();
            }
            if (before.hit[r][c] != after.hit[r][c]) {
                out << "touched flag of (" << r << ", " << c << "): " << before.hit[r][c] << " became "
                    << after.hit[r][c];
                return out.str();
            }
            for (int d = 0; d <= 8; ++d)
                if (before.flag[r][c][d] != after.flag[r][c][d]) {
                    out << "flag " << d << " of (" << r << ", " << c << "): " << before.flag[r][c][d]
                        << " became " << after.flag[r][c][d];
                    return out.str();
                }
        }
    return "";
}
