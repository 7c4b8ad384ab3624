// Helpers for match-play tests: a small open pitch built in memory, a recorder of what
// the screen and the ball were when each scripted event arrived, and text comparison
// against a reference rendering.
#pragma once

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "board/grid.h"
#include "gfx/canvas.h"
#include "gfx/graphics2.h"
#include "gfx/headless.h"
#include "tests/fixture.h"
#include "tests/pictures.h"

namespace play_test {

// A grid point by row and column.
struct cell {
    int row, col;
    bool operator==(const cell&) const = default;
};

inline int px_x(cell c) { return CELL * c.col; }
inline int px_y(cell c) { return CELL * c.row; }

// An open pitch: every point of play at (50 * column, 50 * row), untouched, with its
// segments free except those that leave play, which are closed at the end in play.
inline void open_pitch() { lay_points_of_play(true); }

// Marks every point of the pitch's border touched, as a real board has it.
inline void touch_border() {
    for (int r = PITCH_FIRST_ROW; r <= PITCH_LAST_ROW; ++r)
        for (int c = PITCH_FIRST_COL; c <= PITCH_LAST_COL; ++c)
            if (r == PITCH_FIRST_ROW || r == PITCH_LAST_ROW || c == PITCH_FIRST_COL || c == PITCH_LAST_COL)
                v[r][c].setHIT(1);
}

// Puts the ball on p (grid and pixels) without drawing it.
inline void place_ball(cell p) { ::place_ball(p.row, p.col); }

// Draws the board as a match shows it before the first turn: background, the dots of the
// points of play (white, near-white inside) and the ball; those two colours stay set.
inline void draw_board() {
    setbkcolor(SLATE);
    draw_dots_of_play();
    fillellipse(mingeX, mingeY, BALL_RADIUS, BALL_RADIUS);
}

// What the game had on screen and where the ball stood when a scripted event arrived,
// that is when the game next polled or waited after handling the previous one.
struct delivery {
    std::int64_t ms;
    int xm, ym, mingeX, mingeY;
    screen_shot screen;  // empty unless shots are recorded
};

inline std::vector<delivery> deliveries;
inline bool record_shots = true;
// Run once, right after the first event is recorded and before the game handles it: a
// test's change to a board that the game has just loaded from the board file.
inline void (*at_first_delivery)() = nullptr;

inline void on_delivery() {
    deliveries.push_back(
        {headless::now_ms(), xm, ym, mingeX, mingeY, record_shots ? take_shot() : screen_shot{}});
    if (deliveries.size() == 1 && at_first_delivery) at_first_delivery();
}

// Starts recording every delivered event (with a screen shot of each when `shots`).
inline void record_deliveries(bool shots = true, void (*first)() = nullptr) {
    deliveries.clear();
    record_shots = shots;
    at_first_delivery = first;
    headless::on_event(on_delivery);
}

// The shot with the box of `text` at (x, y) exactly as the text layer draws it in that
// font, size and colours.
inline screen_shot with_text(const screen_shot& shot, int x, int y, const char* text, int fg, int bg,
                             int font, int size) {
    auto ref = std::make_unique<canvas>();
    canvas_text(*ref, x, y, font, size, text, fg, bg);
    const int w = text_width(font, size, text), h = text_height(font, size);
    screen_shot expected = shot;
    for (int yy = y; yy < y + h && yy < WINDOW_H; ++yy)
        for (int xx = x; xx < x + w && xx < WINDOW_W; ++xx)
            expected[static_cast<std::size_t>(yy) * WINDOW_W + xx] = ref->px[yy][xx];
    return expected;
}

// The same as a plain answer, for checks that a text is not there.
inline bool text_drawn(const screen_shot& shot, int x, int y, const char* text, int fg, int bg, int font,
                       int size) {
    return with_text(shot, x, y, text, fg, bg, font, size) == shot;
}

// Succeeds when the box of `text` at (x, y) on `shot` is exactly what the text layer draws
// for it: same glyphs, same box. On a failure the shot, the shot with the text as it should
// be, and their differences are written and named.
inline ::testing::AssertionResult shows_text(const screen_shot& shot, int x, int y, const char* text, int fg,
                                             int bg, int font, int size) {
    const screen_shot expected = with_text(shot, x, y, text, fg, bg, font, size);
    if (expected == shot) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "\"" << text << "\" at (" << x << ", " << y << ") is not drawn as expected; "
           << write_failure_pictures(shot, &expected);
}

// One line of a reason under a result banner, where it stands.
struct reason_line {
    int x, y;
    std::string text;
};

// Where a reason stands under a banner in font 1 of `banner_size` at (110, 300): 4 pixels
// under it, each line centred under the banner, words put on a line while it stays
// between the pitch's side lines (x 50 to 450) centred there.
inline std::vector<reason_line> reason_layout(const char* banner, const std::string& reason,
                                              int banner_size = 4) {
    const int middle = 110 + text_width(SERIF_FONT, banner_size, banner) / 2;
    const int room = 2 * std::min(middle - 50, 451 - middle);
    std::vector<std::string> lines{""};
    std::size_t start = 0;
    while (start <= reason.size()) {
        std::size_t end = reason.find(' ', start);
        if (end == std::string::npos) end = reason.size();
        const std::string word = reason.substr(start, end - start);
        const std::string longer = lines.back().empty() ? word : lines.back() + " " + word;
        if (lines.back().empty() || text_width(SERIF_FONT, 1, longer.c_str()) <= room)
            lines.back() = longer;
        else
            lines.push_back(word);
        start = end + 1;
    }
    std::vector<reason_line> placed;
    int y = 300 + text_height(SERIF_FONT, banner_size) + 4;
    for (const std::string& line : lines) {
        placed.push_back({middle - text_width(SERIF_FONT, 1, line.c_str()) / 2, y, line});
        y += text_height(SERIF_FONT, 1);
    }
    return placed;
}

// Succeeds when every line of the reason is drawn on red where reason_layout puts it and
// stays between the pitch's side lines.
inline ::testing::AssertionResult shows_reason(const screen_shot& shot, const char* banner,
                                               const std::string& reason, int fg, int banner_size = 4) {
    for (const reason_line& l : reason_layout(banner, reason, banner_size)) {
        const int right = l.x + text_width(SERIF_FONT, 1, l.text.c_str()) - 1;
        if (l.x < 50 || right > 450)
            return ::testing::AssertionFailure() << "\"" << l.text << "\" spans x " << l.x << "-" << right;
        ::testing::AssertionResult drawn = shows_text(shot, l.x, l.y, l.text.c_str(), fg, RED, SERIF_FONT, 1);
        if (!drawn) return drawn;
    }
    return ::testing::AssertionSuccess();
}

// A place on screen where differences are expected: within `radius` pixels (per axis)
// of a grid point.
struct near_point {
    cell at;
    int radius;
};

// Succeeds when two shots agree away from every point of play's dot (3 pixels) and from
// the places listed: nothing changed beyond the dots, marks and balls.
inline ::testing::AssertionResult same_away_from(const screen_shot& expected, const screen_shot& actual,
                                                 std::vector<near_point> near) {
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (is_point_of_play(r, c)) near.push_back({{r, c}, 3});
    return same_picture(expected, actual, [&near](int x, int y) {
        for (const near_point& p : near)
            if (modul(x - px_x(p.at)) <= p.radius && modul(y - px_y(p.at)) <= p.radius) return false;
        return true;
    });
}

// Where a click lands for "Exit" in the menu and in the "Undo" box of a turn.
constexpr int EXIT_X = 160, EXIT_Y = 480;
constexpr int UNDO_X = 380, UNDO_Y = 66;

inline void click_at(cell p) { headless::click(px_x(p), px_y(p)); }

}  // namespace play_test
