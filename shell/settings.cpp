// The settings file: a few "name=value" lines in the user's configuration directory,
// read once at start-up and written when the player changes a setting in the menu. Lines it
// does not know are skipped when read and kept when written; a write replaces the file whole.
#include "shell/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include "shell/server_address.h"
#include "shell/whole_file.h"

namespace {

constexpr const char* COMPUTER_KEY = "computer";
constexpr const char* STARTS_KEY = "starts";  // who plays the first turn against the computer
constexpr const char* YOU_START = "you";
constexpr const char* COMPUTER_STARTS = "computer";
constexpr const char* SOUND_KEY = "sound";
constexpr const char* SERVER_KEY = "server";
// Lines skipped that are told one by one; a file with more (not a settings file at all,
// most likely) gets one line for the rest.
constexpr int MOST_SKIPPED_LINES_TOLD = 5;
// Characters of a bad name or value shown in its message.
constexpr std::size_t MOST_CHARACTERS_SHOWN = 40;

// The lines of a text, without their '\n' and a CR before it; a last line without '\n' counts.
std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// A name or value as a message shows it: printable characters only, and not too many.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, MOST_CHARACTERS_SHOWN)) out += c >= ' ' && c <= '~' ? c : '?';
    if (text.size() > MOST_CHARACTERS_SHOWN) out += "...";
    return out;
}

// The name of a "name=value" line, or nothing when it has no '='.
std::optional<std::string> name_of(const std::string& line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return line.substr(0, eq);
}

// Reads one line into s: "" when it was good or blank, otherwise why it is skipped.
std::string read_line(const std::string& line, settings& s) {
    if (line.empty()) return "";
    const std::optional<std::string> name = name_of(line);
    if (!name) return "not a name=value line";
    const std::string value = line.substr(name->size() + 1);
    if (*name == COMPUTER_KEY) {
        const std::optional<computer_level> level = level_named(value);
        if (!level) return "unknown computer '" + shown(value) + "' (" + level_names_listed() + ")";
        s.computer = *level;
        return "";
    }
    if (*name == STARTS_KEY) {
        if (value != YOU_START && value != COMPUTER_STARTS)
            return "unknown start '" + shown(value) + "' (you or computer)";
        s.computer_starts = value == COMPUTER_STARTS;
        return "";
    }
    if (*name == SOUND_KEY) {
        if (value != "on" && value != "off") return "sound is 'on' or 'off', not '" + shown(value) + "'";
        s.sound = value == "on";
        return "";
    }
    if (*name == SERVER_KEY) {
        const std::string problem = server_address_problem(value);
        if (!problem.empty()) return "server '" + shown(value) + "': " + problem;
        s.server = value;
        return "";
    }
    return "unknown setting '" + shown(*name) + "'";
}

settings kept;  // as last read or written

}  // namespace

const settings& kept_settings() { return kept; }

std::string settings_path() { return config_file_path("settings"); }

std::string settings_text(const settings& s, const std::string& old_text) {
    // Each setting's name and its line, in the order a new file lists them. A setting added
    // later is written only once the player changed it or the file names it, so that the
    // files of players who never touch it stay as they were.
    struct setting_line {
        const char* name;
        std::string line;
        bool wanted;   // written at the end when the old text never named it
        bool written;  // its first mention in the old text has been replaced
    };
    setting_line lines[] = {
        {COMPUTER_KEY, std::string(COMPUTER_KEY) + "=" + level_name(s.computer) + "\n", true, false},
        {STARTS_KEY, std::string(STARTS_KEY) + "=" + (s.computer_starts ? COMPUTER_STARTS : YOU_START) + "\n",
         s.computer_starts, false},
        {SOUND_KEY, std::string(SOUND_KEY) + "=" + (s.sound ? "on" : "off") + "\n", !s.sound, false},
        // none for a server left at the game's own default: a line naming one goes
        {SERVER_KEY, s.server.empty() ? std::string() : std::string(SERVER_KEY) + "=" + s.server + "\n",
         !s.server.empty(), false},
    };
    std::string text;
    for (const std::string& line : text_lines(old_text)) {
        setting_line* known = nullptr;
        for (setting_line& l : lines)
            if (name_of(line) == l.name) known = &l;
        if (known == nullptr) {
            text += line + "\n";
            continue;
        }
        // The setting's own line takes the place of its first mention; later ones go.
        if (!known->written) text += known->line;
        known->written = true;
    }
    for (const setting_line& l : lines)
        if (l.wanted && !l.written) text += l.line;
    return text;
}

settings_reading parse_settings(const std::string& text) {
    settings_reading r;
    const std::vector<std::string> lines = text_lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string why = read_line(lines[i], r.values);
        if (!why.empty()) r.skipped.push_back({static_cast<int>(i) + 1, std::move(why)});
    }
    return r;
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
    if (std::filesystem::is_directory(path, ec)) {
        std::fprintf(stderr, "kalvora: cannot read %s (it is a directory); using the defaults\n",
                     path.c_str());
        return s;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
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
    if (in.bad()) {
        std::fprintf(stderr, "kalvora: cannot read %s; using the defaults\n", path.c_str());
        return s;
    }
    const settings_reading r = parse_settings(text.str());
    kept = r.values;
    const int skipped = static_cast<int>(r.skipped.size());
    for (int i = 0; i < skipped && i < MOST_SKIPPED_LINES_TOLD; ++i)
        std::fprintf(stderr, "kalvora: %s:%d: %s; the line is skipped\n", path.c_str(), r.skipped[i].line,
                     r.skipped[i].why.c_str());
    if (skipped > MOST_SKIPPED_LINES_TOLD)
        std::fprintf(stderr, "kalvora: %s: %d more lines skipped\n", path.c_str(),
                     skipped - MOST_SKIPPED_LINES_TOLD);
    return r.values;
}

bool save_settings(const settings& s) {
    const std::string path = settings_path();
    if (path.empty()) {
        std::fputs("kalvora: the setting is not kept: neither XDG_CONFIG_HOME nor HOME is set\n", stderr);
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The lines the game does not know are kept: read what the file holds now (a file that
    // is missing or cannot be read holds nothing to keep).
    std::string old_text;
    if (!std::filesystem::is_directory(path, ec)) (void)read_whole_file(path, old_text);
    const std::string why = replace_file(path, settings_text(s, old_text));
    if (!why.empty()) {
        std::fprintf(stderr, "kalvora: cannot write %s (%s); the setting is kept for this run only\n",
                     path.c_str(), why.c_str());
        return false;
    }
    kept = s;
    return true;
}
