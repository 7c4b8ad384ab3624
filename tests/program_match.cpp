// Matches between programs for the strong computer's tests and its match runner.
#include "tests/program_match.h"

#include <algorithm>
#include <chrono>

#include "ai/path_search.h"
#include "ai/turn_results.h"
#include "tests/reference_players.h"
#include "tests/reference_search.h"
#include "tests/two_turn_searcher.h"

namespace {

// The direction d seen in the mirror: up and down swap, across stays.
int mirrored(int d) {
    constexpr int FLIP[9] = {0, 5, 4, 3, 2, 1, 8, 7, 6};
    return FLIP[d];
}

int mirrored_row(int row) { return ROWS - 1 - row; }

// Plays the path from the ball with the turn rule: the landing point ends up touched.
void play_path(const std::vector<int>& dirs, std::string& steps) {
    for (int d : dirs) {
        steps.push_back(static_cast<char>('0' + d));
        take_step(d);
    }
}

// The classic computer's path for the side to move: its own search for the bottom side,
// the same search on the mirrored board for the top side. Empty when it has no move.
std::vector<int> classic_path(side mover) {
    if (mover == TOP_SIDE) mirror_board();
    std::vector<int> dirs;
    if (run_game_search())
        for (int i = 1; i <= Best[0].dir; ++i)
            dirs.push_back(mover == TOP_SIDE ? mirrored(Best[i].dir) : Best[i].dir);
    if (mover == TOP_SIDE) mirror_board();
    return dirs;
}

// The reference player a match player stands for.
bool is_reference(match_player p, reference_kind& kind) {
    switch (p) {
    case match_player::random: kind = reference_kind::random; return true;
    case match_player::greedy: kind = reference_kind::greedy; return true;
    case match_player::reach_two_turn: kind = reference_kind::reach_two_turn; return true;
    case match_player::three_turn: kind = reference_kind::three_turn; return true;
    default: return false;
    }
}

// A computer level's path for the side to move: the level plays the bottom side, so for the
// top side it plays on the mirrored board, and sees the match's steps so far mirrored too.
std::vector<int> level_path(computer_level level, side mover, const std::string& steps) {
    const bool top = mover == TOP_SIDE;
    std::vector<int> history;
    for (const char c : steps) history.push_back(top ? mirrored(c - '0') : c - '0');
    if (top) mirror_board();
    level_turn t = choose_level_turn(level, value_board_of(v, xm, ym), history);
    if (top) mirror_board();
    if (!t.found) return {};
    if (top)
        for (int& d : t.steps) d = mirrored(d);
    return t.steps;
}

// True when the side to move (the top one after an even number of turns) can win at once
// or cannot move: such an opening decides the match for whoever moves first.
bool opening_decides(int turns) {
    if (open_steps().empty()) return true;
    const bool top = turns % 2 == 0;
    const side_rules rules = {top ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW, top ? TOP_GOAL_ROW : BOTTOM_GOAL_ROW,
                              false};
    value_board b = strong_detail::at_turn_start(value_board_of(v, xm, ym));
    std::int64_t steps = 0;
    return strong_detail::find_winning_turn(b, rules, 10'000'000, steps) == strong_detail::turn_search::found;
}

// Plays a few random turns from the shipped board, none of them ending the match (and, when
// `quiet`, leaving no win at once to the side to move); tries again from the start until
// such an opening is found.
void play_opening(int turns, std::mt19937& rng, match_record& m, bool quiet) {
    for (;;) {
        load_shipped_board();
        m.steps.clear();
        bool ok = true;
        for (int t = 0; t < turns && ok; ++t)
            ok = play_human_turn(human_policy::random, t % 2 == 0 ? 1 : 2, rng, m.steps) && !ball_in_goal();
        if (ok && !(quiet && opening_decides(turns))) return;
    }
}

}  // namespace

void mirror_board() {
    for (int r = 0; r < ROWS / 2; ++r)
        for (int c = 0; c < COLS; ++c) std::swap(v[r][c], v[mirrored_row(r)][c]);
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            punct& p = v[r][c];
            int flags[9];
            for (int d = 1; d <= 8; ++d) flags[d] = p.getV(d);
            for (int d = 1; d <= 8; ++d) p.setV(flags[mirrored(d)], d);
            if (is_point_of_play(r, c)) p.setY(CELL * r);
        }
    place_ball(mirrored_row(xm), ym);
}

