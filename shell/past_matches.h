// The online screen's list of the player's past matches: the last 50 the server kept for
// this player, newest first, a page at a time, each opened in the replay as the match
// showed it at this game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "play/match_replay.h"
#include "rules/match_record_file.h"
#include "shell/centred_text.h"

// The control on the online screen's choices that opens the list: in the free band at the
// top right, as "Menu" stands at the top left, and the key that does the same.
constexpr text_box PAST_MATCHES_CONTROL{392, 6, 492, 40};
constexpr const char* PAST_MATCHES_TEXT = "Past matches";
constexpr int PAST_MATCHES_KEY = 'h';

// The list: the title, then a line a match from PAST_LINES_Y, PAST_LINE_H apart, at most
// PAST_PER_PAGE on a page, in columns (when, side, result, opponent, rated); a click within
// a line's row opens its match. Under them the page controls and the keys.
constexpr int PAST_LINES_Y = 80;
constexpr int PAST_LINE_H = 24;
constexpr int PAST_PER_PAGE = 20;
constexpr int PAST_WHEN_X = 10, PAST_SIDE_X = 132, PAST_RESULT_X = 190, PAST_NAME_X = 300, PAST_RATED_X = 414;
constexpr int PAST_PAGES_Y = 575;
constexpr text_box PAST_NEWER_CONTROL{10, 570, 110, 598};
constexpr text_box PAST_OLDER_CONTROL{390, 570, 490, 598};
constexpr const char* PAST_NEWER_TEXT = "< Newer";
constexpr const char* PAST_OLDER_TEXT = "Older >";
constexpr const char* PAST_KEYS = "Click a match: replay   Left, Right: page   Escape: back";
constexpr const char* NO_PAST_MATCH_TEXT = "No finished online match yet.";

// Draws the "Past matches" control, the drawing state set back.
void draw_past_matches_control();
// True for a click or tap on it.
bool on_past_matches_control(int x, int y);

// Connects, tells the server who plays here, and lists this player's past matches until
// Escape or "Menu"; a click on one shows it in the replay, then the list again. False, with
// why on the online screen's message lines, when the list could not be had (no player kept
// yet, the server unreachable or refusing).
bool show_past_matches();

// The texts of a line: when the match ended in local time ("2027-01-02 05:49"; "" when the
// server did not keep it), the side played, the result ("won (goal)", "lost (resigned)"),
// the opponent ("friend" when unknown) and whether it was rated ("rated +12", "rated",
// "unrated").
std::string ended_text(std::int64_t ended);
std::string result_text(const net::notice& past);
std::string opponent_text(const net::notice& past);
std::string rated_text(const net::notice& past);

// The line of the page a click at (x, y) selects, 0 for the first; nothing off the lines
// (`shown` lines on the page).
std::optional<int> past_line_at(int x, int y, int shown);

// A past match as the replay shows it: its turns and result from the server, the view of
// this game that played `past.who` (named `my_name` when rated). Nothing when the turns do
// not make the match the line says, by the rules.
struct past_replay {
    recorded_match match;
    online_view view;
};
std::optional<past_replay> past_match_replay(const net::notice& past,
                                             const std::vector<net::turn_steps>& turns,
                                             const std::string& my_name);
