// The fixed waits of a match, in milliseconds.
#pragma once

constexpr int STEP_PAUSE_MS = 400;     // after each step the computer plays
constexpr int BANNER_PAUSE_MS = 4000;  // a result or lock banner, and a board-file message
