// The texts a match writes over the pitch: the side labels, with the side to move on the
// highlight, and the banner that ends a match. Both match loops, the human turn and the
// computer's turn write them, so they are laid out here, once.
#pragma once

#include <string>
#include <vector>

#include "board/sides.h"

// A side's label: "Player" and "Computer" against the computer, "You" and "Friend" online,
// else "Player1" and "Player2".
const char* side_label(side s, match_mode mode);

// The banner naming the winner, e.g. "Computer wins!".
const char* winner_banner(side winner, match_mode mode);

// The name written by a side's goal: "Your goal" for this game's side against the computer or
// online, else the side's label with "'s goal" ("Player1's goal", "Computer's goal").
std::string goal_label(side s, match_mode mode);

// Writes both goals' names centred on the goals, white on the background in font 1 size 1,
// above the top goal and below the bottom one; the drawing state is left as it was.
void draw_goal_labels(match_mode mode);

// Where the goals' names stand: the top one's text box from y 24, the bottom one's from y 654,
// both centred on x 250 (each box is 18 pixels high in size 1, clear of the goal lines' dots).
constexpr int GOAL_LABEL_CENTRE_X = 250;
constexpr int TOP_GOAL_LABEL_Y = 24;
constexpr int BOTTOM_GOAL_LABEL_Y = 654;

// The reason under a result banner: the ball ended a turn in the goal of `loser`, e.g.
// "The ball ended the turn in Player1's goal.".
std::string goal_reason(side loser, match_mode mode);
// The reason under a lock's banner: `mover` locked the ball, e.g. "Player2 locked the ball.".
std::string lock_reason(side mover, match_mode mode);
// The reasons that end a match against the computer in its favour or against it.
constexpr const char* COMPUTER_LEFT_LOCK_REASON = "The computer left the ball locked.";
constexpr const char* COMPUTER_HAS_NO_MOVE_REASON = "The computer has no move.";

// The players' names written as the side labels of a rated match in place of "You" and
// "Friend", this game's own first; two empty names go back to those. Each name is cut to
// LABEL_MAX_WIDTH.
void set_player_names(const std::string& mine, const std::string& theirs);
// The widest a player's name stands as a label (it ends before the reserved x 305).
constexpr int LABEL_MAX_WIDTH = 140;
// `name` as a label shows it in font 1 size 1: whole when it is at most `width` pixels
// wide, otherwise cut to fit with "..." at its end (the fonts' glyphs are ASCII: no "…").
std::string fitted_label(const std::string& name, int width);

// Writes both side labels in font 1 size 1 and the current drawing colour on the
// background, then the mover's once more on the highlight; the background is set back.
void draw_side_labels(side mover, match_mode mode);

// Writes a banner on red in the current drawing colour and text style, and keeps it on
// screen for 4000 ms. A reason, when given, stands under it in font 1 size 1, centred
// under the banner, on a second line too when one would leave the pitch's side lines.
void show_banner(const char* text, const char* reason = nullptr);
// The same banner and reason, drawn without the wait: for a screen that shows a match's end
// again too.
void draw_banner(const char* text, const char* reason = nullptr);

// The lines a reason takes under a banner written in the current text style: one, or two
// when it is too wide to stand centred under the banner between the pitch's side lines.
std::vector<std::string> reason_lines(const char* banner, const std::string& reason);

// The text size of a result banner that is not simply left by the last turn.
constexpr int BANNER_TEXT_SIZE = 4;
