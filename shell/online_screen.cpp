// The online screen: it connects to the server, asks for a room or joins one with a code,
// waits for the friend and hands the link to the online match. Escape goes back to the
// choices, or from them to the menu; every wait answers it and drops stray clicks.
#include "shell/online_screen.h"

#include <optional>

#include "gfx/graphics2.h"
#include "link/link.h"
#include "net/protocol.h"
#include "play/online_match.h"

namespace {

constexpr int TITLE_SIZE = 4;
constexpr int LINE_SIZE = 1;
constexpr int WAIT_SLICE_MS = 250;
constexpr int ENTER = 13;
constexpr int BACKSPACE = 8;

std::string server = DEFAULT_SERVER;

// A text's box, centred across the window.
struct text_box {
    int left, top, right, bottom;
};

text_box centred_box(const char* text, int font, int size, int y) {
    const int f = gettextfont(), s = gettextsize();
    settextstyle(font, HORIZ_DIR, size);
    const int w = textwidth(text), h = textheight(text);
    settextstyle(f, HORIZ_DIR, s);
    const int left = (WINDOW_W - w) / 2;
    return {left, y, left + w - 1, y + h - 1};
}

bool inside(const text_box& b, int x, int y) {
    return x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
}

void write_centred(const char* text, int font, int size, int y, int background) {
    const text_box b = centred_box(text, font, size, y);
    settextstyle(font, HORIZ_DIR, size);
    setbkcolor(background);
    outtextxy(b.left, y, text);
}

// The screen without messages: title, both choices, the server and the keys.
void draw_screen(const char* keys) {
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    write_centred("Play a friend", SERIF_FONT, TITLE_SIZE, ONLINE_TITLE_Y, SLATE);
    write_centred(CREATE_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, CREATE_Y, SEA_GREEN);
    write_centred(JOIN_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, JOIN_Y, SEA_GREEN);
    const std::string at = "Server: " + server;
    write_centred(at.c_str(), SERIF_FONT, LINE_SIZE, SERVER_LINE_Y, SLATE);
    write_centred(keys, SERIF_FONT, LINE_SIZE, KEYS_LINE_Y, SLATE);
}

// The message area between the choices and the server's line, cleared and written: a line,
// the code (or the code being typed) large, and a second line.
std::string message_shown;  // the first line of the message on screen

void show_message(const std::string& first, const std::string& code = {}, const std::string& second = {}) {
    message_shown = first;
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, MESSAGE_Y, WINDOW_W - 1, SERVER_LINE_Y - 1);
    setcolor(WHITE);
    if (!first.empty()) write_centred(first.c_str(), SERIF_FONT, LINE_SIZE, MESSAGE_Y, SLATE);
    if (!code.empty()) write_centred(code.c_str(), BOLD_MONO_FONT, CODE_SIZE, CODE_Y, SLATE);
    if (!second.empty()) write_centred(second.c_str(), SERIF_FONT, LINE_SIZE, MESSAGE2_Y, SLATE);
}

// What a wait on the server ended with.
struct waited {
    std::optional<link_event> event;  // nothing when Escape was typed
};

// Waits for the next link event; Escape ends the wait with nothing. Other keys and clicks
// are dropped.
waited wait_for_server() {
    for (;;) {
        if (std::optional<link_event> e = link_next()) return {e};
        (void)delay_until_link(WAIT_SLICE_MS);
        (void)release_pending();
        while (key_queued())
            if (getch() == ESCAPE_KEY) return {};
    }
}

// The next notice, skipping messages that are none; nothing on Escape; a closed or failed
// link as `lost` with why.
struct server_answer {
    std::optional<net::notice> notice;
    bool escaped = false;
    std::string lost;  // why the link is gone, when it is
};

server_answer next_notice() {
    for (;;) {
        const waited w = wait_for_server();
        if (!w.event) return {std::nullopt, true, {}};
        switch (w.event->kind) {
        case link_event_kind::message:
            if (std::optional<net::notice> n = net::parse_notice(w.event->text)) return {n, false, {}};
            break;
        case link_event_kind::opened: break;
        case link_event_kind::closed: return {std::nullopt, false, "The connection to the server was lost."};
        case link_event_kind::failed:
            return {std::nullopt, false, "The server cannot be reached (" + w.event->text + ")."};
        }
    }
}

// Connects and sends one request once the link is open; false with a message shown when
// that fails or Escape is typed.
bool connect_and_send(const net::request& r) {
    show_message("Connecting to the server...");
    if (!link_open(server)) {
        show_message("The server's address is not a ws:// or wss:// address.");
        return false;
    }
    for (;;) {
        const waited w = wait_for_server();
        if (!w.event) {
            link_close();
            show_message({});
            return false;
        }
        if (w.event->kind == link_event_kind::opened) break;
        if (w.event->kind == link_event_kind::failed || w.event->kind == link_event_kind::closed) {
            link_close();
            show_message("The server cannot be reached.", {}, w.event->text);
            return false;
        }
    }
    link_send(net::format_request(r));
    return true;
}

std::string refusal_text(net::refusal why) {
    switch (why) {
    case net::refusal::no_room: return "No open match has that code.";
    case net::refusal::room_full: return "That match has both its players already.";
    case net::refusal::busy: return "The server is full: try again later.";
    case net::refusal::slow_down: return "Too many tries: wait a little and try again.";
    default: return "The server refused (" + std::string(net::refusal_word(why)) + ").";
    }
}

