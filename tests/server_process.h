// The server program under test as a child process, started the one way every test starts
// it: on a free port of 127.0.0.1, in a folder of the test's (its working directory, so its
// default database lands there), ready once it says where it listens, stopped when the test
// is done with it. Also the program run to its end, for command lines and databases it
// refuses.
#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "tests/scratch_folder.h"

namespace online_test {

using namespace std::chrono_literals;

// How long a test waits for something that should come at once; reaching it is a failure,
// never a measure of speed.
constexpr auto PATIENCE = 10s;

// The server program as a child process: started with "--listen 127.0.0.1:0" and then the
// arguments given, its standard error read on a thread of its own.
class server_process {
public:
    // Starts it in `folder` and waits for its "listening on" line; throws when it does not come.
    server_process(std::vector<std::string> args, const std::filesystem::path& folder);
    // The same in a scratch folder of its own, removed once the server has stopped.
    explicit server_process(std::vector<std::string> args = {});
    // Stops it with SIGTERM (unless it has ended) and waits for it.
    ~server_process();
    server_process(const server_process&) = delete;
    server_process& operator=(const server_process&) = delete;

    unsigned short port() const { return port_; }
    // Its working directory.
    const std::filesystem::path& folder() const { return folder_; }
    // Sends a signal; kill(SIGKILL) leaves nothing for the destructor to stop.
    void kill(int signal);
    // Waits for the program to end; its exit status (128 + signal when one ended it).
    int wait();
    // Every line the program logged so far.
    std::vector<std::string> log() const;
    // Waits until `times` logged lines contain `text`; false when fewer did in time.
    bool wait_for_log(std::string_view text, std::chrono::milliseconds patience = PATIENCE,
                      std::size_t times = 1) const;

private:
    void start(std::vector<std::string> args);

    std::unique_ptr<scratch_folder> own_folder_;  // when the server has a folder of its own
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int status_ = -1;
    int err_fd_ = -1;
    unsigned short port_ = 0;
    std::thread reader_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// How a run of the program to its end went: its exit status (128 + signal when one ended
// it) and everything it wrote on standard output and standard error, in order.
struct finished_run {
    int status = -1;
    std::string out;
};

// Runs the program with "--listen 127.0.0.1:0" and then `args` in `folder`, until it ends.
// Bounded: a program still running after `patience` (one that should have refused to start)
// is killed, and its status says so.
finished_run run_server_to_end(const std::vector<std::string>& args, const std::filesystem::path& folder,
                               std::chrono::milliseconds patience = PATIENCE);

}  // namespace online_test
