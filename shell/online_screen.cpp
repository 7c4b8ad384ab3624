// The online screen: it connects to the server, asks for a room or joins one with a code,
// waits for the friend and hands the link to the online match. Escape goes back to the
// choices, or from them to the menu; every wait answers it and drops stray clicks. "Play
// anyone" and the leaderboard, its other choices, are in play_anyone.cpp.
#include "shell/online_screen.h"

#include <optional>

#include "gfx/graphics2.h"
#include "link/link.h"
#include "link/ws_url.h"
#include "net/protocol.h"
#include "play/leave_match.h"
#include "play/online_match.h"
#include "shell/centred_text.h"
#include "shell/online_record.h"
#include "shell/online_wait.h"
#include "shell/past_matches.h"
#include "shell/server_address.h"
#include "shell/settings.h"

namespace {

constexpr int TITLE_SIZE = 4;
constexpr int LINE_SIZE = 1;
constexpr int WAIT_SLICE_MS = 250;
constexpr int ENTER = 13;
constexpr int BACKSPACE = 8;
// The pixels the server's address may take on its line, "Server: " and the margins aside.
constexpr int SERVER_SHOWN_WIDTH = WINDOW_W - 90;

std::string server = DEFAULT_SERVER;
// The invitation link of the room whose code is up, while a friend may still join it ("" at
// other times), and that code, where a click hands the link over.
std::string invitation;
std::string invitation_code;
std::string message_shown;  // the first line of the message on screen

}  // namespace

namespace {

// The keys' line of the choices: S too where the server may be changed.
const char* choice_keys() { return link_server_choosable() ? CHOICE_AND_SERVER_KEYS : CHOICE_KEYS; }

}  // namespace

void draw_screen(const char* keys) {
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    write_centred("Play a friend", SERIF_FONT, TITLE_SIZE, ONLINE_TITLE_Y, SLATE);
    write_centred(PLAY_ANYONE_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, PLAY_ANYONE_Y, SEA_GREEN);
    if (!rating_line().empty()) write_centred(rating_line().c_str(), SERIF_FONT, LINE_SIZE, RATING_Y, SLATE);
    write_centred(CREATE_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, CREATE_Y, SEA_GREEN);
    write_centred(JOIN_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, JOIN_Y, SEA_GREEN);
    write_centred(LEADERBOARD_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, LEADERBOARD_Y, SEA_GREEN);
    const std::string at = "Server: " + fitted_address(server, SERVER_SHOWN_WIDTH);
    write_centred(at.c_str(), SERIF_FONT, LINE_SIZE, SERVER_LINE_Y, SLATE);
    draw_menu_control();
    write_centred(keys, SERIF_FONT, LINE_SIZE, KEYS_LINE_Y, SLATE);
    if (keys == CHOICE_KEYS || keys == CHOICE_AND_SERVER_KEYS) {
        write_centred(RATED_KEYS, SERIF_FONT, LINE_SIZE, RATED_KEYS_Y, SLATE);
        draw_past_matches_control();
    }
}

void show_message(const std::string& first, const std::string& code, const std::string& second) {
    message_shown = first;
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, MESSAGE_Y, WINDOW_W - 1, SERVER_LINE_Y - 1);
    setcolor(WHITE);
    if (!first.empty()) write_centred(first.c_str(), SERIF_FONT, LINE_SIZE, MESSAGE_Y, SLATE);
    if (!code.empty()) write_centred(code.c_str(), BOLD_MONO_FONT, CODE_SIZE, CODE_Y, SLATE);
    if (!second.empty()) write_centred(second.c_str(), SERIF_FONT, LINE_SIZE, MESSAGE2_Y, SLATE);
}

