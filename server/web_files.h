// Which file of the page's directory a GET asks for: the request target decoded strictly
// and kept inside the directory, and the content type a browser needs for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// What a request target is to the game's connection. "/play" and "/play?shard=X", X a letter
// of the room codes' alphabet, are the connection (the letter is only for a balancer's
// routing: a code of another shard is no room here, refused as any unknown code); "/play"
// with any other query is a bad request (400), so a client naming its room in the address,
// where logs keep it, learns at once; any other target is not the connection.
enum class play_target { play, bad_query, other };
play_target classify_play_target(std::string_view target);

// The file under root that target names ("/" and any path ending in "/" mean its
// index.html), or nothing for a target that could leave the directory or is not a plain
// path: ".." or "." or a hidden name as a segment, an empty segment, a backslash, a
// control byte, a percent escape that is malformed or decodes to "/", "\" or a control
// byte. A query ("?...") is ignored. Symbolic links that lead out of root are refused too.
std::optional<std::string> file_for_target(const std::string& root, std::string_view target);

// A copy of `file` compressed ahead, to send when the browser takes its encoding: file.br
// when accept_encoding (a request's Accept-Encoding) takes "br", else file.gz when it takes
// "gzip" (an encoding with q=0 is refused). The encoding's name and the copy, or nothing
// when no such copy is there beside the file.
struct precompressed_file {
    std::string encoding, path;
};
std::optional<precompressed_file> precompressed_for(const std::string& file,
                                                    std::string_view accept_encoding);

// The Content-Type for a file name by its extension; application/octet-stream when unknown.
std::string_view content_type(std::string_view name);

}  // namespace server
