// The messages of an online match between a player's game and the server: one WebSocket
// text message each, lower-case ASCII words separated by single spaces. Both ends parse
// strictly: a message that is too long, has a stray byte, a word too many or too few, or a
// value out of range is refused whole, never half read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/sides.h"

namespace net {

// The longest message either end sends or accepts: a whole match's turns fit, since every
// segment of the grid is used once at most.
constexpr std::size_t MAX_MESSAGE = 2048;
// The most steps one turn can have: one per segment of the 15 by 11 grid (the board's
// GRID_SEGMENTS; protocol.cpp checks that the two agree).
constexpr std::size_t MAX_TURN_STEPS = 584;
// A room code: this many letters, read out to a friend.
constexpr std::size_t ROOM_CODE_LENGTH = 8;
// The letters of a room code: upper-case, without I, L and O, which look like 1 and 0.
constexpr std::string_view ROOM_CODE_LETTERS = "ABCDEFGHJKMNPQRSTUVWXYZ";
// A side's secret token: 128 random bits as 32 lower-case hexadecimal digits.
constexpr std::size_t TOKEN_LENGTH = 32;
// The most seconds a countdown notice says: the longest the server may wait for a side.
constexpr int MAX_COUNTDOWN_SECONDS = 86400;
// A player's key: 128 random bits the player's game keeps, as 32 lower-case hexadecimal
// digits (the same form as a token); the server keeps only its hash.
constexpr std::size_t PLAYER_KEY_LENGTH = 32;
// A display name: this many printable ASCII characters at least and at most.
constexpr std::size_t MIN_NAME_LENGTH = 3;
constexpr std::size_t MAX_NAME_LENGTH = 16;
// The highest rating a notice says: a rounded Glicko-2 rating is far below it in practice,
// and the server clamps to 0..MAX_RATING before sending.
constexpr int MAX_RATING = 9999;
// The largest count (games, places, players) a notice says.
constexpr long MAX_COUNT = 999999999;
// The most leaders a leaderboard lists.
constexpr int MAX_LEADERS = 100;
// The most past matches a player's history lists, newest first.
constexpr int MAX_PAST_MATCHES = 50;
// The latest moment a past match's end says, in seconds since 1970 (the year 2286).
constexpr std::int64_t MAX_ENDED = 9999999999;

// One turn as sent: its steps, each a direction 1..8 (clockwise from up, as on the board).
using turn_steps = std::vector<int>;

// What a player's game asks of the server.
enum class request_kind {
    create,       // "create": a new room; the creator plays the top side, moving first
    join,         // "join CODE": the second side of the room with that code
    rejoin,       // "rejoin TOKEN": back into the match the token belongs to, after a lost connection
    turn,         // "turn 3418": the side's whole turn, its steps as digits
    resign,       // "resign": the side leaves the match and loses it
    player,       // "player KEY NAME": who plays on this connection; registers a new key
    queue,        // "queue": wait in "Play anyone" to be paired with another player
    unqueue,      // "unqueue": leave the queue
    leaderboard,  // "leaderboard": the best players, then the asker's own place
    history,      // "history": the asker's last finished matches, newest first
    replay,       // "replay MATCH": the turns of one of them, by its number
};

// A request, parsed.
struct request {
    request_kind kind = request_kind::create;
    std::string code;   // join
    std::string token;  // rejoin
    turn_steps steps;   // turn
    std::string key;    // player
    std::string name;   // player
    long match = 0;     // replay: a match number from the history, 1..MAX_COUNT
};

// Why a match ended, as the server reports it.
enum class end_reason {
    goal,     // "goal": a turn ended with the ball on a goal line
    lock,     // "lock": the ball was left locked
    stuck,    // "stuck": the side to move cannot finish a turn
    resign,   // "resign": a side left the match
    forfeit,  // "forfeit": a side stayed away longer than the server waits
    expired,  // "expired": the room closed before anyone joined it; no result ("end - expired")
};

// Why the server refused a request. The connection stays open unless noted.
enum class refusal {
    malformed,       // "malformed": not a request (the server closes after repeated ones)
    no_room,         // "no-room": no open room has that code
    room_full,       // "room-full": the room has both its sides
    bad_token,       // "bad-token": no match has that token
    not_in_match,    // "not-in-match": a turn or resignation before creating or joining
    already_in,      // "already-in": this connection already plays a match
    not_your_turn,   // "not-your-turn": the other side is to move, or the match waits for it
    illegal_turn,    // "illegal-turn": the steps are not a whole legal turn from the position
    match_over,      // "match-over": the match has its result
    slow_down,       // "slow-down": too many requests; the server closes if they go on
    busy,            // "busy": the server holds as many rooms as it can
    unavailable,     // "unavailable": the server cannot store it now (its disk); try again later
    bad_name,        // "bad-name": a player's name is not 3..16 printable ASCII, unpadded
    bad_key,         // "bad-key": a player's key is not 32 lower-case hexadecimal digits
    not_identified,  // "not-identified": a queue or leaderboard request before "player"
    in_match,        // "in-match": a queue request from a connection that plays a match
    queued,          // "queued": already in the queue (or a create or join while queued)
    no_match,        // "no-match": the asker played no finished match of that number
};

// What the server tells a player's game.
enum class notice_kind {
    created,  // "created CODE TOKEN": the room is open; read the code out to a friend
    joined,   // "joined TOKEN": this game plays the bottom side of the room
    start,    // "start": both sides are in; the top side moves
    state,    // "state SIDE TURN...": after a rejoin, the side this game plays and every turn so far
    played,   // "played SIDE STEPS": a side's turn was accepted, sent to both sides
    away,     // "away SIDE": that side lost its connection; it may come back for a while
    back,     // "back SIDE": that side is connected again
    // "countdown SIDE SECONDS": that side, away, forfeits in SECONDS (1..MAX_COUNTDOWN_SECONDS,
    // no leading zero) unless it comes back; sent to the side still connected
    countdown,
    end,           // "end SIDE REASON": the match is over and SIDE won it; "end - expired": no result
    refused,       // "refused WHY": the last request was refused
    rating,        // "rating RATING GAMES": the answer to "player": its rating and rated matches
    waiting,       // "waiting ONLINE WAITING": players identified on the server, players queued
    waiting_long,  // "waiting-long": alone in the queue for two minutes; still queued
    unqueued,      // "unqueued": out of the queue
    paired,        // "paired SIDE TOKEN RATING NAME": a match made by the queue; "start" follows
    // "paired-on SHARD SIDE TOKEN RATING NAME": a match made by the queue and hosted on the
    // instance of that letter: rejoin it there (at "?shard=SHARD") with the token
    paired_on,
    rated,        // "rated RATING CHANGE": after a rated match's end, the new rating and change
    leader,       // "leader PLACE RATING GAMES NAME": one line of the leaderboard, best first
    place,        // "place PLACE RATING": the asker's place (0: no rated match yet)
    leaders_end,  // "leaders-end": the leaderboard is complete
    // "past MATCH ENDED SIDE won|lost REASON rated|friend RATING CHANGE NAME": one finished
    // match of the asker's, from its side; RATING and CHANGE "-" when not kept, NAME "-"
    // when the opponent is not known
    past,
    history_end,  // "history-end": the history is complete
    turns,        // "turns MATCH STEPS...": every turn of that match, the top side's first
};

// A notice, parsed.
struct notice {
    notice_kind kind = notice_kind::start;
    std::string code;   // created
    std::string token;  // created, joined
    // state (this game's side), played, away, back, countdown, end (the winner), past (the
    // asker's side)
    side who = NO_SIDE;
    std::vector<turn_steps> turns;         // state, turns: every accepted turn so far, top side's first
    turn_steps steps;                      // played
    end_reason reason = end_reason::goal;  // end, past
    refusal why = refusal::malformed;      // refused
    int seconds = 0;                       // countdown
    int rating = 0;                        // rating, paired (the opponent's), rated, leader, place, past
    long games = 0;                        // rating, leader
    long online = 0;                       // waiting
    long waiting = 0;                      // waiting
    long place = 0;                        // leader, place
    int change = 0;                        // rated, past: signed, -MAX_RATING..MAX_RATING
    std::string name;                      // paired (the opponent's), leader, past ("" not known)
    long match = 0;                        // past, turns: the match's number
    std::int64_t ended = 0;                // past: seconds since 1970 (0: not kept)
    bool won = false;                      // past
    bool rated_match = false;              // past
    bool rating_known = false;             // past: rating and change hold the asker's
    char shard = 0;                        // paired-on: the letter of the instance hosting the match
};

// A turn's steps written as digits 1..8 ("3418"), as requests, notices and the server's
// store keep them; nothing for an empty word, one too long or one with another byte.
std::optional<turn_steps> parse_turn_steps(std::string_view digits);
// The digits of a turn's steps, as parse_turn_steps reads them.
std::string format_turn_steps(const turn_steps& steps);

// Parses a request; nothing for anything that is not exactly one.
std::optional<request> parse_request(std::string_view text);
// Why a text that parse_request refuses is refused: bad_key or bad_name for a "player"
// request whose key or name is wrong, malformed for everything else.
refusal why_unparsed(std::string_view text);
// The text of a request, as parse_request reads it.
std::string format_request(const request& r);

// Parses a notice; nothing for anything that is not exactly one.
std::optional<notice> parse_notice(std::string_view text);
// The text of a notice, as parse_notice reads it. A state longer than MAX_MESSAGE cannot
// happen, since a whole match uses at most every segment once.
std::string format_notice(const notice& n);

// True for a well-formed room code: ROOM_CODE_LENGTH letters of ROOM_CODE_LETTERS.
bool is_room_code(std::string_view s);
// True for a well-formed token: TOKEN_LENGTH lower-case hexadecimal digits.
bool is_token(std::string_view s);
// True for a well-formed player key: PLAYER_KEY_LENGTH lower-case hexadecimal digits.
bool is_player_key(std::string_view s);
// True for a well-formed display name: MIN_NAME_LENGTH..MAX_NAME_LENGTH bytes of 0x20..0x7e,
// no space at either end.
bool is_player_name(std::string_view s);

// The word of a refusal ("not-your-turn"), and of an end reason ("goal").
std::string_view refusal_word(refusal r);
std::string_view end_reason_word(end_reason r);

}  // namespace net
