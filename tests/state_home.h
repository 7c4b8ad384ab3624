// A state directory of the test's own: the game keeps the online match it plays under
// XDG_STATE_HOME, and a test that plays one must never write into the user's.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/scratch_folder.h"

// XDG_STATE_HOME pointed at a scratch folder for as long as it lives.
class state_home {
public:
    state_home() {
        if (const char* old = std::getenv("XDG_STATE_HOME")) old_ = old;
        setenv("XDG_STATE_HOME", folder_.path().c_str(), 1);
    }
    ~state_home() {
        if (old_.empty())
            unsetenv("XDG_STATE_HOME");
        else
            setenv("XDG_STATE_HOME", old_.c_str(), 1);
    }
    state_home(const state_home&) = delete;
    state_home& operator=(const state_home&) = delete;
    std::filesystem::path file() const { return folder_.path() / "kalvora" / "online"; }

private:
    scratch_folder folder_{"state"};
    std::string old_;
};
