// The rating ladder's Elo fit on small tables whose maximum is known by hand, and on tables
// where there is none.
#include "bench/elo_fit.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Ratings are checked to a tenth of an Elo point: the hand-worked values are rounded to two
// decimals.
constexpr double TOLERANCE = 0.1;

struct known_fit {
    const char* what;
    int players;
    std::vector<pair_score> scores;
    int anchor;
    double virtual_draws;
    std::vector<double> rating;   // by hand
    std::vector<double> half_95;  // by hand; empty: not checked
};

// When the points of every pair are exactly what some ratings predict, those ratings are the
// maximum: 30 of 40 is odds of 3, 400 log10 3 = 190.85 Elo; 90 of 100 is odds of 9, twice
// that. Two players: the variance of the difference in log-odds is 1 / (n p (1 - p)) =
// 1 / 7.5, so half the interval is 1.96 * (400 / ln 10) / sqrt(7.5) = 124.33.
const known_fit KNOWN[] = {
    {"two players, 30 to 10", 2, {{0, 1, 30, 40}}, 1, 0, {190.85, 0}, {124.33, 0}},
    {"the same, the anchor the stronger", 2, {{0, 1, 30, 40}}, 0, 0, {0, -190.85}, {0, 124.33}},
    {"draws count as half: 20 won and 20 drawn of 40", 2, {{0, 1, 20 + 10, 40}}, 1, 0, {190.85, 0}, {}},
    {"a chain of odds 3, 3 and 9",
     3,
     {{0, 1, 30, 40}, {1, 2, 30, 40}, {0, 2, 90, 100}},
     2,
     0,
     {381.70, 190.85, 0},
     {}},
    {"the chain listed the other way round",
     3,
     {{1, 0, 10, 40}, {2, 1, 10, 40}, {2, 0, 10, 100}},
     2,
     0,
     {381.70, 190.85, 0},
     {}},
    {"a cycle of even scores", 3, {{0, 1, 5, 10}, {1, 2, 5, 10}, {2, 0, 5, 10}}, 0, 0, {0, 0, 0}, {}},
    // 10 of 10 and one virtual draw: 10.5 of 11, odds 21, 400 log10 21 = 528.89.
    {"every match won, one virtual draw", 2, {{0, 1, 10, 10}}, 1, 1, {528.89, 0}, {}},
};

TEST(EloFit, MatchesTheRatingsWorkedByHand) {
    for (const known_fit& k : KNOWN) {
        SCOPED_TRACE(k.what);
        const elo_fit fit = fit_elo(k.players, k.scores, k.anchor, k.virtual_draws);
        ASSERT_TRUE(fit.exists);
        ASSERT_EQ(fit.rating.size(), k.rating.size());
        for (std::size_t p = 0; p < k.rating.size(); ++p)
            EXPECT_NEAR(fit.rating[p], k.rating[p], TOLERANCE) << p;
        for (std::size_t p = 0; p < k.half_95.size(); ++p)
            EXPECT_NEAR(fit.half_95[p], k.half_95[p], TOLERANCE) << p;
    }
}

// At the maximum every player's points equal the points the ratings predict for it (the
// likelihood's gradient is zero): checked on a table that no ratings fit exactly.
TEST(EloFit, PredictsEveryPlayersPointsAtTheMaximum) {
    const std::vector<pair_score> scores = {{0, 1, 17, 25}, {0, 2, 21.5, 30}, {0, 3, 3, 12},
                                            {1, 2, 9, 20},  {1, 3, 2, 40},    {2, 3, 6.5, 15}};
    const elo_fit fit = fit_elo(4, scores, 1);
    ASSERT_TRUE(fit.exists);
    EXPECT_EQ(fit.rating[1], 0);
    std::vector<double> predicted(4, 0);
    for (const pair_score& s : scores) {
        const double p = 1 / (1 + std::pow(10.0, (fit.rating[s.b] - fit.rating[s.a]) / 400));
        predicted[s.a] += s.matches * p;
        predicted[s.b] += s.matches * (1 - p);
    }
    for (int p = 0; p < 4; ++p) EXPECT_NEAR(predicted[p], fit.points[p], 1e-6) << p;
    EXPECT_EQ(fit.matches, (std::vector<int>{67, 85, 65, 67}));
    // The anchor has no spread of its own; every other rating has one.
    EXPECT_EQ(fit.half_95[1], 0);
    for (int p : {0, 2, 3}) EXPECT_GT(fit.half_95[p], 0) << p;
}

// No finite maximum: one player won every match, a group beat the rest in every match, or a
// player never played. A virtual draw a pair mends the first two, not the last.
TEST(EloFit, FindsNoMaximumWhenAGroupScoredAllOrNothing) {
    struct no_fit {
        const char* what;
        int players;
        std::vector<pair_score> scores;
        bool mended_by_a_draw;
    };
    const no_fit CASES[] = {
        {"every match won", 2, {{0, 1, 10, 10}}, true},
        {"every match lost", 2, {{0, 1, 0, 10}}, true},
        {"two beat the third in every match", 3, {{0, 1, 5, 10}, {0, 2, 10, 10}, {1, 2, 10, 10}}, true},
        {"a player who never played", 3, {{0, 1, 5, 10}}, false},
        {"two pairs apart", 4, {{0, 1, 5, 10}, {2, 3, 5, 10}}, false},
    };
    for (const no_fit& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(fit_elo(c.players, c.scores, 0).exists);
        EXPECT_FALSE(scores_connected(c.players, c.scores));
        const elo_fit mended = fit_elo(c.players, c.scores, 0, 1);
        EXPECT_EQ(mended.exists, c.mended_by_a_draw);
        if (mended.exists) {
            for (double r : mended.rating) EXPECT_TRUE(std::isfinite(r));
        }
    }
}

// The interval of a difference is the rating's own when the other player is the anchor, the
// same whichever player is the anchor, and narrower than the two ratings' own when both are
// measured from a third player they were compared with only loosely.
TEST(EloFit, GivesTheIntervalOfADifference) {
    const elo_fit two = fit_elo(2, {{0, 1, 30, 40}}, 1);
    EXPECT_NEAR(difference_half_95(two, 0, 1), 124.33, TOLERANCE);
    EXPECT_NEAR(difference_half_95(two, 1, 0), 124.33, TOLERANCE);
    // Players 1 and 2 met often; player 0, the anchor, met them a few times.
    const std::vector<pair_score> scores = {{0, 1, 2, 10}, {0, 2, 1, 10}, {1, 2, 120, 200}};
    const elo_fit from_0 = fit_elo(3, scores, 0), from_2 = fit_elo(3, scores, 2);
    ASSERT_TRUE(from_0.exists && from_2.exists);
    for (const auto& [a, b] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}})
        EXPECT_NEAR(difference_half_95(from_0, a, b), difference_half_95(from_2, a, b), 1e-6) << a << b;
    EXPECT_LT(difference_half_95(from_0, 1, 2), from_0.half_95[1]);
    EXPECT_LT(difference_half_95(from_0, 1, 2), from_0.half_95[2]);
    // 120 of 200 alone would give 1.96 * 173.72 / sqrt(200 * 0.6 * 0.4) = 49.15; the few matches
    // against player 0 narrow it only a little.
    EXPECT_NEAR(difference_half_95(from_0, 1, 2), 49.15, 2.0);
    EXPECT_LT(difference_half_95(from_0, 1, 2), 49.15);
}

}  // namespace
