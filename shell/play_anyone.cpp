// "Play anyone" and the leaderboard on the online screen: the player kept on disk (a key made
// once and a name asked once), told to the server on each connection, then the queue waited
// in until the server pairs this player with another, or the best players listed.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "board/match_texts.h"
#include "gfx/graphics2.h"
#include "link/link.h"
#include "net/protocol.h"
#include "play/online_match.h"
#include "shell/centred_text.h"
#include "shell/online_screen.h"
#include "shell/online_wait.h"
#include "shell/player_file.h"

namespace {

constexpr int ENTER = 13;
constexpr int BACKSPACE = 8;
constexpr int LINE_SIZE = 1;
constexpr int TITLE_SIZE = 4;
constexpr int WAIT_SLICE_MS = 250;

std::string rating_shown;  // the rating line of the choices, "" until the server says it
long rated_games = 0;      // the rated matches the server last said this player has

// The first line of a pasted text, its printable ASCII characters (spaces too) only.
std::string pasted_name(const std::string& text) {
    std::string line;
    for (char c : text) {
        if (c == '\n' || c == '\r') break;
        if (c >= ' ' && c <= '~') line += c;
    }
    return line;
}

// The name screen: typed or pasted on the code's line, taken on Enter when it can be used,
// otherwise why not under it. Nothing when Escape or "Menu" goes back.
std::optional<std::string> ask_name() {
    draw_screen(NAME_KEYS);
    std::string typed, why;
    ask_for_text(true);
    std::optional<std::string> taken;
    for (;;) {
        show_message(NAME_PROMPT, typed + "_", why);
        int c = 0;
        for (;;) {
            if (mouseup() && on_menu_control(mouseclickx(), mouseclicky())) {
                c = ESCAPE_KEY;
                break;
            }
            if (key_queued()) {
                c = getch();
                break;
            }
        }
        if (c == ESCAPE_KEY) break;
        if (c == ENTER) {
            const std::string name = trimmed_name(typed);
            why = name_problem(name);
            if (why.empty()) {
                taken = name;
                break;
            }
            continue;
        }
        if (c == BACKSPACE) {
            if (!typed.empty()) typed.pop_back();
        } else if (c == PASTE_KEY) {
            typed += pasted_name(clipboard_text());
        } else if (c >= ' ' && c <= '~') {
            typed += static_cast<char>(c);
        } else {
            continue;
        }
        if (typed.size() > NAME_TYPED_MAX) typed.resize(NAME_TYPED_MAX);
        why.clear();
    }
    ask_for_text(false);
    return taken;
}

// The player this game plays rated matches as: read from its file, the key made and kept
// on first use, the name asked once. Nothing, with why on screen, when the file cannot be
// used or written, or when the name was not given.
std::optional<player_id> this_player() {
    kept_player kept = read_player_file();
    if (kept.state == player_state::damaged) {
        // Never replaced: it may hold the only copy of a key with a rating.
        const std::string path = player_file_path();
        std::fprintf(stderr, "kalvora: %s %s; rated play is refused until it is moved away\n", path.c_str(),
                     kept.why.c_str());
        show_message("Rated play is refused: the player file " + kept.why, {},
                     fitted_address(path.empty() ? "(no file)" : path, WINDOW_W - 20));
        write_centred(MOVE_IT_AWAY_TEXT, SERIF_FONT, LINE_SIZE, REFUSED_WHY_Y, SLATE);
        return std::nullopt;
    }
    if (kept.state == player_state::absent) {
        kept.who.key = new_player_key();
        const std::string why = save_player_file(kept.who);
        if (!why.empty()) {
            show_message("The player file cannot be written:", {}, why);
            return std::nullopt;
        }
    }
    if (kept.who.name.empty()) {
        const std::optional<std::string> name = ask_name();
        if (!name) {
            draw_screen(WAIT_KEYS);
            show_message({});
            return std::nullopt;
        }
        kept.who.name = *name;
        const std::string why = save_player_file(kept.who);
        if (!why.empty()) {
            show_message("The player file cannot be written:", {}, why);
            return std::nullopt;
        }
    }
    return kept.who;
}

// Sends one request with no fields of its own.
void send_plain(net::request_kind kind) {
    net::request r;
    r.kind = kind;
    link_send(net::format_request(r));
}

// Leaves the queue: "unqueue", and its answer waited for a little before the link closes.
// A pairing that came first is resigned, so that the other player is not kept waiting.
void leave_queue() {
    send_plain(net::request_kind::unqueue);
    for (int waited = 0; waited < LINK_ANSWER_MS; waited += WAIT_SLICE_MS) {
        std::optional<link_event> e = link_next();
        if (!e) {
            delay(WAIT_SLICE_MS);
            continue;
        }
        if (e->kind != link_event_kind::message) break;
        const std::optional<net::notice> n = net::parse_notice(e->text);
        if (!n) continue;
        if (n->kind == net::notice_kind::unqueued) break;
        if (n->kind == net::notice_kind::paired) send_plain(net::request_kind::resign);
    }
    link_close();
}

}  // namespace

