// The replay screen: a recorded match shown again a turn at a time, forward and back by
// keys or the controls under the pitch, or played on by itself at the computer's pace.
#pragma once

#include <string>

#include "play/match_replay.h"
#include "rules/match_record_file.h"

// Shows the match from its beginning until Escape or "Leave": Right or Left (or keypad 6
// or 4) a turn on or back, Home or End (keypad 7 or 1) its beginning or its end, Space (or
// P) plays it on a step every 400 ms or stops it. The controls ("|<", "<", "Play", ">",
// ">|", "Leave") do the same. Returns at
// once, after the message's few seconds, when the board file cannot be read. A past online
// match is shown as `online` says this game showed it, the names of a rated one as its labels.
void replay_screen(const recorded_match& m, const online_view* online = nullptr);

// The band under the pitch where the counter and the controls stand (rows inclusive): below
// the bottom goal's name (which ends at row 671), where an online match writes its status
// line and a match at this mouse draws nothing.
constexpr int REPLAY_BAND_TOP = 672;
constexpr int REPLAY_BAND_BOTTOM = 698;
// The controls' text row (18 rows high, their boxes 4 more each way, inside the band), and
// the counter's left edge ("Turn 3 of 12").
constexpr int REPLAY_CONTROL_Y = 676;
constexpr int REPLAY_COUNTER_X = 10;

// What a control of the band does.
enum class replay_control { none, first, back, play, next, last, leave };

// The control a click at (x, y) selects, none outside them.
replay_control replay_control_at(int x, int y);

// The counter's text at a moment: "Turn 3 of 12", counting the turns shown whole.
std::string replay_counter(int turns_shown, int turns);
