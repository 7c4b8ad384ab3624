// Codes and tokens over libsodium: randombytes for the draws (the kernel's getrandom
// underneath), crypto_generichash for the kept hash, sodium_memcmp to compare; a player's
// key kept as its SHA-256 (crypto_hash_sha256), a hash any other store or tool can compute.
#include "server/tokens.h"

#include <sodium.h>

#include "net/protocol.h"

namespace server {

// sodium_init gives 0 the first time, 1 when already done and -1 on failure, so a repeated call
// still counts as success.
bool start_random() { return sodium_init() >= 0; }

std::string random_room_code() {
    std::string code;
    for (std::size_t i = 0; i < net::ROOM_CODE_LENGTH; ++i)
        code.push_back(net::ROOM_CODE_LETTERS[randombytes_uniform(net::ROOM_CODE_LETTERS.size())]);
    return code;
}

std::string random_token() {
    unsigned char bits[net::TOKEN_LENGTH / 2];
    randombytes_buf(bits, sizeof bits);
    // One byte more than the digits, for the NUL sodium_bin2hex writes; the returned string leaves
    // it out.
    char hex[net::TOKEN_LENGTH + 1];
    sodium_bin2hex(hex, sizeof hex, bits, sizeof bits);
    sodium_memzero(bits, sizeof bits);
    return std::string(hex, net::TOKEN_LENGTH);
}

// No key and no salt, so a token hashes the same after a restart: find_finished() looks a match up
// by this hash's digits.
token_hash hash_token(std::string_view token) {
    token_hash h{};
    crypto_generichash(h.data(), h.size(), reinterpret_cast<const unsigned char*>(token.data()), token.size(),
                       nullptr, 0);
    return h;
}

std::string hash_player_key(std::string_view key) {
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    char hex[2 * crypto_hash_sha256_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, h, sizeof h);
    return std::string(hex, 2 * crypto_hash_sha256_BYTES);
}

bool same_hash(const token_hash& a, const token_hash& b) {
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string hash_hex(const token_hash& h) {
    char hex[2 * 32 + 1];
    sodium_bin2hex(hex, sizeof hex, h.data(), h.size());
    return std::string(hex, 2 * h.size());
}

bool hash_from_hex(std::string_view hex, token_hash& out) {
    std::size_t len = 0;
    // A bottom side not yet joined has a NULL token, read by the store as "": it fails here, and
    // open_matches() marks that side not joined.
    if (hex.size() != 2 * out.size()) return false;
    // With no ignored characters and no end pointer, one character that is not a hexadecimal digit
    // fails the whole text.
    return sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &len, nullptr) == 0 &&
           len == out.size();
}

}  // namespace server
