// The scripted window for tests: no display, a virtual clock that delay() moves on at
// once, and input taken from a script. Each scripted event arrives either at a virtual
// time or when the program next waits for input (when it has polled for input three
// times in a row and found nothing, as a loop that sits waiting for a click does; a
// single drain of stale clicks is not such a wait).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/graphics2.h"

namespace headless {

// Ends a run whose script is used up while the program still waits for input.
struct script_exhausted : std::runtime_error {
    using std::runtime_error::runtime_error;
};

constexpr std::int64_t WHEN_WAITING = -1;   // "at" of an event that arrives at the next wait
constexpr int IDLE_POLL_MS = 1;             // virtual time an input poll that finds nothing takes
constexpr int IDLE_POLLS_BEFORE_INPUT = 3;  // polls in a row with nothing pending = waiting
constexpr long IDLE_POLL_LIMIT = 20000;     // polls after the script ran out before giving up
constexpr int BUSY_SLICE_MS = 1;            // virtual time a long computation takes between two
                                            // handle_pending_events() calls

// Starts afresh: clock at 0, empty script, window black, drawing state as at start-up,
// sounds on and none asked for yet.
void reset();

// A button release at (x, y) (press and release at one place).
void click(int x, int y, std::int64_t at = WHEN_WAITING);
// A button press at (x, y) without the release (moves the latest button position only).
void press(int x, int y, std::int64_t at = WHEN_WAITING);
// A finger's tap at (x, y): touched and lifted at one place.
void tap(int x, int y, std::int64_t at = WHEN_WAITING);
// A typed character.
void key(int c, std::int64_t at = WHEN_WAITING);
// The window's close button: the game ends with status 0.
void close_window(std::int64_t at = WHEN_WAITING);

// The clipboard of the scripted window: what the game put on it, or what a test put there to
// be pasted; reset() empties it.
const std::string& clipboard();
void set_clipboard(const std::string& text);

// Virtual milliseconds since reset().
std::int64_t now_ms();
// Scripted events not yet delivered.
int pending_events();
// Times the picture was shown (only pixel changes show it again).
long presents();
// Input polls made since reset().
long input_polls();
// The deepest and shallowest stack addresses seen in input polls, for stack-growth checks.
std::uintptr_t lowest_stack();
std::uintptr_t highest_stack();
// Called, if set, after every delivered event (soak tests check invariants there).
void on_event(void (*hook)());
// The sounds the game asked the window for since reset(), in order (none while sounds are
// off): the latest SOUNDS_KEPT of them.
constexpr std::size_t SOUNDS_KEPT = 4096;
std::vector<sound_event> sounds_asked();
// Called, if set, when the script is used up and the program sits waiting for input: the
// hook may add events, playing like a person who looks at the screen before clicking.
void on_waiting(void (*hook)());

}  // namespace headless
