// The Elo fit: Newton's method on the log-likelihood of the Bradley-Terry model, in natural
// units (log-odds) and turned into Elo at the end.
#include "bench/elo_fit.h"

#include <cmath>
#include <utility>

namespace {

// Elo points of one unit of log-odds: 400 / ln 10.
const double ELO_PER_UNIT = 400.0 / std::log(10.0);
constexpr double Z_95 = 1.959964;
constexpr int MAX_NEWTON_STEPS = 1000;
constexpr double CONVERGED = 1e-12;  // largest change of a rating, in log-odds, at convergence
constexpr double MAX_STEP = 2.0;     // longest Newton step, in log-odds (about 350 Elo)

using matrix = std::vector<std::vector<double>>;

// Solves m x = rhs by Gauss-Jordan elimination with partial pivoting; m is positive
// definite here, so no pivot vanishes. Returns x; m and rhs are consumed.
std::vector<double> solve(matrix m, std::vector<double> rhs) {
    const std::size_t n = rhs.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t pivot = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        std::swap(m[c], m[pivot]);
        std::swap(rhs[c], rhs[pivot]);
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = m[r][c] / m[c][c];
            for (std::size_t k = c; k < n; ++k) m[r][k] -= f * m[c][k];
            rhs[r] -= f * rhs[c];
        }
    }
    for (std::size_t c = 0; c < n; ++c) rhs[c] /= m[c][c];
    return rhs;
}

// The probability that a player `diff` log-odds above another beats it.
double win_chance(double diff) { return 1.0 / (1.0 + std::exp(-diff)); }

// Players reachable from `from` along "scored against" edges, forward or backward.
std::vector<bool> reachable(int players, const std::vector<pair_score>& scores, int from, bool backward) {
    std::vector<bool> seen(static_cast<std::size_t>(players), false);
    std::vector<int> todo = {from};
    seen[static_cast<std::size_t>(from)] = true;
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        for (const pair_score& s : scores) {
            // An edge x -> y: x scored at least once against y.
            const bool a_scored = s.a_points > 0, b_scored = s.matches - s.a_points > 0;
            int next = -1;
            if (!backward) {
                if (s.a == at && a_scored) next = s.b;
                if (s.b == at && b_scored) next = s.a;
            } else {
                if (s.b == at && a_scored) next = s.a;
                if (s.a == at && b_scored) next = s.b;
            }
            if (next >= 0 && !seen[static_cast<std::size_t>(next)]) {
                seen[static_cast<std::size_t>(next)] = true;
                todo.push_back(next);
            }
        }
    }
    return seen;
}

}  // namespace

bool scores_connected(int players, const std::vector<pair_score>& scores) {
    if (players <= 1) return true;
    const std::vector<bool> forward = reachable(players, scores, 0, false);
    const std::vector<bool> backward = reachable(players, scores, 0, true);
    for (int p = 0; p < players; ++p)
        if (!forward[static_cast<std::size_t>(p)] || !backward[static_cast<std::size_t>(p)]) return false;
    return true;
}

