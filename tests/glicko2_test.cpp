// Glicko-2 against Glickman's worked example, and what the system must do at its edges.
#include "rating/glicko2.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// "Example of the Glicko-2 system": a player at 1500, RD 200, volatility 0.06, tau 0.5, who
// beats a player at 1400 (RD 30) and loses to players at 1550 (RD 100) and 1700 (RD 300).
const glicko2_player EXAMPLE_PLAYER{1500, 200, 0.06};
const std::vector<glicko2_game> EXAMPLE_GAMES{
    {{1400, 30, 0.06}, 1},
    {{1550, 100, 0.06}, 0},
    {{1700, 300, 0.06}, 0},
};

bool finite(const glicko2_player& p) {
    return std::isfinite(p.rating) && std::isfinite(p.deviation) && std::isfinite(p.volatility);
}

TEST(glicko2, gives_the_results_of_glickmans_worked_example) {
    const glicko2_player after = glicko2_update(EXAMPLE_PLAYER, EXAMPLE_GAMES, 0.5);
    // The paper prints 1464.06, 151.52 and 0.05999 from intermediate values rounded to four
    // places (mu' = -0.2069); worked without rounding the rating is 1464.0507, so it is held
    // to within 0.015 of the printed figure, the others to their printed places.
    EXPECT_NEAR(after.rating, 1464.06, 0.015);
    EXPECT_NEAR(after.deviation, 151.52, 0.005);
    EXPECT_NEAR(after.volatility, 0.059996, 0.000001);
}

TEST(glicko2, a_period_without_games_only_widens_the_deviation_up_to_a_newcomers) {
    const glicko2_player after = glicko2_update(EXAMPLE_PLAYER, {});
    EXPECT_EQ(after.rating, 1500);
    EXPECT_EQ(after.volatility, 0.06);
    // phi* of step 6: sqrt(phi^2 + sigma^2) on the system's own scale.
    EXPECT_NEAR(after.deviation, 173.7178 * std::sqrt(std::pow(200 / 173.7178, 2) + 0.06 * 0.06), 1e-9);
    glicko2_player idle = EXAMPLE_PLAYER;
    for (int period = 0; period < 1000; ++period) idle = glicko2_update(idle, {});
    EXPECT_EQ(idle.deviation, GLICKO2_MAX_DEVIATION);
}

TEST(glicko2, wins_raise_losses_lower_and_many_games_make_the_rating_surer) {
    const glicko2_player peer{1500, 200, 0.06};
    const std::vector<glicko2_game> win{{peer, 1}}, loss{{peer, 0}}, draw{{peer, 0.5}};
    EXPECT_GT(glicko2_update(peer, win).rating, 1500);
    EXPECT_LT(glicko2_update(peer, loss).rating, 1500);
    EXPECT_NEAR(glicko2_update(peer, draw).rating, 1500, 1e-9);
    // A hundred games, won and lost in turn against equals: the rating stays, the RD falls far.
    std::vector<glicko2_game> many;
    for (int i = 0; i < 100; ++i) many.push_back({peer, static_cast<double>(i % 2)});
    const glicko2_player after = glicko2_update(peer, many);
    EXPECT_NEAR(after.rating, 1500, 1);
    EXPECT_LT(after.deviation, 50);
    EXPECT_LT(after.deviation, glicko2_update(peer, win).deviation);
}

TEST(glicko2, ratings_thousands_of_points_apart_stay_finite) {
    const glicko2_player strong{5000, 30, 0.06}, weak{-2000, 350, 0.06}, unsure{1500, 350, 1.5};
    for (const glicko2_player& p : {strong, weak, unsure})
        for (const glicko2_player& q : {strong, weak, unsure})
            for (double score : {0.0, 0.5, 1.0}) {
                const std::vector<glicko2_game> games{{q, score}};
                const glicko2_player after = glicko2_update(p, games);
                EXPECT_TRUE(finite(after)) << p.rating << " against " << q.rating << " scoring " << score;
                EXPECT_GT(after.deviation, 0);
                EXPECT_LE(after.deviation, GLICKO2_MAX_DEVIATION);
            }
    // The surprise goes the right way even so.
    const std::vector<glicko2_game> upset{{strong, 1}};
    EXPECT_GT(glicko2_update(weak, upset).rating, weak.rating);
}

}  // namespace