std::string broken_turn_rule(const std::vector<int>& dirs) {
    if (dirs.empty()) return "a turn of no steps";
    if (dirs.size() >= PATH_ENTRIES) return "a turn longer than any path";
    // As a path record, checked by the rules of a turn (no point refused).
    elem path[PATH_ENTRIES];
    int r = xm, c = ym;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        const int d = dirs[i];
        path[i + 1] = {r, c, d};
        if (d < 1 || d > 8) break;  // path_error names it
        r += dl[d];
        c += dc[d];
    }
    path[0] = {r, c, static_cast<int>(dirs.size())};
    return reference::path_error(path, xm, ym, false);
}

match_record play_program_match(match_player top, match_player bottom, std::uint32_t seed, int opening_turns,
                                const strong_limits& limits, int time_repeats) {
    return play_program_match(top, bottom, seed, opening_turns, limits, limits, time_repeats, false, false);
}

namespace {

// Whether an answer from the position on b wins at once for the side under `rules`: every
// turn walked, no cap that matters.
bool answer_wins(value_board& b, const side_rules& rules) {
    std::int64_t steps = 0;
    return strong_detail::find_winning_turn(b, rules, INT64_MAX, steps) == strong_detail::turn_search::found;
}

}  // namespace

bool safety_audit(const std::vector<int>& dirs, int attacked_row, bool opponent_is_human) {
    using namespace strong_detail;
    const int defended_row = attacked_row == TOP_GOAL_ROW ? BOTTOM_GOAL_ROW : TOP_GOAL_ROW;
    const side_rules mover = {attacked_row, defended_row, false};
    const side_rules answerer = {defended_row, attacked_row, opponent_is_human};
    value_board b = at_turn_start(value_board_of(v, xm, ym));
    const int start = b.ball;
    // 1. The move played.
    int at = start;
    for (const int d : dirs) {
        use_segment(b, at, d);
        at += step_offset(d);
    }
    const bool landing_was_touched = b.touched[at];
    b.ball = at;
    b.touched[at] = true;
    const bool played_gives = answer_wins(b, answerer);
    b.touched[at] = landing_was_touched;
    b.ball = start;
    const int landing = at;
    const bool landing_locked = ball_locked(b, landing);
    at = start;
    for (const int d : dirs) {
        free_segment(b, at, d);
        at += step_offset(d);
    }
    const bool decided = landing_outcome(mover, row_of(landing), landing_locked) != outcome::open;
    if (!played_gives || decided) return false;
    // 2. Any other result that keeps the mover in the match and leaves no winning answer.
    turn_list all;
    std::int64_t steps = 0;
    list_turns(b, attacked_row, {100'000'000, INT64_MAX}, all, steps);
    for (const turn_result& r : all.results) {
        if (landing_outcome(mover, row_of(r.landing), r.locked) != outcome::open) continue;
        play_result(b, all, r);
        const bool gives = answer_wins(b, answerer);
        take_back_result(b, all, r, start);
        if (!gives) return true;
    }
    return false;
}

