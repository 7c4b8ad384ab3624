// The headless game program as a child process for whole-program online tests: started in a
// folder of its own with a script and arguments, its settings (and kept online match) in
// folders under it, killed if a test leaves it running.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace online_test {

class game_process {
public:
    // Starts `program` in `dir` with KALVORA_SCRIPT=script, XDG_CONFIG_HOME=dir/config and
    // XDG_STATE_HOME=dir/state, the rest of this process's environment kept (the sanitizers'
    // options among it).
    game_process(const std::string& program, const std::filesystem::path& dir, const std::string& script,
                 const std::vector<std::string>& args);
    ~game_process();
    game_process(const game_process&) = delete;
    game_process& operator=(const game_process&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits for the game to end (at most `patience`); its exit status (128 + the signal that
    // ended it), -1 when it did not end.
    int wait(std::chrono::seconds patience = std::chrono::seconds(60));
    // Sends a signal to the game.
    void kill(int signal);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

}  // namespace online_test
