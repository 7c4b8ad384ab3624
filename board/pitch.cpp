// Drawing the pitch at the start of a match: background, outline with both goals, then
// the board is reloaded and the dots of the points of play are drawn where it says.
// When the board file cannot be loaded, the window shows why instead.
#include "board/pitch.h"

#include <string>
#include <vector>

#include "board/board_file.h"
#include "board/grid.h"
#include "board/message_lines.h"
#include "gfx/graphics2.h"

namespace {

// The outline, drawn in this order: top goal, top line, goal sides, side lines, then the
// same for the bottom. The top and bottom lines leave the goal mouths (x 200..300) open.
struct segment {
    int x0, y0, x1, y1;
};
constexpr segment OUTLINE[] = {
    {200, 50, 300, 50},  {50, 100, 200, 100},  {300, 100, 450, 100}, {200, 50, 200, 100},
    {300, 50, 300, 100}, {50, 100, 50, 600},   {450, 100, 450, 600}, {200, 650, 300, 650},
    {50, 600, 200, 600}, {300, 600, 450, 600}, {200, 650, 200, 600}, {300, 650, 300, 600},
};

// Layout of the message shown when the board file cannot be loaded.
constexpr int MESSAGE_MARGIN = 20;  // left, right and bottom, so lines fit in the window
constexpr int MESSAGE_TOP = 280;
constexpr int MESSAGE_LINE_GAP = 6;
constexpr const char* BACK_TO_MENU = "Back to the menu in a few seconds.";

void dot(int row, int col) { fillellipse(v[row][col].getX(), v[row][col].getY(), DOT_RADIUS, DOT_RADIUS); }

// The screen shown instead of the pitch when the board file cannot be loaded. Leaves the
// drawing state as the pitch would: white on the background, solid fill in near-white.
void show_board_file_error(const std::string& message) {
    setcolor(SLATE);
    setbkcolor(SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    // The message takes the lines left above a blank one and the last one, all inside
    // the window's margins.
    const int line_step = textheight("Ag") + MESSAGE_LINE_GAP;
    const int room = (WINDOW_H - MESSAGE_MARGIN - MESSAGE_TOP) / line_step - 2;
    std::vector<std::string> lines = message_lines(message, WINDOW_W - 2 * MESSAGE_MARGIN, room);
    lines.push_back("");
    lines.push_back(BACK_TO_MENU);
    int y = MESSAGE_TOP;
    for (const std::string& l : lines) {
        if (!l.empty()) outtextxy(MESSAGE_MARGIN, y, l.c_str());
        y += line_step;
    }
    setfillstyle(SOLID_FILL, NEAR_WHITE);
}

}  // namespace

bool desenez_tabel() {
    // 1. The whole window in the background colour.
    setcolor(SLATE);
    setbkcolor(SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    // 2. The outline in white.
    setcolor(WHITE);
    for (const segment& s : OUTLINE) line(s.x0, s.y0, s.x1, s.y1);
    // 3. Reload the board and draw the points.
    return desenez_puncte();
}

bool desenez_puncte() {
    const std::string error = setez_puncte();
    if (!error.empty()) {
        show_board_file_error(error);
        return false;
    }
    setfillstyle(SOLID_FILL, NEAR_WHITE);
    draw_point_dots();
    return true;
}

void draw_point_dots() {
    // The 99 points of the pitch, row by row from the top, then the goals column by column.
    for (int row = PITCH_FIRST_ROW; row <= PITCH_LAST_ROW; ++row)
        for (int col = PITCH_FIRST_COL; col <= PITCH_LAST_COL; ++col) dot(row, col);
    for (int col = GOAL_FIRST_COL; col <= GOAL_LAST_COL; ++col) {
        dot(TOP_GOAL_ROW, col);
        dot(BOTTOM_GOAL_ROW, col);
    }
}

void draw_replayed_step(int a, int b, int c, int d) {
    setcolor(SLATE);
    fillellipse(a, b, BALL_RADIUS, BALL_RADIUS);
    setcolor(WHITE);
    fillellipse(a, b, DOT_RADIUS, DOT_RADIUS);
    line(a, b, c, d);
    fillellipse(c, d, BALL_RADIUS, BALL_RADIUS);
}
