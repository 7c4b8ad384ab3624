// The server address an online match connects to, read strictly: ws://HOST[:PORT][/PATH]
// or, over TLS, wss://HOST[:PORT][/PATH], where HOST is a name, an IPv4 address or a
// bracketed IPv6 address.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A WebSocket address, parsed.
struct ws_url {
    std::string host;  // without the brackets of an IPv6 address
    int port = 80;
    std::string path = "/";  // from the first '/', query included
    bool secure = false;     // wss://: TLS, the server's certificate verified

    bool operator==(const ws_url&) const = default;
};

// The longest address taken.
constexpr std::size_t MAX_URL_LENGTH = 2048;

// Parses a ws:// or wss:// address (port 80 or 443 unless given); nothing for anything else (another scheme,
// a user name, an empty or malformed host, a port out of 1..65535, a fragment, a space or other byte no URL
// holds).
std::optional<ws_url> parse_ws_url(std::string_view text);

// The Host header's value for an address: the host, bracketed when IPv6, and the port.
std::string ws_host_header(const ws_url& url);

// The address to join or rejoin the room of `code` at: the server's address with
// "?shard=" and the code's first letter added (after "&" when it has a query already), so a
// balancer in front of several instances sends the connection to the one that made the
// code, and no more of the code than that letter goes into an address, where logs keep it.
// The server's address as it is when `code` is empty (a match being created).
std::string shard_address(const std::string& server, const std::string& code);
