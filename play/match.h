// The two-player match, and what both kinds of match share: the set-up, the goal test,
// the result banner and the record of results.
#pragma once

#include <iterator>
#include <string>

#include "ai/computer_levels.h"
#include "board/sides.h"

// A match between two human players, from a fresh pitch to its result; returns when the
// result has been shown, when the players leave it (Escape, then "Yes"), or when the board
// file could not be read.
void joc();

// Set-up of a match of `mode`: a fresh pitch and board, the ball drawn on the centre point,
// the goals named. False when the board file could not be read: its message has been shown
// for a few seconds, and the caller returns at once.
bool start_match(match_mode mode);

// The picture of a match's start on the game's board: the pitch drawn (which reads the
// board file again), the ball on the centre point, the goals named. False when the board
// file could not be read: its message is then on screen. The replay starts from it too.
bool draw_match_start(match_mode mode);

// The goal test after a turn: the side whose goal line holds the ball, which has lost,
// or NO_SIDE when the ball stands on neither.
side goal_conceded();

// The result of a goal: the winner's banner, white on red, in size 4, with the goal it
// went in written under it, for 4000 ms.
void show_result(side winner, match_mode mode);

// Ends the match with its result: counts it in the record, then shows the winner's
// banner on red in the current drawing colour, in font 1 size 4, with the reason under it
// in size 1, for 4000 ms. Away from online play a "Play again" line stands under it: R or
// a click on it ends the pause at once and asks for the same kind of match again.
void end_match(side winner, match_mode mode, const std::string& reason);

// The result as end_match shows it away from online play, without the wait: the banner in
// the current drawing colour, the reason under it and "Play again" under them.
void draw_result(side winner, match_mode mode, const std::string& reason);

// True when the match just ended asked for another of its kind (R or "Play again").
bool rematch_asked();

// The "Play again" line under a result banner: centred, on the choices' colour, in the free
// row between the dots at y 350 and y 400; a click within its text box (and the slack
// around it) selects it.
constexpr const char* PLAY_AGAIN_TEXT = "Play again";
constexpr int PLAY_AGAIN_Y = 372;
constexpr int PLAY_AGAIN_SLACK = 3;

// What the record of a match keeps beyond its result.
struct match_facts {
    int hints = 0;       // hints shown
    int turns_back = 0;  // take-backs (each the computer's turn and the human's)
};
// The match being played, or the last one played.
const match_facts& facts_of_match();
// Matches whose board was read since the program started.
long matches_started();
// Counts a hint shown, and a take-back, in the match being played.
void count_hint();
void count_take_back();

// A match left before its result: against the computer it counts as lost, between two
// players it does not count; nor does one whose board file could not be read. (An online
// match left is resigned, and counted so.)
void count_match_left(match_mode mode);

// An online match this game resigned: counted as lost.
void count_resigned(match_mode mode);

// True once the match being played has its result (its banner may still be showing).
bool match_decided();

// Wins and losses of one kind of match, from the player's side.
struct wins_losses {
    int wins = 0;
    int losses = 0;
    friend bool operator==(const wins_losses&, const wins_losses&) = default;
};

// The number of computer levels, each with its place in the record.
constexpr int LEVEL_COUNT = static_cast<int>(std::size(COMPUTER_LEVELS));

// Every match's result, by kind: kept from run to run in the record file (the shell loads
// it at start and saves it after each result), so it counts every run's matches.
struct match_record {
    int top_wins = 0;  // two players: matches the top side (Player1) won
    int bottom_wins = 0;
    wins_losses against[LEVEL_COUNT];  // against each computer level, a match left counting as lost
    wins_losses online;                // this game's side online, a match resigned counting as lost
    friend bool operator==(const match_record&, const match_record&) = default;
};

// The record of every match counted.
const match_record& record_of_matches();
// Replaces the record, as the record file gives it at start-up.
void set_record_of_matches(const match_record& r);
// While set, called once a result has been counted in the record (nullptr: none).
void set_result_hook(void (*hook)());
