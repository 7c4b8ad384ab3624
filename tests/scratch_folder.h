// A fresh folder of a test's own in the temporary directory, made with mkdtemp (so two
// tests, or two runs at once, never share one) and removed whole, with everything in it,
// when the test is done with it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

class scratch_folder {
public:
    // `purpose` names the folder (kalvora_<purpose>_XXXXXX), so a folder left by a test
    // killed half-way says whose it is.
    explicit scratch_folder(const std::string& purpose = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("kalvora_" + purpose + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
        path_ = pattern;
    }
    ~scratch_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    // The folder itself.
    const std::filesystem::path& path() const { return path_; }
    // A path inside it.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};
