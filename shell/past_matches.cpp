// The list of past matches behind the online screen's "Past matches": asked of the server
// once on a connection of its own (the player told first, as the server lists only an
// identified player's matches), kept open while the list shows so that opening a match
// asks for its turns on it, and connected again when it was lost meanwhile.
#include "shell/past_matches.h"

#include <algorithm>
#include <ctime>

#include "board/match_texts.h"
#include "gfx/graphics2.h"
#include "link/link.h"
#include "play/leave_match.h"
#include "play/online_match.h"
#include "shell/online_screen.h"
#include "shell/online_wait.h"
#include "shell/player_file.h"
#include "shell/replay_screen.h"

namespace {

constexpr int TITLE_SIZE = 4;
constexpr int LINE_SIZE = 1;
constexpr int NOTE_Y = 610;  // a line under the page controls: why a match could not be opened
constexpr const char* OPEN_FAILED_TEXT = "That match could not be had from the server.";
constexpr const char* BROKEN_MATCH_TEXT = "The server's turns are not that match.";

// The arrow keys typed as characters for as long as the list shows.
struct arrow_keys_taken_here {
    arrow_keys_taken_here() { take_named_keys(true); }
    ~arrow_keys_taken_here() { take_named_keys(false); }
    arrow_keys_taken_here(const arrow_keys_taken_here&) = delete;
    arrow_keys_taken_here& operator=(const arrow_keys_taken_here&) = delete;
};

// A control of the list: the choices' colour, white text centred in it.
void draw_control(const text_box& b, const char* text) {
    setfillstyle(SOLID_FILL, SEA_GREEN);
    bar(b.left, b.top, b.right, b.bottom);
    setcolor(WHITE);
    setbkcolor(SEA_GREEN);
    settextstyle(SERIF_FONT, HORIZ_DIR, LINE_SIZE);
    outtextxy(b.left + (b.right - b.left + 1 - textwidth(text)) / 2,
              b.top + (b.bottom - b.top + 1 - textheight(text)) / 2, text);
    setbkcolor(SLATE);
}

// One page of the list, with the controls of the pages there are on either side and `note`
// under them.
void draw_page(const std::vector<net::notice>& past, int page, const std::string& note) {
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    write_centred(PAST_TITLE, SERIF_FONT, TITLE_SIZE, ONLINE_TITLE_Y, SLATE);
    draw_menu_control();
    settextstyle(SERIF_FONT, HORIZ_DIR, LINE_SIZE);
    setcolor(WHITE);
    setbkcolor(SLATE);
    const int first = page * PAST_PER_PAGE;
    const int count = static_cast<int>(past.size());
    for (int i = first; i < count && i < first + PAST_PER_PAGE; ++i) {
        const net::notice& p = past[static_cast<std::size_t>(i)];
        const int y = PAST_LINES_Y + (i - first) * PAST_MATCH_H;
        outtextxy(PAST_WHEN_X, y, ended_text(p.ended).c_str());
        outtextxy(PAST_NAME_X, y, opponent_text(p).c_str());
        outtextxy(PAST_RESULT_X, y + PAST_SECOND_ROW, result_text(p).c_str());
        outtextxy(PAST_RATED_X, y + PAST_SECOND_ROW, rated_text(p).c_str());
    }
    if (past.empty()) write_centred(NO_PAST_MATCH_TEXT, SERIF_FONT, LINE_SIZE, PAST_LINES_Y, SLATE);
    if (page > 0) draw_control(PAST_NEWER_CONTROL, PAST_NEWER_TEXT);
    if (first + PAST_PER_PAGE < count) draw_control(PAST_OLDER_CONTROL, PAST_OLDER_TEXT);
    const int pages = std::max(1, (count + PAST_PER_PAGE - 1) / PAST_PER_PAGE);
    setcolor(WHITE);
    const std::string at = "Page " + std::to_string(page + 1) + " of " + std::to_string(pages);
    write_centred(at.c_str(), SERIF_FONT, LINE_SIZE, PAST_PAGES_Y, SLATE);
    if (!note.empty()) write_centred(note.c_str(), SERIF_FONT, LINE_SIZE, NOTE_Y, SLATE);
    write_centred(PAST_KEYS, SERIF_FONT, LINE_SIZE, KEYS_LINE_Y, SLATE);
}

// The history asked for on the identified link and read to its end; nothing, the link
// closed and why on the message lines, when it cannot be had.
std::optional<std::vector<net::notice>> read_history() {
    net::request r;
    r.kind = net::request_kind::history;
    link_send(net::format_request(r));
    std::vector<net::notice> past;
    for (;;) {
        const std::optional<net::notice> notice = next_notice_or_close();
        if (!notice) return std::nullopt;
        const net::notice& n = *notice;
        if (n.kind == net::notice_kind::past) {
            if (past.size() < static_cast<std::size_t>(net::MAX_PAST_MATCHES)) past.push_back(n);
        } else if (n.kind == net::notice_kind::refused) {
            link_close();
            show_message(refusal_text(n.why));
            return std::nullopt;
        } else if (n.kind == net::notice_kind::history_end) {
            return past;
        }
    }
}

// The turns of past match `number`: asked on the link when it is up (`connected`), or on a
// new one, the player told again, when it is not or was lost meanwhile. Nothing when the
// server refuses, Escape ends the wait or the server cannot be had.
std::optional<std::vector<net::turn_steps>> fetch_turns(long number, const player_id& who, bool& connected) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!connected && !(connected = identify_player(who))) return std::nullopt;
        net::request r;
        r.kind = net::request_kind::replay;
        r.match = number;
        link_send(net::format_request(r));
        for (;;) {
            const server_answer a = next_notice();
            if (a.escaped) {
                link_close();
                connected = false;
                return std::nullopt;
            }
            if (!a.lost.empty()) {
                link_close();
                connected = false;
                break;
            }
            if (a.notice->kind == net::notice_kind::turns && a.notice->match == number)
                return a.notice->turns;
            if (a.notice->kind == net::notice_kind::refused) return std::nullopt;
        }
    }
    return std::nullopt;
}