namespace {

// A match between any two entrants: the body of every play_program_match.
match_record play_match(const match_entrant& top, const match_entrant& bottom, std::uint32_t seed,
                        int opening_turns, const strong_limits& top_limits,
                        const strong_limits& bottom_limits, int time_repeats, bool audit,
                        bool quiet_opening) {
    match_record m;
    std::mt19937 rng(seed);
    play_opening(opening_turns, rng, m, quiet_opening);
    m.turns = opening_turns;
    side mover = opening_turns % 2 == 0 ? TOP_SIDE : BOTTOM_SIDE;
    for (; m.turns < MATCH_TURN_LIMIT; ++m.turns, mover = other_side(mover)) {
        const match_entrant& entrant = mover == TOP_SIDE ? top : bottom;
        const match_player who = entrant.who;
        const std::size_t steps_before = m.steps.size();
        std::string note;
        const match_player other = (mover == TOP_SIDE ? bottom : top).who;
        reference_kind kind{};
        if (who == match_player::defend) {
            // The human: its own lock test ends the match against it.
            if (!play_top_human_turn(human_policy::defend, rng, m.steps)) {
                m.winner = other_side(mover);
                m.how = "lock";
                break;
            }
        } else {
            if (open_steps().empty()) {
                m.winner = other_side(mover);
                m.how = "lock";
                break;
            }
            std::vector<int> dirs;
            if (who == match_player::classic) {
                dirs = classic_path(mover);
            } else if (who == match_player::two_turn) {
                std::int64_t steps = 0;
                dirs = two_turn_searcher_path(mover == BOTTOM_SIDE ? TOP_GOAL_ROW : BOTTOM_GOAL_ROW, steps);
            } else if (is_reference(who, kind) || who == match_player::level) {
                if (who == match_player::level) {
                    dirs = level_path(entrant.level, mover, m.steps);
                } else {
                    // Each turn its own seed, from the match's seed and the turn's number.
                    reference_work work;
                    const std::uint64_t turn_seed =
                        (std::uint64_t{seed} << 16) ^ static_cast<unsigned>(m.turns);
                    dirs = reference_turn(kind, value_board_of(v, xm, ym),
                                          mover == BOTTOM_SIDE ? TOP_GOAL_ROW : BOTTOM_GOAL_ROW, turn_seed,
                                          work);
                }
                const std::string broken = dirs.empty() ? "" : broken_turn_rule(dirs);
                if (!broken.empty() && m.illegal.empty()) m.illegal = broken;
                if (!broken.empty()) dirs.clear();
            } else {
                const strong_limits& limits = mover == TOP_SIDE ? top_limits : bottom_limits;
                const strong_rules rules = {mover == BOTTOM_SIDE ? TOP_GOAL_ROW : BOTTOM_GOAL_ROW,
                                            other == match_player::defend};
                // Timed `time_repeats` times (the median kept); every repeat must choose alike.
                std::vector<double> ms;
                strong_choice choice{};
                for (int k = 0; k < std::max(1, time_repeats); ++k) {
                    const auto t0 = std::chrono::steady_clock::now();
                    const strong_choice again = choose_strong_turn(value_board_of(v, xm, ym), rules, limits);
                    const auto t1 = std::chrono::steady_clock::now();
                    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
                    if (k > 0 && (again.steps != choice.steps || again.nodes != choice.nodes) &&
                        m.illegal.empty())
                        m.illegal = "a repeated choice on the same position differs";
                    choice = again;
                }
                std::sort(ms.begin(), ms.end());
                const bool gave = audit && choice.found &&
                                  safety_audit(choice.steps, rules.attacked_row, rules.opponent_is_human);
                m.strong_moves.push_back({choice.nodes, choice.depth, choice.budget_tripped,
                                          choice.own_turns_cut, choice.listings_cut, choice.refuted_moves,
                                          choice.safe_moves, choice.unchecked_moves, gave,
                                          ms[ms.size() / 2]});
                note = " value " + std::to_string(choice.value) + ", " + std::to_string(choice.depth) +
                       " turns looked ahead, " + std::to_string(choice.nodes) + " steps";
                if (choice.found) {
                    dirs = choice.steps;
                    const std::string broken = broken_turn_rule(dirs);
                    if (!broken.empty() && m.illegal.empty()) m.illegal = broken;
                    if (!broken.empty()) dirs.clear();
                }
            }
            if (dirs.empty()) {
                m.winner = other_side(mover);
                m.how = "no move";
                break;
            }
            play_path(dirs, m.steps);
        }
        m.log.push_back(std::string(mover == TOP_SIDE ? "top " : "bottom ") + m.steps.substr(steps_before) +
                        " to (" + std::to_string(xm) + ", " + std::to_string(ym) + ")" + note);
        if (ball_in_goal()) {
            m.winner = xm == TOP_GOAL_ROW ? BOTTOM_SIDE : TOP_SIDE;
            m.how = "goal";
            ++m.turns;
            break;
        }
    }
    if (m.winner == NO_SIDE) m.how = "turn limit";
    return m;
}

}  // namespace

match_record play_program_match(match_player top, match_player bottom, std::uint32_t seed, int opening_turns,
                                const strong_limits& top_limits, const strong_limits& bottom_limits,
                                int time_repeats, bool audit, bool quiet_opening) {
    return play_match({top}, {bottom}, seed, opening_turns, top_limits, bottom_limits, time_repeats, audit,
                      quiet_opening);
}

match_record play_program_match(const match_entrant& top, const match_entrant& bottom, std::uint32_t seed,
                                int opening_turns, bool quiet_opening) {
    return play_match(top, bottom, seed, opening_turns, {}, {}, 1, false, quiet_opening);
}
