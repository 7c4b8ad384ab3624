// The drawing and input layer every screen of the game goes through: a BGI-style
// interface over one 500 by 700 window (or, in tests, over a scripted headless one).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Colour numbers the game uses.
enum {
    BLACK = 0,
    RED = 4,          // banner background
    SLATE = 8,        // background of every screen
    SEA_GREEN = 10,   // side to move, menu choices
    LIGHT_CYAN = 11,  // a hint's trail
    PINK = 13,        // marks on reachable neighbours
    YELLOW = 14,      // the other side's last turn, until the player's first step
    WHITE = 15,       // outline, texts, computer's trail
    NEAR_WHITE = 16,  // dots, human's trail and ball
};

// Fonts and the one fill pattern the game uses.
enum { SERIF_FONT = 1, BOLD_MONO_FONT = 10 };
enum { SOLID_FILL = 1 };
enum { HORIZ_DIR = 0 };

constexpr int WINDOW_W = 500;  // drawing area
constexpr int WINDOW_H = 700;

// Opens the window (caption "Windows BGI"), black at first. gd, gm and path are not read.
void initgraph(int* gd, int* gm, const char* path, int width, int height);

// Sets the drawing colour (lines, outlines, text) and the fill colour too.
void setcolor(int c);
// Sets the background colour of text drawn from now on.
void setbkcolor(int c);
// Solid fill (pattern 1) in colour c; sets the fill colour only.
void setfillstyle(int pattern, int c);
// Fills the rectangle (l, t)-(r, b), both corners included, in the fill colour.
void bar(int l, int t, int r, int b);
// Solid 1-pixel line in the drawing colour, both ends included.
void line(int x0, int y0, int x1, int y1);
// Ellipse centred on (x, y): 1-pixel outline in the drawing colour, inside in the fill colour.
void fillellipse(int x, int y, int rx, int ry);
// Circle of radius r centred on (x, y): its 1-pixel outline alone, in the drawing colour (the
// outline fillellipse draws for the same radius).
void circle(int x, int y, int r);
// Sets one pixel to colour c; a pixel outside the window is ignored.
void putpixel(int x, int y, int c);
// Font (1 serif, 10 bold monospaced), direction (0 horizontal) and size of later text.
void settextstyle(int font, int direction, int size);
// Text in the drawing colour with its top-left corner at (x, y), on an opaque box of the
// background colour.
void outtextxy(int x, int y, const char* s);

// Handles pending window events; true if a button was released since the last true result.
bool mouseup();
// X of the latest button press or release.
int mouseclickx();
// Y of the latest button press or release.
int mouseclicky();
// True when the latest press or release was a finger on a touch screen, not a mouse button.
bool mouseclick_by_touch();
// Handles pending window events; true if a typed character is queued.
bool kbhit();
// While the game waits for a text to be typed (asking true until it says false): on a phone
// a tap brings up its keyboard, whose typing and pasting come in as typed characters.
void ask_for_text(bool asking);
// mouseup without handling events: true, once, when a button was released; for a loop
// that has just waited.
bool release_pending();
// True when a typed character is queued, without handling events: for a loop that has just
// polled with mouseup and looks at the keys too.
bool key_queued();
// Waits, handling events, for a typed character; removes and returns it.
int getch();
// Waits ms milliseconds while handling window events.
void delay(int ms);
// Handles the window events pending now without waiting: repaints, records clicks and
// keys as delay does (nothing is taken from the input), ends the game at a close. Long
// computations call it now and then so that the window keeps answering.
void handle_pending_events();

// Beyond the classic interface: what tests and the game's own messages need.

// Colour number of a pixel (-1 outside the window).
int getpixel(int x, int y);
// Current drawing colour.
int getcolor();
// Current fill colour.
int getfillcolor();
// Current text background colour.
int getbkcolor();
// Current text size (the third argument of settextstyle).
int gettextsize();
// Current font.
int gettextfont();
// Pixel width and height of a text in the current style.
int textwidth(const char* s);
int textheight(const char* s);
// Writes the window's picture as a binary PPM image; false if the file cannot be written.
bool writeimagefile(const char* path);

// What a match needs to answer Escape at any moment of it, and the rules screen a key at once.