// What a click or key of the list asks for.
enum class list_input { none, leave, newer, older, open };

// One poll of the input on a page of `shown` matches; the match clicked goes to `line`.
list_input poll_list(int shown, int& line) {
    if (mouseup()) {
        const int x = mouseclickx(), y = mouseclicky();
        if (on_menu_control(x, y)) return list_input::leave;
        if (inside(PAST_NEWER_CONTROL, x, y)) return list_input::newer;
        if (inside(PAST_OLDER_CONTROL, x, y)) return list_input::older;
        if (const std::optional<int> at = past_line_at(x, y, shown)) {
            line = *at;
            return list_input::open;
        }
        return list_input::none;
    }
    if (!key_queued()) return list_input::none;
    const int c = getch();
    return c == ESCAPE_KEY        ? list_input::leave
           : c == LEFT_ARROW_KEY  ? list_input::newer
           : c == RIGHT_ARROW_KEY ? list_input::older
                                  : list_input::none;
}

}  // namespace

void draw_past_matches_control() {
    const int colour = getcolor(), fill = getfillcolor(), background = getbkcolor();
    const int font = gettextfont(), size = gettextsize();
    draw_control(PAST_MATCHES_CONTROL, PAST_MATCHES_TEXT);
    setcolor(colour);
    setfillstyle(SOLID_FILL, fill);
    setbkcolor(background);
    settextstyle(font, HORIZ_DIR, size);
}

bool on_past_matches_control(int x, int y) { return inside(PAST_MATCHES_CONTROL, x, y); }

std::string ended_text(std::int64_t ended) {
    if (ended <= 0) return "";
    const std::time_t t = static_cast<std::time_t>(ended);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return "";
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local) ? text : "";
}

std::string result_text(const net::notice& past) {
    const char* how = "";
    switch (past.reason) {
    case net::end_reason::goal: how = "goal"; break;
    case net::end_reason::lock: how = "lock"; break;
    case net::end_reason::stuck: how = "no move"; break;
    case net::end_reason::resign: how = "resigned"; break;
    case net::end_reason::forfeit: how = "forfeit"; break;
    case net::end_reason::expired: how = "closed"; break;
    }
    return std::string(past.who == TOP_SIDE ? "top: " : "bottom: ") + (past.won ? "won (" : "lost (") + how +
           ")";
}