bool identify_player(const player_id& who) {
    net::request r;
    r.kind = net::request_kind::player;
    r.key = who.key;
    r.name = who.name;
    if (!connect_and_send(r)) return false;
    const std::optional<net::notice> rated = await_notice(net::notice_kind::rating);
    if (!rated) return false;
    rating_shown = rating_text(rated->rating, rated->games);
    rated_games = rated->games;
    return true;
}

bool tell_player_if_kept() {
    const kept_player kept = read_player_file();
    if (kept.state != player_state::whole) return true;
    net::request r;
    r.kind = net::request_kind::player;
    r.key = kept.who.key;
    r.name = kept.who.name;
    link_send(net::format_request(r));
    for (;;) {
        const std::optional<net::notice> notice = next_notice_or_close();
        if (!notice) return false;
        // A refusal (a server that cannot store now) leaves the match unnamed, not refused.
        if (notice->kind == net::notice_kind::rating || notice->kind == net::notice_kind::refused)
            return true;
    }
}

std::string waiting_text(long online, long waiting) {
    return "Players online: " + std::to_string(online) + "   waiting: " + std::to_string(waiting);
}

std::string rating_text(int rating, long games) {
    return "Your rating: " + std::to_string(rating) + " (" + std::to_string(games) + " rated matches)";
}

const std::string& rating_line() { return rating_shown; }

std::string own_place_text(long place, int rating) {
    if (place <= 0) return "You: no rated match yet";
    return "You: place " + std::to_string(place) + ", rating " + std::to_string(rating);
}

bool play_anyone() {
    // 1. Who plays, told to the server.
    const std::optional<player_id> who = this_player();
    if (!who) return false;
    draw_screen(WAIT_KEYS);
    if (!identify_player(*who)) return false;
    // 2. The queue, its counts shown as they come, until the server pairs this player.
    draw_screen(WAIT_KEYS);
    send_plain(net::request_kind::queue);
    show_message(QUEUE_TEXT);
    std::string counts;
    bool long_wait = false;  // told that nobody else waits: it stays said
    for (;;) {
        const server_answer a = next_notice();
        if (a.escaped) {
            leave_queue();
            draw_screen(WAIT_KEYS);
            show_message({});
            return false;
        }
        if (!a.lost.empty()) {
            link_close();
            show_message(a.lost);
            return false;
        }
        const net::notice& n = *a.notice;
        if (n.kind == net::notice_kind::waiting || n.kind == net::notice_kind::waiting_long) {
            if (n.kind == net::notice_kind::waiting) counts = waiting_text(n.online, n.waiting);
            long_wait = long_wait || n.kind == net::notice_kind::waiting_long;
            show_message(QUEUE_TEXT, {}, counts);
            if (long_wait) {
                write_centred(WAITING_LONG_FIRST, SERIF_FONT, LINE_SIZE, INVITE_Y, SLATE);
                write_centred(WAITING_LONG_SECOND, SERIF_FONT, LINE_SIZE, INVITE_LINK_Y, SLATE);
            }
        } else if (n.kind == net::notice_kind::refused) {
            link_close();
            show_message(refusal_text(n.why));
            return false;
        } else if (n.kind == net::notice_kind::paired) {
            // 3. The match, played as a friend's is, the names as its labels.
            show_message("Paired with " + n.name + " (rating " + std::to_string(n.rating) + ").", {},
                         "The match starts.");
            // A paired match has no room code: its rejoins go to this same server.
            online_seat seat{online_server(), n.who, n.token, ""};
            seat.rated = true;
            seat.my_name = who->name;
            seat.their_name = n.name;
            if (!start_and_play(seat, "")) return false;
            // The choices say the rating the match ended with, the next time they show.
            if (const std::optional<int> now = rating_after_last_match())
                rating_shown = rating_text(*now, rated_games + 1);
            return true;
        } else if (n.kind == net::notice_kind::paired_on) {
            // Made by the queue every instance shares: played on the instance of its letter,
            // reached by a rejoin with the token, as are its rejoins after a lost link.
            show_message("Paired with " + n.name + " (rating " + std::to_string(n.rating) + ").", {},
                         "Joining the match...");
            link_close();
            online_seat seat{online_server(), n.who, n.token, ""};
            seat.rated = true;
            seat.my_name = who->name;
            seat.their_name = n.name;
            seat.shard = std::string(1, n.shard);
            if (!rejoin_and_play(seat)) return false;
            if (const std::optional<int> now = rating_after_last_match())
                rating_shown = rating_text(*now, rated_games + 1);
            return true;
        }
    }
}

