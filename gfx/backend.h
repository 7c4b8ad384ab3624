// What a front end must provide under the drawing layer: open a window, show the canvas,
// take in input events while the game polls or waits. One implementation is linked in: the
// SDL window for the game, the scripted headless one for tests.
#pragma once

#include <string>

struct canvas;
enum class sound_event;

// Opens the window; on failure prints why and exits with status 1.
void backend_open(int width, int height, const char* caption);
// Shows the canvas on screen.
void backend_present(const canvas& c);
// Handles pending events for an input poll; when none is pending it may sleep briefly
// so that a waiting game does not burn a core.
void backend_poll_input();
// Handles the events pending now, without waiting for any.
void backend_handle_pending();
// Handles events while ms milliseconds pass, or until a character or a button release
// comes in (input.arrived set); returns the milliseconds left, 0 when the whole wait has
// passed.
int backend_wait(int ms);
// Like backend_wait, but also ending when backend_wake is called. `may_wake` says whether
// anything may call it meanwhile: when nothing may, the wait is a plain backend_wait.
int backend_wait_for_wake(int ms, bool may_wake);
// The game asks for a text (asking true) or no longer does: a front end without a keyboard
// of its own brings up the device's one when the player taps the window.
void backend_ask_for_text(bool asking);
// Puts text on the system's clipboard (the page: offers it in the browser's share sheet
// where there is one); what became of it.
enum class handed_over;
handed_over backend_hand_over(const std::string& text);
// The clipboard's text; "" when it holds none or cannot be read.
std::string backend_clipboard_text();
// Called from any thread (or a browser callback) once an event is queued for the game's
// thread: wakes a wait of the game's thread (backend_poll_input or backend_wait_for_wake),
// so that nothing has to spin.
void backend_wake();
// Starts the sound of a moment and returns at once; a front end without a sound device
// plays nothing, and says nothing of it.
void backend_play_sound(sound_event e);
