// Board files for the reader and pitch tests: the shipped file as editable records, and a
// fixture that runs each test in a fresh temporary directory with no installed copy to
// fall back on.
#pragma once

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_file.h"
#include "board/grid.h"
#include "tests/fixture.h"
#include "tests/scratch_folder.h"

// One record as 13 numbers: row, column, touched, x, y, directions 1..8.
using record_numbers = std::array<int, RECORD_NUMBERS>;

// Path of the board file shipped with the game.
inline std::string shipped_board_path() { return std::string(KALVORA_SOURCE_DIR) + "/data/points.data"; }

inline std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The shipped file's records, to be edited into the file a test needs.
inline std::vector<record_numbers> shipped_records() {
    std::ifstream in(shipped_board_path());
    std::vector<record_numbers> recs;
    record_numbers r;
    while (true) {
        for (int& n : r)
            if (!(in >> n)) return recs;
        recs.push_back(r);
    }
}

// Index (0-based) of the first record naming (row, col); -1 if none.
inline int record_index(const std::vector<record_numbers>& recs, int row, int col) {
    for (std::size_t k = 0; k < recs.size(); ++k)
        if (recs[k][0] == row && recs[k][1] == col) return static_cast<int>(k);
    return -1;
}

// The records as a board file, one record a line.
inline std::string records_text(const std::vector<record_numbers>& recs) {
    std::string s;
    for (const record_numbers& r : recs) {
        for (int n : r) s += std::to_string(n) + " ";
        s += "\n";
    }
    return s;
}

// Fills every field of the board with a pattern no board file gives, so a test can see
// which cells a load wrote and which it left alone.
inline void scribble_board() {
    int n = 7;
    for (auto& row : v)
        for (auto& p : row) {
            p.setX(n++);
            p.setY(n++);
            p.setHIT(n++);
            for (int d = 0; d <= 8; ++d) p.setV(n++, d);
        }
}

// Each test runs in its own empty temporary working directory, and the reader finds no
// installed copy unless the test sets one.
class board_file_test : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        set_installed_board_file_paths(std::vector<std::string>{});
    }
    void TearDown() override {
        headless_test::TearDown();
        set_installed_board_file_paths(std::nullopt);
        std::filesystem::current_path(old_cwd);
    }
    // Writes `text` as the file `name` in the test's directory.
    void write_file(const std::string& text, const std::string& name = BOARD_FILE_NAME) {
        std::ofstream(dir / name) << text;
    }
    void write_records(const std::vector<record_numbers>& recs) { write_file(records_text(recs)); }
    // The working directory, and its board file, as the reader's messages name them.
    static std::string working_dir() { return std::filesystem::current_path().string(); }
    static std::string board_path() { return (std::filesystem::current_path() / BOARD_FILE_NAME).string(); }

    scratch_folder folder{"board"};  // removed, with all the test wrote in it, after TearDown
    std::filesystem::path old_cwd, dir = folder.path();
};
