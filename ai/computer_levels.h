// The computers a match against the computer can be played against, weakest first, by the
// names the menu, the settings file, the command line and the page know them by; and the
// one entry that chooses a level's turn on a board held as a value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/strong_search.h"
#include "rules/value_board.h"

// The levels, weakest first. beginner and easy look one turn ahead and misjudge (seeded by the
// match's steps, ai/weak_levels.h); classic is the seed's search over continuous moves; hard is
// the strong look-ahead cut short (HARD_LIMITS); strong is the whole of it.
enum class computer_level { beginner, easy, classic, hard, strong };

// Every level, weakest first, with its name.
struct level_name_entry {
    computer_level level;
    const char* name;
};
inline constexpr level_name_entry COMPUTER_LEVELS[] = {
    {computer_level::beginner, "beginner"}, {computer_level::easy, "easy"},
    {computer_level::classic, "classic"},   {computer_level::hard, "hard"},
    {computer_level::strong, "strong"},
};

// The level a match against the computer is played at unless the player chose another.
constexpr computer_level DEFAULT_LEVEL = computer_level::classic;

// The level after `level`, weakest to strongest and then round: the menu's switch.
computer_level next_level(computer_level level);

// The names of every level, weakest first, as "beginner, easy, classic, hard or strong".
std::string level_names_listed();

// The name of a level.
const char* level_name(computer_level level);
// The level of a name, or nothing when no level has it.
std::optional<computer_level> level_named(std::string_view name);

// A level's turn: the steps (directions 1..8, from the ball), or none when it has no turn
// it can finish.
struct level_turn {
    bool found = false;
    std::vector<int> steps;
    std::int64_t nodes = 0;  // the work the choice counted: its search's steps or nodes
};

// The turn `level` plays on `position` as the game's computer: the bottom side, attacking
// the top goal, against a human. `history` is every step played in the match so far, in
// order (a level that makes mistakes draws them from it, so a replayed match plays the
// same). Deterministic: the same position and history always give the same turn.
level_turn choose_level_turn(computer_level level, const value_board& position, std::span<const int> history);

// The hard level's work bounds: the strong look-ahead, its own turn and the answer to it only,
// within a budget a hundredth of the strong computer's.
constexpr strong_limits HARD_LIMITS = {.node_budget = 40'000, .max_depth = 2};
