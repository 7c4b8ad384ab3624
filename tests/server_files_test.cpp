// The page's files from the real server program: each served whole with the type a
// browser needs, the root's index for "/", HEAD without the body, nothing outside the root
// (however the target is spelled), no files at all without a web root, and every answer
// (a file, an error, the WebSocket's upgrade) named "kalvora-server" with no version.
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "tests/online_peer.h"
#include "tests/scratch_folder.h"
#include "tests/server_process.h"

using namespace online_test;
namespace fs = std::filesystem;

namespace {

// Each member is empty until get() fills it, and a header field the server did not send also reads
// as "", which is how a test checks that no Content-Encoding was given.
struct response {
    std::string status, content_type, content_length, content_encoding, body;
};

// Makes one request and splits the raw answer at its first blank line. If there is no blank line,
// the response comes back with every member empty, so the caller's status check fails rather than
// the helper.
response get(unsigned short port, const std::string& target, const char* method = "GET",
             const std::string& accept_encoding = "") {
    // With no accept_encoding the field is left out altogether. Otherwise it brings its own line
    // end, so the "\r\n" that closes the request below is the blank line in both cases.
    const std::string asked = accept_encoding.empty() ? "" : "Accept-Encoding: " + accept_encoding + "\r\n";
    const std::string raw = http_exchange(
        port, std::string(method) + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + asked + "\r\n");
    response r;
    const std::size_t head_end = raw.find("\r\n\r\n");
    if (head_end == std::string::npos) return r;
    const std::string head = raw.substr(0, head_end);
    r.status = head.substr(0, head.find("\r\n"));
    // The rest after the four characters of the blank line is kept as it came, NUL bytes included,
    // so bodies can be compared byte for byte.
    r.body = raw.substr(head_end + 4);
    // Looks a field up by its exact spelling at the start of a line; the status line comes first,
    // so a field has a line end before it.
    auto field = [&head](const std::string& name) {
        const std::size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return std::string();
        // The 4 is the line end before the name and the ": " after it: for Content-Length, 14 + 4
        // = 18 characters are skipped. On the head's last field the find below gives npos, and
        // substr then stops at the end of the head.
        const std::size_t from = at + name.size() + 4;
        return head.substr(from, head.find("\r\n", from) - from);
    };
    r.content_type = field("Content-Type");
    r.content_length = field("Content-Length");
    r.content_encoding = field("Content-Encoding");
    return r;
}

// GoogleTest builds the fixture anew for each test, so copies added by one test are not seen by
// another. The server is a local of the test body, hence gone before base_ is.
class served_files : public ::testing::Test {
protected:
    served_files() {
        fs::create_directories(base_ / "page");
        // The NUL and "!" after the name would show a body cut at the first zero byte. The NUL is
        // a one-character std::string because a "\0" literal would stream as nothing. Each stream
        // is a temporary, closed at the end of its statement, so the files are complete before a
        // server starts.
        for (const char* f :
             {"index.html", "kalvora.js", "kalvora.wasm", "kalvora.data", "icon.png", "page.css"})
            std::ofstream(base_ / "page" / f, std::ios::binary)
                << "contents of " << f << std::string(1, '\0') << "!";
        // Lies beside the web root, one ".." away from it, so a target that climbed out would find
        // a real file.
        std::ofstream(base_ / "secret.txt") << "not for the page";
    }
    // The web root is the subfolder; folder() is its parent, which the tests hand to
    // server_process.
    std::string page() const { return (base_ / "page").string(); }
    const fs::path& folder() const { return base_.path(); }

private:
    scratch_folder base_{"files"};
};

TEST_F(served_files, each_with_its_type_and_nothing_outside) {
    server_process server({"--web-root", page()}, folder());
    struct file_case {
        const char* target;
        const char* file;
        const char* type;
    };
    // The icon's target carries a query, which must play no part in choosing the file or its type.
    for (const file_case& c : {file_case{"/", "index.html", "text/html; charset=utf-8"},
                               file_case{"/index.html", "index.html", "text/html; charset=utf-8"},
                               file_case{"/kalvora.js", "kalvora.js", "text/javascript; charset=utf-8"},
                               file_case{"/kalvora.wasm", "kalvora.wasm", "application/wasm"},
                               file_case{"/kalvora.data", "kalvora.data", "application/octet-stream"},
                               file_case{"/icon.png?x=1", "icon.png", "image/png"},
                               file_case{"/page.css", "page.css", "text/css; charset=utf-8"}}) {
        const response r = get(server.port(), c.target);
        EXPECT_EQ(r.status, "HTTP/1.1 200 OK") << c.target;
        EXPECT_EQ(r.content_type, c.type) << c.target;
        // The whole body is compared, so the length and the bytes after the NUL count too.
        EXPECT_EQ(r.body, "contents of " + std::string(c.file) + std::string(1, '\0') + "!") << c.target;
    }
    const response head = get(server.port(), "/kalvora.js", "HEAD");
    EXPECT_EQ(head.status, "HTTP/1.1 200 OK");
    // HEAD must announce the length a GET would have: 22 characters of text plus the NUL and the
    // "!" make 24, though no body follows.
    EXPECT_EQ(head.content_length, std::to_string(std::string("contents of kalvora.js").size() + 2));
    EXPECT_EQ(head.body, "");
    // The way out is spelled with plain dots, with encoded dots in both cases, with an encoded
    // slash, with an encoded backslash and with a doubled slash. All get the same 404 as a file
    // that does not exist.
    for (const char* target : {"/../secret.txt", "/%2e%2e/secret.txt", "/%2E%2E%2Fsecret.txt",
                               "/..%5csecret.txt", "//secret.txt", "/missing.html", "/.", "/.."}) {
        const response r = get(server.port(), target);
        EXPECT_EQ(r.status, "HTTP/1.1 404 Not Found") << target;
        // Checked apart from the status, since an error answer could still carry the file's text.
        EXPECT_EQ(r.body.find("not for the page"), std::string::npos) << target;
    }
    // The game's connection still lives beside the files.
    peer p(server.port());
    // A new connection is in no match, so the lobby can answer this at once with a known refusal
    // and no second player is needed.
    p.send(resign_request());
    EXPECT_EQ(p.next_text(), "refused not-in-match");
}

// A copy compressed ahead (name.br, name.gz beside the file) goes to a browser that takes
// its encoding, with the file's own type; any other gets the file as it is.
TEST_F(served_files, the_copies_compressed_ahead_to_a_browser_that_takes_them) {
    // The script has no .br copy and the index has no copy at all, which gives the cases below
    // something to fall back from. The contents are plain text, not real compressed data: the test
    // reads the bytes as sent and tells by them which file was chosen.
    for (const char* copy : {"kalvora.wasm.br", "kalvora.wasm.gz", "kalvora.js.gz"})
        std::ofstream(fs::path(page()) / copy, std::ios::binary) << "packed " << copy;
    server_process server({"--web-root", page()}, folder());
    struct encoding_case {
        const char* target;
        const char* accepts;
        const char* encoding;  // "" for the file itself
        const char* body;
    };
    // Where both copies are accepted br wins, even when gzip is listed first. A q=0 forbids an
    // encoding, so "br;q=0, gzip;q=0.5" gives the .gz copy and two zeros give the plain file. For
    // the script "br, gzip" falls to gzip, as there is no .br beside it.
    for (const encoding_case& c : {
             encoding_case{"/kalvora.wasm", "gzip, deflate, br", "br", "packed kalvora.wasm.br"},
             encoding_case{"/kalvora.wasm", "gzip", "gzip", "packed kalvora.wasm.gz"},
             encoding_case{"/kalvora.wasm", "br;q=0, gzip;q=0.5", "gzip", "packed kalvora.wasm.gz"},
             encoding_case{"/kalvora.wasm", "br;q=0, gzip;q=0", "", "contents of kalvora.wasm"},
             encoding_case{"/kalvora.wasm", "", "", "contents of kalvora.wasm"},
             encoding_case{"/kalvora.wasm", "identity", "", "contents of kalvora.wasm"},
             encoding_case{"/kalvora.js", "br, gzip", "gzip", "packed kalvora.js.gz"},
             encoding_case{"/index.html", "br, gzip", "", "contents of index.html"},
         }) {
        const response r = get(server.port(), c.target, "GET", c.accepts);
        SCOPED_TRACE(std::string(c.target) + " with \"" + c.accepts + "\"");
        EXPECT_EQ(r.status, "HTTP/1.1 200 OK");
        EXPECT_EQ(r.content_encoding, c.encoding);
        // Compares just the beginning, because the plain file goes on with a NUL and "!" that a C
        // string in the table could not hold. "packed" against "contents of" is enough to tell a
        // copy from the file.
        EXPECT_EQ(r.body.substr(0, std::string(c.body).size()), c.body);
        // The type follows the target asked for, never the .br or .gz ending of the copy that was
        // sent.
        EXPECT_EQ(r.content_type, std::string(c.target) == "/kalvora.wasm" ? "application/wasm"
                                  : std::string(c.target) == "/kalvora.js" ? "text/javascript; charset=utf-8"
                                                                           : "text/html; charset=utf-8");
    }
}

TEST_F(served_files, none_without_a_web_root) {
    // The fixture's files are on disk here as well; the option alone is missing, so a 404 means
    // the server does not serve them unasked.
    server_process server(std::vector<std::string>{}, folder());
    EXPECT_EQ(get(server.port(), "/").status, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(get(server.port(), "/index.html").status, "HTTP/1.1 404 Not Found");
}

// The Server field of a response's head, and its status line.
std::pair<std::string, std::string> status_and_server(const std::string& raw) {
    // Without a blank line the find gives npos and the whole text is taken as the head.
    const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
    const std::size_t at = head.find("\r\nServer: ");
    std::string server;
    if (at != std::string::npos) {
        // 10 is the length of the searched text: the line end, "Server" and ": ". If the field is
        // missing the name stays empty and the comparison with "kalvora-server" fails.
        const std::size_t from = at + 10;
        server = head.substr(from, head.find("\r\n", from) - from);
    }
    return {head.substr(0, head.find("\r\n")), server};
}

TEST_F(served_files, every_answer_names_the_server_without_a_version) {
    server_process server({"--web-root", page()}, folder());
    // Each field ends its own line, but the blank line is left to the request that uses this, so
    // other fields can stand before it.
    const std::string upgrade =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    // These requests all end in a plain HTTP answer, so http_exchange can serve for them; accepted
    // upgrades are tried after the loop. The padding of 8200 letters is over 8 KiB (8192) by
    // itself, whatever the other fields add.
    const struct {
        const char* name;
        std::string request;
        const char* status;
    } cases[] = {
        {"a file", "GET / HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 200 OK"},
        {"no such file", "GET /nothing HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"a method other than GET", "PUT / HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"the game's address without the upgrade", "GET /play HTTP/1.1\r\nHost: h\r\n\r\n",
         "HTTP/1.1 426 Upgrade Required"},
        {"an upgrade with no key (Beast's own answer)",
         "GET /play HTTP/1.1\r\nHost: h\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Version: 13\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"the room named in the game's address",
         "GET /play?room=ABCDEFGH HTTP/1.1\r\nHost: h\r\n" + upgrade + "\r\n", "HTTP/1.1 400 Bad Request"},
        {"a page from another site",
         "GET /play HTTP/1.1\r\nHost: h\r\nOrigin: http://elsewhere\r\n" + upgrade + "\r\n",
         "HTTP/1.1 403 Forbidden"},
        {"a header just over 8 KiB",
         "GET / HTTP/1.1\r\nHost: h\r\nX-Pad: " + std::string(8200, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"a header of 256 KiB, mostly left unread",
         "GET /play HTTP/1.1\r\nHost: h\r\nX-Pad: " + std::string(256 * 1024, 'a') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
    };
    for (const auto& c : cases) {
        const auto [status, name] = status_and_server(http_exchange(server.port(), c.request));
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(name, "kalvora-server") << c.name;
    }
    // The upgrade itself, whose connection stays open, with or without a shard letter.
    for (const char* target : {"/play", "/play?shard=Q"}) {
        raw_connection ws(server.port());
        ws.send("GET " + std::string(target) + " HTTP/1.1\r\nHost: h\r\n" + upgrade + "\r\n");
        // Reads up to the blank line that ends the head, as there is no end of the connection to
        // wait for.
        const auto [status, name] = status_and_server(ws.until("\r\n\r\n"));
        EXPECT_EQ(status, "HTTP/1.1 101 Switching Protocols") << target;
        EXPECT_EQ(name, "kalvora-server") << target;
    }
}

}  // namespace
