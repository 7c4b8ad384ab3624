// The browser page's window: a 500 by 700 canvas element (id "kalvora") that the page
// scales to fit. Presenting draws the canvas through the palette with one putImageData;
// mouse buttons, touches and typed keys become the same input as on the desktop; waits
// and input polls sleep through ASYNCIFY, so the browser runs its own events meanwhile
// and the game's blocking loops stay as they are.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <emscripten/html5.h>
#include <vector>

#include "gfx/backend.h"
#include "gfx/canvas.h"
#include "gfx/graphics2.h"
#include "gfx/input_queue.h"
#include "gfx/sound_synth.h"

namespace {

// Selector of the canvas element in the page.
constexpr const char* CANVAS = "#kalvora";

// Longest sleep of an input poll that finds nothing: one frame, as on the desktop. Once
// the game has polled a few times in a row with nothing (it sits waiting for a click or a
// key) it sleeps longer, so a waiting page costs next to nothing. Either sleep ends at
// once when input comes, so input is never held back.
constexpr int IDLE_WAIT_MS = 16;
constexpr int WAITING_POLLS = 3;
constexpr int WAITING_SLEEP_MS = 250;

// Mouse buttons of a browser event that count: left and right.
constexpr unsigned short LEFT_BUTTON = 0;
constexpr unsigned short RIGHT_BUTTON = 2;

std::uint32_t rgba[WINDOW_H * WINDOW_W];  // the picture as the canvas element takes it

int idle_polls = 0;  // input polls in a row with nothing new or queued, with no wait between
bool woken = false;  // backend_wake was called since backend_wait_for_wake began

// Tells the page how many input polls in a row found nothing: the game sits waiting
// for input once there are a few. Every call is the game back in the browser: the page's
// mark of a long wait starts its count again.
EM_JS(void, js_idle_polls, (int n), {
    Module.idlePolls = n;
    if (Module.alive) Module.alive();
});

// Sleeps (yielding to the browser) for ms milliseconds or until input comes, whichever
// is first. Input ends the sleep just after its handler has run. The game goes on
// through callUserCallback and its timer is a safeSetTimeout, as in emscripten_sleep
// (which backend_wait uses, so both are in the runtime): that is how the runtime sees
// main return and ends the page's game. A sleep ended by input leaves its timer to run
// out as nothing.
EM_JS(void, js_sleep_until_input, (int ms), {
    Asyncify.handleSleep(function(wakeUp) {
        var done = false;
        var finish = function() {
            if (done) return;
            done = true;
            Module.wakeOnInput = null;
            wakeUp();
        };
        safeSetTimeout(finish, ms);
        Module.wakeOnInput = function() {
            queueMicrotask(function() { callUserCallback(finish); });
        };
    });
});

EM_JS(void, js_input_arrived, (), {
    if (Module.wakeOnInput) Module.wakeOnInput();
});

// Plays one sound through the page's audio, when the browser has it; the page's tests read
// Module.soundsAsked. A sound the browser refuses is left unheard, never an error.
EM_JS(void, js_play_sound, (int which, const std::int16_t* samples, int count, int rate), {
    (Module.soundsAsked = Module.soundsAsked || []).push(which);
    var audio = Module.audio;
    if (!audio) return;
    try {
        var buffer = audio.createBuffer(1, count, rate);
        var data = buffer.getChannelData(0);
        for (var i = 0; i < count; ++i) data[i] = HEAP16[(samples >> 1) + i] / 32768;
        var source = audio.createBufferSource();
        source.buffer = buffer;
        source.connect(audio.destination);
        source.start();
    } catch (e) {
    }
});

// Browsers let a page start its audio only from the player's own input: the first input
// makes it, and any input wakes it when the browser has put it to sleep.
EM_JS(void, js_wake_audio, (), {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
        if (!Module.audio) Module.audio = new Context();
        if (Module.audio.state == "suspended") Module.audio.resume();
    } catch (e) {
    }
});