namespace {

// The code's box on "Create a match", where a click hands the invitation over.
text_box code_box(const std::string& code) {
    return centred_box(code.c_str(), BOLD_MONO_FONT, CODE_SIZE, CODE_Y);
}

// The invitation's lines under the waiting line: the hint, or what became of the link.
void show_invitation(const char* said, const std::string& link = {}) {
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, INVITE_Y, WINDOW_W - 1, SERVER_LINE_Y - 1);
    setcolor(WHITE);
    write_centred(said, SERIF_FONT, LINE_SIZE, INVITE_Y, SLATE);
    if (!link.empty()) {
        settextstyle(SERIF_FONT, HORIZ_DIR, LINE_SIZE);
        write_centred(fitted_address(link, WINDOW_W - 20).c_str(), SERIF_FONT, LINE_SIZE, INVITE_LINK_Y,
                      SLATE);
    }
}

// Hands the invitation link to the player (the clipboard, or the page's share sheet) and
// says what became of it.
void hand_over_invitation() {
    const handed_over how = hand_over_text(invitation);
    show_invitation(how == handed_over::copied   ? INVITE_COPIED
                    : how == handed_over::shared ? INVITE_SHARED
                                                 : INVITE_FAILED,
                    invitation);
}

// What a wait on the server ended with.
struct waited {
    std::optional<link_event> event;  // nothing when Escape was typed
};

// Waits for the next link event; Escape (or "Menu") ends the wait with nothing. While an
// invitation is up, a click on the code or Ctrl+C hands it over; other keys and clicks are
// dropped.
waited wait_for_server() {
    for (;;) {
        if (std::optional<link_event> e = link_next()) return {e};
        (void)delay_until_link(WAIT_SLICE_MS);
        if (release_pending()) {
            const int x = mouseclickx(), y = mouseclicky();
            if (on_menu_control(x, y)) return {};
            if (!invitation.empty() && inside(code_box(invitation_code), x, y)) hand_over_invitation();
        }
        while (key_queued()) {
            const int c = getch();
            if (c == ESCAPE_KEY) return {};
            if (c == COPY_KEY && !invitation.empty()) hand_over_invitation();
        }
    }
}

}  // namespace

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

