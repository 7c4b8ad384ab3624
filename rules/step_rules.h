// The rule book of a step, written once for every form the board is kept in: the step and
// its take-back, the lock test. A board form gives the rules four things (a cell's used
// segment ends as direction bits, one end set or cleared, a cell's touched flag read and
// set); the shared board of points, the referee's and the searches' boards all go through
// these functions, so they cannot disagree about what a step does.
#pragma once

#include <concepts>
#include <cstdint>
#include <type_traits>

#include "rules/geometry.h"

// What the rules need of a board form. A segment is flagged at both of its ends; a point
// that is touched lets a turn go on when the ball lands there.
template <class B>
concept board_form = requires(B& b, const B& cb, int cell, int d, bool used) {
    { cb.used_ends(cell) } -> std::convertible_to<std::uint8_t>;  // bit of d set: that end used
    b.set_end(cell, d, used);
    { cb.is_touched(cell) } -> std::convertible_to<bool>;
    b.touch(cell);
};

// A board form that can be written through: a board, or a view of one passed by value (the
// shared board of points is reached through such a view).
template <class B>
concept writable_form = board_form<std::remove_reference_t<B>>;

// True when the segment leaving `cell` in direction d is free at both of its ends.
template <board_form B>
constexpr bool step_open(const B& b, int cell, int d) {
    return (b.used_ends(cell) & dir_bit(d)) == 0 &&
           (b.used_ends(cell + step_offset(d)) & dir_bit(opposite(d))) == 0;
}

// Uses the segment leaving `cell` in direction d at both of its ends, and frees it again.
template <writable_form B>
constexpr void use_segment(B&& b, int cell, int d) {
    b.set_end(cell, d, true);
    b.set_end(cell + step_offset(d), opposite(d), true);
}
template <writable_form B>
constexpr void free_segment(B&& b, int cell, int d) {
    b.set_end(cell, d, false);
    b.set_end(cell + step_offset(d), opposite(d), false);
}

// The step from `cell` in direction d, along a segment the caller found open: the segment
// is used at both ends and the point the ball leaves is touched from now on. Returns the
// cell the ball lands on; whether the turn goes on is is_touched of it.
template <writable_form B>
constexpr int play_step(B&& b, int cell, int d) {
    use_segment(b, cell, d);
    b.touch(cell);
    return cell + step_offset(d);
}

// Takes back the step in direction d that landed on `landing`: the segment is free at both
// ends again; touched flags stay as they are. Returns the cell the ball goes back to.
template <writable_form B>
constexpr int take_back_step(B&& b, int landing, int d) {
    const int from = landing - step_offset(d);
    free_segment(b, from, d);
    return from;
}

// The lock test on a cell's used segment ends: all eight used, so the ball has no way out.
constexpr bool all_ends_used(std::uint8_t used) { return used == ALL_DIRECTIONS; }

// True when all eight segments at `cell` are used.
template <board_form B>
constexpr bool ball_locked(const B& b, int cell) {
    return all_ends_used(b.used_ends(cell));
}
