// Starting, waiting for and killing the headless game as a child process.
#include "tests/game_process.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <sys/wait.h>
#include <thread>

// Builds the child's argument and environment arrays, spawns it from its own folder, then polls
// for its end. A positive pid_ with a negative status_ means started and not yet reaped; waiting
// and signalling act only in that state, so a pid the system may have reused gets no signal.
extern char** environ;

namespace online_test {

game_process::game_process(const std::string& program, const std::filesystem::path& dir,
                           const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers reach into the strings of all, which must stay unchanged until the spawn.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const char* own[] = {"KALVORA_SCRIPT=", "XDG_CONFIG_HOME=", "XDG_STATE_HOME="};
    std::vector<std::string> env{"KALVORA_SCRIPT=" + script, "XDG_CONFIG_HOME=" + (dir / "config").string(),
                                 "XDG_STATE_HOME=" + (dir / "state").string()};
    for (char** e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        // The '=' ending each name makes the match exact: KALVORA_SCRIPT_X=1 would be kept.
        for (const char* name : own) replaced = replaced || std::strncmp(*e, name, std::strlen(name)) == 0;
        if (!replaced) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::filesystem::path old = std::filesystem::current_path();
    // The child inherits the current directory, so a relative program path resolves from dir too.
    std::filesystem::current_path(dir);
    const int spawned = posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data());
    std::filesystem::current_path(old);
    // A failed spawn leaves pid_ unspecified; -1 makes started() false.
    if (spawned != 0) pid_ = -1;
}

game_process::~game_process() {
    if (pid_ > 0 && status_ < 0) {
        ::kill(pid_, SIGKILL);
        (void)wait();
    }
}

int game_process::wait(std::chrono::seconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (pid_ > 0 && status_ < 0 && std::chrono::steady_clock::now() < until) {
        int s = 0;
        // WNOHANG gives 0 while the child runs; death by SIGKILL (9) is stored as 137.
        if (waitpid(pid_, &s, WNOHANG) == pid_)
            status_ = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
}

void game_process::kill(int signal) {
    if (pid_ > 0 && status_ < 0) ::kill(pid_, signal);
}

}  // namespace online_test
