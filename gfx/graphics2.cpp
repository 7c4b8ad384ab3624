// The BGI-style operations over the shared canvas, the input queue and whichever
// backend is linked in. Events are handled only inside mouseup, kbhit, getch and
// delay; the picture is shown there too, and only when a pixel has changed.
#include "gfx/graphics2.h"

#include "gfx/backend.h"
#include "gfx/canvas.h"
#include "gfx/input_queue.h"

namespace {

void present_if_changed() {
    if (!screen.dirty) return;
    backend_present(screen);
    screen.dirty = false;
}

int clamp_colour(int c) { return c >= 0 && c < PALETTE_SIZE ? c : WHITE; }

void (*escape_handler)() = nullptr;
bool sounds = true;  // the player may turn them off

// Where a release answers as Escape does (both corners included); none when right < left.
struct escape_area {
    int left = 0, top = 0, right = -1, bottom = -1;
};
escape_area escape_at;

// A release inside the Escape area becomes an Escape typed after the keys already queued.
void release_in_escape_area_as_key() {
    const escape_area& a = escape_at;
    if (!input.released || input.last_x < a.left || input.last_x > a.right || input.last_y < a.top ||
        input.last_y > a.bottom)
        return;
    input.released = false;
    input_char(ESCAPE_CHAR);
}

// Takes the handler away while it runs and gives it back however the handler ends (a
// handler may end the screen that waits by throwing).
struct handler_lent {
    void (*handler)();
    ~handler_lent() { escape_handler = handler; }
};

bool (*wait_hook)() = nullptr;
bool escape_running = false;  // the Escape handler runs: the wait hook waits until it returns

// Lent as the Escape handler is: a wait inside the hook calls no hook.
struct wait_hook_lent {
    bool (*hook)();
    ~wait_hook_lent() { wait_hook = hook; }
};

struct escape_running_now {
    escape_running_now() { escape_running = true; }
    ~escape_running_now() { escape_running = false; }
};

// After input was handled: an Escape typed meanwhile goes to the handler, with the input
// that came before it kept aside and put back when the handler returns.
void answer_escape() {
    if (escape_handler == nullptr) return;
    release_in_escape_area_as_key();
    input_queue before;
    if (!input_split_at_escape(before)) return;
    {
        handler_lent lent{escape_handler};
        escape_running_now running;
        escape_handler = nullptr;
        lent.handler();
    }
    input = before;
    present_if_changed();
}

// After input was handled: the events queued from outside go to the wait hook. True when
// it took one.
bool answer_wait_hook() {
    if (wait_hook == nullptr || escape_running) return false;
    {
        wait_hook_lent lent{wait_hook};
        wait_hook = nullptr;
        if (!lent.hook()) return false;
    }
    present_if_changed();
    return true;
}

// The Escape handler and the wait hook, after any handling of input.
void answer_handlers() {
    answer_escape();
    (void)answer_wait_hook();
}

// Waits up to ms, answering an Escape as it comes; stops early when `until_input` and a
// character is queued or a button released. The time a handler takes does not count.
// Returns the milliseconds left.
int wait(int ms, bool until_input) {
    present_if_changed();
    int left = ms;
    while (left > 0 && !(until_input && (input.key_count > 0 || input.released))) {
        input.arrived = false;
        left = backend_wait(left);
        answer_handlers();
    }
    return left > 0 ? left : 0;
}

}  // namespace

void initgraph(int* /*gd*/, int* /*gm*/, const char* /*path*/, int width, int height) {
    fonts_load();
    canvas_reset(screen);
    input_clear();
    backend_open(width, height, "Windows BGI");
    present_if_changed();
}

void setcolor(int c) {
    screen.draw_colour = clamp_colour(c);
    screen.fill_colour = screen.draw_colour;
}

void setbkcolor(int c) { screen.bk_colour = clamp_colour(c); }

void setfillstyle(int /*pattern*/, int c) { screen.fill_colour = clamp_colour(c); }

void bar(int l, int t, int r, int b) { canvas_bar(screen, l, t, r, b, screen.fill_colour); }

void line(int x0, int y0, int x1, int y1) { canvas_line(screen, x0, y0, x1, y1, screen.draw_colour); }

