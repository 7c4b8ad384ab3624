// The player file: two name=value lines, written whole through a new file and a rename and
// readable by the user alone. A file the game cannot read as a player is left as it is: it
// may hold the only copy of a key whose rating the player wants back.
#include "shell/player_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>

#include "net/protocol.h"
#include "shell/whole_file.h"

namespace {

// The file's path and what is wrong with it, as one sentence.
std::string path_named(const std::string& why) { return player_file_path() + " " + why + "."; }

}  // namespace

std::string player_file_path() { return config_file_path("player"); }

std::string new_player_key() {
    // std::random_device reads the kernel's source here and crypto.getRandomValues in the
    // page (its libc++ goes through getentropy); 32 bits a call.
    std::random_device source;
    static const char HEX[] = "0123456789abcdef";
    std::string key;
    while (key.size() < net::PLAYER_KEY_LENGTH) {
        unsigned bits = source();
        for (int i = 0; i < 8; ++i, bits >>= 4) key += HEX[bits & 0xf];
    }
    return key;
}

std::string trimmed_name(const std::string& typed) {
    const std::size_t first = typed.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return typed.substr(first, typed.find_last_not_of(' ') - first + 1);
}

std::string name_problem(const std::string& name) {
    for (char c : name)
        if (c < ' ' || c > '~') return NAME_BAD_CHARACTER;
    if (name.size() < net::MIN_NAME_LENGTH) return NAME_TOO_SHORT;
    if (name.size() > net::MAX_NAME_LENGTH) return NAME_TOO_LONG;
    return "";
}

std::string player_text(const player_id& p) {
    std::string text = "key=" + p.key + "\n";
    if (!p.name.empty()) text += "name=" + p.name + "\n";
    return text;
}

kept_player parse_player(const std::string& text) {
    kept_player k;
    k.state = player_state::damaged;
    bool key = false, name = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("key=", 0) == 0 && !key) {
            key = true;
            k.who.key = line.substr(4);
        } else if (line.rfind("name=", 0) == 0 && !name) {
            name = true;
            k.who.name = line.substr(5);
        } else {
            return k;
        }
    }
    if (!key || !net::is_player_key(k.who.key)) return k;
    if (name && (k.who.name != trimmed_name(k.who.name) || !name_problem(k.who.name).empty())) return k;
    k.state = name ? player_state::whole : player_state::key_only;
    return k;
}

kept_player read_player_file() {
    const std::string path = player_file_path();
    kept_player k;
    if (path.empty()) {
        k.state = player_state::damaged;
        k.why = "has no place: neither XDG_CONFIG_HOME nor HOME is set";
        return k;
    }
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return k;
    std::string text;
    if (std::filesystem::is_directory(path, ec) || !read_whole_file(path, text)) {
        k.state = player_state::damaged;
        k.why = "cannot be read";
        return k;
    }
    k = parse_player(text);
    if (k.state == player_state::damaged) k.why = "is damaged";
    return k;
}

std::string save_player_file(const player_id& p) {
    const kept_player before = read_player_file();
    if (before.state == player_state::damaged) return path_named(before.why);
    const std::string path = player_file_path();
    if (before.state != player_state::absent && before.who.key != p.key)
        return path + " holds another player's key.";
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string why = replace_file(path, player_text(p));
    if (!why.empty()) return "Cannot write " + path + " (" + why + ").";
    return "";
}
