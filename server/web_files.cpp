// The page's files: a request target turned into a path under the web root, or refused.
#include "server/web_files.h"

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace server {
namespace {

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
            if (i + 2 >= path.size()) return std::nullopt;
            const int hi = hex_value(path[i + 1]), lo = hex_value(path[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            c = static_cast<char>(hi * 16 + lo);
            if (c == '/' || c == '%') return std::nullopt;
            i += 2;
        }
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '\\') return std::nullopt;
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::optional<std::string> file_for_target(const std::string& root, std::string_view target) {
    namespace fs = std::filesystem;
    if (root.empty()) return std::nullopt;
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
        if (seg.empty()) {
            if (!last) return std::nullopt;
            segments.emplace_back("index.html");
        } else {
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
    const fs::path real_root = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    const fs::path real = fs::canonical(file, ec);
    if (ec || !fs::is_regular_file(real, ec)) return std::nullopt;
    const fs::path rel = real.lexically_relative(real_root);
    if (rel.empty() || rel.begin()->string() == "..") return std::nullopt;
    return real.string();
}

std::string_view content_type(std::string_view name) {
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
    for (const auto& [ext, type] : TYPES)
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return type;
    return "application/octet-stream";
}

}  // namespace server
