// The real window, over SDL2: shows the canvas (scaled evenly when the window is resized),
// turns mouse buttons and typed keys into the game's input, and ends the game when
// the window is closed. Presents through the window surface with SDL's framebuffer
// acceleration off, which starts fast and needs no GL.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/backend.h"
#include "gfx/canvas.h"
#include "gfx/graphics2.h"
#include "gfx/input_queue.h"
#include "gfx/picture_scale.h"
#include "gfx/sound_synth.h"
#include "gfx/window_icon.h"

namespace {

// Longest sleep of an input poll that finds nothing pending: one frame. A waiting game
// then wakes about 60 times a second (under 1% of a core), and an event that arrives
// during the sleep ends it at once, so a click is not held back.
constexpr int IDLE_WAIT_MS = 16;

// Sounds: the device is opened at the first sound; one that cannot be opened (no sound
// device, a machine without audio) leaves the game silent, and is not tried again.
// Sounds queued beyond this much of playing time are dropped: a sound late is worse than none.
constexpr Uint32 MOST_QUEUED_MS = 250;
// The device is paused this long after its last sound ends, so a quiet game costs nothing.
constexpr Uint64 PAUSE_AFTER_MS = 100;
constexpr const char* SOUND_CARDS = "/dev/snd";
constexpr const char* SOUND_SERVER_DRIVERS = "pulseaudio,pipewire";
SDL_AudioDeviceID audio = 0;
bool audio_tried = false;
std::vector<std::int16_t> sound_of[SOUND_KINDS];
Uint64 sound_ends_at = 0;  // when the last sound queued ends; 0 once the device is paused

SDL_Window* window = nullptr;
// The event another thread pushes to wake the game's wait; set when the window opens.
Uint32 wake_event = static_cast<Uint32>(-1);
bool woken = false;             // such an event was handled since backend_wait_for_wake began
SDL_Surface* frame = nullptr;   // the window's whole picture in RGB, bars included
const canvas* shown = nullptr;  // the canvas last presented, kept for repaints

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "kalvora: cannot open the game window: %s\n", what);
    std::exit(1);
}

// Why no window could be opened when SDL found no display to use: the displays the
// environment names could not be opened, or it names none.
std::string no_display_reason() {
    std::vector<std::string> named;
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            named.push_back(std::string(variable) + " names (" + value + ")");
    }
    if (named.empty()) return "no display is available (is DISPLAY or WAYLAND_DISPLAY set?)";
    if (named.size() == 1) return "the display " + named[0] + " could not be opened";
    return "neither the display " + named[0] + " nor the one " + named[1] + " could be opened";
}

// Gives the window the game's icon, which docks and task switchers show beside its
// caption. A window without one still plays, so a failure here is not an error.
void set_window_icon() {
    std::vector<std::uint32_t> pixels = window_icon_pixels();
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), WINDOW_ICON_SIZE, WINDOW_ICON_SIZE, 32,
                                           WINDOW_ICON_SIZE * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);  // SDL keeps its own copy
    SDL_FreeSurface(icon);
}

// Where the picture stands in the window now.
picture_place current_place() {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return place_picture(w, h);
}

// Copies the kept canvas onto the window through a window-sized frame: the picture scaled
// as place_picture puts it (a window of the picture's own size is factor 1, no bars).
void show() {
    if (!shown) return;
    SDL_Surface* target = SDL_GetWindowSurface(window);  // a new one after every resize
    if (!target) return;
    if (!frame || frame->w != target->w || frame->h != target->h) {
        SDL_FreeSurface(frame);
        frame = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_XRGB8888);
        if (!frame) return;
    }
    SDL_LockSurface(frame);
    scale_picture(*shown, place_picture(target->w, target->h), static_cast<std::uint32_t*>(frame->pixels),
                  frame->pitch / 4, frame->w, frame->h);
    SDL_UnlockSurface(frame);
    SDL_BlitSurface(frame, nullptr, target, nullptr);
    SDL_UpdateWindowSurface(window);
}