elo_fit fit_elo(int players, const std::vector<pair_score>& given, int anchor, double virtual_draws) {
    elo_fit fit;
    std::vector<pair_score> scores;
    fit.matches.assign(static_cast<std::size_t>(players), 0);
    fit.points.assign(static_cast<std::size_t>(players), 0);
    for (const pair_score& s : given) {
        fit.matches[static_cast<std::size_t>(s.a)] += s.matches;
        fit.matches[static_cast<std::size_t>(s.b)] += s.matches;
        fit.points[static_cast<std::size_t>(s.a)] += s.a_points;
        fit.points[static_cast<std::size_t>(s.b)] += s.matches - s.a_points;
        if (s.matches == 0) continue;
        // Virtual draws enter the likelihood only; `matches` and `points` stay as played.
        pair_score t = s;
        t.a_points += virtual_draws / 2;
        scores.push_back(t);
    }
    std::vector<double> n_of(scores.size());
    for (std::size_t k = 0; k < scores.size(); ++k) n_of[k] = scores[k].matches + virtual_draws;
    // The condition for a finite maximum, with the virtual draws: only which side of a pair
    // scored anything matters.
    std::vector<pair_score> scored;
    for (std::size_t k = 0; k < scores.size(); ++k) {
        const bool a_scored = scores[k].a_points > 0, b_scored = n_of[k] - scores[k].a_points > 0;
        scored.push_back(
            {scores[k].a, scores[k].b, a_scored ? 1.0 : 0.0, (a_scored ? 1 : 0) + (b_scored ? 1 : 0)});
    }
    if (!scores_connected(players, scored)) return fit;
    // The free ratings: every player but the anchor, in log-odds.
    std::vector<int> free_index(static_cast<std::size_t>(players), -1);
    int free_count = 0;
    for (int p = 0; p < players; ++p)
        if (p != anchor) free_index[static_cast<std::size_t>(p)] = free_count++;
    std::vector<double> theta(static_cast<std::size_t>(players), 0.0);
    // The gradient and the information (minus the Hessian) of the log-likelihood at theta.
    auto derivatives = [&](std::vector<double>& gradient, matrix& information) {
        gradient.assign(static_cast<std::size_t>(free_count), 0.0);
        information.assign(static_cast<std::size_t>(free_count),
                           std::vector<double>(static_cast<std::size_t>(free_count), 0.0));
        for (std::size_t k = 0; k < scores.size(); ++k) {
            const pair_score& s = scores[k];
            const double p =
                win_chance(theta[static_cast<std::size_t>(s.a)] - theta[static_cast<std::size_t>(s.b)]);
            const double residual = s.a_points - n_of[k] * p, weight = n_of[k] * p * (1 - p);
            const int ia = free_index[static_cast<std::size_t>(s.a)],
                      ib = free_index[static_cast<std::size_t>(s.b)];
            if (ia >= 0) {
                gradient[static_cast<std::size_t>(ia)] += residual;
                information[static_cast<std::size_t>(ia)][static_cast<std::size_t>(ia)] += weight;
            }
            if (ib >= 0) {
                gradient[static_cast<std::size_t>(ib)] -= residual;
                information[static_cast<std::size_t>(ib)][static_cast<std::size_t>(ib)] += weight;
            }
            if (ia >= 0 && ib >= 0) {
                information[static_cast<std::size_t>(ia)][static_cast<std::size_t>(ib)] -= weight;
                information[static_cast<std::size_t>(ib)][static_cast<std::size_t>(ia)] -= weight;
            }
        }
    };
    std::vector<double> gradient;
    matrix information;
    // The log-likelihood is concave, so Newton's steps converge from 0 when a maximum exists.
    for (fit.iterations = 0; fit.iterations < MAX_NEWTON_STEPS; ++fit.iterations) {
        derivatives(gradient, information);
        std::vector<double> step = solve(information, gradient);
        // A step is cut to MAX_STEP at most, so that a long way from the maximum (a player who
        // lost all but one of many matches) Newton's method cannot overshoot it.
        double longest = 0;
        for (const double x : step) longest = std::fmax(longest, std::fabs(x));
        if (longest > MAX_STEP)
            for (double& x : step) x *= MAX_STEP / longest;
        double largest = 0;
        for (int p = 0; p < players; ++p) {
            const int i = free_index[static_cast<std::size_t>(p)];
            if (i < 0) continue;
            theta[static_cast<std::size_t>(p)] += step[static_cast<std::size_t>(i)];
            largest = std::fmax(largest, std::fabs(step[static_cast<std::size_t>(i)]));
        }
        if (largest < CONVERGED) break;
    }
    derivatives(gradient, information);
    fit.exists = true;
    fit.rating.assign(static_cast<std::size_t>(players), 0.0);
    fit.half_95.assign(static_cast<std::size_t>(players), 0.0);
    // The covariance of the ratings: the inverse of the information, a column at a time.
    const std::size_t n = static_cast<std::size_t>(players);
    fit.covariance.assign(n, std::vector<double>(n, 0.0));
    for (int q = 0; q < players; ++q) {
        const int j = free_index[static_cast<std::size_t>(q)];
        if (j < 0) continue;
        std::vector<double> unit(static_cast<std::size_t>(free_count), 0.0);
        unit[static_cast<std::size_t>(j)] = 1;
        const std::vector<double> column = solve(information, unit);
        for (int p = 0; p < players; ++p) {
            const int i = free_index[static_cast<std::size_t>(p)];
            if (i >= 0)
                fit.covariance[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)] =
                    ELO_PER_UNIT * ELO_PER_UNIT * column[static_cast<std::size_t>(i)];
        }
    }
    for (std::size_t p = 0; p < n; ++p) {
        fit.rating[p] = ELO_PER_UNIT * theta[p];
        fit.half_95[p] = Z_95 * std::sqrt(fit.covariance[p][p]);
    }
    return fit;
}

double difference_half_95(const elo_fit& fit, int a, int b) {
    const std::size_t i = static_cast<std::size_t>(a), j = static_cast<std::size_t>(b);
    const double variance = fit.covariance[i][i] + fit.covariance[j][j] - 2 * fit.covariance[i][j];
    return Z_95 * std::sqrt(std::fmax(0.0, variance));
}
