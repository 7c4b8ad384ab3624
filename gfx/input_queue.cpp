// The release flag, the latest button position and the typed-character queue.
#include "gfx/input_queue.h"

input_queue input;

void input_button_press(int x, int y) {
    input.last_x = x;
    input.last_y = y;
}

void input_button_release(int x, int y) {
    input.last_x = x;
    input.last_y = y;
    input.released = true;
}

void input_char(int c) {
    if (input.key_count == KEY_QUEUE_SIZE) {  // full: the oldest character makes room
        input.key_head = (input.key_head + 1) % KEY_QUEUE_SIZE;
        --input.key_count;
    }
    input.keys[(input.key_head + input.key_count) % KEY_QUEUE_SIZE] = c;
    ++input.key_count;
}

int input_take_char() {
    if (input.key_count == 0) return -1;
    int c = input.keys[input.key_head];
    input.key_head = (input.key_head + 1) % KEY_QUEUE_SIZE;
    --input.key_count;
    return c;
}

void input_clear() { input = input_queue{}; }
