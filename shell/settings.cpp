// The settings file: a few "name=value" lines in the user's configuration directory,
// read once at start-up and written when the player changes a setting in the menu.
#include "shell/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Both settings_text and parse_settings use this key, so what is written can be read back. With a
// changed key, files already saved would be refused and read as the defaults.
constexpr const char* COMPUTER_KEY = "computer";

// Whatever is not strong is written as "classic", so a further kind needs its own case here and in
// read_computer_name to survive a save.
const char* computer_name(computer_kind k) { return k == computer_kind::strong ? "strong" : "classic"; }

// The match is exact: "Strong" or "strong " is refused, and k then keeps its value.
bool read_computer_name(const std::string& value, computer_kind& k) {
    if (value == "classic")
        k = computer_kind::classic;
    else if (value == "strong")
        k = computer_kind::strong;
    else
        return false;
    return true;
}

}  // namespace

// A variable set to the empty string counts as unset, so XDG_CONFIG_HOME="" falls through to HOME.
std::string settings_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] != '\0') return std::string(config) + "/kalvora/settings";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/kalvora/settings";
    return "";
}

std::string settings_text(const settings& s) {
    return std::string(COMPUTER_KEY) + "=" + computer_name(s.computer) + "\n";
}

bool parse_settings(const std::string& text, settings& s) {
    // Lines are parsed into a fresh copy, so s changes only once the whole text is accepted. An
    // empty text is accepted and gives the defaults; of two "computer" lines the later wins.
    settings read;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line.substr(0, eq) != COMPUTER_KEY ||
            !read_computer_name(line.substr(eq + 1), read.computer))
            return false;
    }
    s = read;
    return true;
}

settings read_settings() {
    settings s;
    const std::string path = settings_path();
    if (path.empty()) {
        std::fputs(
            "kalvora: no settings file (neither XDG_CONFIG_HOME nor HOME is set); using the defaults\n",
            stderr);
        return s;
    }
    std::error_code ec;
    // A directory may open for reading without an error on Linux, so it is ruled out first. With
    // ec the check does not throw: if it fails, the open below reports the reason.
    if (std::filesystem::is_directory(path, ec)) {
        std::fprintf(stderr, "kalvora: cannot read %s (it is a directory); using the defaults\n",
                     path.c_str());
        return s;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Saved at once, because later library calls may overwrite errno.
        const int why = errno;
        if (why == ENOENT)
            std::fprintf(stderr, "kalvora: no settings file at %s yet; using the defaults\n", path.c_str());
        else
            std::fprintf(stderr, "kalvora: cannot read %s (%s); using the defaults\n", path.c_str(),
                         std::strerror(why));
        return s;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // Either failure leaves s at its defaults, since parse_settings does not touch it when it
    // returns false.
    if (in.bad() || !parse_settings(text.str(), s))
        std::fprintf(stderr, "kalvora: %s is not a settings file the game can read; using the defaults\n",
                     path.c_str());
    return s;
}

bool save_settings(const settings& s) {
    const std::string path = settings_path();
    if (path.empty()) {
        std::fputs("kalvora: the setting is not kept: neither XDG_CONFIG_HOME nor HOME is set\n", stderr);
        return false;
    }
    std::error_code ec;
    // ec is not examined: if the directory could not be made, the open fails and the test of out
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << settings_text(s);
    // Closing flushes the buffer, so a write error such as a full disk shows in the test below.
    out.close();
    if (!out) {
        std::fprintf(stderr, "kalvora: cannot write %s; the setting is kept for this run only\n",
                     path.c_str());
        return false;
    }
    return true;
}
