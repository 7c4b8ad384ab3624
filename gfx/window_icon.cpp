// Draws the icon of data/kalvora.svg into pixels: a slate square with rounded corners,
// the pitch's outline and halfway line in white, a sea-green trail and the ball. The
// shapes and colours are the SVG's, so the window and the desktop show the same icon.
#include "gfx/window_icon.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint32_t CLEAR = 0x00000000;
constexpr std::uint32_t SLATE = 0xff2f4f4f;
constexpr std::uint32_t WHITE = 0xffffffff;
constexpr std::uint32_t SEA_GREEN = 0xff20b2aa;
constexpr std::uint32_t BALL = 0xfff0f8ff;

constexpr double CORNER_RADIUS = 8;
constexpr double OUTLINE_HALF_WIDTH = 1;   // the SVG's stroke-width 2
constexpr double TRAIL_HALF_WIDTH = 1.25;  // stroke-width 2.5
constexpr double BALL_X = 34, BALL_Y = 8, BALL_RADIUS = 4, BALL_RING = 0.5;

struct point {
    double x, y;
};

// The outline with both goals, closed, and the halfway line.
constexpr point OUTLINE[] = {{10, 10}, {26, 10}, {26, 4},  {38, 4},  {38, 10}, {54, 10}, {54, 54},
                             {38, 54}, {38, 60}, {26, 60}, {26, 54}, {10, 54}, {10, 10}};
constexpr point HALFWAY[] = {{10, 32}, {54, 32}};
// The trail from the centre to the ball.
constexpr point TRAIL[] = {{32, 32}, {42, 22}, {42, 14}, {34, 8}};

double distance_to_segment(point p, point a, point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

template <std::size_t N>
bool near_path(point p, const point (&path)[N], double half_width) {
    for (std::size_t i = 0; i + 1 < N; ++i)
        if (distance_to_segment(p, path[i], path[i + 1]) <= half_width) return true;
    return false;
}

// Inside the square with rounded corners that the icon fills.
bool inside_square(point p) {
    const double size = WINDOW_ICON_SIZE;
    const double cx = std::clamp(p.x, CORNER_RADIUS, size - CORNER_RADIUS);
    const double cy = std::clamp(p.y, CORNER_RADIUS, size - CORNER_RADIUS);
    return std::hypot(p.x - cx, p.y - cy) <= CORNER_RADIUS;
}

// The colour at a point, the shapes painted in the SVG's order.
std::uint32_t colour_at(point p) {
    if (!inside_square(p)) return CLEAR;
    const double from_ball = std::hypot(p.x - BALL_X, p.y - BALL_Y);
    if (from_ball <= BALL_RADIUS - BALL_RING) return BALL;
    if (from_ball <= BALL_RADIUS + BALL_RING) return WHITE;
    if (near_path(p, TRAIL, TRAIL_HALF_WIDTH)) return SEA_GREEN;
    if (near_path(p, OUTLINE, OUTLINE_HALF_WIDTH) || near_path(p, HALFWAY, OUTLINE_HALF_WIDTH)) return WHITE;
    return SLATE;
}

}  // namespace

std::vector<std::uint32_t> window_icon_pixels() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(WINDOW_ICON_SIZE * WINDOW_ICON_SIZE));
    for (int y = 0; y < WINDOW_ICON_SIZE; ++y)
        for (int x = 0; x < WINDOW_ICON_SIZE; ++x)
            pixels[static_cast<std::size_t>(y * WINDOW_ICON_SIZE + x)] = colour_at({x + 0.5, y + 0.5});
    return pixels;
}
