// The record file: a first line that names it, then the wins and losses of each kind of
// match on a line of their own. Read once at start-up, written whole after every result,
// so whatever the game is stopped by, the file holds every result counted before.
#include "shell/record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "shell/whole_file.h"

namespace {

constexpr const char* HEADER = "kalvora record 1";
constexpr const char* TWO_PLAYERS_KIND = "two-players";
constexpr const char* ONLINE_KIND = "online";
constexpr std::size_t MOST_DIGITS = 9;  // a count that fits an int with room to grow
// Characters of a bad line shown in its message.
constexpr std::size_t MOST_CHARACTERS_SHOWN = 40;

// A line as a message shows it: printable characters only, and not too many.
std::string shown(const std::string& text) {
    std::string out;
    for (char c : text.substr(0, MOST_CHARACTERS_SHOWN)) out += c >= ' ' && c <= '~' ? c : '?';
    if (text.size() > MOST_CHARACTERS_SHOWN) out += "...";
    return out;
}

// A count written as 1 to 9 decimal digits, nothing else.
std::optional<int> count_of(const std::string& text) {
    if (text.empty() || text.size() > MOST_DIGITS) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

// "WINS LOSSES" as two counts with one space between them.
std::optional<wins_losses> pair_of(const std::string& text) {
    const std::size_t space = text.find(' ');
    if (space == std::string::npos) return std::nullopt;
    const std::optional<int> wins = count_of(text.substr(0, space)),
                             losses = count_of(text.substr(space + 1));
    if (!wins || !losses) return std::nullopt;
    return wins_losses{*wins, *losses};
}

// Where a kind's counts go in the record, or nullptr for a name that is no kind.
wins_losses* kind_named(const std::string& name, match_record& r, wins_losses& two_players) {
    if (name == TWO_PLAYERS_KIND) return &two_players;
    if (name == ONLINE_KIND) return &r.online;
    if (const std::optional<computer_level> level = level_named(name))
        return &r.against[static_cast<int>(*level)];
    return nullptr;
}

std::string line_of(const char* kind, const wins_losses& w) {
    return std::string(kind) + "=" + std::to_string(w.wins) + " " + std::to_string(w.losses) + "\n";
}

// The record saved after each result.
void save_record_of_matches() { (void)save_record(record_of_matches()); }

}  // namespace

std::string record_path() { return state_file_path("record"); }

record_reading parse_record(const std::string& text) {
    record_reading r;
    // 1. The lines, each ended by '\n' (a file cut short ends without one).
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            r.damage = "the last line is cut short";
            return r;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty() || lines[0] != HEADER) {
        r.damage = "line 1: not \"" + std::string(HEADER) + "\"";
        return r;
    }
    // 2. One line a kind, each kind at most once.
    match_record values;
    wins_losses two_players;
    std::vector<const wins_losses*> seen;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        const std::size_t eq = line.find('=');
        wins_losses* kind =
            eq == std::string::npos ? nullptr : kind_named(line.substr(0, eq), values, two_players);
        const std::optional<wins_losses> counts =
            eq == std::string::npos ? std::nullopt : pair_of(line.substr(eq + 1));
        if (kind == nullptr || !counts) {
            r.damage = where + "not a kind=WINS LOSSES line: '" + shown(line) + "'";
            return r;
        }
        for (const wins_losses* k : seen)
            if (k == kind) {
                r.damage = where + "'" + shown(line.substr(0, eq)) + "' a second time";
                return r;
            }
        seen.push_back(kind);
        *kind = *counts;
    }
    values.top_wins = two_players.wins;
    values.bottom_wins = two_players.losses;
    r.values = values;
    return r;
}

std::string record_text(const match_record& r) {
    std::string text = std::string(HEADER) + "\n";
    text += line_of(TWO_PLAYERS_KIND, {r.top_wins, r.bottom_wins});
    for (const level_name_entry& level : COMPUTER_LEVELS)
        text += line_of(level.name, r.against[static_cast<int>(level.level)]);
    text += line_of(ONLINE_KIND, r.online);
    return text;
}

match_record read_record() {
    const std::string path = record_path();
    if (path.empty()) {
        std::fputs("kalvora: no record of results (neither XDG_STATE_HOME nor HOME is set)\n", stderr);
        return {};
    }
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return {};  // no match counted yet
    std::string text;
    if (std::filesystem::is_directory(path, ec) || !read_whole_file(path, text)) {
        const int why = errno;
        std::fprintf(stderr, "kalvora: cannot read the record %s (%s); starting an empty record\n",
                     path.c_str(),
                     std::filesystem::is_directory(path, ec) ? "it is a directory" : std::strerror(why));
        return {};
    }
    const record_reading r = parse_record(text);
    if (!r.damage.empty()) {
        std::fprintf(stderr, "kalvora: the record %s is damaged (%s); starting an empty record\n",
                     path.c_str(), r.damage.c_str());
        return {};
    }
    return r.values;
}

bool save_record(const match_record& r) {
    const std::string path = record_path();
    if (path.empty()) return false;  // told once, when the record was read
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string why = replace_file(path, record_text(r));
    if (!why.empty()) {
        std::fprintf(stderr, "kalvora: cannot write the record %s (%s)\n", path.c_str(), why.c_str());
        return false;
    }
    return true;
}

void keep_record_of_matches() {
    set_record_of_matches(read_record());
    set_result_hook(save_record_of_matches);
}
