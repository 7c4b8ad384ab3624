// The record of results across runs: where its file is, its text read back as written, every
// kind of damage giving an empty record and one line on standard error naming the file, a
// write that fails leaving the old file as it was, and the game itself counting a match in
// the file and showing it in the menu of the next run.
#include "shell/record.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "play/match_vs_computer.h"
#include "shell/menu.h"
#include "tests/fixture.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

wins_losses& at(match_record& r, computer_level level) { return r.against[static_cast<int>(level)]; }

// Each test has a state directory of its own in XDG_STATE_HOME.
class record_file : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_STATE_HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("XDG_STATE_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (had_)
            setenv("XDG_STATE_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_STATE_HOME");
    }
    fs::path file() const { return home_ / "kalvora" / "record"; }
    void write(const std::string& text) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Reads the record file; what standard error got meanwhile in `err`.
    match_record read(std::string& err) {
        ::testing::internal::CaptureStderr();
        const match_record r = read_record();
        err = ::testing::internal::GetCapturedStderr();
        return r;
    }

    scratch_folder home_folder_{"record"};
    fs::path home_ = home_folder_.path();

private:
    bool had_ = false;
    std::string old_;
};

TEST(record_path, is_under_xdg_state_home_or_else_home) {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    const std::string keep_xdg = xdg ? xdg : "", keep_home = home ? home : "";
    struct {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* path;
    } cases[] = {
        {"/st", "/home/u", "/st/kalvora/record"},
        {nullptr, "/home/u", "/home/u/.local/state/kalvora/record"},
        {"", "/home/u", "/home/u/.local/state/kalvora/record"},
        {nullptr, nullptr, ""},
    };
    for (auto c : cases) {
        c.xdg ? setenv("XDG_STATE_HOME", c.xdg, 1) : unsetenv("XDG_STATE_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(record_path(), c.path)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    xdg ? setenv("XDG_STATE_HOME", keep_xdg.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    home ? setenv("HOME", keep_home.c_str(), 1) : unsetenv("HOME");
}

// What is saved is read back the same, through the file, for an empty record and one
// with every kind counted differently (so a kind written in another's place shows).
TEST_F(record_file, a_saved_record_reads_back_the_same) {
    match_record full;
    full.top_wins = 2;
    full.bottom_wins = 1;
    for (const level_name_entry& level : COMPUTER_LEVELS)
        at(full, level.level) = {10 + static_cast<int>(level.level), 20 + static_cast<int>(level.level)};
    full.online = {999999999, 4};
    for (const match_record& r : {match_record{}, full}) {
        ASSERT_TRUE(save_record(r));
        std::string err;
        EXPECT_EQ(read(err), r);
        EXPECT_EQ(err, "");
        EXPECT_EQ(parse_record(record_text(r)).damage, "");
    }
    // The file says what it holds in words a player can read.
    const std::string text = read_file(file());
    EXPECT_NE(text.find("two-players=2 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("strong=14 24\n"), std::string::npos) << text;
    EXPECT_NE(text.find("online=999999999 4\n"), std::string::npos) << text;
    // Nothing but the record is left in its folder (no new file half written).
    int entries = 0;
    for (const auto& e : fs::directory_iterator(file().parent_path())) entries += e.path() == file() ? 0 : 1;
    EXPECT_EQ(entries, 0);
}

// A record with some kinds missing counts them as none; a missing file is an empty record
// without a word (no match counted yet).
TEST_F(record_file, kinds_left_out_are_none_and_no_file_is_an_empty_record) {
    const record_reading some = parse_record("kalvora record 1\neasy=3 4\n");
    EXPECT_EQ(some.damage, "");
    match_record expected;
    at(expected, computer_level::easy) = {3, 4};
    EXPECT_EQ(some.values, expected);
    std::string err;
    EXPECT_EQ(read(err), match_record{});
    EXPECT_EQ(err, "");
}

// Every kind of damage: an empty record, one line on standard error naming the file and
// what is wrong, and the file left as it was for the player to look at.
TEST_F(record_file, a_damaged_record_is_an_empty_one_with_one_line_naming_the_file) {
    struct {
        const char* name;
        std::string text;
        const char* why;  // part of the line on standard error
    } cases[] = {
        {"empty file", "", "line 1"},
        {"another file", "computer=strong\n", "line 1"},
        {"header of another version", "kalvora record 2\nonline=1 0\n", "line 1"},
        {"cut short", "kalvora record 1\ntwo-players=2 1\nclas", "cut short"},
        {"cut inside a count", "kalvora record 1\nclassic=3", "cut short"},
        {"unknown kind", "kalvora record 1\nchess=1 2\n", "line 2"},
        {"no '='", "kalvora record 1\nclassic 1 2\n", "line 2"},
        {"one count", "kalvora record 1\nclassic=12\n", "line 2"},
        {"three counts", "kalvora record 1\nclassic=1 2 3\n", "line 2"},
        {"negative", "kalvora record 1\nclassic=-1 2\n", "line 2"},
        {"not digits", "kalvora record 1\nclassic=1 x\n", "line 2"},
        {"too many digits", "kalvora record 1\nclassic=1234567890 2\n", "line 2"},
        {"two spaces", "kalvora record 1\nclassic=1  2\n", "line 2"},
        {"a CR", "kalvora record 1\r\nclassic=1 2\n", "line 1"},
        {"a blank line", "kalvora record 1\n\nclassic=1 2\n", "line 2"},
        {"a kind twice", "kalvora record 1\nclassic=1 2\nonline=0 0\nclassic=3 4\n", "line 4"},
        {"a NUL byte", std::string("kalvora record 1\nonline=1\0 2\n", 29), "line 2"},
        {"binary",
         "\x7f"
         "ELF\x02\x01\x01",
         "cut short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.text);
        std::string err;
        EXPECT_EQ(read(err), match_record{});
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(file().string()), std::string::npos) << err;
        EXPECT_NE(err.find("damaged"), std::string::npos) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(read_file(file()), c.text) << "reading never changes the file";
    }
}

// A record that cannot be read (here a directory in its place, since the tests may run
// with the rights to read anything) is an empty record with one line; saving over it then
// fails as a whole and leaves it and its folder as they were.
TEST_F(record_file, one_that_cannot_be_read_or_written_is_told_once_and_left_alone) {
    fs::create_directories(file() / "inside");
    std::string err;
    EXPECT_EQ(read(err), match_record{});
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("cannot read the record " + file().string()), std::string::npos) << err;

    match_record r;
    r.top_wins = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(save_record(r));
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("cannot write the record " + file().string()), std::string::npos) << err;
    EXPECT_TRUE(fs::is_directory(file() / "inside"));
    int entries = 0;
    for (const auto& e : fs::directory_iterator(file().parent_path())) entries += e.path() == file() ? 0 : 1;
    EXPECT_EQ(entries, 0) << "the new file is removed";
}

// The game itself: a match against the computer left with Escape counts as lost in the
// record file at once, and the next run's menu names it; a damaged file starts afresh.
TEST_F(record_file, the_game_counts_a_match_in_the_file_and_the_next_run_shows_it) {
    const scratch_folder work("record_game");
    fs::copy_file(KALVORA_SOURCE_DIR "/data/points.data", work.path() / "points.data");
    const fs::path picture = work.path() / "menu.ppm";
    const auto run = [&](const std::string& script) {
        const std::string cmd = "cd '" + work.path().string() + "' && XDG_CONFIG_HOME='" + home_.string() +
                                "/config' XDG_STATE_HOME='" + home_.string() + "' KALVORA_SCRIPT='" + script +
                                "' " KALVORA_BIN_DIR "/kalvora_headless 2>'" +
                                (work.path() / "err").string() + "'";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    write("kalvora record 1\ntwo-players=4 2\nonline=1 1\n");
    // "PvC", Escape, "Yes", then "Exit".
    ASSERT_EQ(run("click 200 270; key 27; key 121; click 160 480"), 0);
    std::string err;
    match_record expected;
    expected.top_wins = 4;
    expected.bottom_wins = 2;
    expected.online = {1, 1};
    at(expected, computer_level::classic) = {0, 1};
    EXPECT_EQ(read(err), expected);
    // The next run's menu, drawn as the game draws it, names the loss.
    ASSERT_EQ(run("picture " + picture.string() + "; click 160 480"), 0);
    set_record_of_matches(expected);
    set_computer_level(computer_level::classic);
    headless::reset();
    int gd = 0, gm = 0;
    initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
    headless::click(160, 480);  // "Exit", once the menu is drawn
    meniu();
    ASSERT_TRUE(writeimagefile((work.path() / "expected.ppm").c_str()));
    EXPECT_EQ(read_file(picture), read_file(work.path() / "expected.ppm"));
    set_record_of_matches({});
}

}  // namespace
