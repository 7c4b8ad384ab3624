// The release flag, the latest button position and the typed-character queue.
#include "gfx/input_queue.h"

// Holds pending input in one global: a ring buffer of characters, and a single release flag with
// the latest position. Characters are appended at key_head + key_count and taken from key_head, so
// typing order is kept, while repeated releases merge into one. Both also set arrived, which ends
// a backend's wait; a press does not.
input_queue input;

void input_button_press(int x, int y) {
    input.last_x = x;
    input.last_y = y;
    input.by_touch = false;
}

void input_button_release(int x, int y) {
    input.last_x = x;
    input.last_y = y;
    input.by_touch = false;
    input.released = true;
    input.arrived = true;
}

bool named_keys_taken = false;

bool input_named_key(int c) {
    if (!named_keys_taken) return false;
    input_char(c);
    return true;
}

void input_touch(int x, int y, bool released) {
    if (released)
        input_button_release(x, y);
    else
        input_button_press(x, y);
    // Set last, because the button functions called above clear it.
    input.by_touch = true;
}

void input_char(int c) {
    if (input.key_count == KEY_QUEUE_SIZE) {  // full: the oldest character makes room
        // With head 254 and count 255, head wraps to 0 and the new character lands in slot 254,
        // just freed.
        input.key_head = (input.key_head + 1) % KEY_QUEUE_SIZE;
        --input.key_count;
    }
    input.keys[(input.key_head + input.key_count) % KEY_QUEUE_SIZE] = c;
    ++input.key_count;
    input.arrived = true;
}

int input_take_char() {
    if (input.key_count == 0) return -1;
    int c = input.keys[input.key_head];
    input.key_head = (input.key_head + 1) % KEY_QUEUE_SIZE;
    --input.key_count;
    return c;
}

bool input_split_at_escape(input_queue& before) {
    int at = 0;
    while (at < input.key_count && input.keys[(input.key_head + at) % KEY_QUEUE_SIZE] != ESCAPE_CHAR) ++at;
    if (at == input.key_count) return false;
    before = input_queue{};
    before.released = input.released;
    before.last_x = input.last_x;
    before.last_y = input.last_y;
    before.by_touch = input.by_touch;
    for (int i = 0; i < at; ++i) before.keys[i] = input.keys[(input.key_head + i) % KEY_QUEUE_SIZE];
    before.key_count = at;
    input.released = false;
    // Steps over the Escape too: for a, Escape, b, at is 1, head moves by 2 and b stays.
    input.key_head = (input.key_head + at + 1) % KEY_QUEUE_SIZE;
    input.key_count -= at + 1;
    return true;
}

void input_clear() { input = input_queue{}; }

int next_code_point(const char*& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const int len = *p < 0x80 ? 1 : (*p >> 5) == 0x6 ? 2 : (*p >> 4) == 0xE ? 3 : (*p >> 3) == 0x1E ? 4 : 1;
    int code = len == 1 ? *p : *p & (0x7F >> len);
    int i = 1;
    // A terminating zero is no continuation byte, so a cut-off sequence stops before it. Bytes C3
    // A9 give 3, then 0xE9.
    for (; i < len && (p[i] & 0xC0) == 0x80; ++i) code = (code << 6) | (p[i] & 0x3F);
    text += i;
    return code;
}