// Waits for the notice of kind `wanted`. Escape, a lost link, a refusal or the end of the
// room (the server closes one nobody joins) close the link, show why (under `code` when
// one was typed) and give nothing.
std::optional<net::notice> await_notice(net::notice_kind wanted, const std::string& code = {}) {
    for (;;) {
        const server_answer a = next_notice();
        if (a.escaped || !a.lost.empty()) {
            link_close();
            show_message(a.lost);
            return std::nullopt;
        }
        if (a.notice->kind == wanted) return a.notice;
        std::string why;
        if (a.notice->kind == net::notice_kind::refused)
            why = refusal_text(a.notice->why);
        else if (a.notice->kind == net::notice_kind::end)
            why = "Nobody joined in time: the match is closed.";
        else
            continue;
        link_close();
        show_message(why, code);
        return std::nullopt;
    }
}

// Waits for "start" and plays the match; false with a message when the wait ends first.
bool start_and_play(const online_seat& seat) {
    if (!await_notice(net::notice_kind::start)) return false;
    joc_online(shared_board(), seat);
    return true;
}

// "Create a match": the room's code shown until the friend joins, then the match. True
// when a match was played.
bool create_match() {
    draw_screen(WAIT_KEYS);
    net::request r;
    r.kind = net::request_kind::create;
    if (!connect_and_send(r)) return false;
    const std::optional<net::notice> created = await_notice(net::notice_kind::created);
    if (!created) return false;
    show_message("Your match's code: read it out to your friend", created->code,
                 "Waiting for your friend to join...");
    return start_and_play({server, TOP_SIDE, created->token});
}

// Joins the room of `code`; true when a match was played.
bool join_match(const std::string& code) {
    net::request r;
    r.kind = net::request_kind::join;
    r.code = code;
    if (!connect_and_send(r)) return false;
    const std::optional<net::notice> joined = await_notice(net::notice_kind::joined, code);
    if (!joined) return false;
    show_message("Joined: the match starts.", code);
    return start_and_play({server, BOTTOM_SIDE, joined->token});
}

// "Join": the code typed (starting from `code`), joined on Enter, or at once when `at_once`.
// True when a match was played; false when Escape went back to the choices.
bool type_and_join(std::string code, bool at_once) {
    draw_screen(TYPE_KEYS);
    std::string note = "Type your friend's code:";
    for (;;) {
        if (!(at_once && code.size() == net::ROOM_CODE_LENGTH)) {
            show_message(note, code + std::string(net::ROOM_CODE_LENGTH - code.size(), '_'));
            int c = 0;
            for (;;) {
                if (mouseup()) {
                    (void)mouseclickx();
                    (void)mouseclicky();
                }
                if (!key_queued()) continue;
                c = getch();
                if (c == ESCAPE_KEY || (c == ENTER && code.size() == net::ROOM_CODE_LENGTH)) break;
                if (c == BACKSPACE && !code.empty()) {
                    code.pop_back();
                } else {
                    const std::string longer = code_after_key(code, c);
                    if (longer.empty()) continue;
                    code = longer;
                }
                show_message(note, code + std::string(net::ROOM_CODE_LENGTH - code.size(), '_'));
            }
            if (c == ESCAPE_KEY) return false;
        }
        at_once = false;
        if (join_match(code)) return true;
        // Why the code did not join stands above it, typed again or corrected.
        draw_screen(TYPE_KEYS);
        note = message_shown.empty() ? "Type your friend's code:" : message_shown;
    }
}

}  // namespace

std::string code_after_key(const std::string& code, int c) {
    if (code.size() >= net::ROOM_CODE_LENGTH) return {};
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if (c < 'A' || c > 'Z' || net::ROOM_CODE_LETTERS.find(static_cast<char>(c)) == std::string_view::npos)
        return {};
    return code + static_cast<char>(c);
}

void set_online_server(const std::string& url) { server = url; }

const std::string& online_server() { return server; }

void online_screen() {
    // 1. The choices, until one is taken or Escape goes back to the menu.
    draw_screen(CHOICE_KEYS);
    const text_box create = centred_box(CREATE_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, CREATE_Y);
    const text_box join = centred_box(JOIN_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, JOIN_Y);
    for (;;) {
        enum { none, creating, joining, leaving } chosen = none;
        if (mouseup()) {
            const int x = mouseclickx(), y = mouseclicky();
            chosen = inside(create, x, y) ? creating : inside(join, x, y) ? joining : none;
        } else if (key_queued()) {
            const int c = getch();
            chosen = c == 'c' || c == 'C'   ? creating
                     : c == 'j' || c == 'J' ? joining
                     : c == ESCAPE_KEY      ? leaving
                                            : none;
        }
        if (chosen == leaving) return;
        // 2. A match played ends the screen; a wait left with Escape or an error comes back
        // here, its message kept on screen.
        if (chosen == creating && create_match()) return;
        if (chosen == joining && type_and_join({}, false)) return;
        if (chosen != none) {
            // The choices again, under the message the attempt left.
            const screen_area message = save_area(0, MESSAGE_Y, WINDOW_W - 1, SERVER_LINE_Y - 1);
            draw_screen(CHOICE_KEYS);
            restore_area(message);
        }
    }
}

void join_online(const std::string& code) {
    if (type_and_join(code, true)) return;
    online_screen();
}
