// The pitch: background, outline with both goals, and the dots of the points of play.
#pragma once

// Draws the background and the outline, then desenez_puncte(). False when the board
// file could not be read; the message is then on screen (and on standard error) and
// the board is unchanged.
bool desenez_tabel();

// Reloads the board from the board file and draws the 105 dots at their stored
// positions. False, with the message shown instead, when the file could not be read.
bool desenez_puncte();

// Draws the dots of the 105 points of play at the positions the board holds, in the
// current drawing colour (outline) and fill colour (inside).
void draw_point_dots();

// Draws one step of a turn played for a side that is not at this mouse (the computer, an
// online friend): the ball leaves (a, b), whose dot comes back, and the trail and the ball
// reach (c, d), all in white.
void draw_replayed_step(int a, int b, int c, int d);
