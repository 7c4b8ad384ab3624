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
constexpr text_box PAST_MATCHES_CONTROL{412, 6, 492, 40};
constexpr const char* PAST_MATCHES_TEXT = "History";
constexpr int PAST_MATCHES_KEY = 'h';

// The list: its title, then a match every PAST_MATCH_H pixels from PAST_LINES_Y, at most
// PAST_PER_PAGE on a page, each on two rows (font 1 size 1): when it ended and the opponent,
// then the side played with the result, and whether it was rated. A click within a match's
// rows opens it. Under them the page's place, the page controls and the keys.
constexpr const char* PAST_TITLE = "Past matches";
constexpr int PAST_LINES_Y = 80;
constexpr int PAST_MATCH_H = 46;
constexpr int PAST_SECOND_ROW = 20;  // the second row under the first
constexpr int PAST_PER_PAGE = 10;
constexpr int PAST_WHEN_X = 10, PAST_NAME_X = 210;     // the first row
constexpr int PAST_RESULT_X = 30, PAST_RATED_X = 300;  // the second
constexpr int PAST_NAME_WIDTH = 200;                   // the widest a name stands after "against "
constexpr int PAST_PAGES_Y = 575;
constexpr text_box PAST_NEWER_CONTROL{10, 570, 110, 598};
constexpr text_box PAST_OLDER_CONTROL{390, 570, 490, 598};
constexpr const char* PAST_NEWER_TEXT = "< Newer";
constexpr const char* PAST_OLDER_TEXT = "Older >";
constexpr const char* PAST_KEYS = "Click: replay   Left, Right: pages   Escape: back";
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

// The texts of a match's rows: when it ended in local time ("2027-01-02 05:49"; "" when the
// server did not keep it), the opponent ("against Bob", "against friend" when unknown), the
// side played and the result ("bottom: won (goal)", "top: lost (resigned)") and whether it
// was rated ("rated +12", "rated" when the change was not kept, "unrated").
std::string ended_text(std::int64_t ended);
std::string result_text(const net::notice& past);
std::string opponent_text(const net::notice& past);
std::string rated_text(const net::notice& past);

// The match of the page a click at (x, y) selects, 0 for the first; nothing off them
// (`shown` matches on the page).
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
