// Elo ratings fitted by maximum likelihood to the results of a round robin (the
// Bradley-Terry model on the Elo scale), with 95 % intervals from the observed information.
#pragma once

#include <string>
#include <vector>

// What one pair of players scored against each other: a's wins plus half its draws.
struct pair_score {
    int a, b;         // indices of the players
    double a_points;  // a's wins, each draw a half
    int matches;      // matches between them
};

// The fitted ratings, one entry a player.
struct elo_fit {
    bool exists = false;                          // the likelihood has a finite maximum (see fit_elo)
    std::vector<double> rating;                   // Elo, the anchor at 0
    std::vector<double> half_95;                  // half the width of the 95 % interval
    std::vector<std::vector<double>> covariance;  // of the ratings, in Elo squared (the anchor's 0)
    std::vector<int> matches;                     // matches each player played
    std::vector<double> points;                   // points each scored
    int iterations = 0;                           // Newton steps taken
};

// Half the width of the 95 % interval of the difference of two players' ratings: narrower than
// their own intervals when both are measured from a far anchor, and the same whichever player
// is the anchor.
double difference_half_95(const elo_fit& fit, int a, int b);

// Fits ratings to `scores` for `players` players, player `anchor` fixed at 0: the ratings r
// that maximise the likelihood of the points under P(a beats b) = 1 / (1 + 10^((r_b - r_a) / 400)),
// a draw counting as half a win for each. The maximum is finite only when no group of
// players scored everything against the rest, or nothing (the graph of "scored at least once
// against" is strongly connected); `virtual_draws` adds that many drawn matches to every pair
// that played, which makes it finite always (a player who won every match is then rated as
// if it had drawn one more). When there is no finite maximum `exists` is false and the
// ratings are empty. The interval of a rating is 1.96 standard errors, from the inverse of
// the observed information at the maximum (the anchor's is 0).
elo_fit fit_elo(int players, const std::vector<pair_score>& scores, int anchor, double virtual_draws = 0);

// True when, counting only pairs that played, every player scored at least once against a
// chain of players that leads to every other: the condition for a finite maximum.
bool scores_connected(int players, const std::vector<pair_score>& scores);
