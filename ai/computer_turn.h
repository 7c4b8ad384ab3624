// One turn of the computer side: search, then replay the chosen path step by step.
#pragma once

// Plays one computer turn on the board and on screen.
void computer();
