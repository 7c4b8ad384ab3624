// The texts a match writes over the pitch: the side labels, with the side to move on the
// highlight, and the banner that ends a match. Both match loops, the human turn and the
// computer's turn write them, so they are laid out here, once.
#pragma once

#include <string>

#include "board/sides.h"

// A side's label: "Player" and "Computer" against the computer, "You" and "Friend" online,
// else "Player1" and "Player2".
const char* side_label(side s, match_mode mode);

// The banner naming the winner, e.g. "Computer wins!".
const char* winner_banner(side winner, match_mode mode);

// The reason under a result banner: the ball ended a turn in the goal of `loser`, e.g.
// "The ball ended the turn in Player1's goal.".
std::string goal_reason(side loser, match_mode mode);
// The reason under a lock's banner: `mover` locked the ball, e.g. "Player2 locked the ball.".
std::string lock_reason(side mover, match_mode mode);
// The reasons that end a match against the computer in its favour or against it.
constexpr const char* COMPUTER_LEFT_LOCK_REASON = "The computer left the ball locked.";
constexpr const char* COMPUTER_HAS_NO_MOVE_REASON = "The computer has no move.";

// Writes both side labels in font 1 size 1 and the current drawing colour on the
// background, then the mover's once more on the highlight; the background is set back.
void draw_side_labels(side mover, match_mode mode);

// Writes a banner on red in the current drawing colour and text style, and keeps it on
// screen for 4000 ms. A reason, when given, stands under it in font 1 size 1, from the
// banner's left edge, or further left when it would come within 10 pixels of the window's
// right edge.
void show_banner(const char* text, const char* reason = nullptr);
// The same banner drawn without the wait: for a screen that shows a match's end again.
void draw_banner(const char* text, const char* reason = nullptr);

// The text size of a result banner that is not simply left by the last turn.
constexpr int BANNER_TEXT_SIZE = 4;
