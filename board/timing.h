// The fixed waits of the game, in milliseconds.
#pragma once

constexpr int STEP_PAUSE_MS = 400;          // after each step the computer plays
constexpr int RULES_SHORT_STAGE_MS = 1000;  // rules screen: stages 1 and 2
constexpr int RULES_LONG_STAGE_MS = 2000;   // rules screen: stage 3
constexpr int BANNER_PAUSE_MS = 4000;       // a result or lock banner, and a board-file message
