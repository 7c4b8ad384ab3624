// How a match test opens its match: in a scratch folder made the working directory, where
// the match reads its board file (the shipped one, the board the test built in memory, or
// a text of the test's own), and then plays the match and the menu that follows it.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

#include "board/board_file.h"
#include "gfx/headless.h"
#include "shell/menu.h"
#include "tests/computer_boards.h"
#include "tests/play_fixture.h"
#include "tests/scratch_folder.h"

// The working directory of one match test, and the board file in it. The old working
// directory comes back, and the folder goes with everything in it, when this ends.
class match_folder {
public:
    // `purpose` names the folder, as scratch_folder's does.
    explicit match_folder(const std::string& purpose)
        : folder_(purpose), old_dir_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder_.path());
    }
    ~match_folder() {
        std::error_code ignored;
        std::filesystem::current_path(old_dir_, ignored);
    }
    match_folder(const match_folder&) = delete;
    match_folder& operator=(const match_folder&) = delete;

    // The shipped board as the match's board file.
    void use_shipped_board() const {
        std::filesystem::copy_file(std::filesystem::path(KALVORA_SOURCE_DIR) / "data" / BOARD_FILE_NAME,
                                   board_file(), std::filesystem::copy_options::overwrite_existing);
    }
    // The board built in memory so far as the match's board file; false if it could not
    // be written.
    bool write_board() const { return boards::write_board_file(board_file().string()); }
    // `text` as the match's board file, whatever it holds.
    void write_board_text(const std::string& text) const { std::ofstream(board_file()) << text; }

    std::filesystem::path board_file() const { return folder_ / BOARD_FILE_NAME; }

private:
    scratch_folder folder_;  // made before the working directory moves into it
    std::filesystem::path old_dir_;
};

// Plays `match` over the events the test has queued, then the menu the menu loop shows
// after it, ended by a click on "Exit"; the match and the menu must have read every
// event. `after_match`, when given, runs between the two, to look at what the match left.
inline void play_match_then_menu(void (*match)(), const std::function<void()>& after_match = {}) {
    headless::click(play_test::EXIT_X, play_test::EXIT_Y);
    match();
    if (after_match) after_match();
    meniu();
    EXPECT_EQ(headless::pending_events(), 0) << "the match ended before its script";
}
