// Saying why a typed server address is refused and making a match's invitation link. The
// link's parse_ws_url decides what is taken; the words here only name the likeliest fault
// of an address it refused.
#include "shell/server_address.h"

#include "link/ws_url.h"

namespace {

// The address's scheme, lower-cased, and what follows its "://"; an empty scheme when it
// has none.
struct split_address {
    std::string scheme;
    std::string_view rest;
};

split_address split(std::string_view text) {
    const std::size_t colon = text.find("://");
    if (colon == std::string_view::npos) return {{}, text};
    std::string scheme;
    for (char c : text.substr(0, colon))
        scheme += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return {scheme, text.substr(colon + 3)};
}

// The port written after the host (after the IPv6 address's brackets); nothing when none is.
std::string_view written_port(std::string_view authority, bool& has_port) {
    std::size_t from = 0;
    if (!authority.empty() && authority.front() == '[') {
        from = authority.find(']');
        if (from == std::string_view::npos) return {};
    }
    const std::size_t colon = authority.find(':', from);
    has_port = colon != std::string_view::npos;
    return has_port ? authority.substr(colon + 1) : std::string_view{};
}

}  // namespace

std::string server_address_problem(std::string_view text) {
    if (parse_ws_url(text)) return "";
    // 1. What is wrong whatever the scheme.
    if (text.empty()) return "no address was given";
    if (text.size() > MAX_URL_LENGTH)
        return "it is longer than " + std::to_string(MAX_URL_LENGTH) + " characters";
    for (char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 127)
            return "it holds a space or a character no address holds";
    // 2. The scheme.
    const split_address a = split(text);
    if (a.scheme.empty()) return "it must start with ws:// or wss://";
    if (a.scheme != "ws" && a.scheme != "wss")
        return "it must start with ws:// or wss://, not " + a.scheme + "://";
    // 3. What follows it.
    if (text.find('#') != std::string_view::npos) return "a fragment (#...) has no place in it";
    const std::string_view authority = a.rest.substr(0, a.rest.find_first_of("/?"));
    if (authority.find('@') != std::string_view::npos) return "a user name has no place in it";
    bool has_port = false;
    const std::string_view port = written_port(authority, has_port);
    const std::string_view host = authority.substr(0, authority.size() - (has_port ? port.size() + 1 : 0));
    if (host.empty() || host == "[]") return "it names no host";
    if (has_port) {
        bool digits = !port.empty() && port.size() <= 5;
        long value = 0;
        for (char c : port) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) value = value * 10 + (c - '0');
        }
        if (!digits || value < 1 || value > 65535) return "the port must be 1 to 65535";
    }
    // A secure address the link does not take, though it takes the same address plain.
    if (a.scheme == "wss" && parse_ws_url("ws://" + std::string(a.rest)))
        return "this game speaks ws:// only";
    if (!parse_ws_url("ws://" + std::string(authority))) return "the host is not a name or an IP address";
    return "its path holds a character no address holds";
}

std::string invitation_link(std::string_view server, std::string_view code) {
    const split_address a = split(server);
    const std::size_t end = a.rest.find_first_of("/?");
    const std::string_view authority = a.rest.substr(0, end);
    // The page lives in the folder of the WebSocket's path.
    std::string_view path = end == std::string_view::npos ? std::string_view{} : a.rest.substr(end);
    path = path.substr(0, path.find('?'));
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string_view::npos ? "/" : std::string(path.substr(0, slash + 1));
    return std::string(a.scheme == "wss" ? "https://" : "http://") + std::string(authority) + folder +
           "#join=" + std::string(code);
}
