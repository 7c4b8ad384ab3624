// The levels' names and the choice of a level's turn on a board held as a value.
#include "ai/computer_levels.h"

#include "ai/path_search.h"
#include "ai/search_engine.h"
#include "ai/strong_search.h"
#include "board/grid.h"

namespace {

// The classic computer's turn on `position`, on a grid of points laid out from it: its
// search, and, when that finds nothing (or, as the strong computer's fallback, at once),
// the search with the refusal of points with one used segment lifted.
level_turn classic_turn(const value_board& position, bool refusal_first = true) {
    static punct grid[ROWS][COLS];
    fill_grid(grid, position);
    const int row = position.row(), col = position.col();
    const bool found = (refusal_first && search_path(grid, row, col).summary.dir != NO_PATH) ||
                       search_path(grid, row, col, step_rule::enter_closed).summary.dir != NO_PATH;
    if (!found) return {};
    level_turn t{true, {}};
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

level_turn choose_level_turn(computer_level level, const value_board& position,
                             std::span<const int> history) {
    (void)history;  // neither the classic nor the strong computer makes mistakes
    switch (level) {
    case computer_level::classic: return classic_turn(position);
    case computer_level::strong: {
        const strong_choice c = choose_strong_turn(position, AGAINST_HUMAN);
        if (c.found) return {true, c.steps};
        // A listing its cap ended proves nothing: the classic search with its refusal
        // lifted finds a turn whenever the rules leave one, as in the game.
        if (!c.own_turns_cut) return {};
        return classic_turn(position, false);
    }
    }
    return {};
}
