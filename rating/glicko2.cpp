// Glicko-2 as Glickman's example works it, step by step: the ratings moved to the system's
// own scale, the estimated variance and improvement from the period's games, the new
// volatility by the Illinois method, then the new deviation and rating moved back.
#include "rating/glicko2.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double SCALE = 173.7178;        // the familiar scale's points per unit of Glicko-2's
constexpr double CENTRE = 1500;           // the familiar scale's rating of a newcomer
constexpr double CONVERGENCE = 0.000001;  // Glickman's epsilon for the volatility iteration
// The expected score kept this far from 0 and 1: a game between ratings thousands of points
// apart would otherwise weigh nothing and make the variance infinite.
constexpr double SURE_SCORE_MARGIN = 1e-12;

// g(phi): how much a game counts given how unsure the opponent's rating is.
double weight(double phi) { return 1 / std::sqrt(1 + 3 * phi * phi / (std::numbers::pi * std::numbers::pi)); }

// E: the expected score against an opponent at mu_j with deviation phi_j.
double expected(double mu, double mu_j, double phi_j) {
    const double e = 1 / (1 + std::exp(-weight(phi_j) * (mu - mu_j)));
    return std::fmin(std::fmax(e, SURE_SCORE_MARGIN), 1 - SURE_SCORE_MARGIN);
}

// Step 5: the new volatility, the root of Glickman's f by the Illinois method.
double new_volatility(double phi, double sigma, double v, double delta, double tau) {
    const double a = std::log(sigma * sigma);
    auto f = [&](double x) {
        const double ex = std::exp(x), d = phi * phi + v + ex;
        return ex * (delta * delta - phi * phi - v - ex) / (2 * d * d) - (x - a) / (tau * tau);
    };
    // 1. The bracket [A, B] round the root.
    double A = a, B;
    if (delta * delta > phi * phi + v) {
        B = std::log(delta * delta - phi * phi - v);
    } else {
        int k = 1;
        while (f(a - k * tau) < 0) ++k;
        B = a - k * tau;
    }
    // 2. Regula falsi, halving the kept end's value when the same end is kept twice.
    double fA = f(A), fB = f(B);
    while (std::fabs(B - A) > CONVERGENCE) {
        const double C = A + (A - B) * fA / (fB - fA), fC = f(C);
        if (fC * fB <= 0) {
            A = B;
            fA = fB;
        } else {
            fA /= 2;
        }
        B = C;
        fB = fC;
    }
    return std::exp(A / 2);
}

}  // namespace

glicko2_player glicko2_update(const glicko2_player& p, std::span<const glicko2_game> games, double tau) {
    // 1. Step 2: onto the Glicko-2 scale.
    const double mu = (p.rating - CENTRE) / SCALE, phi = p.deviation / SCALE;
    const double max_phi = GLICKO2_MAX_DEVIATION / SCALE;
    if (games.empty())
        return {p.rating, SCALE * std::fmin(std::sqrt(phi * phi + p.volatility * p.volatility), max_phi),
                p.volatility};
    // 2. Steps 3 and 4: the estimated variance v and improvement delta from the games.
    double inverse_v = 0, gain = 0;
    for (const glicko2_game& g : games) {
        const double mu_j = (g.opponent.rating - CENTRE) / SCALE, phi_j = g.opponent.deviation / SCALE;
        const double e = expected(mu, mu_j, phi_j), w = weight(phi_j);
        inverse_v += w * w * e * (1 - e);
        gain += w * (g.score - e);
    }
    const double v = 1 / inverse_v, delta = v * gain;
    // 3. Steps 5 to 7: volatility, the deviation before the period, the new deviation and rating.
    const double sigma = new_volatility(phi, p.volatility, v, delta, tau);
    const double phi_star = std::sqrt(phi * phi + sigma * sigma);
    const double new_phi = std::fmin(1 / std::sqrt(1 / (phi_star * phi_star) + 1 / v), max_phi);
    const double new_mu = mu + new_phi * new_phi * gain;
    // 4. Step 8: back onto the familiar scale.
    return {SCALE * new_mu + CENTRE, SCALE * new_phi, sigma};
}