bool show_leaderboard() {
    // 1. The player told to the server (the list ends with its own place), then the list
    // asked for and read to its end.
    const std::optional<player_id> who = this_player();
    if (!who) return false;
    draw_screen(WAIT_KEYS);
    if (!identify_player(*who)) return false;
    send_plain(net::request_kind::leaderboard);
    std::vector<net::notice> leaders;
    std::optional<net::notice> own;
    for (;;) {
        const std::optional<net::notice> notice = next_notice_or_close();
        if (!notice) return false;
        const net::notice& n = *notice;
        if (n.kind == net::notice_kind::leader) {
            leaders.push_back(n);
        } else if (n.kind == net::notice_kind::place) {
            own = n;
        } else if (n.kind == net::notice_kind::refused) {
            link_close();
            show_message(refusal_text(n.why));
            return false;
        } else if (n.kind == net::notice_kind::leaders_end) {
            break;
        }
    }
    link_close();
    // 2. The best ones in columns, this player's place under them.
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, 0, WINDOW_W, WINDOW_H);
    setcolor(WHITE);
    write_centred(LEADERBOARD_TEXT, SERIF_FONT, TITLE_SIZE, ONLINE_TITLE_Y, SLATE);
    settextstyle(SERIF_FONT, HORIZ_DIR, LINE_SIZE);
    setbkcolor(SLATE);
    for (std::size_t i = 0; i < leaders.size() && i < static_cast<std::size_t>(LEADERS_SHOWN); ++i) {
        const net::notice& l = leaders[i];
        const int y = LEADERS_Y + static_cast<int>(i) * LEADER_LINE_H;
        outtextxy(LEADER_PLACE_X, y, (std::to_string(l.place) + ".").c_str());
        outtextxy(LEADER_RATING_X, y, std::to_string(l.rating).c_str());
        outtextxy(LEADER_NAME_X, y, fitted_label(l.name, LEADER_GAMES_X - LEADER_NAME_X - 10).c_str());
        outtextxy(LEADER_GAMES_X, y,
                  (std::to_string(l.games) + (l.games == 1 ? " match" : " matches")).c_str());
    }
    if (leaders.empty())
        write_centred("Nobody has played a rated match yet.", SERIF_FONT, LINE_SIZE, LEADERS_Y, SLATE);
    if (own)
        write_centred(own_place_text(own->place, own->rating).c_str(), SERIF_FONT, LINE_SIZE, OWN_PLACE_Y,
                      SLATE);
    write_centred(LEADERS_KEYS, SERIF_FONT, LINE_SIZE, KEYS_LINE_Y, SLATE);
    // 3. Until a key or a click.
    for (;;) {
        if (mouseup()) {
            (void)mouseclickx();
            (void)mouseclicky();
            break;
        }
        if (key_queued()) {
            (void)getch();
            break;
        }
    }
    return true;
}