// An event came in: the game no longer counts as waiting, from this moment on (the
// page's tests wait for that before they send the next event), and a poll's sleep ends.
void arrive() {
    js_wake_audio();
    idle_polls = 0;
    js_idle_polls(0);
    js_input_arrived();
}

// Element coordinates (CSS pixels) to canvas coordinates; false outside the canvas.
bool to_canvas(long ex, long ey, int& x, int& y) {
    double w = 0, h = 0;
    if (emscripten_get_element_css_size(CANVAS, &w, &h) != EMSCRIPTEN_RESULT_SUCCESS || w <= 0 || h <= 0)
        return false;
    if (ex < 0 || ey < 0 || ex >= w || ey >= h) return false;
    x = static_cast<int>(static_cast<double>(ex) * WINDOW_W / w);
    y = static_cast<int>(static_cast<double>(ey) * WINDOW_H / h);
    return x < WINDOW_W && y < WINDOW_H;
}

// The picture pixel the page worked out for the latest mouse event, or for the touch
// `id` when id >= 0, from the event's exact position (the page's pictureAt): x * 1000 + y,
// or -1 off the picture, or -2 when the page has none (a page without that code).
EM_JS(int, js_exact_point, (int id), {
    var p = id >= 0 ? (Module.touchesAt || {})[id] : Module.pointerAt;
    if (typeof p == "undefined") return -2;
    return p ? p.x * 1000 + p.y : -1;
});

// Where a pointer event lands on the picture: the page's exact position when it has one,
// else the event's whole CSS pixels scaled; false off the picture.
bool picture_point(int id, long ex, long ey, int& x, int& y) {
    const int exact = js_exact_point(id);
    if (exact == -2) return to_canvas(ex, ey, x, y);
    if (exact < 0) return false;
    x = exact / 1000;
    y = exact % 1000;
    return true;
}

EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void*) {
    if (e->button != LEFT_BUTTON && e->button != RIGHT_BUTTON) return false;
    int x = 0, y = 0;
    if (!picture_point(-1, e->targetX, e->targetY, x, y)) return false;
    if (type == EMSCRIPTEN_EVENT_MOUSEUP)
        input_button_release(x, y);
    else
        input_button_press(x, y);
    arrive();
    return true;
}

// A finger down is a touch pressed, lifted a touch released, where the finger was; the
// game knows it for a finger and lets it land near a point. Handling them keeps the
// browser from also sending the mouse events it makes of a tap, which would count the
// tap twice.
EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void*) {
    for (int i = 0; i < e->numTouches; ++i) {
        const EmscriptenTouchPoint& t = e->touches[i];
        int x = 0, y = 0;
        if (!t.isChanged || !picture_point(static_cast<int>(t.identifier), t.targetX, t.targetY, x, y))
            continue;
        input_touch(x, y, type == EMSCRIPTEN_EVENT_TOUCHEND);
        arrive();
    }
    return true;
}

// The next character the page's text field typed (the phone's own keyboard, or a paste),
// or -1 when none is waiting.
EM_JS(int, js_take_typed, (), {
    var typed = Module.typed;
    return typed && typed.length > 0 ? typed.shift() : -1;
});

// What the page's text field typed, into the game's typed characters: its Backspace and
// line ends as the keys'. True when it took any.
bool take_page_typing() {
    bool any = false;
    for (int c = js_take_typed(); c >= 0; c = js_take_typed()) {
        input_char(c == '\b' ? BACKSPACE_CHAR : c == '\n' || c == '\r' ? ENTER_CHAR : c);
        any = true;
    }
    if (any) arrive();
    return any;
}

// Tells the page whether the game asks for a text now.
EM_JS(void, js_text_asked, (bool asking), {
    if (Module.textAsked)
        Module.textAsked(asking != 0);
    else
        Module.textWanted = asking != 0;
});

// True while the page's text field has the focus: its printable keys are typed there.
EM_JS(bool, js_typing_in_field, (),
      { return document.activeElement && document.activeElement.id == "typing"; });

