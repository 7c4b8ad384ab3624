// The input the game reads: one button-release flag with the latest button position,
// and the queue of typed characters. Backends feed it; the drawing layer reads it.
#pragma once

constexpr int KEY_QUEUE_SIZE = 255;  // oldest character dropped when full
// The characters keys without text of their own type, the same in every backend.
constexpr int ESCAPE_CHAR = 27;
constexpr int ENTER_CHAR = 13;
constexpr int BACKSPACE_CHAR = 8;
constexpr int TAB_CHAR = 9;
// The arrows, Home and End, as code points of the private use area (where some systems put
// their function keys), so that no typed text is taken for them. They are queued only while
// a screen takes them (take_named_keys); otherwise they type nothing, as Shift does.
constexpr int LEFT_ARROW_CHAR = 0xF702;
constexpr int RIGHT_ARROW_CHAR = 0xF703;
constexpr int HOME_CHAR = 0xF729;
constexpr int END_CHAR = 0xF72B;

constexpr int COPY_CHAR = 3;    // Ctrl+C, as a terminal types it
constexpr int PASTE_CHAR = 22;  // Ctrl+V

struct input_queue {
    bool released = false;  // a button was released since mouseup() last said so
    bool by_touch = false;  // the latest press or release was a finger on a touch screen
    int last_x = 0;         // position of the latest button press or release
    int last_y = 0;
    int keys[KEY_QUEUE_SIZE] = {};
    int key_head = 0;  // index of the oldest character
    int key_count = 0;
    bool arrived = false;  // a character or a button release came in since the drawing layer cleared this
};

// The one input queue of the window.
extern input_queue input;

// A button went down at (x, y): only the position is recorded.
void input_button_press(int x, int y);
// A button came up at (x, y): the position and the release flag.
void input_button_release(int x, int y);
// A finger touched (released false) or left (released true) the screen at (x, y): as a
// button press or release, marked as a touch.
void input_touch(int x, int y, bool released);
// A key typed character c (dropping the oldest when the queue is full).
void input_char(int c);
// An arrow, Home or End key (one of the *_CHAR above) went down: queued as input_char does
// while a screen takes these keys, dropped otherwise. True when it was queued.
bool input_named_key(int c);
// Whether those keys are queued; off at start.
extern bool named_keys_taken;
// Reads one character of UTF-8 text at p and moves p past it: its code point (a byte that
// starts no sequence reads as itself; a broken sequence is read up to its first bad byte).
// Backends turn typed text into characters with it, one key one character.
int next_code_point(const char*& p);
// Removes and returns the oldest typed character; -1 if none.
int input_take_char();
// When an Escape is queued: moves the release flag, the position and the characters typed
// before the first Escape into `before`, drops that Escape and leaves only what came after
// it; true. False, with nothing changed, when no Escape is queued.
bool input_split_at_escape(input_queue& before);
// Empties everything (tests start each case from a fresh window).
void input_clear();
