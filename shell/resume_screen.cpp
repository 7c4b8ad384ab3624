// Resuming or resigning the online match a closed window left: the game connects to the
// match's server, rejoins with the kept token and either plays on or resigns. A server that
// no longer holds the match, or tells its end, ends the record; one that cannot be reached
// leaves the choice on screen with why.
#include "shell/resume_screen.h"

#include <optional>
#include <string>

#include "board/grid.h"
#include "board/timing.h"
#include "gfx/graphics2.h"
#include "link/link.h"
#include "link/ws_url.h"
#include "net/protocol.h"
#include "play/online_match.h"
#include "shell/centred_text.h"
#include "shell/online_record.h"

namespace {

constexpr int CHOICE_SIZE = 4;
constexpr int LINE_SIZE = 1;
constexpr int CODE_TEXT_SIZE = 3;
constexpr int WAIT_SLICE_MS = 250;
constexpr int ENTER = 13;

void draw_screen(const online_record& r) {
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, 0, WINDOW_W - 1, WINDOW_H - 1);
    setcolor(WHITE);
    write_centred(STILL_ON_TEXT, SERIF_FONT, LINE_SIZE, STILL_ON_Y, SLATE);
    // A rated match has no code: the other player's name says which it is.
    const std::string which = r.code.empty() ? "against " + r.opponent : r.code;
    write_centred(which.c_str(), BOLD_MONO_FONT, CODE_TEXT_SIZE, KEPT_CODE_Y, SLATE);
    write_centred(RESUME_TEXT, SERIF_FONT, CHOICE_SIZE, RESUME_Y, SEA_GREEN);
    write_centred(RESIGN_TEXT, SERIF_FONT, CHOICE_SIZE, RESIGN_Y, SEA_GREEN);
    write_centred(RESUME_KEYS, SERIF_FONT, LINE_SIZE, RESUME_KEYS_Y, SLATE);
}

// The message lines under the choices, cleared and written.
void show_message(const std::string& first, const std::string& second = {}) {
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, RESUME_MESSAGE_Y, WINDOW_W - 1, RESUME_KEYS_Y - 1);
    setcolor(WHITE);
    if (!first.empty()) write_centred(first.c_str(), SERIF_FONT, LINE_SIZE, RESUME_MESSAGE_Y, SLATE);
    if (!second.empty()) write_centred(second.c_str(), SERIF_FONT, LINE_SIZE, RESUME_MESSAGE2_Y, SLATE);
}

// The next link event; nothing when Escape was typed first. Other keys and clicks are dropped.
std::optional<link_event> next_event() {
    for (;;) {
        if (std::optional<link_event> e = link_next()) return e;
        (void)delay_until_link(WAIT_SLICE_MS);
        (void)release_pending();
        while (key_queued())
            if (getch() == ESCAPE_KEY) return std::nullopt;
    }
}

// How a try to reach the match ended.
enum class reached { rejoined, gone, failed };
struct reach_result {
    reached what = reached::failed;
    net::notice state;  // rejoined: the match as the server holds it
};

// Connects to the match's server and rejoins with the token; a "failed" result has its
// message shown.
reach_result reach(const online_record& r) {
    show_message("Connecting to the server...");
    // The kept code names the instance that holds the match; the token alone does not.
    if (!link_open(shard_address(r.server, r.code.empty() ? r.shard : r.code))) {
        show_message("The kept server address is not one the game can use.");
        return {};
    }
    bool sent = false;
    for (;;) {
        const std::optional<link_event> e = next_event();
        if (!e) {
            link_close();
            show_message({});
            return {};
        }
        if (e->kind == link_event_kind::failed || e->kind == link_event_kind::closed) {
            link_close();
            show_message("The server cannot be reached; try again later.", e->text);
            return {};
        }
        if (e->kind == link_event_kind::opened && !sent) {
            net::request q;
            q.kind = net::request_kind::rejoin;
            q.token = r.token;
            link_send(net::format_request(q));
            sent = true;
            continue;
        }
        const std::optional<net::notice> n =
            e->kind == link_event_kind::message ? net::parse_notice(e->text) : std::nullopt;
        if (!n) continue;
        if (n->kind == net::notice_kind::refused) {
            if (n->why == net::refusal::bad_token) return {reached::gone, {}};
            link_close();
            show_message("The server refused (" + std::string(net::refusal_word(n->why)) +
                         "); try again later.");
            return {};
        }
        // A live match's state comes alone (or with the friend away); a finished one's is
        // followed at once by its end, which the match itself then shows.
        if (n->kind == net::notice_kind::state) return {reached::rejoined, *n};
    }
}