void fillellipse(int x, int y, int rx, int ry) {
    canvas_fillellipse(screen, x, y, rx, ry, screen.draw_colour, screen.fill_colour);
}

void circle(int x, int y, int r) { canvas_ellipse(screen, x, y, r, r, screen.draw_colour); }

void putpixel(int x, int y, int c) { canvas_plot(screen, x, y, clamp_colour(c)); }

void settextstyle(int font, int /*direction*/, int size) {
    screen.font = font == BOLD_MONO_FONT ? BOLD_MONO_FONT : SERIF_FONT;
    screen.text_size = size < 1 ? 1 : size;
}

void outtextxy(int x, int y, const char* s) {
    canvas_text(screen, x, y, screen.font, screen.text_size, s, screen.draw_colour, screen.bk_colour);
}

bool mouseup() {
    present_if_changed();
    backend_poll_input();
    answer_handlers();
    if (!input.released) return false;
    input.released = false;
    return true;
}

int mouseclickx() { return input.last_x; }

int mouseclicky() { return input.last_y; }

bool mouseclick_by_touch() { return input.by_touch; }

bool kbhit() {
    present_if_changed();
    backend_poll_input();
    answer_handlers();
    return input.key_count > 0;
}

void ask_for_text(bool asking) { backend_ask_for_text(asking); }

bool release_pending() {
    if (!input.released) return false;
    input.released = false;
    return true;
}

bool key_queued() { return input.key_count > 0; }

int getch() {
    while (input.key_count == 0) {
        present_if_changed();
        backend_poll_input();
        answer_handlers();
    }
    return input_take_char();
}

void delay(int ms) { (void)wait(ms, false); }

void handle_pending_events() {
    present_if_changed();
    backend_handle_pending();
    answer_handlers();
}

void set_escape_handler(void (*handler)()) { escape_handler = handler; }

void take_named_keys(bool on) { named_keys_taken = on; }
void set_escape_area(int l, int t, int r, int b) { escape_at = {l, t, r, b}; }

int delay_until_input(int ms) { return wait(ms, true); }

screen_area save_area(int l, int t, int r, int b) {
    screen_area a{
        l < 0 ? 0 : l, t < 0 ? 0 : t, r >= WINDOW_W ? WINDOW_W - 1 : r, b >= WINDOW_H ? WINDOW_H - 1 : b, {}};
    for (int y = a.top; y <= a.bottom; ++y)
        for (int x = a.left; x <= a.right; ++x) a.px.push_back(screen.px[y][x]);
    return a;
}

void restore_area(const screen_area& a) {
    std::size_t i = 0;
    for (int y = a.top; y <= a.bottom; ++y)
        for (int x = a.left; x <= a.right; ++x) canvas_plot(screen, x, y, a.px[i++]);
}

int getpixel(int x, int y) {
    if (x < 0 || y < 0 || x >= WINDOW_W || y >= WINDOW_H) return -1;
    return screen.px[y][x];
}

int getcolor() { return screen.draw_colour; }
int getfillcolor() { return screen.fill_colour; }
int getbkcolor() { return screen.bk_colour; }
int gettextsize() { return screen.text_size; }
int gettextfont() { return screen.font; }

int textwidth(const char* s) { return text_width(screen.font, screen.text_size, s); }

int textheight(const char* /*s*/) { return text_height(screen.font, screen.text_size); }

bool writeimagefile(const char* path) { return canvas_write_ppm(screen, path); }

void set_wait_hook(bool (*hook)()) { wait_hook = hook; }

void wake_waits() { backend_wake(); }

int delay_until_woken(int ms, bool (*pending)(), bool (*may_wake)()) {
    present_if_changed();
    int left = ms;
    while (left > 0 && input.key_count == 0 && !input.released) {
        if (answer_wait_hook() || pending()) break;
        input.arrived = false;
        left = backend_wait_for_wake(left, may_wake());
        answer_escape();
    }
    return left > 0 ? left : 0;
}

void play_sound(sound_event e) {
    if (sounds) backend_play_sound(e);
}

void set_sound_on(bool on) { sounds = on; }

bool sound_on() { return sounds; }

handed_over hand_over_text(const std::string& text) { return backend_hand_over(text); }

std::string clipboard_text() { return backend_clipboard_text(); }
