// A recorded match drawn again as the match drew it: the pitch, every turn in the style of
// the side that played it (a human's trail with its marks, the computer's played back), the
// turn to come as it began, and the result banner after the last turn. The replay screen
// shows these pictures; nothing here waits or reads input.
#pragma once

#include <string>

#include "board/sides.h"
#include "rules/match_record_file.h"

// A moment of a recorded match: `turns` whole turns played and `steps` steps of the next
// (0 at a turn's beginning; always 0 after the last turn).
struct replay_moment {
    int turns = 0;
    int steps = 0;
    bool operator==(const replay_moment&) const = default;
};

// How a past online match was shown by this game, for its replay: the side it played by
// hand (the other side's turns came over the link and were played back as the computer's
// are), the players' names as the labels of a rated match ("" for "You" and "Friend"), the
// reason under the result banner and the rating line under it ("" when none).
struct online_view {
    side mine = TOP_SIDE;
    std::string my_name, their_name;
    std::string reason;
    std::string rating_line;
};

// The match mode that played the record, which names its side labels and banners: online
// when `online` is given.
match_mode replay_mode(const recorded_match& m, const online_view* online = nullptr);

// The moment after `at`, a step at a time: the next step of the turn under way, or the
// beginning of the next turn once its last step is played; the end stays the end.
replay_moment next_step_moment(const recorded_match& m, replay_moment at);

// Draws the whole window as the match showed it at `at`, on the game's board (the board
// file is read again, as a match does when it starts, and the record's turns are played
// on it). A human turn is shown as it waited for its next step, the computer's after the
// steps it has played, and the last turn's moment with the banner of the result. False
// when the board file could not be read: its message is then on screen. A past online
// match is drawn as `online` says it was shown (the players' names set as the labels by
// the caller).
bool draw_match_moment(const recorded_match& m, replay_moment at, const online_view* online = nullptr);
