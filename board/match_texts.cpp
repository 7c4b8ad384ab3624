// The side labels and the result banner of a match, with where they stand.
#include "board/match_texts.h"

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
constexpr int REASON_MARGIN = 10;  // a reason too long to start under the banner ends this far from the edge

int label_y(side s) { return s == TOP_SIDE ? TOP_LABEL_Y : BOTTOM_LABEL_Y; }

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

std::string goal_reason(side loser, match_mode mode) {
    if (is_online(mode) && loser == online_side(mode)) return "The ball ended the turn in your goal.";
    return std::string("The ball ended the turn in ") + side_label(loser, mode) + "'s goal.";
}

std::string lock_reason(side mover, match_mode mode) {
    return std::string(side_label(mover, mode)) + " locked the ball.";
}

void draw_side_labels(side mover, match_mode mode) {
    settextstyle(SERIF_FONT, HORIZ_DIR, LABEL_SIZE);
    setbkcolor(SLATE);
    outtextxy(LABEL_X, TOP_LABEL_Y, side_label(TOP_SIDE, mode));
    outtextxy(LABEL_X, BOTTOM_LABEL_Y, side_label(BOTTOM_SIDE, mode));
    setbkcolor(SEA_GREEN);
    outtextxy(LABEL_X, label_y(mover), side_label(mover, mode));
    setbkcolor(SLATE);
}

void show_banner(const char* text, const char* reason) {
    draw_banner(text, reason);
    delay(BANNER_PAUSE_MS);
}

void draw_banner(const char* text, const char* reason) {
    setbkcolor(RED);
    outtextxy(BANNER_X, BANNER_Y, text);
    if (reason != nullptr) {
        const int below = BANNER_Y + textheight(text) + REASON_GAP;
        settextstyle(SERIF_FONT, HORIZ_DIR, REASON_SIZE);
        const int room_left = WINDOW_W - REASON_MARGIN - textwidth(reason);
        outtextxy(room_left < BANNER_X ? room_left : BANNER_X, below, reason);
    }
}
