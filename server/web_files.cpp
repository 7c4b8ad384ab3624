// The page's files: a request target turned into a path under the web root, or refused.
#include "server/web_files.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "net/protocol.h"

namespace server {
namespace {

// Maps the text of an HTTP request to what is sent back: whether a target is the game's
// connection, which file under the web root it names, and which encoding and content type go with
// that file. A path is vetted twice, first as text (query cut, escapes decoded once, segments
// checked), then on disk with links resolved. The path that comes out feeds both the search for a
// compressed copy and the content type, which goes by the uncompressed name. No state is kept
// between calls.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path's bytes with %XX decoded; nothing for a malformed escape or a decoded byte
// that would change the path's shape or is a control byte.
std::optional<std::string> decoded(std::string_view path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c == '%') {
            // Both digits must be there: in "a%4" the escape starts at 1 and 1 + 2 reaches the
            // size 3, so it is refused.
            if (i + 2 >= path.size()) return std::nullopt;
            const int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            // A decoded slash would split a segment in two, and "%252e" would leave "%2e" for a
            // later decoder to read as a dot.
            if (c == '/' || c == '%') return std::nullopt;
            i += 2;
        }
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
        // bytes.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

// A list item's text without the blanks around it.
std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

// Whether an Accept-Encoding list takes `coding`: named (or "*") with a weight above 0.
bool takes_encoding(std::string_view list, std::string_view coding) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        const std::size_t semi = item.find(';');
        const std::string_view name = trimmed(item.substr(0, semi));
        double weight = 1;
        if (semi != std::string_view::npos) {
            const std::string_view param = trimmed(item.substr(semi + 1));
            // strtod gives 0 for text that is no number, so "gzip;q=x" is not taken; the copy
            // gives it the terminating null a view lacks.
            if (param.size() > 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=')
                weight = std::strtod(std::string(param.substr(2)).c_str(), nullptr);
        }
        if ((name == coding || name == "*") && weight > 0) return true;
    }
    return false;
}

}  // namespace

play_target classify_play_target(std::string_view target) {
    constexpr std::string_view PLAY = "/play", SHARD = "?shard=";
    if (target == PLAY) return play_target::play;
    // "/player" has 'e' after the prefix, so it is an ordinary target, not a bad query.
    if (!target.starts_with(PLAY) || target.size() == PLAY.size() || target[PLAY.size()] != '?')
        return play_target::other;
    const std::string_view query = target.substr(PLAY.size());
    // The size test, 7 + 1, comes first, so "?shard=AB" fails and back() never sees an empty view.
    const bool one_letter = query.size() == SHARD.size() + 1 && query.starts_with(SHARD) &&
                            net::ROOM_CODE_LETTERS.find(query.back()) != std::string_view::npos;
    return one_letter ? play_target::play : play_target::bad_query;
}

std::optional<std::string> file_for_target(const std::string& root, std::string_view target) {
    namespace fs = std::filesystem;
    if (root.empty()) return std::nullopt;
    // Cut before decoding, so a "%3F" stays part of a file name.
    if (const std::size_t q = target.find('?'); q != std::string_view::npos) target = target.substr(0, q);
    if (target.empty() || target.front() != '/') return std::nullopt;
    const std::optional<std::string> path = decoded(target.substr(1));
    if (!path) return std::nullopt;
    // 1. Segment by segment: no empty, dot or hidden ones (a last empty one means the index).
    std::vector<std::string> segments;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path->find('/', start);
        const std::string seg =
            path->substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const bool last = slash == std::string::npos;
        // "/" leaves one empty last segment and "/a/" ends in one, while "/a//b" has one in the
        // middle.
        if (seg.empty()) {
            if (!last) return std::nullopt;
            segments.emplace_back("index.html");
        } else {
            // Tested after decoding, so "%2e%2e" is caught like "..".
            if (seg.front() == '.') return std::nullopt;
            segments.push_back(seg);
        }
        if (last) break;
        start = slash + 1;
    }
    fs::path file(root);
    for (const std::string& s : segments) file /= s;
    // 2. What it really is must lie inside the root as it really is, and be a plain file.
    std::error_code ec;
    // The root may itself be reached through a link, so both sides are resolved before they are
    // compared.
    const fs::path real_root = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    const fs::path real = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
    // Compared by whole components: with root /srv/web, /srv/web2/a gives "../web2/a", though a
    // plain prefix test would accept it.
    const fs::path rel = real.lexically_relative(real_root);
    if (rel.empty() || rel.begin()->string() == "..") return std::nullopt;
    return real.string();
}

std::optional<precompressed_file> precompressed_for(const std::string& file,
                                                    std::string_view accept_encoding) {
    std::error_code ec;
    // The order here decides, not the weights: "br;q=0.1, gzip" still gets the .br copy if there
    // is one.
    for (const auto& [coding, suffix] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
        if (!takes_encoding(accept_encoding, coding)) continue;
        const std::string copy = file + suffix;
        if (std::filesystem::is_regular_file(copy, ec)) return precompressed_file{coding, copy};
    }
    return std::nullopt;
}

std::string_view content_type(std::string_view name) {
    // The 11 must match the rows: a spare row would have an empty extension, which matches every
    // name that reaches it.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> TYPES{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".data", "application/octet-stream"},
        {".png", "image/png"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    // The match is case-sensitive, and a name that is nothing but an extension counts as unknown.
    for (const auto& [ext, type] : TYPES)
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return type;
    return "application/octet-stream";
}

}  // namespace server
