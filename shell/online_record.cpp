// The kept online match: three name=value lines (more for a rated match) in the user's state directory,
// written whole through a new file and a rename, readable by the user alone since the token lets anyone
// holding it play the match.
#include "shell/online_record.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "net/protocol.h"
#include "shell/server_address.h"
#include "shell/whole_file.h"

// Turns an online match into text and back, and keeps that text in one file found through
// online_record_path. Saving formats the record and replaces the file; reading loads the file and
// runs it through the strict parser, and text the parser refuses is deleted on the spot. The
// writer and the parser must change together, since a field only one of them knows makes a kept
// match unreadable and so loses it.
std::string online_record_path() { return state_file_path("online"); }

std::string online_record_text(const online_record& r) {
    std::string text = "server=" + r.server + "\ncode=" + r.code + "\ntoken=" + r.token + "\n";
    // A filled name alone marks a rated match here; "code=" is still written with nothing after
    // it, because the parser requires that line in both kinds.
    if (!r.name.empty()) text += "name=" + r.name + "\nopponent=" + r.opponent + "\n";
    if (!r.shard.empty()) text += "shard=" + r.shard + "\n";
    return text;
}

std::optional<online_record> parse_online_record(const std::string& text) {
    online_record r;
    bool server = false, code = false, token = false, name = false, opponent = false, shard = false;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the first '=' splits, so "token=a=b" gives the value "a=b"; a blank line has none
        // and refuses the whole text.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) return std::nullopt;
        const std::string field = line.substr(0, eq), value = line.substr(eq + 1);
        struct known {
            const char* field;
            bool& seen;
            std::string& value;
        };
        // The entries refer to the flags and to r's members, so writing through k below fills r
        // itself.
        const known fields[] = {{"server", server, r.server},       {"code", code, r.code},
                                {"token", token, r.token},          {"name", name, r.name},
                                {"opponent", opponent, r.opponent}, {"shard", shard, r.shard}};
        const known* k = nullptr;
        for (const known& f : fields)
            if (field == f.field) k = &f;
        // An unknown field or a repeated one refuses the text, rather than letting the last value
        // win.
        if (k == nullptr || k->seen) return std::nullopt;
        k->seen = true;
        k->value = value;
    }
    // Either name line makes the match rated, so a text with only one of the two fails below
    // instead of passing as a friend's match.
    const bool rated = name || opponent;
    if (shard &&
        !(rated && r.shard.size() == 1 && net::ROOM_CODE_LETTERS.find(r.shard[0]) != std::string::npos))
        return std::nullopt;
    if (!server || !code || !token || !server_address_problem(r.server).empty() || !net::is_token(r.token))
        return std::nullopt;
    if (rated ? !(name && opponent && r.code.empty() && net::is_player_name(r.name) &&
                  net::is_player_name(r.opponent))
              : !net::is_room_code(r.code))
        return std::nullopt;
    return r;
}

bool save_online_record(const online_record& r) {
    const std::string path = online_record_path();
    if (path.empty()) {
        std::fputs("kalvora: the online match is not kept: neither XDG_STATE_HOME nor HOME is set\n", stderr);
        return false;
    }
    // With an error code this call does not throw; a folder that could not be made shows up as the
    // write's failure below.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    const std::string why = replace_file(path, online_record_text(r));
    if (!why.empty()) {
        std::fprintf(stderr, "kalvora: cannot write %s (%s); a closed window will lose this match\n",
                     path.c_str(), why.c_str());
        return false;
    }
    return true;
}

std::optional<online_record> read_online_record() {
    const std::string path = online_record_path();
    std::string text;
    // A file that cannot be read is left in place; only one that was read and refused is removed.
    if (path.empty() || !read_whole_file(path, text)) return std::nullopt;
    std::optional<online_record> r = parse_online_record(text);
    if (!r) {
        std::fprintf(stderr, "kalvora: %s is no online match the game kept; it is removed\n", path.c_str());
        forget_online_record();
    }
    return r;
}

void forget_online_record() {
    const std::string path = online_record_path();
    // The result is dropped, so forgetting when no record exists does nothing.
    if (!path.empty()) (void)::unlink(path.c_str());
}
