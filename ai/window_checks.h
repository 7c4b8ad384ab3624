// How often the computers' searches let the window take in its pending events, so that it
// answers (and can be closed) while a long search runs. What the window does is never read
// back, so no search depends on it.
#pragma once

#include <cstdint>

// Steps of a search between two such looks at the window.
constexpr std::int64_t STEPS_BETWEEN_WINDOW_CHECKS = 4096;