std::string opponent_text(const net::notice& past) {
    return "against " +
           (past.name.empty() ? std::string("friend") : fitted_label(past.name, PAST_NAME_WIDTH));
}

std::string rated_text(const net::notice& past) {
    if (!past.rated_match) return "unrated";
    if (!past.rating_known) return "rated";
    return "rated " + std::string(past.change < 0 ? "-" : "+") +
           std::to_string(past.change < 0 ? -past.change : past.change);
}

std::optional<int> past_line_at(int x, int y, int shown) {
    if (x < 0 || x >= WINDOW_W || y < PAST_LINES_Y - 3) return std::nullopt;
    const int line = (y - (PAST_LINES_Y - 3)) / PAST_MATCH_H;
    if (line >= shown || line >= PAST_PER_PAGE) return std::nullopt;
    return line;
}

std::optional<past_replay> past_match_replay(const net::notice& past,
                                             const std::vector<net::turn_steps>& turns,
                                             const std::string& my_name) {
    past_replay r;
    r.match.players = record_players::two_players;
    r.match.turns = turns;
    r.match.winner = past.won ? past.who : other_side(past.who);
    switch (past.reason) {
    case net::end_reason::goal: r.match.end = record_end::goal; break;
    case net::end_reason::lock: r.match.end = record_end::lock; break;
    case net::end_reason::stuck: r.match.end = record_end::stuck; break;
    case net::end_reason::resign: r.match.end = record_end::resign; break;
    case net::end_reason::forfeit: r.match.end = record_end::forfeit; break;
    case net::end_reason::expired: return std::nullopt;
    }
    // The record's own reader plays every turn by the rule book and checks the end.
    if (!parse_match_record(format_match_record(r.match)).match) return std::nullopt;
    r.view.mine = past.who;
    if (past.rated_match && !past.name.empty()) {
        r.view.my_name = my_name;
        r.view.their_name = past.name;
    }
    r.view.reason = online_end_reason(r.match.winner, past.reason, past.who);
    if (past.rating_known) r.view.rating_line = rating_change_text(past.rating, past.change);
    return r;
}

bool show_past_matches() {
    // 1. The player kept on this machine: never made here, since a list needs matches played.
    const kept_player kept = read_player_file();
    if (kept.state != player_state::whole) {
        show_message(kept.state == player_state::damaged ? "The player file " + kept.why
                                                         : "No past matches: none played as a player yet.",
                     {}, "\"Play anyone\" makes your player.");
        return false;
    }
    // 2. The list, from the server.
    draw_screen(WAIT_KEYS);
    if (!identify_player(kept.who)) return false;
    const std::optional<std::vector<net::notice>> past = read_history();
    if (!past) return false;
    bool connected = true;
    // 3. Its pages until Escape or "Menu"; a line opens its match in the replay.
    const arrow_keys_taken_here keys;
    const int count = static_cast<int>(past->size());
    const int last_page = std::max(0, (count - 1) / PAST_PER_PAGE);
    int page = 0;
    std::string note;
    draw_page(*past, page, note);
    for (;;) {
        int line = 0;
        const int shown = std::min(PAST_PER_PAGE, count - page * PAST_PER_PAGE);
        const list_input in = poll_list(shown, line);
        if (in == list_input::none) continue;
        if (in == list_input::leave) break;
        note.clear();
        if (in == list_input::newer) page = std::max(0, page - 1);
        if (in == list_input::older) page = std::min(last_page, page + 1);
        if (in == list_input::open) {
            const net::notice& chosen = (*past)[static_cast<std::size_t>(page * PAST_PER_PAGE + line)];
            const std::optional<std::vector<net::turn_steps>> turns =
                fetch_turns(chosen.match, kept.who, connected);
            const std::optional<past_replay> shown_match =
                turns ? past_match_replay(chosen, *turns, kept.who.name) : std::nullopt;
            if (shown_match) {
                replay_screen(shown_match->match, &shown_match->view);
                take_named_keys(true);  // the replay gave the arrow keys back as it ended
            } else {
                note = turns ? BROKEN_MATCH_TEXT : OPEN_FAILED_TEXT;
            }
        }
        draw_page(*past, page, note);
    }
    link_close();
    return true;
}
