// The levels' names and the choice of a level's turn on a board held as a value.
#include "ai/computer_levels.h"

#include <iterator>

#include "ai/path_search.h"
#include "ai/search_engine.h"
#include "ai/strong_search.h"
#include "ai/weak_levels.h"
#include "board/grid.h"

namespace {

// The classic computer's turn on `position`, on a grid of points laid out from it: its
// search, and, when that finds nothing (or, as the strong computer's fallback, at once),
// the search with the refusal of points with one used segment lifted.
level_turn classic_turn(const value_board& position, bool refusal_first = true) {
    punct grid[ROWS][COLS];  // every field the search reads is laid out by fill_grid
    fill_grid(grid, position);
    const int row = position.row(), col = position.col();
    std::int64_t nodes = 0;
    const auto search = [&](step_rule rule) {
        const search_result r = search_path(grid, row, col, rule);
        nodes += r.nodes;
        return r.summary.dir != NO_PATH;
    };
    const bool found = (refusal_first && search(step_rule::avoid_closed)) || search(step_rule::enter_closed);
    if (!found) return {false, {}, nodes};
    level_turn t{true, {}, nodes};
    for (int i = 1; i <= Best[0].dir; ++i) t.steps.push_back(Best[i].dir);
    return t;
}

}  // namespace

const char* level_name(computer_level level) {
    for (const level_name_entry& e : COMPUTER_LEVELS)
        if (e.level == level) return e.name;
    return "?";
}

std::optional<computer_level> level_named(std::string_view name) {
    for (const level_name_entry& e : COMPUTER_LEVELS)
        if (name == e.name) return e.level;
    return std::nullopt;
}

computer_level next_level(computer_level level) {
    constexpr std::size_t count = std::size(COMPUTER_LEVELS);
    for (std::size_t i = 0; i < count; ++i)
        if (COMPUTER_LEVELS[i].level == level) return COMPUTER_LEVELS[(i + 1) % count].level;
    return DEFAULT_LEVEL;
}

std::string level_names_listed() {
    constexpr std::size_t count = std::size(COMPUTER_LEVELS);
    std::string names;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) names += i + 1 == count ? " or " : ", ";
        names += COMPUTER_LEVELS[i].name;
    }
    return names;
}

namespace {

// A choice that found nothing after a listing its cap ended proves nothing: the classic
// search with its refusal lifted finds a turn whenever the rules leave one, as in the game.
level_turn or_classic_fallback(level_turn t, bool listing_cut, const value_board& position) {
    if (t.found || !listing_cut) return t;
    level_turn fallback = classic_turn(position, false);
    fallback.nodes += t.nodes;
    return fallback;
}

level_turn strong_level_turn(const value_board& position, const strong_limits& limits) {
    const strong_choice c = choose_strong_turn(position, AGAINST_HUMAN, limits);
    return or_classic_fallback({c.found, c.steps, c.nodes}, c.own_turns_cut, position);
}

level_turn weak_level_turn(const value_board& position, std::span<const int> history,
                           const weak_style& style) {
    const weak_choice c = choose_weak_turn(position, history, style);
    return or_classic_fallback({c.found, c.steps, c.nodes}, c.listing_cut, position);
}

}  // namespace

level_turn choose_level_turn(computer_level level, const value_board& position,
                             std::span<const int> history) {
    // Only the weak levels read the history: the others make no mistakes to draw.
    switch (level) {
    case computer_level::beginner: return weak_level_turn(position, history, BEGINNER_STYLE);
    case computer_level::easy: return weak_level_turn(position, history, EASY_STYLE);
    case computer_level::classic: return classic_turn(position);
    case computer_level::hard: return strong_level_turn(position, HARD_LIMITS);
    case computer_level::strong: return strong_level_turn(position, {});
    }
    return {};
}