// The character the Escape key types.
constexpr int ESCAPE_KEY = 27;
// The characters getch gives for the arrow keys, Home and End while a screen takes them.
constexpr int LEFT_ARROW_KEY = 0xF702;
constexpr int RIGHT_ARROW_KEY = 0xF703;
constexpr int HOME_KEY = 0xF729;
constexpr int END_KEY = 0xF72B;
// On: the arrow keys, Home and End are typed as the characters above. Off (at start): they
// type nothing, like every key without text, so that no other screen takes them for a key.
void take_named_keys(bool on);
// While a handler is set, an Escape typed during any of mouseup, kbhit, getch, delay or
// handle_pending_events is taken out of the typed characters and the handler runs there
// and then (a wait is paused meanwhile, and goes on for its remaining time). The handler
// sees only the input that came after the Escape; when it returns, the input that came
// before it is back as it was and anything typed or clicked meanwhile is gone. The
// handler is not called again while it runs. nullptr: Escape is a typed character.
void set_escape_handler(void (*handler)());
// While an Escape handler is set, a button release inside (l, t)-(r, b) (both corners
// included) counts as an Escape typed at that moment: an on-screen key for a finger. An
// area with r < l is none, as at start-up.
void set_escape_area(int l, int t, int r, int b);
// Waits up to ms milliseconds while handling window events, ending as soon as a character
// is queued or a button released (nothing is taken from the input); returns the
// milliseconds left, 0 when the whole wait has passed.
int delay_until_input(int ms);

// The characters Ctrl+C and Ctrl+V type on the desktop (the page leaves them to the browser).
constexpr int COPY_KEY = 3;
constexpr int PASTE_KEY = 22;
// What became of a text handed to the player to pass on.
enum class handed_over {
    copied,  // it is on the clipboard
    shared,  // the browser's share sheet was offered with it
    failed,  // neither could be done
};
// Hands a text (an invitation link) to the player: on the desktop, onto the system's
// clipboard; in the page, into the browser's share sheet where there is one, otherwise onto
// the clipboard.
handed_over hand_over_text(const std::string& text);
// The text on the clipboard, for a paste; "" when it holds none or cannot be read (the page
// never reads it).
std::string clipboard_text();

// The colour numbers of a rectangle of the window, to be drawn back as they were.
struct screen_area {
    int left = 0, top = 0, right = -1, bottom = -1;  // both corners included
    std::vector<std::uint8_t> px;                    // row by row
};
// Copies the rectangle (l, t)-(r, b), clipped to the window.
screen_area save_area(int l, int t, int r, int b);
// Draws a saved rectangle back where it was.
void restore_area(const screen_area& a);

// Events from outside the window: another thread, or the browser's callbacks in the page,
// may queue events of its own for the game's thread (the online match's link does). The
// drawing layer knows nothing of what they are: it lets their source end a wait early and
// take its events where the game handles input.

// While a hook is set, it is called after the input is handled in any of mouseup, kbhit,
// getch, delay, delay_until_input, delay_until_woken and handle_pending_events (not while
// the Escape handler runs, nor again while it runs itself), to take the events queued from
// outside; it returns true when it took one, and the picture is then shown if it changed.
// nullptr: no hook.
void set_wait_hook(bool (*hook)());
// Safe from any thread (and from the page's callbacks): ends a delay_until_woken in
// progress, and an input poll's short sleep, at once. Called once an event is queued for
// the game's thread.
void wake_waits();
// Waits up to ms milliseconds while handling window events, ending as soon as `pending`
// says an outside event is queued (or the wait hook took one), a character is queued or a
// button released, or wake_waits is called; returns the milliseconds left, 0 when the
// whole wait has passed. `may_wake` tells whether anything may still call wake_waits
// meanwhile: when nothing may, the wait is a plain one of the window's clock.
int delay_until_woken(int ms, bool (*pending)(), bool (*may_wake)());

// Sounds: short ones the game asks for at moments of a match, made by the window's sound
// device when it has one (a window without one, or the headless one, plays nothing).

// The moments that have a sound.
enum class sound_event { step, turn_over, goal, lock, refused };
// Asks for the sound of a moment; nothing while sounds are off. Never waits for the sound.
void play_sound(sound_event e);
// Turns the sounds on or off (on when the window opens).
void set_sound_on(bool on);
// True while sounds are on.
bool sound_on();