bool connect_and_send(const net::request& r, const std::string& shard) {
    show_message("Connecting to the server...");
    // A join names its instance by the code's first letter, a rejoin of a hosted match by its
    // shard; a create goes to any.
    if (!link_open(r.kind == net::request_kind::join ? shard_address(server, r.code)
                                                     : shard_address(server, shard))) {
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
    // A friend's match is kept in the history of a player this game already has.
    const bool friend_match = r.kind == net::request_kind::create || r.kind == net::request_kind::join;
    if (friend_match && !tell_player_if_kept()) return false;
    link_send(net::format_request(r));
    return true;
}

std::string refusal_text(net::refusal why) {
    switch (why) {
    case net::refusal::no_room: return "No open match has that code.";
    case net::refusal::room_full: return "That match has both its players already.";
    case net::refusal::busy: return "The server is full: try again later.";
    case net::refusal::unavailable: return "The server cannot save matches now: try again later.";
    case net::refusal::slow_down: return "Too many tries: wait a little and try again.";
    case net::refusal::bad_name: return "The server does not take that name.";
    case net::refusal::bad_key: return "The server does not take this game's player key.";
    case net::refusal::in_match: return "You play a rated match in another game.";
    case net::refusal::queued: return "You wait in the queue in another game.";
    default: return "The server refused (" + std::string(net::refusal_word(why)) + ").";
    }
}

std::optional<net::notice> next_notice_or_close() {
    const server_answer a = next_notice();
    if (a.escaped || !a.lost.empty()) {
        link_close();
        show_message(a.lost);
        return std::nullopt;
    }
    return a.notice;
}

std::optional<net::notice> await_notice(net::notice_kind wanted, const std::string& code) {
    for (;;) {
        const std::optional<net::notice> notice = next_notice_or_close();
        if (!notice) return std::nullopt;
        if (notice->kind == wanted) return notice;
        std::string why;
        if (notice->kind == net::notice_kind::refused)
            why = refusal_text(notice->why);
        else if (notice->kind == net::notice_kind::end)
            why = "Nobody joined in time: the match is closed.";
        else
            continue;
        link_close();
        show_message(why, code);
        return std::nullopt;
    }
}

bool start_and_play(const online_seat& seat, const std::string& code) {
    const bool started = await_notice(net::notice_kind::start).has_value();
    invitation.clear();
    if (!started) return false;
    (void)save_online_record(
        {seat.server, code, seat.token, seat.rated ? seat.my_name : "", seat.rated ? seat.their_name : ""});
    joc_online(shared_board(), seat);
    forget_online_record();
    return true;
}

bool rejoin_and_play(const online_seat& seat) {
    net::request r;
    r.kind = net::request_kind::rejoin;
    r.token = seat.token;
    if (!connect_and_send(r, seat.shard)) return false;
    const std::optional<net::notice> state = await_notice(net::notice_kind::state);
    if (!state) return false;
    (void)save_online_record({seat.server, "", seat.token, seat.my_name, seat.their_name, seat.shard});
    joc_online_resumed(shared_board(), seat, state->turns);
    forget_online_record();
    return true;
}

namespace {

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
    invitation = invitation_link(server, created->code);
    invitation_code = created->code;
    show_invitation(INVITE_HINT);
    return start_and_play({server, TOP_SIDE, created->token, created->code}, created->code);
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
    return start_and_play({server, BOTTOM_SIDE, joined->token, code}, code);
}

// "Join": the code typed (starting from `code`), joined on Enter, or at once when `at_once`.
// True when a match was played; false when Escape went back to the choices.
bool type_and_join(std::string code, bool at_once) {
    draw_screen(TYPE_KEYS);
    std::string note = "Type your friend's code:";
    for (;;) {
        if (!(at_once && code.size() == net::ROOM_CODE_LENGTH)) {
            show_message(note, code + std::string(net::ROOM_CODE_LENGTH - code.size(), '_'));
            // On a phone a tap brings up its keyboard, or a paste types the code.
            ask_for_text(true);
            int c = 0;
            for (;;) {
                if (mouseup() && on_menu_control(mouseclickx(), mouseclicky())) {
                    c = ESCAPE_KEY;
                    break;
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
            ask_for_text(false);
            if (c == ESCAPE_KEY) return false;
        }
        at_once = false;
        if (join_match(code)) return true;
        // Why the code did not join stands above it, typed again or corrected.
        draw_screen(TYPE_KEYS);
        note = message_shown.empty() ? "Type your friend's code:" : message_shown;
    }
}

// The typing line of the server's address: the prompt, the address with a cursor, and why
// the last one given cannot be used, if it cannot.
void show_typed_address(const std::string& typed, const std::string& why) {
    show_message(SERVER_PROMPT);
    settextstyle(SERIF_FONT, HORIZ_DIR, LINE_SIZE);
    write_centred(fitted_address(typed + "_", WINDOW_W - 20).c_str(), SERIF_FONT, LINE_SIZE, CODE_Y, SLATE);
    if (why.empty()) return;
    write_centred(SERVER_REFUSED, SERIF_FONT, LINE_SIZE, MESSAGE2_Y, SLATE);
    write_centred(why.c_str(), SERIF_FONT, LINE_SIZE, REFUSED_WHY_Y, SLATE);
}

// The first line of a pasted text, its printable ASCII characters only.
std::string pasted_line(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') break;
        if (c > ' ' && c < 127) line += c;
    }
    return line;
}

// "S": a new server typed or pasted, taken on Enter when it is one the game can use, and
// kept in the settings file for the next runs; Escape leaves the server as it was. The
// choices' screen is drawn again under what happened.
void choose_server() {
    draw_screen(SERVER_KEYS);
    std::string typed, why;
    for (;;) {
        show_typed_address(typed, why);
        int c = 0;
        for (;;) {
            if (mouseup()) {
                (void)mouseclickx();
                (void)mouseclicky();
            }
            if (key_queued()) break;
        }
        c = getch();
        if (c == ESCAPE_KEY) break;
        if (c == ENTER) {
            why = server_address_problem(typed);
            if (!why.empty()) continue;
            server = typed;
            settings kept = kept_settings();
            kept.server = typed == DEFAULT_SERVER ? "" : typed;
            const bool saved = save_settings(kept);
            draw_screen(choice_keys());
            show_message(saved ? SERVER_CHANGED : SERVER_CHANGED_NOT_KEPT);
            return;
        }
        if (c == BACKSPACE) {
            if (!typed.empty()) typed.pop_back();
        } else if (c == PASTE_KEY) {
            typed += pasted_line(clipboard_text());
        } else if (c >= ' ' && c < 127) {
            typed += static_cast<char>(c);
        } else {
            continue;
        }
        if (typed.size() > MAX_URL_LENGTH) typed.resize(MAX_URL_LENGTH);
        why.clear();
    }
    draw_screen(choice_keys());
    show_message({});
}

}  // namespace

std::string fitted_address(const std::string& address, int width) {
    const int f = gettextfont(), s = gettextsize();
    settextstyle(SERIF_FONT, HORIZ_DIR, LINE_SIZE);
    std::string shown = address;
    for (std::size_t cut = 0; textwidth(shown.c_str()) > width && cut < address.size(); ++cut)
        shown = "..." + address.substr(cut + 1);
    settextstyle(f, HORIZ_DIR, s);
    return shown;
}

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
    draw_screen(choice_keys());
    const text_box create = centred_box(CREATE_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, CREATE_Y);
    const text_box join = centred_box(JOIN_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, JOIN_Y);
    const text_box anyone = centred_box(PLAY_ANYONE_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, PLAY_ANYONE_Y);
    const text_box leaders = centred_box(LEADERBOARD_TEXT, SERIF_FONT, CHOICE_TEXT_SIZE, LEADERBOARD_Y);
    const bool choosable = link_server_choosable();
    for (;;) {
        enum { none, queueing, creating, joining, listing, changing, leaving, looking_back } chosen = none;
        if (mouseup()) {
            const int x = mouseclickx(), y = mouseclicky();
            // The server's line, across the window.
            const bool on_server = y >= SERVER_LINE_Y && y < KEYS_LINE_Y;
            chosen = inside(create, x, y)            ? creating
                     : inside(join, x, y)            ? joining
                     : inside(anyone, x, y)          ? queueing
                     : inside(leaders, x, y)         ? listing
                     : on_menu_control(x, y)         ? leaving
                     : on_past_matches_control(x, y) ? looking_back
                     : choosable && on_server        ? changing
                                                     : none;
        } else if (key_queued()) {
            const int c = getch();
            chosen = c == 'c' || c == 'C'                  ? creating
                     : c == 'j' || c == 'J'                ? joining
                     : c == 'a' || c == 'A'                ? queueing
                     : c == 'l' || c == 'L'                ? listing
                     : c == PAST_MATCHES_KEY || c == 'H'   ? looking_back
                     : choosable && (c == 's' || c == 'S') ? changing
                     : c == ESCAPE_KEY                     ? leaving
                                                           : none;
        }
        if (chosen == leaving) return;
        if (chosen == changing) {
            choose_server();
            continue;
        }
        // 2. A match played ends the screen; a wait left with Escape or an error comes back
        // here, its message kept on screen.
        if ((chosen == listing && show_leaderboard()) || (chosen == looking_back && show_past_matches())) {
            draw_screen(choice_keys());
            continue;
        }
        if (chosen == queueing && play_anyone()) return;
        if (chosen == creating && create_match()) return;
        if (chosen == joining && type_and_join({}, false)) return;
        if (chosen != none) {
            // The choices again, under the message the attempt left.
            const screen_area message = save_area(0, MESSAGE_Y, WINDOW_W - 1, SERVER_LINE_Y - 1);
            draw_screen(choice_keys());
            restore_area(message);
        }
    }
}

void join_online(const std::string& code) {
    if (type_and_join(code, true)) return;
    online_screen();
}
