// The headless backend: the window is the canvas alone, time is virtual and input
// comes from the test's script, so whole screens and matches run in milliseconds.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/backend.h"
#include "gfx/canvas.h"
#include "gfx/graphics2.h"
#include "gfx/headless.h"
#include "gfx/input_queue.h"

namespace headless {
namespace {

enum class kind { release, press, tap, typed, close, picture };

struct event {
    kind what;
    int x, y;  // position, or the character in x
    std::int64_t at;
    std::string path = {};  // where a picture is written
};

struct state {
    std::deque<event> script;
    std::int64_t clock = 0;
    int idle_polls = 0;        // input polls in a row that found nothing pending
    long polls_after_end = 0;  // idle polls since the last event, once the script ran out
    long presents = 0;
    long polls = 0;
    std::uintptr_t low = UINTPTR_MAX, high = 0;
    void (*hook)() = nullptr;
    void (*waiting_hook)() = nullptr;
    std::deque<sound_event> sounds;  // the latest sounds asked of the window, in order
};

state s;

// Another thread ends a wait for its events through these; only that wait blocks in real
// time, so a game that waits on another thread takes the time that thread takes, and
// otherwise runs on the virtual clock.
std::mutex wake_mutex;
std::condition_variable wake_signal;
bool woken = false;
constexpr std::int64_t LIVE_SLICE_MS = 20;  // longest real sleep of one wait another thread may end

void deliver(const event& e) {
    switch (e.what) {
    case kind::release: input_button_release(e.x, e.y); break;
    case kind::press: input_button_press(e.x, e.y); break;
    case kind::tap:
        input_touch(e.x, e.y, false);
        input_touch(e.x, e.y, true);
        break;
    case kind::typed: input_char(e.x); break;
    case kind::close: std::exit(0);
    case kind::picture:
        if (!canvas_write_ppm(screen, e.path.c_str())) {
            std::fprintf(stderr, "KALVORA_SCRIPT: cannot write %s\n", e.path.c_str());
            std::exit(2);
        }
        break;
    }
    s.idle_polls = 0;
    s.polls_after_end = 0;
    if (s.hook) s.hook();
}

// Delivers, in script order, every timed event due by the virtual clock.
bool deliver_due() {
    bool any = false;
    while (!s.script.empty() && s.script.front().at != WHEN_WAITING && s.script.front().at <= s.clock) {
        event e = s.script.front();
        s.script.pop_front();
        deliver(e);
        any = true;
    }
    return any;
}

void add(kind what, int x, int y, std::int64_t at) { s.script.push_back({what, x, y, at}); }

}  // namespace

void reset() {
    s = state{};
    set_clipboard("");
    canvas_reset(screen);
    input_clear();
    set_sound_on(true);
}

void click(int x, int y, std::int64_t at) { add(kind::release, x, y, at); }
void press(int x, int y, std::int64_t at) { add(kind::press, x, y, at); }
void tap(int x, int y, std::int64_t at) { add(kind::tap, x, y, at); }
void key(int c, std::int64_t at) { add(kind::typed, c, 0, at); }
void close_window(std::int64_t at) { add(kind::close, 0, 0, at); }

std::int64_t now_ms() { return s.clock; }
int pending_events() { return static_cast<int>(s.script.size()); }
long presents() { return s.presents; }
long input_polls() { return s.polls; }
std::uintptr_t lowest_stack() { return s.low; }
std::uintptr_t highest_stack() { return s.high; }
void on_event(void (*hook)()) { s.hook = hook; }
void on_waiting(void (*hook)()) { s.waiting_hook = hook; }
std::vector<sound_event> sounds_asked() { return {s.sounds.begin(), s.sounds.end()}; }

}  // namespace headless

using headless::s;

// The headless program reads its script from KALVORA_SCRIPT: events separated by ';',
// each "click X Y", "press X Y", "tap X Y" (a finger), "key CODE", "close" or "picture PATH" (writes the
// window's picture as a PPM file, for comparing with another front end), optionally preceded by
// "@MS" to arrive at a virtual time, e.g. "click 150 360; @500 key 120; click 160 480".
void backend_open(int /*width*/, int /*height*/, const char* /*caption*/) {
    const char* text = std::getenv("KALVORA_SCRIPT");
    if (!text) return;
    std::istringstream script(text);
    std::string item;
    while (std::getline(script, item, ';')) {
        std::istringstream words(item);
        std::string word;
        std::int64_t at = headless::WHEN_WAITING;
        if (!(words >> word)) continue;
        if (word[0] == '@') {
            at = std::stoll(word.substr(1));
            if (!(words >> word)) continue;
        }
        int a = 0, b = 0;
        if (word == "click" && words >> a >> b)
            headless::click(a, b, at);
        else if (word == "press" && words >> a >> b)
            headless::press(a, b, at);
        else if (word == "tap" && words >> a >> b)
            headless::tap(a, b, at);
        else if (word == "key" && words >> a)
            headless::key(a, at);
        else if (word == "close")
            headless::close_window(at);
        else if (std::string path; word == "picture" && words >> path)
            s.script.push_back({headless::kind::picture, 0, 0, at, path});
        else {
            std::fprintf(stderr, "KALVORA_SCRIPT: cannot read \"%s\"\n", item.c_str());
            std::exit(2);
        }
    }
}

