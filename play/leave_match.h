// Leaving a match: Escape at any moment of a match (a human turn, the computer thinking or
// replaying its path, a result banner) asks "Leave the match? (Y/N)" in a small box.
#pragma once

#include "board/sides.h"

// Thrown out of a match, from wherever it stood, when the player has chosen to leave it.
struct match_left {};

// For as long as it lives, an Escape typed anywhere in the match (or a click or tap on the
// "Menu" control) shows the leave box: on
// "Yes" (Y or a click on it) match_left is thrown; on "No" (N, Escape or a click on it)
// the box goes and the match carries on exactly where it was.
struct leave_on_escape {
    leave_on_escape();
    ~leave_on_escape();
    leave_on_escape(const leave_on_escape&) = delete;
    leave_on_escape& operator=(const leave_on_escape&) = delete;
};

// Plays a match (one of the match loops) that Escape may leave at any moment; a match left
// is counted in the record as count_match_left says.
void play_leavable_match(void (*match)(), match_mode mode);

// Shows the leave box over the screen and waits for its answer; the screen, the drawing
// colours and the text style are put back as they were. True for "Yes".
bool ask_to_leave();

// The box and its two answers, where clicks select them (bounds inclusive). It stands over
// the top of the pitch, clear of the labels, "Undo" and the banners, its edges halfway
// between the rows and columns of dots: a dot is wholly under it or wholly clear of it.
struct leave_box_layout {
    int left, top, right, bottom;
};
constexpr leave_box_layout LEAVE_BOX{75, 125, 425, 209};
constexpr leave_box_layout LEAVE_YES{150, 169, 230, 197};
constexpr leave_box_layout LEAVE_NO{270, 169, 350, 197};
constexpr int LEAVE_QUESTION_Y = 137;  // the question's first row

// "Menu", the on-screen control that opens the leave box where a finger has no Escape key:
// in the free band above the pitch's left corner, answering anywhere inside.
constexpr leave_box_layout MENU_CONTROL{8, 6, 80, 40};

// Draws the "Menu" control in the drawing state it finds, and sets that state back.
void draw_menu_control();

// True for a click or tap on "Menu" (bounds inclusive): the screens without a match's
// Escape area answer it as they answer Escape.
bool on_menu_control(int x, int y);
