// Glickman's Glicko-2 rating system ("Example of the Glicko-2 system", 2013): a player's
// rating, its deviation (how unsure the rating is) and volatility (how erratic the player
// is), updated once a rating period from the games played in it.
#pragma once

#include <span>

// A player as the system knows them, on the familiar scale (1500 for a newcomer).
struct glicko2_player {
    double rating = 1500;
    double deviation = 350;  // RD
    double volatility = 0.06;
};

// One game of the period: the opponent as they stood at its start, and the score (1 a win,
// 0.5 a draw, 0 a loss).
struct glicko2_game {
    glicko2_player opponent;
    double score = 0;
};

// The system's constant tau, which bounds how fast volatility changes (Glickman: 0.3 to 1.2).
constexpr double GLICKO2_TAU = 0.5;
// The deviation of a player nobody knows: no deviation grows past it.
constexpr double GLICKO2_MAX_DEVIATION = 350;

// The player after a rating period with these games: steps 2 to 8 of Glickman's example,
// the new volatility found by the Illinois method. With no games only the deviation grows.
glicko2_player glicko2_update(const glicko2_player& p, std::span<const glicko2_game> games,
                              double tau = GLICKO2_TAU);