int control_char(SDL_Keycode k) {
    switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return ENTER_CHAR;
    case SDLK_ESCAPE: return ESCAPE_CHAR;
    case SDLK_BACKSPACE: return BACKSPACE_CHAR;
    case SDLK_TAB: return TAB_CHAR;
    default: return -1;
    }
}

// The character of an arrow, Home or End key, which a screen may take; -1 for other keys.
int named_key_char(SDL_Keycode k) {
    switch (k) {
    case SDLK_LEFT: return LEFT_ARROW_CHAR;
    case SDLK_RIGHT: return RIGHT_ARROW_CHAR;
    case SDLK_HOME: return HOME_CHAR;
    case SDLK_END: return END_CHAR;
    default: return -1;
    }
}

// The digit of a keypad key 1 to 9 with Num Lock off, which types no text but still names
// a direction in a match (with Num Lock on its text input brings the digit); -1 otherwise.
int keypad_digit(const SDL_Keysym& k) {
    if ((k.mod & KMOD_NUM) != 0 || k.scancode < SDL_SCANCODE_KP_1 || k.scancode > SDL_SCANCODE_KP_9)
        return -1;
    return '1' + (k.scancode - SDL_SCANCODE_KP_1);
}

// Queues one character per typed character. Text comes as UTF-8: a character beyond
// ASCII is several bytes but one key, so it is queued once, as its code point (the
// rules screen ends on one key and must not leave the rest of the bytes for later).
void queue_text(const char* text) {
    while (*text) input_char(next_code_point(text));
}

// Full screen on the window's display (at the desktop's own resolution, so no mode
// change), or back to the window it was.
void toggle_full_screen() {
    const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    show();
}

void handle(const SDL_Event& e) {
    int x = 0, y = 0;
    switch (e.type) {
    case SDL_QUIT: std::exit(0);  // the window was closed (or the game was told to stop)
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) std::exit(0);
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            show();
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) break;
        if (!window_to_picture(current_place(), e.button.x, e.button.y, x, y)) break;
        if (e.type == SDL_MOUSEBUTTONUP)
            input_button_release(x, y);
        else
            input_button_press(x, y);
        break;
    case SDL_TEXTINPUT: queue_text(e.text.text); break;
    case SDL_KEYDOWN: {
        // F11, or Alt with Enter, turns full screen on and off: the picture then fills the
        // screen by the largest whole factor that fits, as in any other size of window.
        const bool alt_enter = (e.key.keysym.mod & KMOD_ALT) != 0 &&
                               (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER);
        if (e.key.keysym.sym == SDLK_F11 || alt_enter) {
            if (e.key.repeat == 0) toggle_full_screen();
            break;
        }
        int c = control_char(e.key.keysym.sym);
        // Ctrl+C and Ctrl+V type no text: they copy and paste where a screen offers it.
        if ((e.key.keysym.mod & KMOD_CTRL) != 0 && (e.key.keysym.mod & KMOD_ALT) == 0) {
            if (e.key.keysym.sym == SDLK_c) c = COPY_CHAR;
            if (e.key.keysym.sym == SDLK_v) c = PASTE_CHAR;
        }
        if (c < 0) c = keypad_digit(e.key.keysym);
        if (c >= 0)
            input_char(c);
        else if (named_key_char(e.key.keysym.sym) >= 0)
            (void)input_named_key(named_key_char(e.key.keysym.sym));
        break;
    }
    default:
        if (e.type == wake_event) woken = true;
        break;
    }
}

// Pauses the sound device once its last sound has played.
void rest_audio() {
    if (sound_ends_at == 0 || SDL_GetTicks64() < sound_ends_at + PAUSE_AFTER_MS) return;
    SDL_PauseAudioDevice(audio, 1);
    sound_ends_at = 0;
}

void handle_pending() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