// The code point of a key's text when it is exactly one character; -1 for named keys
// such as "Shift" or "ArrowLeft", whose names are longer.
int single_code_point(const char* text) {
    if (*text == '\0') return -1;
    const char* rest = text;
    const int code = next_code_point(rest);
    return *rest == '\0' ? code : -1;
}

// The character of an arrow, Home or End key, which a screen may take; -1 for other keys.
int named_key_char(const char* key) {
    if (std::strcmp(key, "ArrowLeft") == 0) return LEFT_ARROW_CHAR;
    if (std::strcmp(key, "ArrowRight") == 0) return RIGHT_ARROW_CHAR;
    if (std::strcmp(key, "Home") == 0) return HOME_CHAR;
    if (std::strcmp(key, "End") == 0) return END_CHAR;
    return -1;
}

// True when no text of the page is selected: Ctrl+C then has nothing of the browser's to copy.
EM_JS(int, js_nothing_selected, (), {
    var s = window.getSelection();
    return s && s.toString().length > 0 ? 0 : 1;
});

EM_BOOL on_key(int, const EmscriptenKeyboardEvent* e, void*) {
    // Ctrl+C with nothing selected is the game's: it hands an invitation link over where the
    // screen offers one, as on the desktop.
    if (e->ctrlKey && !e->altKey && !e->metaKey && std::strcmp(e->key, "c") == 0 && js_nothing_selected()) {
        input_char(COPY_CHAR);
        arrive();
        return true;
    }
    // Shortcuts of the browser (Ctrl or Cmd with a key) stay the browser's; AltGr, which
    // some systems report as Ctrl and Alt, still types.
    if (e->metaKey || (e->ctrlKey && !e->altKey)) return false;
    int c = -1;
    if (std::strcmp(e->key, "Enter") == 0)
        c = ENTER_CHAR;
    else if (std::strcmp(e->key, "Escape") == 0)
        c = ESCAPE_CHAR;
    else if (std::strcmp(e->key, "Backspace") == 0)
        c = BACKSPACE_CHAR;
    else if (std::strcmp(e->key, "Tab") == 0)
        c = TAB_CHAR;
    else if (named_key_char(e->key) >= 0) {
        // Taken only by a screen that reads them; otherwise the key stays the browser's.
        if (!input_named_key(named_key_char(e->key))) return false;
        arrive();
        return true;
    } else
        c = single_code_point(e->key);
    if (c < 0) return false;
    // In the page's text field the character types into it, and reaches the game from there.
    if (c >= ' ' && js_typing_in_field()) return false;
    input_char(c);
    arrive();
    return true;  // Tab must not move the focus off the game
}

// Puts the picture on the canvas element and counts the presents; when the page's tests
// ask (Module.keepFrames), keeps a copy of each picture with its time.
EM_JS(void, js_present, (const void* pixels, int width, int height), {
    var canvas = document.getElementById("kalvora");
    if (!canvas) return;
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    canvas.getContext("2d").putImageData(new ImageData(bytes, width, height), 0, 0);
    Module.presents = (Module.presents || 0) + 1;
    Module.presentedAt = performance.now();
    if (Module.keepFrames) Module.frames.push({t : performance.now(), rgba : bytes.slice()});
});

}  // namespace

void backend_open(int /*width*/, int /*height*/, const char* /*caption*/) {
    // The page has its own title; the desktop window's caption is not shown here.
    emscripten_set_mousedown_callback(CANVAS, nullptr, true, on_mouse);
    emscripten_set_mouseup_callback(CANVAS, nullptr, true, on_mouse);
    emscripten_set_touchstart_callback(CANVAS, nullptr, true, on_touch);
    emscripten_set_touchend_callback(CANVAS, nullptr, true, on_touch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, true, on_key);
}

