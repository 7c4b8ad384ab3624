// A match against a friend's game through the game's server: this game's turns are played
// with the mouse or the keys and sent, the friend's come back over the link and are replayed
// on the pitch as the computer's are, and the server, the referee, says how the match ends.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "board/grid.h"
#include "board/sides.h"
#include "net/protocol.h"

// This game's seat in a match the server has started: where the server is, the side this
// game plays and the secret token that lets it back in after a lost connection.
struct online_seat {
    std::string server;  // ws:// address
    side mine = TOP_SIDE;
    std::string token;
    std::string code;  // the room's code: its first letter names the instance a rejoin goes to
    // A match "Play anyone" made: rated, the players' names as the side labels (this game's
    // own first) and the new rating shown under the result.
    bool rated = false;
    std::string my_name{}, their_name{};
    // A rated match the shared queue made ("paired-on"): the letter of the instance that
    // hosts it, where every rejoin goes; "" when it is the server connected to.
    std::string shard{};
};

// The address the seat's rejoins go to: the server's, at the instance of the room code's
// first letter or of the seat's shard (a rated match hosted on another instance).
std::string seat_address(const online_seat& seat);

// Plays an online match over the link the seat was taken on, from the server's "start" to
// the end it reports; returns when the result has been shown, when the player has left
// (Escape, then "Yes": the match is resigned), or when the link stayed lost. The link is
// closed on return. The match is played on `board`, which the game's own turns play on too
// (the game's shared board).
void joc_online(const grid_board& board, const online_seat& seat);

// Plays on a match this game rejoined at start-up (its window was closed mid-match): the
// link is open and the server's "state" has been read, `turns` being every turn so far.
// They are played back on a fresh pitch; the match then goes on (or ends, when the server's
// next notice is its end) as joc_online's does.
void joc_online_resumed(const grid_board& board, const online_seat& seat,
                        const std::vector<net::turn_steps>& turns);

// The line below the pitch where an online match says that the friend is away or back, or
// that the link is being tried again: free space, clear of the labels and the goal.
constexpr int ONLINE_STATUS_X = 50;
constexpr int ONLINE_STATUS_Y = 672;
// How long a lost link is tried again (the server keeps a seat that long), and the pause
// between two tries.
constexpr int REJOIN_WINDOW_MS = 120000;
constexpr int REJOIN_RETRY_MS = 2000;
// The longest a connection attempt or the answer to a rejoin is waited for.
constexpr int LINK_ANSWER_MS = 10000;
// The pause before a turn the server could not store (its disk) is sent again.
constexpr int UNSTORED_RETRY_MS = 2000;

// Under a rated match's result banner: its rating line, centred on the pitch's middle in
// the free row between the dots of y 400 and 450 (font 1 size 1, 18 rows: 416-433), and
// the longest the server's "rated" after the end is waited for.
constexpr int RATING_LINE_Y = 416;
constexpr int RATED_WAIT_MS = 3000;
// The rating line's text, e.g. "Rating: 1512 (+12)".
std::string rating_change_text(int rating, int change);
// The rating the server said after the last match played, when it was rated and said one.
std::optional<int> rating_after_last_match();
// The rating line under the banner, white on the banner's red (the replay of a past match
// draws it again as the match did).
void draw_online_rating_line(const std::string& text);

// The reason under the banner of an online match's end, as the game that played `mine` says
// it: "The ball ended the turn in your goal.", "Friend left the match."
std::string online_end_reason(side winner, net::end_reason why, side mine);

// The texts of that line, and the reasons under a result banner the server's end gives.
constexpr const char* FRIEND_AWAY_TEXT = "Friend is away: waiting...";
constexpr const char* FRIEND_BACK_TEXT = "Friend is back.";
// The line while the friend is away and the server counts down to their forfeit.
std::string friend_countdown_text(int seconds);
constexpr const char* LINK_LOST_TEXT = "Connection lost: trying again...";
constexpr const char* LINK_BACK_TEXT = "Connected again.";
constexpr const char* UNSTORED_TEXT = "Server cannot save: trying again...";
constexpr const char* STORED_TEXT = "Server saved the turn.";
constexpr const char* LINK_GONE_REASON = "The connection did not come back: match lost.";
constexpr const char* BROKEN_REASON = "The server's match differs from this one.";
