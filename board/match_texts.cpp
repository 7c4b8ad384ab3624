// The side labels and the result banner of a match, with where they stand.
#include "board/match_texts.h"

#include <algorithm>
#include <vector>

#include "board/message_lines.h"
#include "board/timing.h"
#include "gfx/graphics2.h"

namespace {

constexpr int LABEL_X = 50;          // both side labels start at this x
constexpr int TOP_LABEL_Y = 60;      // the top side's label, above the pitch
constexpr int BOTTOM_LABEL_Y = 620;  // the bottom side's, below it
constexpr int LABEL_SIZE = 1;
constexpr int BANNER_X = 110, BANNER_Y = 300;  // across the middle of the pitch
constexpr int REASON_GAP = 4;                  // between a banner and the reason under it
constexpr int REASON_SIZE = 1;
// The pitch's side lines: a reason stays between them, wrapped to a second line when it
// is too wide to stand there in one, centred under the banner.
constexpr int PITCH_LEFT = 50, PITCH_RIGHT = 450;
constexpr int REASON_LINES = 2;

int label_y(side s) { return s == TOP_SIDE ? TOP_LABEL_Y : BOTTOM_LABEL_Y; }

// A rated match's names as fitted for the labels, this game's own and the other player's
// ("" away from one).
std::string my_label, their_label;

// The text of a side's label: the player's name in a rated match, else side_label's word.
const char* label_text(side s, match_mode mode) {
    if (is_online(mode) && !my_label.empty())
        return s == online_side(mode) ? my_label.c_str() : their_label.c_str();
    return side_label(s, mode);
}

}  // namespace

const char* side_label(side s, match_mode mode) {
    if (mode == AGAINST_COMPUTER) return s == TOP_SIDE ? "Player" : "Computer";
    if (is_online(mode)) return s == online_side(mode) ? "You" : "Friend";
    return s == TOP_SIDE ? "Player1" : "Player2";
}

const char* winner_banner(side winner, match_mode mode) {
    if (mode == AGAINST_COMPUTER) return winner == TOP_SIDE ? "Player wins!" : "Computer wins!";
    if (is_online(mode)) return winner == online_side(mode) ? "You win!" : "Friend wins!";
    return winner == TOP_SIDE ? "Player1 wins!" : "Player2 wins!";
}

std::string goal_label(side s, match_mode mode) {
    const bool mine =
        (mode == AGAINST_COMPUTER && s == TOP_SIDE) || (is_online(mode) && s == online_side(mode));
    if (mine) return "Your goal";
    return std::string(side_label(s, mode)) + "'s goal";
}

std::string goal_reason(side loser, match_mode mode) {
    // The goal named as its label names it, "your" in the middle of the sentence.
    std::string goal = goal_label(loser, mode);
    if (goal.rfind("Your ", 0) == 0) goal[0] = 'y';
    return "The ball ended the turn in " + goal + ".";
}

void draw_goal_labels(match_mode mode) {
    const int colour = getcolor(), fill = getfillcolor(), background = getbkcolor();
    const int font = gettextfont(), size = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, LABEL_SIZE);
    setcolor(WHITE);
    setbkcolor(SLATE);
    const std::string top = goal_label(TOP_SIDE, mode), bottom = goal_label(BOTTOM_SIDE, mode);
    outtextxy(GOAL_LABEL_CENTRE_X - textwidth(top.c_str()) / 2, TOP_GOAL_LABEL_Y, top.c_str());
    outtextxy(GOAL_LABEL_CENTRE_X - textwidth(bottom.c_str()) / 2, BOTTOM_GOAL_LABEL_Y, bottom.c_str());
    setcolor(colour);
    setfillstyle(SOLID_FILL, fill);
    setbkcolor(background);
    settextstyle(font, HORIZ_DIR, size);
}

std::string lock_reason(side mover, match_mode mode) {
    return std::string(side_label(mover, mode)) + " locked the ball.";
}

void set_player_names(const std::string& mine, const std::string& theirs) {
    my_label = mine.empty() ? "" : fitted_label(mine, LABEL_MAX_WIDTH);
    their_label = mine.empty() ? "" : fitted_label(theirs, LABEL_MAX_WIDTH);
}

std::string fitted_label(const std::string& name, int width) {
    const int font = gettextfont(), size = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, LABEL_SIZE);
    std::string shown = name;
    for (std::size_t keep = name.size(); textwidth(shown.c_str()) > width && keep > 0;)
        shown = name.substr(0, --keep) + "...";
    settextstyle(font, HORIZ_DIR, size);
    return shown;
}

void draw_side_labels(side mover, match_mode mode) {
    settextstyle(SERIF_FONT, HORIZ_DIR, LABEL_SIZE);
    setbkcolor(SLATE);
    outtextxy(LABEL_X, TOP_LABEL_Y, label_text(TOP_SIDE, mode));
    outtextxy(LABEL_X, BOTTOM_LABEL_Y, label_text(BOTTOM_SIDE, mode));
    setbkcolor(SEA_GREEN);
    outtextxy(LABEL_X, label_y(mover), label_text(mover, mode));
    setbkcolor(SLATE);
}

std::vector<std::string> reason_lines(const char* banner, const std::string& reason) {
    const int middle = BANNER_X + textwidth(banner) / 2;
    const int half = std::min(middle - PITCH_LEFT, PITCH_RIGHT + 1 - middle);
    const int font = gettextfont(), size = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, REASON_SIZE);
    std::vector<std::string> lines = message_lines(reason, 2 * half, REASON_LINES);
    settextstyle(font, HORIZ_DIR, size);
    return lines;
}

void show_banner(const char* text, const char* reason) {
    draw_banner(text, reason);
    delay(BANNER_PAUSE_MS);
}

void draw_banner(const char* text, const char* reason) {
    setbkcolor(RED);
    outtextxy(BANNER_X, BANNER_Y, text);
    if (reason != nullptr) {
        const int middle = BANNER_X + textwidth(text) / 2;
        int y = BANNER_Y + textheight(text) + REASON_GAP;
        const std::vector<std::string> lines = reason_lines(text, reason);
        settextstyle(SERIF_FONT, HORIZ_DIR, REASON_SIZE);
        for (const std::string& line : lines) {
            outtextxy(middle - textwidth(line.c_str()) / 2, y, line.c_str());
            y += textheight(line.c_str());
        }
    }
}
