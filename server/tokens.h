// Room codes and side tokens: drawn from the system's random source, a token kept only as
// its hash and compared in constant time.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// The hash of a token (BLAKE2b, 32 bytes): what the server keeps instead of the token.
using token_hash = std::array<std::uint8_t, 32>;

// Starts the random source; false when it cannot be used (the server cannot run then).
bool start_random();
// A fresh room code: net::ROOM_CODE_LENGTH letters of net::ROOM_CODE_LETTERS, uniform.
std::string random_room_code();
// A fresh token: 128 random bits as 32 lower-case hexadecimal digits.
std::string random_token();
// The hash kept for a token.
token_hash hash_token(std::string_view token);
// True when two hashes are equal, in time that does not depend on where they differ.
bool same_hash(const token_hash& a, const token_hash& b);
// The hash as 64 hexadecimal digits (how the store keeps it), and back.
std::string hash_hex(const token_hash& h);
bool hash_from_hex(std::string_view hex, token_hash& out);
// What the store keeps for a player's key: its SHA-256 as 64 lower-case hexadecimal digits.
std::string hash_player_key(std::string_view key);

}  // namespace server
