// The two sides of a match and the goal test: which side's goal line a row is.
#pragma once

#include "rules/geometry.h"

// The two sides of a match. The top side moves first and defends the goal at the top.
enum side { NO_SIDE = 0, TOP_SIDE = 1, BOTTOM_SIDE = 2 };

// The side that plays after s.
constexpr side other_side(side s) { return s == TOP_SIDE ? BOTTOM_SIDE : TOP_SIDE; }

// The goal row side s defends: a turn that ends with the ball on it loses for s.
constexpr int defended_goal_row(side s) { return s == TOP_SIDE ? TOP_GOAL_ROW : BOTTOM_GOAL_ROW; }

// The goal test: the side whose goal line holds a ball on `row`, which has lost whoever put
// it there; NO_SIDE when the row is no goal line.
constexpr side goal_line_side(int row) {
    if (row == TOP_GOAL_ROW) return TOP_SIDE;
    if (row == BOTTOM_GOAL_ROW) return BOTTOM_SIDE;
    return NO_SIDE;
}
