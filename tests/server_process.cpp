// Starting, watching and stopping the server program for the tests: fork and exec with its
// output on a pipe, the readiness line waited for on a condition, never a fixed sleep.
#include "tests/server_process.h"

#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>

#ifndef KALVORA_SERVER_PATH
#error "KALVORA_SERVER_PATH names the server program under test"
#endif

namespace online_test {
namespace {

// Starts the program with its arguments in `folder`, its standard error (and, with
// `both`, its standard output) on a pipe; the child's pid, and the pipe's reading end.
pid_t spawn_server(std::vector<std::string> args, const std::filesystem::path& folder, bool both,
                   int& out_fd) {
    args.insert(args.begin(), {KALVORA_SERVER_PATH, "--listen", "127.0.0.1:0"});
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(pipe_fds[1], STDERR_FILENO);
        if (both) dup2(pipe_fds[1], STDOUT_FILENO);
        // Nothing else of the test's goes with it: a connection of the test's own left open in
        // a server started later would not end when the test closes it.
        close_range(3, ~0U, 0);
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    out_fd = pipe_fds[0];
    return pid;
}

int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

server_process::server_process(std::vector<std::string> args, const std::filesystem::path& folder)
    : folder_(folder) {
    start(std::move(args));
}

server_process::server_process(std::vector<std::string> args)
    : own_folder_(std::make_unique<scratch_folder>("server")), folder_(own_folder_->path()) {
    start(std::move(args));
}

void server_process::start(std::vector<std::string> args) {
    pid_ = spawn_server(std::move(args), folder_, false, err_fd_);
    reader_ = std::thread([this] {
        std::string partial;
        char chunk[4096];
        for (;;) {
            const ssize_t n = read(err_fd_, chunk, sizeof chunk);
            if (n <= 0) break;
            partial.append(chunk, static_cast<std::size_t>(n));
            for (std::size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
                std::lock_guard lock(mutex_);
                lines_.push_back(partial.substr(0, nl));
                partial.erase(0, nl + 1);
                changed_.notify_all();
            }
        }
        std::lock_guard lock(mutex_);
        lines_.push_back("(end of log)");
        changed_.notify_all();
    });
    const std::string prefix = "listening on 127.0.0.1:";
    std::unique_lock lock(mutex_);
    const bool heard = changed_.wait_for(lock, PATIENCE, [&] {
        for (const std::string& l : lines_)
            if (l.starts_with(prefix) || l == "(end of log)") return true;
        return false;
    });
    for (const std::string& l : lines_)
        if (l.starts_with(prefix)) port_ = static_cast<unsigned short>(std::stoi(l.substr(prefix.size())));
    if (!heard || port_ == 0) {
        lock.unlock();
        kill(SIGKILL);
        wait();
        throw std::runtime_error("the server did not say where it listens");
    }
}

server_process::~server_process() {
    if (pid_ > 0 && status_ < 0) {
        kill(SIGTERM);
        wait();
    }
    if (reader_.joinable()) reader_.join();
    if (err_fd_ >= 0) close(err_fd_);
}

void server_process::kill(int signal) {
    if (pid_ > 0 && status_ < 0) ::kill(pid_, signal);
}

int server_process::wait() {
    if (status_ >= 0) return status_;
    int raw = 0;
    if (waitpid(pid_, &raw, 0) != pid_) return -1;
    status_ = exit_status(raw);
    if (reader_.joinable()) reader_.join();
    return status_;
}

std::vector<std::string> server_process::log() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

bool server_process::wait_for_log(std::string_view text, std::chrono::milliseconds patience,
                                  std::size_t times) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, patience, [&] {
        std::size_t seen = 0;
        for (const std::string& l : lines_)
            if (l.find(text) != std::string::npos) ++seen;
        return seen >= times;
    });
}

finished_run run_server_to_end(const std::vector<std::string>& args, const std::filesystem::path& folder,
                               std::chrono::milliseconds patience) {
    int fd = -1;
    const pid_t pid = spawn_server(args, folder, true, fd);
    finished_run run;
    const auto until = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
            ::kill(pid, SIGKILL);  // still running: it did not refuse to start
            break;
        }
        char chunk[4096];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;  // the program closed its output: it has ended
        run.out.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    int raw = 0;
    if (waitpid(pid, &raw, 0) == pid) run.status = exit_status(raw);
    return run;
}

}  // namespace online_test
