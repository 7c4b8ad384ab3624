// Finding "points.data" and loading it into the board at the start of every match. The
// working directory's copy comes first; the installed game falls back on its own copy.
#include "board/board_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#ifndef KALVORA_DATA_DIR
#define KALVORA_DATA_DIR "/usr/local/share/kalvora"
#endif

namespace fs = std::filesystem;

namespace {

std::optional<std::vector<std::string>> installed_paths_override;

// The file to read: the working directory's, else the first installed copy that exists.
// Empty when there is none anywhere.
std::string find_board_file() {
    std::error_code ec;
    if (fs::exists(BOARD_FILE_NAME, ec)) return BOARD_FILE_NAME;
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
    std::string path = find_board_file();
    if (path.empty()) {
        std::string where;
        for (const std::string& p : installed_board_file_paths()) where += (where.empty() ? "" : ", ") + p;
        return fail(std::string(BOARD_FILE_NAME) + ": no such file in the working directory" +
                    (where.empty() ? "" : " nor at " + where));
    }
    std::error_code ec;
    if (fs::is_directory(path, ec)) return fail(path + ": is a directory, not a board file");
    // A pipe or a device would block the game or never end: only a plain file is read.
    if (!fs::is_regular_file(path, ec)) return fail(path + ": is not a plain file");

    // 2. Read and check every record before the board changes.
    std::ifstream finp(path);
    if (!finp) return fail(path + ": cannot be opened (" + std::strerror(errno) + ")");
    board_records records;
    std::string bad = parse_board_file(finp, records);
    if (!bad.empty()) return fail(path + ": " + bad);

    // 3. Load them, in file order.
    apply_board_records(records);
    return "";
}
