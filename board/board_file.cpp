// Finding "points.data" and loading it into the board at the start of every match. The
// working directory's copy comes first; the installed game falls back on its own copy.
#include "board/board_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <system_error>

#ifndef KALVORA_DATA_DIR
#define KALVORA_DATA_DIR "/usr/local/share/kalvora"
#endif

namespace fs = std::filesystem;

namespace {

std::optional<std::vector<std::string>> installed_paths_override;

// The working directory as the messages name it; "." when it cannot be told.
std::string working_directory() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? "." : cwd.string();
}

// The file to read, named with its directory: the working directory's, else the first
// installed copy that exists. Empty when there is none anywhere.
std::string find_board_file() {
    std::error_code ec;
    if (fs::exists(BOARD_FILE_NAME, ec)) return (fs::path(working_directory()) / BOARD_FILE_NAME).string();
    for (const std::string& path : installed_board_file_paths())
        if (fs::exists(path, ec)) return path;
    return "";
}

// A failed read: the message goes to standard error too, for whoever started the game
// from a terminal.
std::string fail(const std::string& message) {
    std::cerr << message << '\n';
    return message;
}

// Closes the descriptor it holds when it goes.
struct open_file {
    int fd;
    ~open_file() {
        if (fd >= 0) close(fd);
    }
};

// Why a file of `size` bytes is refused.
std::string too_large(const std::string& size) {
    return "is " + size + " bytes; a board file may hold at most " + std::to_string(MAX_BOARD_FILE_BYTES);
}

// Reads the whole of an opened plain file into `text`, refusing one that grows past the
// cap while it is read. Returns "" or what went wrong.
std::string read_all(int fd, std::string& text) {
    char chunk[64 * 1024];
    while (true) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n == 0) return "";
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::string("cannot be read (") + std::strerror(errno) + ")";
        }
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > MAX_BOARD_FILE_BYTES) return too_large("more than " + std::to_string(text.size()));
    }
}

}  // namespace

std::vector<std::string> installed_board_file_paths() {
    if (installed_paths_override) return *installed_paths_override;
    std::vector<std::string> paths;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        paths.push_back(
            (exe.parent_path() / ".." / "share" / "kalvora" / BOARD_FILE_NAME).lexically_normal().string());
    paths.push_back(std::string(KALVORA_DATA_DIR) + "/" + BOARD_FILE_NAME);
    return paths;
}

void set_installed_board_file_paths(std::optional<std::vector<std::string>> paths) {
    installed_paths_override = std::move(paths);
}

std::string setez_puncte() {
    // 1. Find the file; nothing is written anywhere.
    const std::string path = find_board_file();
    if (path.empty()) {
        std::string where;
        for (const std::string& p : installed_board_file_paths()) where += (where.empty() ? "" : ", ") + p;
        return fail(std::string(BOARD_FILE_NAME) + ": no such file in the working directory (" +
                    printable(working_directory()) + ")" +
                    (where.empty() ? "" : " nor at " + printable(where)));
    }
    const std::string name = printable(path);

    // 2. Open it without waiting, then judge what was opened, not the name: the name may
    // have come to mean something else since it was found. A pipe opened this way does
    // not wait for a writer, and a pipe, a device or a directory is refused unread.
    open_file file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) return fail(name + ": cannot be opened (" + std::strerror(errno) + ")");
    struct stat st {};
    if (fstat(file.fd, &st) != 0) return fail(name + ": cannot be read (" + std::strerror(errno) + ")");
    if (S_ISDIR(st.st_mode)) return fail(name + ": is a directory, not a board file");
    if (!S_ISREG(st.st_mode)) return fail(name + ": is not a plain file");
    // A board file is a few kilobytes: a huge one is refused before a byte of it is read.
    if (st.st_size > static_cast<off_t>(MAX_BOARD_FILE_BYTES))
        return fail(name + ": " + too_large(std::to_string(st.st_size)));

    // 3. Read and check every record before the board changes.
    std::string text;
    std::string bad = read_all(file.fd, text);
    if (!bad.empty()) return fail(name + ": " + bad);
    std::istringstream in(text);
    board_records records;
    bad = parse_board_file(in, records);
    if (!bad.empty()) return fail(name + ": " + bad);

    // 4. Load them, in file order.
    apply_board_records(records);
    return "";
}
