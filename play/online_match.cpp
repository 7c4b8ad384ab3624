// The online match: one loop plays this game's turns; the link's notices come in through
// its handler, which runs wherever the match stands (the turn waiting for a click, the
// wait for the friend), so a friend's turn, a friend away or back, a lost link
// and the server's end are all answered as they come.
#include "play/online_match.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "board/grid.h"
#include "board/match_texts.h"
#include "board/pitch.h"
#include "board/timing.h"
#include "board/turn_replay.h"
#include "gfx/graphics2.h"
#include "link/link.h"
#include "link/ws_url.h"
#include "net/protocol.h"
#include "play/human_move.h"
#include "play/leave_match.h"
#include "play/match.h"
#include "rules/turn_rules.h"

namespace {

// One wait for the friend between two looks at the match.
constexpr int WAIT_SLICE_MS = 250;
// The pause after each step of a resumed match's earlier turns: quick, since they are the
// match as it was, not moves coming in.
constexpr int PLAY_BACK_PAUSE_MS = 40;
constexpr int STATUS_SIZE = 1;

// Thrown out of the match, from the link handler, when it is over.
struct match_over {
    net::notice end;
};
// Thrown when the link could not be had back within the rejoin window.
struct link_gone {};
// Thrown when the server's match and this game's disagree (a turn that cannot be played
// here, a turn of this game refused): nothing sensible is left to play.
struct match_broken {};

// The match as this game knows it.
struct match_state {
    grid_board board{};  // the board the match is played on
    online_seat seat;
    match_mode mode = ONLINE_AS_TOP;
    std::vector<net::turn_steps> turns;  // every turn the server accepted, the top side's first
    net::turn_steps sent;                // this game's turn sent and not yet accepted
    bool waiting_for_acceptance = false;
    int resend_in = 0;      // ms until the sent turn goes again, when the server could not store it
    bool resent = false;    // it went again, and its acceptance is still to come
    bool in_turn = false;   // this game's turn is being played
    bool finished = false;  // the match has its end (or cannot go on)
    std::vector<net::turn_steps> earlier;  // a resumed match's turns, played back at its start
};

match_state m;
std::optional<int> rating_after;  // the server's "rated" after the last match, if it said one

side mine() { return m.seat.mine; }
side friend_side() { return other_side(m.seat.mine); }
side to_move() { return m.turns.size() % 2 == 0 ? TOP_SIDE : BOTTOM_SIDE; }

// The status line below the pitch, written over whatever it said before.
void show_status(const char* text) {
    const int colour = getcolor(), font = gettextfont(), size = gettextsize(), background = getbkcolor();
    settextstyle(SERIF_FONT, HORIZ_DIR, STATUS_SIZE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, ONLINE_STATUS_Y, WINDOW_W - 1, ONLINE_STATUS_Y + textheight(text) - 1);
    setcolor(WHITE);
    setbkcolor(SLATE);
    outtextxy(ONLINE_STATUS_X, ONLINE_STATUS_Y, text);
    setcolor(colour);
    setfillstyle(SOLID_FILL, colour);
    setbkcolor(background);
    settextstyle(font, HORIZ_DIR, size);
}

// Clicks and keys made while no turn of this game was listening: dropped. (No poll: the
// wait before it has handled the window's events.)
void drop_input() {
    (void)release_pending();
    while (key_queued()) (void)getch();
}

// True when `steps` are a whole legal turn of side `s` from the ball's point, by the rules
// the server judges with. The server has checked the turn; this keeps a faulty one from
// reaching the board.
bool playable(const net::turn_steps& steps, side s) {
    value_board b = value_board_of(m.board);
    return play_turn(b, s, steps).verdict != turn_verdict::illegal;
}

// The friend's turn on the board and on screen, with its label on the highlight and a
// pause after every step, as the computer's turn is played.
void replay_friend_turn(const net::turn_steps& steps) {
    if (!playable(steps, friend_side())) throw match_broken{};
    draw_side_labels(friend_side(), m.mode);
    replay_turn(m.board, steps);
}

void send_turn(const net::turn_steps& steps) {
    net::request r;
    r.kind = net::request_kind::turn;
    r.steps = steps;
    link_send(net::format_request(r));
}

// A turn the server accepted: this game's own coming back, or the friend's to replay.
void turn_accepted(const net::notice& n) {
    if (n.who != to_move()) throw match_broken{};
    if (n.who == mine()) {
        if (!m.waiting_for_acceptance || n.steps != m.sent) throw match_broken{};
        m.waiting_for_acceptance = false;
        if (m.resend_in > 0 || m.resent) show_status(STORED_TEXT);
        m.resend_in = 0;
        m.resent = false;
    } else {
        replay_friend_turn(n.steps);
    }
    m.turns.push_back(n.steps);
}

// The server's account after a rejoin: the same turns as this game's, or this game's sent
// turn accepted meanwhile, or a turn of the friend's played meanwhile.
void catch_up(const net::notice& n) {
    if (n.who != mine() || n.turns.size() < m.turns.size() ||
        !std::equal(m.turns.begin(), m.turns.end(), n.turns.begin()))
        throw match_broken{};
    for (std::size_t i = m.turns.size(); i < n.turns.size(); ++i) {
        net::notice played;
        played.kind = net::notice_kind::played;
        played.who = to_move();
        played.steps = n.turns[i];
        if (played.who == mine() && (!m.waiting_for_acceptance || m.in_turn)) throw match_broken{};
        turn_accepted(played);
    }
    // A turn sent but never received is sent again (now, not after a pause for the disk).
    m.resend_in = 0;
    if (m.waiting_for_acceptance) send_turn(m.sent);
}

// The next link event, waiting for it at most `limit` milliseconds of the rejoin window
// (counted in `waited`); clicks and keys meanwhile are dropped.
std::optional<link_event> next_event(int& waited, int limit) {
    for (;;) {
        if (std::optional<link_event> e = link_next()) return e;
        if (waited >= limit) return std::nullopt;
        const int slice = std::min(WAIT_SLICE_MS, limit - waited);
        waited += slice - delay_until_link(slice);
        drop_input();
    }
}

void handle_notice(const net::notice& n);

// The link was lost: it is tried again for as long as the server keeps the seat, each try
// a connection and a rejoin with the token. Throws link_gone when the window has passed.
void rejoin() {
    show_status(LINK_LOST_TEXT);
    int waited = 0;
    while (waited < REJOIN_WINDOW_MS) {
        if (!link_open(seat_address(m.seat))) throw link_gone{};
        const int answer_by = std::min(REJOIN_WINDOW_MS, waited + LINK_ANSWER_MS);
        std::optional<link_event> e = next_event(waited, answer_by);
        if (e && e->kind == link_event_kind::opened) {
            net::request r;
            r.kind = net::request_kind::rejoin;
            r.token = m.seat.token;
            link_send(net::format_request(r));
            // The answer: the match as it stands, or its end; other notices may come first.
            const int state_by = std::min(REJOIN_WINDOW_MS, waited + LINK_ANSWER_MS);
            while ((e = next_event(waited, state_by)) && e->kind == link_event_kind::message) {
                const std::optional<net::notice> n = net::parse_notice(e->text);
                if (!n) continue;
                if (n->kind == net::notice_kind::state) {
                    show_status(LINK_BACK_TEXT);
                    catch_up(*n);
                    return;
                }
                if (n->kind == net::notice_kind::refused) throw link_gone{};  // the seat is gone
                handle_notice(*n);
            }
        }
        link_close();
        const int pause = std::min(REJOIN_RETRY_MS, REJOIN_WINDOW_MS - waited);
        if (pause > 0) delay(pause);
        waited += pause;
    }
    throw link_gone{};
}

void handle_notice(const net::notice& n) {
    switch (n.kind) {
    case net::notice_kind::played: turn_accepted(n); break;
    case net::notice_kind::end: throw match_over{n};
    case net::notice_kind::away:
        if (n.who == friend_side()) show_status(FRIEND_AWAY_TEXT);
        break;
    case net::notice_kind::back:
        if (n.who == friend_side()) show_status(FRIEND_BACK_TEXT);
        break;
    case net::notice_kind::countdown:
        if (n.who == friend_side()) show_status(friend_countdown_text(n.seconds).c_str());
        break;
    case net::notice_kind::refused:
        // This game sends only what the rules allow when they allow it: a turn refused
        // means the two matches differ. Other refusals (slow-down) change nothing.
        if (n.why == net::refusal::illegal_turn || n.why == net::refusal::not_your_turn) throw match_broken{};
        if (n.why == net::refusal::match_over) throw match_broken{};
        // Not stored, so neither played nor relayed: the same turn goes again shortly.
        if (n.why == net::refusal::unavailable && m.waiting_for_acceptance) {
            show_status(UNSTORED_TEXT);
            m.resend_in = UNSTORED_RETRY_MS;
        }
        break;
    case net::notice_kind::state: catch_up(n); break;
    case net::notice_kind::created:
    case net::notice_kind::joined:
    case net::notice_kind::start: break;
    // The player's rating, the queue, the leaderboard and the history are told outside a match.
    case net::notice_kind::rating:
    case net::notice_kind::waiting:
    case net::notice_kind::waiting_long:
    case net::notice_kind::unqueued:
    case net::notice_kind::paired:
    case net::notice_kind::rated:
    case net::notice_kind::leader:
    case net::notice_kind::place:
    case net::notice_kind::leaders_end:
    case net::notice_kind::paired_on:
    case net::notice_kind::past:
    case net::notice_kind::history_end:
    case net::notice_kind::turns: break;
    }
}

// The link handler: every pending event, as the match stands.
void on_link() {
    while (std::optional<link_event> e = link_next()) {
        if (e->kind == link_event_kind::message) {
            if (const std::optional<net::notice> n = net::parse_notice(e->text)) handle_notice(*n);
        } else if (e->kind == link_event_kind::closed || e->kind == link_event_kind::failed) {
            rejoin();
        }
    }
}

// The handler set for as long as it lives, however the match ends.
struct link_handler_set {
    link_handler_set() { set_link_handler(on_link); }
    ~link_handler_set() { set_link_handler(nullptr); }
    link_handler_set(const link_handler_set&) = delete;
    link_handler_set& operator=(const link_handler_set&) = delete;
};

// The reason under the banner of the server's end.
std::string end_reason_text(const net::notice& end) { return online_end_reason(end.who, end.reason, mine()); }

// True when the last turn decided the match on the board: the server's end comes next.
bool decided_on_board() {
    return goal_line_side(*m.board.row) != NO_SIDE || ball_locked(m.board.grid(), m.board.ball());
}

// A resumed match's turns so far, both sides', played back quickly on the fresh pitch.
void play_back_earlier_turns() {
    for (const net::turn_steps& steps : m.earlier) {
        if (!playable(steps, to_move())) throw match_broken{};
        draw_side_labels(to_move(), m.mode);
        replay_turn(m.board, steps, PLAY_BACK_PAUSE_MS);
        m.turns.push_back(steps);
    }
}

// The server's "rated" after a rated match's end, waited for a little: it comes right
// after the end. Nothing when it does not come.
std::optional<net::notice> await_rated() {
    int waited = 0;
    while (std::optional<link_event> e = next_event(waited, RATED_WAIT_MS)) {
        if (e->kind != link_event_kind::message) return std::nullopt;
        const std::optional<net::notice> n = net::parse_notice(e->text);
        if (n && n->kind == net::notice_kind::rated) return n;
    }
    return std::nullopt;
}

// The rating line under the banner, as the server said it.
void draw_rating_line(const net::notice& rated) {
    draw_online_rating_line(rating_change_text(rated.rating, rated.change));
}

// 1. A fresh pitch (with a resumed match's turns on it); the top side moves first. 2. This
// game's turns played and sent, the friend's waited for (the handler replays them). 3. The
// end as the server says it.
void play_online_match() {
    if (!start_match(m.mode)) return;
    try {
        play_back_earlier_turns();
        link_handler_set handler;
        for (;;) {
            if (to_move() == mine() && !m.waiting_for_acceptance && !decided_on_board()) {
                drop_input();
                m.in_turn = true;
                (void)fac_mutare(mine(), m.mode);  // a lock's verdict is the server's too
                m.in_turn = false;
                m.sent = turn_steps_played();
                m.waiting_for_acceptance = true;
                send_turn(m.sent);
            } else {
                // The friend's label lights up while the friend is to move; after a turn that
                // decided the match it stays as the turn left it, the server's end to come.
                if (to_move() == friend_side() && !decided_on_board())
                    draw_side_labels(friend_side(), m.mode);
                const int slept = WAIT_SLICE_MS - delay_until_link(WAIT_SLICE_MS);
                drop_input();
                if (m.resend_in > 0 && (m.resend_in -= slept) <= 0 && m.waiting_for_acceptance) {
                    m.resent = true;
                    send_turn(m.sent);
                }
            }
        }
    } catch (const match_over& over) {
        m.finished = true;
        // A rated match's new rating stands under the banner, drawn first since the banner
        // then waits.
        if (m.seat.rated && over.end.reason != net::end_reason::expired) {
            if (const std::optional<net::notice> rated = await_rated()) {
                draw_rating_line(*rated);
                rating_after = rated->rating;
            }
        }
        link_close();
        setcolor(WHITE);
        if (over.end.reason == net::end_reason::goal) play_sound(sound_event::goal);
        if (over.end.reason == net::end_reason::lock || over.end.reason == net::end_reason::stuck)
            play_sound(sound_event::lock);
        end_match(over.end.who, m.mode, end_reason_text(over.end));
    } catch (const link_gone&) {
        m.finished = true;
        link_close();
        setcolor(WHITE);
        end_match(friend_side(), m.mode, LINK_GONE_REASON);
    } catch (const match_broken&) {
        m.finished = true;
        link_close();
        setcolor(WHITE);
        show_banner("Match stopped", BROKEN_REASON);
    }
}

// Plays the match of `seat` from the turns in `earlier`, as joc_online and
// joc_online_resumed say.
void play_from(const grid_board& board, const online_seat& seat,
               const std::vector<net::turn_steps>& earlier) {
    m = match_state{};
    rating_after.reset();
    m.board = board;
    m.seat = seat;
    m.mode = seat.mine == TOP_SIDE ? ONLINE_AS_TOP : ONLINE_AS_BOTTOM;
    m.earlier = earlier;
    if (seat.rated) set_player_names(seat.my_name, seat.their_name);
    play_leavable_match(play_online_match, m.mode);
    set_player_names("", "");
    // Left with Escape before the end: the match is resigned, and lost.
    if (!m.finished) {
        net::request r;
        r.kind = net::request_kind::resign;
        link_send(net::format_request(r));
        count_resigned(m.mode);
    }
    link_close();
}

}  // namespace