// Opens the sound device and makes the sounds, once; false when there is no device.
bool open_audio() {
    if (audio_tried) return audio != 0;
    audio_tried = true;
    // Without /dev/snd no sound card can answer, and ALSA's library would fill standard
    // error saying so: only the sound servers are asked then (quietly), unless the player
    // names a driver.
    std::error_code ec;
    if (!std::filesystem::exists(SOUND_CARDS, ec) && SDL_getenv("SDL_AUDIODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_AUDIODRIVER, SOUND_SERVER_DRIVERS);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = SOUND_RATE;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);  // SDL converts to what the device takes
    if (audio == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    for (int i = 0; i < SOUND_KINDS; ++i) sound_of[i] = sound_samples(static_cast<sound_event>(i));
    return true;
}

}  // namespace

void backend_open(int width, int height, const char* caption) {
    // The window surface without GL: no second window replacing the first, and the
    // first picture is up in tens of milliseconds instead of a hundred.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // SDL is never shut down: the window goes away with the process. (Tearing it down
    // at exit can make SDL wake a window it has just destroyed, an X error that turns
    // the exit status into 1.)
    if (SDL_Init(SDL_INIT_VIDEO) != 0) fail(SDL_GetError());
    const char* driver = SDL_GetCurrentVideoDriver();
    // Without a display SDL may fall back to a driver that shows nothing; the game
    // must never run invisibly.
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)
        fail(no_display_reason().c_str());
    window = SDL_CreateWindow(caption, 0, 0, width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!window) fail(SDL_GetError());
    set_window_icon();
    SDL_StartTextInput();
    wake_event = SDL_RegisterEvents(1);
}

void backend_present(const canvas& c) {
    shown = &c;
    show();
}

void backend_poll_input() {
    rest_audio();
    SDL_Event e;
    if (SDL_PollEvent(&e)) {
        handle(e);
        handle_pending();
        return;
    }
    // Nothing pending: sleep until an event comes, but not long, so a polling loop
    // stays cheap and a click is still handled at once.
    if (SDL_WaitEventTimeout(&e, IDLE_WAIT_MS)) {
        handle(e);
        handle_pending();
    }
}

void backend_handle_pending() { handle_pending(); }

int backend_wait(int ms) {
    rest_audio();
    Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(ms);
    for (Uint64 now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(end - now))) handle(e);
        if (input.arrived) {
            now = SDL_GetTicks64();
            return now < end ? static_cast<int>(end - now) : 0;
        }
    }
    return 0;
}

int backend_wait_for_wake(int ms, bool /*may_wake*/) {
    woken = false;
    Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(ms);
    for (Uint64 now = SDL_GetTicks64(); now < end; now = SDL_GetTicks64()) {
        SDL_Event e;
        if (SDL_WaitEventTimeout(&e, static_cast<int>(end - now))) handle(e);
        if (input.arrived || woken) {
            now = SDL_GetTicks64();
            return now < end ? static_cast<int>(end - now) : 0;
        }
    }
    return 0;
}

// SDL_PushEvent may be called from any thread.
void backend_wake() {
    if (wake_event == static_cast<Uint32>(-1)) return;
    SDL_Event e{};
    e.type = wake_event;
    SDL_PushEvent(&e);
}

void backend_play_sound(sound_event e) {
    if (!open_audio()) return;
    const std::vector<std::int16_t>& samples = sound_of[static_cast<int>(e)];
    const Uint32 bytes_a_ms = SOUND_RATE * sizeof(std::int16_t) / 1000;
    if (SDL_GetQueuedAudioSize(audio) > MOST_QUEUED_MS * bytes_a_ms) SDL_ClearQueuedAudio(audio);
    const Uint64 now = SDL_GetTicks64(), queued_ms = SDL_GetQueuedAudioSize(audio) / bytes_a_ms;
    if (SDL_QueueAudio(audio, samples.data(), static_cast<Uint32>(samples.size() * sizeof(std::int16_t))) !=
        0)
        return;
    SDL_PauseAudioDevice(audio, 0);
    sound_ends_at = now + queued_ms + samples.size() * 1000 / SOUND_RATE;
}

// The desktop has its keyboard: text input is on the whole time the window is open.
void backend_ask_for_text(bool /*asking*/) {}

handed_over backend_hand_over(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0 ? handed_over::copied : handed_over::failed;
}

std::string backend_clipboard_text() {
    char* text = SDL_GetClipboardText();  // "" (never null) when there is none
    std::string out = text ? text : "";
    SDL_free(text);
    return out;
}