// How a match ended, as one line for this game's side: "Friend wins: you left the match."
std::string end_line(const net::notice& end, side mine) {
    const bool won = end.who == mine;
    std::string why;
    switch (end.reason) {
    case net::end_reason::goal: why = "by a goal"; break;
    case net::end_reason::lock: why = "by a locked ball"; break;
    case net::end_reason::stuck: why = won ? "your friend had no move" : "you had no move"; break;
    case net::end_reason::resign: why = won ? "your friend left the match" : "you left the match"; break;
    case net::end_reason::forfeit:
        why = won ? "your friend was away too long" : "you were away too long";
        break;
    case net::end_reason::expired: why = "nobody joined it in time"; break;
    }
    return std::string(won ? "You won: " : "Your friend won: ") + why + ".";
}

// Resigns a rejoined match and waits for its end; the line saying how it ended ("" when the
// link went first).
std::string resign_rejoined(side mine) {
    net::request q;
    q.kind = net::request_kind::resign;
    link_send(net::format_request(q));
    for (;;) {
        const std::optional<link_event> e = next_event();
        if (!e || e->kind != link_event_kind::message) return "";
        const std::optional<net::notice> n = net::parse_notice(e->text);
        if (n && n->kind == net::notice_kind::end) return end_line(*n, mine);
    }
}

// Says a last word about the match on the screen, for the banner's time or until a click
// or a key, then drops the record.
void close_record(const std::string& first, const std::string& second = {}) {
    show_message(first, second);
    (void)delay_until_input(BANNER_PAUSE_MS);
    (void)release_pending();
    while (key_queued()) (void)getch();
    forget_online_record();
}

}  // namespace

void resume_kept_match() {
    const std::optional<online_record> kept = read_online_record();
    if (!kept) return;
    draw_screen(*kept);
    const text_box resume = centred_box(RESUME_TEXT, SERIF_FONT, CHOICE_SIZE, RESUME_Y);
    const text_box resign = centred_box(RESIGN_TEXT, SERIF_FONT, CHOICE_SIZE, RESIGN_Y);
    for (;;) {
        // 1. A choice: a click on one, Enter or R; Escape leaves the match kept for later.
        enum { none, resuming, resigning } chosen = none;
        if (mouseup()) {
            const int x = mouseclickx(), y = mouseclicky();
            chosen = inside(resume, x, y) ? resuming : inside(resign, x, y) ? resigning : none;
        } else if (key_queued()) {
            const int c = getch();
            if (c == ESCAPE_KEY) return;
            chosen = c == ENTER ? resuming : c == 'r' || c == 'R' ? resigning : none;
        }
        if (chosen == none) continue;
        // 2. The server asked; what it answers decides.
        const reach_result r = reach(*kept);
        if (r.what == reached::failed) continue;
        if (r.what == reached::gone) {
            link_close();
            close_record("The server no longer holds this match: it is over.");
            return;
        }
        const online_seat seat{kept->server,        r.state.who, kept->token,    kept->code,
                               !kept->name.empty(), kept->name,  kept->opponent, kept->shard};
        if (chosen == resuming) {
            joc_online_resumed(shared_board(), seat, r.state.turns);
            forget_online_record();
            return;
        }
        const std::string how = resign_rejoined(seat.mine);
        link_close();
        if (how.empty()) {
            show_message("No answer from the server: the match is still kept.");
            continue;
        }
        close_record("The match is over.", how);
        return;
    }
}
