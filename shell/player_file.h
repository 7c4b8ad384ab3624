// The player this game plays rated matches as: a secret key made once, and the display name
// the player chose, kept together in $XDG_CONFIG_HOME/kalvora/player
// (~/.config/kalvora/player when that is unset; in the page, its local storage), apart from
// the settings since the key lets anyone holding it play as this player.
#pragma once

#include <string>

// The player as kept: "key=..." and "name=..." lines.
struct player_id {
    std::string key;   // 32 lower-case hex digits
    std::string name;  // 3 to 16 printable ASCII characters, no space at either end

    bool operator==(const player_id&) const = default;
};

// Why a name cannot be used, as the name screen says it.
constexpr const char* NAME_TOO_SHORT = "A name has at least 3 characters.";
constexpr const char* NAME_TOO_LONG = "A name has at most 16 characters.";
constexpr const char* NAME_BAD_CHARACTER = "Letters, digits, spaces and punctuation only.";

// Where the player is kept; empty when neither XDG_CONFIG_HOME nor HOME says.
std::string player_file_path();

// A fresh key: 128 bits from the system's source of randomness, as 32 lower-case hex digits.
std::string new_player_key();

// `typed` without the spaces at its ends.
std::string trimmed_name(const std::string& typed);
// Why the (trimmed) name cannot be used, one of the three texts above; "" when it can.
std::string name_problem(const std::string& name);

// The file's text for `p`.
std::string player_text(const player_id& p);

// What the file holds: nothing yet, a key alone (the name still to be asked), the whole
// player, or something the game cannot use; in that last case `why` says what is wrong with
// the file ("is damaged", "cannot be read").
enum class player_state { absent, key_only, whole, damaged };
struct kept_player {
    player_state state = player_state::absent;
    player_id who;
    std::string why;
};
// Reads a player file's text: a key line and at most one name line, nothing else.
kept_player parse_player(const std::string& text);

// The player kept in the file.
kept_player read_player_file();
// Keeps `p` in the file (mode 0600, through a new file and a rename, its folder made when
// needed), unless the file holds something other than a player with the same key, which is
// never overwritten; "" when done, otherwise why not, naming the file.
std::string save_player_file(const player_id& p);
