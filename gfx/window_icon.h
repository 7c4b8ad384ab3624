// The game's icon as the window carries it (docks and task switchers show it): the
// picture of data/kalvora.svg drawn in pixels, since the window needs pixels, not SVG.
#pragma once

#include <cstdint>
#include <vector>

constexpr int WINDOW_ICON_SIZE = 64;  // pixels across and down, the SVG's own size

// The icon's pixels row by row, each 0xAARRGGBB; outside its rounded square, clear.
std::vector<std::uint32_t> window_icon_pixels();
