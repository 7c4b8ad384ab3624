// Starting, killing and stopping the tests' own PostgreSQL server through its own programs
// (initdb, pg_ctl, psql), and reading its tables for the tests' checks.
#include "tests/pg_server.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace online_test {
namespace {

constexpr const char* BIN = "/usr/lib/postgresql/15/bin/";
constexpr const char* PORT = "55432";  // the socket's name only: no TCP listener is opened
constexpr const char* ROLE = "kalvora";

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (dirent* e = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        if (pid <= 0) continue;
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (name) state ppid ...": the name may hold spaces, so read after its ')'.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == parent)
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// Waits until the process is gone (a zombie of another parent counts as gone: it holds nothing).
void wait_gone(pid_t pid) {
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return;
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z') return;
        // A process being torn down by the kernel: look again at once, giving the CPU away.
        sched_yield();
    }
}

}  // namespace

bool pg_server::installed() { return access((std::string(BIN) + "initdb").c_str(), X_OK) == 0; }

pg_server::pg_server(const std::filesystem::path& folder) : folder_(folder), data_(folder / "data") {
    std::filesystem::create_directories(folder_);
    // The postgres user must reach its folder: the scratch folder above it is root's alone.
    std::filesystem::permissions(folder_.parent_path(), std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
    if (geteuid() == 0) {
        const passwd* pg = getpwnam("postgres");
        if (!pg || chown(folder_.c_str(), pg->pw_uid, pg->pw_gid) != 0)
            throw std::runtime_error("no postgres user to own " + folder_.string());
    }
    const std::string log = (folder_ / "initdb.log").string();
    if (as_owner(std::string(BIN) + "initdb -D " + quoted(data_.string()) + " -A trust -U " + ROLE + " >" +
                 quoted(log) + " 2>&1") != 0)
        throw std::runtime_error("initdb failed; see " + log);
    start();
}

pg_server::~pg_server() {
    if (running_)
        as_owner(std::string(BIN) + "pg_ctl -D " + quoted(data_.string()) +
                 " -m fast -w stop >/dev/null 2>&1");
}

int pg_server::as_owner(const std::string& command) const {
    const std::string line = geteuid() == 0 ? "runuser -u postgres -- sh -c " + quoted(command) : command;
    return std::system(line.c_str());
}

std::string pg_server::uri() const {
    return std::string("postgresql://") + ROLE + "@/postgres?host=" + folder_.string() + "&port=" + PORT;
}

void pg_server::start() {
    const std::string options = "-k " + folder_.string() + " -c listen_addresses= -p " + PORT;
    const std::string log = (folder_ / "server.log").string();
    if (as_owner(std::string(BIN) + "pg_ctl -D " + quoted(data_.string()) + " -o \"" + options + "\" -l " +
                 quoted(log) + " -w start >/dev/null 2>&1") != 0) {
        std::ifstream said(log);
        const std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
        throw std::runtime_error("pg_ctl start failed: " + text);
    }
    running_ = true;
}

pid_t pg_server::postmaster() const {
    std::ifstream f(data_ / "postmaster.pid");
    pid_t pid = 0;
    f >> pid;
    return pid;
}

void pg_server::kill_all() {
    const pid_t main = postmaster();
    if (main <= 0) throw std::runtime_error("no postmaster.pid in " + data_.string());
    const std::vector<pid_t> children = children_of(main);
    ::kill(main, SIGKILL);
    for (pid_t c : children) ::kill(c, SIGKILL);
    wait_gone(main);
    for (pid_t c : children) wait_gone(c);
    // A killed postmaster nobody reaps stays a zombie, whose pid the next start would take
    // for a live server in its lock filess: gone with all its processes, they go too.
    std::filesystem::remove(data_ / "postmaster.pid");
    std::filesystem::remove(folder_ / (std::string(".s.PGSQL.") + PORT + ".lock"));
    std::filesystem::remove(folder_ / (std::string(".s.PGSQL.") + PORT));
    running_ = false;
}

std::string pg_server::query(const std::string& sql) const {
    const std::string command = "psql -X -At -F '|' -h " + quoted(folder_.string()) + " -p " + PORT + " -U " +
                                ROLE + " -d postgres -c " + quoted(sql);
    FILE* p = popen(command.c_str(), "r");
    if (!p) throw std::runtime_error("psql cannot run");
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    if (pclose(p) != 0) throw std::runtime_error("psql failed: " + sql);
    return out;
}

}  // namespace online_test