void backend_present(const canvas& /*c*/) { ++s.presents; }

// No speaker: the sound asked for is only written down, for the tests to read; the oldest
// are forgotten, so that endless play keeps its memory flat.
void backend_play_sound(sound_event e) {
    s.sounds.push_back(e);
    if (s.sounds.size() > headless::SOUNDS_KEPT) s.sounds.pop_front();
}

void backend_poll_input() {
    int marker = 0;
    auto here = reinterpret_cast<std::uintptr_t>(&marker);
    if (here < s.low) s.low = here;
    if (here > s.high) s.high = here;
    ++s.polls;

    if (headless::deliver_due()) return;
    if (s.script.empty() && s.waiting_hook && s.idle_polls + 1 >= headless::IDLE_POLLS_BEFORE_INPUT)
        s.waiting_hook();
    if (!s.script.empty() && s.script.front().at == headless::WHEN_WAITING &&
        s.idle_polls + 1 >= headless::IDLE_POLLS_BEFORE_INPUT) {
        headless::event e = s.script.front();
        s.script.pop_front();
        headless::deliver(e);
        return;
    }
    // Nothing arrived: this poll is one more sign that the program sits waiting.
    ++s.idle_polls;
    s.clock += headless::IDLE_POLL_MS;
    if (s.script.empty() && ++s.polls_after_end > headless::IDLE_POLL_LIMIT)
        throw headless::script_exhausted(
            "script used up: the program is still waiting for input at virtual " + std::to_string(s.clock) +
            " ms");
}

// A long computation runs in virtual time too: each call stands for a slice of it, so an
// event scripted for a virtual time that falls within the computation arrives during it.
void backend_handle_pending() {
    s.clock += headless::BUSY_SLICE_MS;
    headless::deliver_due();
}

int backend_wait(int ms) {
    std::int64_t end = s.clock + ms;
    while (!s.script.empty() && s.script.front().at != headless::WHEN_WAITING && s.script.front().at <= end) {
        if (s.script.front().at > s.clock) s.clock = s.script.front().at;
        headless::deliver_due();
        if (input.arrived) return static_cast<int>(end - s.clock);
    }
    s.clock = end;
    return 0;
}

// A wait for an outside event: on the virtual clock as backend_wait unless another thread
// may wake it; then up to a slice of real time passes, counted on the virtual clock too,
// and a timed event of the script still arrives when its time comes. Events that wait for
// the program to wait for input are not delivered: the program waits for the outside here.
using headless::wake_mutex;
using headless::wake_signal;
using headless::woken;

int backend_wait_for_wake(int ms, bool may_wake) {
    if (!may_wake) {
        // Nothing will ever come when no timed event is left and no thread may wake the
        // wait: the test's peer went quiet. Counted as idle polls are, so the run ends
        // instead of hanging.
        const bool nothing_timed = s.script.empty() || s.script.front().at == headless::WHEN_WAITING;
        if (nothing_timed && ++s.polls_after_end > headless::IDLE_POLL_LIMIT)
            throw headless::script_exhausted(
                "script used up: the program still waits for an outside event at virtual " +
                std::to_string(s.clock) + " ms");
        return backend_wait(ms);
    }
    std::int64_t end = s.clock + ms;
    if (headless::deliver_due() && input.arrived) return ms;
    std::int64_t until = end;
    if (!s.script.empty() && s.script.front().at != headless::WHEN_WAITING && s.script.front().at < until)
        until = s.script.front().at;
    const std::int64_t slice = std::min<std::int64_t>(until - s.clock, headless::LIVE_SLICE_MS);
    const auto started = std::chrono::steady_clock::now();
    {
        std::unique_lock<std::mutex> lock(wake_mutex);
        wake_signal.wait_for(lock, std::chrono::milliseconds(slice > 0 ? slice : 0), [] { return woken; });
        woken = false;
    }
    const auto passed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    s.clock += std::max<std::int64_t>(1, std::min<std::int64_t>(passed, slice));
    if (s.clock > end) s.clock = end;
    headless::deliver_due();
    return static_cast<int>(end - s.clock);
}

void backend_wake() {
    {
        std::lock_guard<std::mutex> lock(wake_mutex);
        woken = true;
    }
    wake_signal.notify_one();
}

// Scripted keys need no keyboard brought up.
void backend_ask_for_text(bool /*asking*/) {}

namespace {

std::string clipboard_held;  // the scripted window's clipboard

}  // namespace

const std::string& headless::clipboard() { return clipboard_held; }

void headless::set_clipboard(const std::string& text) { clipboard_held = text; }

handed_over backend_hand_over(const std::string& text) {
    clipboard_held = text;
    return handed_over::copied;
}

std::string backend_clipboard_text() { return clipboard_held; }
