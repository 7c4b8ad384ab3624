// Reading a ws:// or wss:// address strictly: every byte is accounted for, so a mistyped --server
// is refused at once instead of connecting somewhere unexpected.
#include "link/ws_url.h"

namespace {

constexpr std::string_view SCHEME = "ws://";
constexpr std::string_view SECURE_SCHEME = "wss://";
constexpr int SECURE_PORT = 443;
constexpr std::size_t MAX_HOST_NAME = 253;
constexpr std::size_t MAX_LABEL = 63;
constexpr int MAX_PORT = 65535;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// An IPv4 address: four numbers 0..255, written without leading zeros.
bool is_ipv4(std::string_view s) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        int value = 0;
        while (i < s.size() && is_digit(s[i]) && i - start < 3) value = value * 10 + (s[i++] - '0');
        const std::size_t len = i - start;
        if (len == 0 || value > 255 || (len > 1 && s[start] == '0')) return false;
        ++parts;
        if (i == s.size()) return parts == 4;
        if (s[i] != '.' || parts == 4) return false;
        ++i;
    }
}

// A host name: dot-separated labels of letters, digits and inner hyphens. A name of digits
// and dots alone must be an IPv4 address.
bool is_host_name(std::string_view s) {
    if (s.empty() || s.size() > MAX_HOST_NAME) return false;
    bool numeric = true;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != '.') {
            const char c = s[i];
            if (!is_alpha(c) && !is_digit(c) && c != '-') return false;
            if (!is_digit(c)) numeric = false;
            continue;
        }
        const std::string_view label = s.substr(start, i - start);
        if (label.empty() || label.size() > MAX_LABEL || label.front() == '-' || label.back() == '-')
            return false;
        start = i + 1;
    }
    return !numeric || is_ipv4(s);
}

// The inside of an IPv6 address's brackets: hexadecimal groups, colons, and a trailing IPv4
// part; at least two colons. (The finer rules are the resolver's: it refuses the rest.)
bool is_ipv6(std::string_view s) {
    int colons = 0;
    for (char c : s) {
        if (c == ':')
            ++colons;
        else if (!is_hex(c) && c != '.')
            return false;
    }
    return colons >= 2 && s.size() <= 45;
}

// A byte a path or query may hold as it is: unreserved, sub-delimiters, ':', '@', '/', '?'.
bool is_path_byte(char c) {
    if (is_alpha(c) || is_digit(c)) return true;
    constexpr std::string_view others = "-._~!$&'()*+,;=:@/?";
    return others.find(c) != std::string_view::npos;
}

bool is_path(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            if (i + 2 >= s.size() || !is_hex(s[i + 1]) || !is_hex(s[i + 2])) return false;
            i += 2;
        } else if (!is_path_byte(s[i])) {
            return false;
        }
    }
    return true;
}

// True when text starts with the scheme, in any case (as URLs allow).
bool has_scheme(std::string_view text, std::string_view scheme) {
    if (text.size() < scheme.size()) return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (lower(text[i]) != scheme[i]) return false;
    return true;
}

// The port after a ':': 1 to 5 digits, 1..65535.
std::optional<int> read_port(std::string_view s) {
    if (s.empty() || s.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : s) {
        if (!is_digit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > MAX_PORT) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ws_url> parse_ws_url(std::string_view text) {
    // 1. The scheme, and nothing beyond the length taken.
    if (text.size() > MAX_URL_LENGTH) return std::nullopt;
    ws_url url;
    if (has_scheme(text, SECURE_SCHEME)) {
        url.secure = true;
        url.port = SECURE_PORT;
        text.remove_prefix(SECURE_SCHEME.size());
    } else if (has_scheme(text, SCHEME)) {
        text.remove_prefix(SCHEME.size());
    } else {
        return std::nullopt;
    }

    // 2. The authority runs to the path or query; the rest must be a path.
    const std::size_t end = text.find_first_of("/?");
    std::string_view authority = text.substr(0, end);
    std::string_view rest = end == std::string_view::npos ? std::string_view{} : text.substr(end);
    if (!rest.empty()) {
        if (!is_path(rest)) return std::nullopt;
        // A query alone is a query of the root. Built by appending: gcc 12 warns wrongly
        // (-Wrestrict) about an overlap in "/" + std::string when optimising.
        url.path = rest.front() == '?' ? "/" : "";
        url.path += rest;
    }

    // 3. The host, bracketed for IPv6, then an optional port.
    std::string_view port;
    bool has_port = false;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view inside = authority.substr(1, close - 1);
        if (!is_ipv6(inside)) return std::nullopt;
        url.host = std::string(inside);
        authority.remove_prefix(close + 1);
        if (!authority.empty()) {
            if (authority.front() != ':') return std::nullopt;
            port = authority.substr(1);
            has_port = true;
        }
    } else {
        const std::size_t colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (!is_host_name(host)) return std::nullopt;
        url.host = std::string(host);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            has_port = true;
        }
    }
    if (has_port) {
        const std::optional<int> p = read_port(port);
        if (!p) return std::nullopt;
        url.port = *p;
    }
    return url;
}

std::string ws_host_header(const ws_url& url) {
    const bool ipv6 = url.host.find(':') != std::string::npos;
    return (ipv6 ? "[" + url.host + "]" : url.host) + ":" + std::to_string(url.port);
}

std::string shard_address(const std::string& server, const std::string& code) {
    if (code.empty()) return server;
    return server + (server.find('?') == std::string::npos ? "?shard=" : "&shard=") + code.front();
}
