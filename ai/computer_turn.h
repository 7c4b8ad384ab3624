// One turn of the computer side: search, then replay the chosen path step by step.
#pragma once

// Plays one computer turn on the board and on screen. False when a path was played
// (the ball globals then stand on its landing point). True when the computer has no
// move at all, not even with the fallback search: that decides the match against it,
// and the caller shows "Player wins!"; the board and the ball are then as they were.
bool computer();
