// Files the game keeps for the player (the settings, the record of results, the online match
// it plays): read whole, and written whole through a new file (mkstemp makes it 0600) that
// reaches the disk and only then takes the old one's name, so a crash or a full disk never
// leaves half a file behind.
#include "shell/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Writes all of `text` to the descriptor and flushes it to the disk; false, errno set, when
// any of it fails.
bool write_to_disk(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

// $VARIABLE/kalvora/NAME, or $HOME/FALLBACK/kalvora/NAME when the variable is unset or
// empty, as the XDG base folders go; "" when HOME is not set either.
std::string kalvora_file_path(const char* variable, const char* fallback, const char* name) {
    const char* base = std::getenv(variable);
    if (base != nullptr && base[0] != '\0') return std::string(base) + "/kalvora/" + name;
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/" + fallback + "/kalvora/" + name;
    return "";
}

}  // namespace

std::string config_file_path(const char* name) {
    return kalvora_file_path("XDG_CONFIG_HOME", ".config", name);
}

std::string state_file_path(const char* name) {
    return kalvora_file_path("XDG_STATE_HOME", ".local/state", name);
}

bool read_whole_file(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream read;
    read << in.rdbuf();
    if (in.bad()) return false;
    text = read.str();
    return true;
}

std::string replace_file(const std::string& path, const std::string& text) {
    std::string fresh = path + ".new-XXXXXX";
    const int fd = ::mkstemp(fresh.data());
    if (fd < 0) return std::strerror(errno);
    bool done = write_to_disk(fd, text);
    int why = done ? 0 : errno;
    if (::close(fd) != 0 && done) {
        done = false;
        why = errno;
    }
    if (done && std::rename(fresh.c_str(), path.c_str()) != 0) {
        done = false;
        why = errno;
    }
    if (!done) {
        ::unlink(fresh.c_str());
        return std::strerror(why);
    }
    // The rename itself reaches the disk with the folder's entry.
    const int folder = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return "";
}