void backend_present(const canvas& c) {
    for (int y = 0; y < WINDOW_H; ++y)
        for (int x = 0; x < WINDOW_W; ++x) {
            std::uint32_t rgb = palette[c.px[y][x] < PALETTE_SIZE ? c.px[y][x] : 0];
            // Bytes R, G, B, A in memory: little-endian ABGR.
            rgba[y * WINDOW_W + x] =
                0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu);
        }
    js_present(rgba, WINDOW_W, WINDOW_H);
}

void backend_poll_input() {
    if (take_page_typing()) return;
    // Characters still queued (a pasted text comes all at once) are input the game has yet to
    // read: it is not waiting.
    idle_polls = input.key_count > 0 ? 0 : idle_polls + 1;
    js_idle_polls(idle_polls);
    js_sleep_until_input(idle_polls >= WAITING_POLLS ? WAITING_SLEEP_MS : IDLE_WAIT_MS);
    (void)take_page_typing();
}

int backend_wait(int ms) {
    idle_polls = 0;
    js_idle_polls(0);
    // In slices of at most a frame, each up to the one deadline, so that input ends the wait
    // within a frame and the slices add up to the wait asked for, no more.
    const double end = emscripten_get_now() + ms;
    for (double now = emscripten_get_now(); now < end; now = emscripten_get_now()) {
        emscripten_sleep(static_cast<unsigned>(std::min(std::ceil(end - now), double{IDLE_WAIT_MS})));
        js_idle_polls(0);  // a wait is no long computation
        (void)take_page_typing();
        if (input.arrived) {
            const double left = std::ceil(end - emscripten_get_now());
            return left > 0 ? static_cast<int>(left) : 0;
        }
    }
    return 0;
}

int backend_wait_for_wake(int ms, bool /*may_wake*/) {
    idle_polls = 0;
    js_idle_polls(0);
    woken = false;
    const double end = emscripten_get_now() + ms;
    for (double now = emscripten_get_now(); now < end; now = emscripten_get_now()) {
        js_sleep_until_input(static_cast<int>(std::min(std::ceil(end - now), double{WAITING_SLEEP_MS})));
        js_idle_polls(0);
        (void)take_page_typing();
        if (input.arrived || woken) {
            const double left = std::ceil(end - emscripten_get_now());
            return left > 0 ? static_cast<int>(left) : 0;
        }
    }
    return 0;
}

// What wakes the page's game runs on the page's own thread (a socket's callbacks): it comes
// while the game sleeps, and ends the sleep as input does.
void backend_wake() {
    woken = true;
    js_input_arrived();
}

// The page takes in its events only when the game yields to the browser, and a yield in
// the middle of the computer's search would make the whole search resumable (slower, and
// larger). Nothing is lost by waiting for the search to end: input arrives at the next
// poll, and closing the tab needs nothing from the game.
void backend_handle_pending() {}

void backend_play_sound(sound_event e) {
    static std::vector<std::int16_t> sound_of[SOUND_KINDS];
    std::vector<std::int16_t>& samples = sound_of[static_cast<int>(e)];
    if (samples.empty()) samples = sound_samples(e);
    js_play_sound(static_cast<int>(e), samples.data(), static_cast<int>(samples.size()), SOUND_RATE);
}

void backend_ask_for_text(bool asking) { js_text_asked(asking); }

namespace {

// The browser's share sheet with the link where the browser has one (1), otherwise the
// clipboard (0); -1 when neither is there. Both answer later: what the player does with the
// sheet, or a clipboard the page may not write, is the browser's to say.
EM_JS(int, js_hand_over, (const char* text), {
    var t = UTF8ToString(text);
    if (navigator.share) {
        navigator.share({url : t}).catch(function(e) { console.log("share: " + e); });
        return 1;
    }
    if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(t).catch(function(e) { console.log("clipboard: " + e); });
        return 0;
    }
    return -1;
});

}  // namespace

handed_over backend_hand_over(const std::string& text) {
    const int how = js_hand_over(text.c_str());
    return how == 1 ? handed_over::shared : how == 0 ? handed_over::copied : handed_over::failed;
}

// The page never reads the clipboard: the browser would ask the player first.
std::string backend_clipboard_text() { return ""; }