std::string friend_countdown_text(int seconds) {
    return "Friend is away: they forfeit in " + std::to_string(seconds) + " s.";
}

std::string rating_change_text(int rating, int change) {
    return "Rating: " + std::to_string(rating) + " (" + (change < 0 ? "-" : "+") +
           std::to_string(change < 0 ? -change : change) + ")";
}

std::optional<int> rating_after_last_match() { return rating_after; }

std::string online_end_reason(side winner, net::end_reason why, side mine) {
    const side loser = other_side(winner);
    const bool me = loser == mine;
    const match_mode mode = mine == TOP_SIDE ? ONLINE_AS_TOP : ONLINE_AS_BOTTOM;
    switch (why) {
    case net::end_reason::goal: return goal_reason(loser, mode);
    case net::end_reason::lock: return lock_reason(loser, mode);
    case net::end_reason::stuck: return me ? "You have no move." : "Friend has no move.";
    case net::end_reason::resign: return me ? "You left the match." : "Friend left the match.";
    case net::end_reason::forfeit:
        return me ? "You were away too long: the match is forfeited."
                  : "Friend was away too long: the match is forfeited.";
    case net::end_reason::expired: return "The match closed before it started.";
    }
    return {};
}

void draw_online_rating_line(const std::string& text) {
    settextstyle(SERIF_FONT, HORIZ_DIR, STATUS_SIZE);
    setcolor(WHITE);
    setbkcolor(RED);
    outtextxy((WINDOW_W - textwidth(text.c_str())) / 2, RATING_LINE_Y, text.c_str());
    setbkcolor(SLATE);
}

std::string seat_address(const online_seat& seat) {
    return shard_address(seat.server, seat.code.empty() ? seat.shard : seat.code);
}

void joc_online(const grid_board& board, const online_seat& seat) { play_from(board, seat, {}); }

void joc_online_resumed(const grid_board& board, const online_seat& seat,
                        const std::vector<net::turn_steps>& turns) {
    play_from(board, seat, turns);
}
