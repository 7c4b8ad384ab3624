// The settings file and the menu's computer line: where the file is, what it may hold,
// what a missing, unreadable or broken file gives (the defaults and one line on standard
// error), the line and the key C switching the computer and keeping the choice, and the
// command line overriding it for one run without saving.
#include "shell/settings.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "play/match_vs_computer.h"
#include "shell/menu.h"
#include "tests/play_fixture.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_X = 160, EXIT_Y = 480;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int lines_of(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Each test has a configuration directory of its own in XDG_CONFIG_HOME.
class settings_file : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        set_computer_kind(computer_kind::classic);
    }
    void TearDown() override {
        headless_test::TearDown();
        if (had_)
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        set_computer_kind(computer_kind::classic);
    }
    fs::path file() const { return home_ / "kalvora" / "settings"; }
    void write(const std::string& text) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Runs the headless game with a script and arguments; its exit status, stderr in `err`.
    int run_game(const std::string& script, const std::string& args, std::string& err) {
        const fs::path err_file = home_ / "stderr.txt";
        const std::string cmd = "XDG_CONFIG_HOME='" + home_.string() + "' KALVORA_SCRIPT='" + script + "' " +
                                KALVORA_BIN_DIR "/kalvora_headless " + args + " 2>'" + err_file.string() +
                                "'";
        const int status = std::system(cmd.c_str());
        err = read_file(err_file);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    scratch_folder home_folder_{"settings"};
    fs::path home_ = home_folder_.path();

private:
    bool had_ = false;
    std::string old_;
};

TEST(settings_path, is_under_xdg_config_home_or_else_home) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const std::string keep_xdg = xdg ? xdg : "", keep_home = home ? home : "";
    struct {
        const char* xdg;  // nullptr: unset
        const char* home;
        const char* path;
    } cases[] = {
        {"/cfg", "/home/u", "/cfg/kalvora/settings"},
        {nullptr, "/home/u", "/home/u/.config/kalvora/settings"},
        {"", "/home/u", "/home/u/.config/kalvora/settings"},
        {nullptr, nullptr, ""},
    };
    for (auto c : cases) {
        if (c.xdg)
            setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        if (c.home)
            setenv("HOME", c.home, 1);
        else
            unsetenv("HOME");
        EXPECT_EQ(settings_path(), c.path)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
    if (xdg)
        setenv("XDG_CONFIG_HOME", keep_xdg.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    if (home)
        setenv("HOME", keep_home.c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(settings_text, reads_what_it_writes_and_nothing_else) {
    struct {
        const char* text;
        bool readable;
        computer_kind computer;
    } cases[] = {
        {"computer=strong\n", true, computer_kind::strong},
        {"computer=classic\n", true, computer_kind::classic},
        {"computer=strong", true, computer_kind::strong},  // no final newline
        {"\ncomputer=strong\n\n", true, computer_kind::strong},
        {"", true, computer_kind::classic},  // an empty file keeps the defaults
        {"computer=Strong\n", false, computer_kind::classic},
        {"computer = strong\n", false, computer_kind::classic},
        {"computer strong\n", false, computer_kind::classic},
        {"computer=\n", false, computer_kind::classic},
        {"colour=red\n", false, computer_kind::classic},
        {"computer=strong\ncomputer=fast\n", false, computer_kind::classic},
        {"\x7f"
         "ELF\x01\x02",
         false, computer_kind::classic},
    };
    for (auto c : cases) {
        settings s;
        s.computer = computer_kind::classic;
        EXPECT_EQ(parse_settings(c.text, s), c.readable) << '"' << c.text << '"';
        EXPECT_EQ(s.computer, c.computer) << '"' << c.text << '"';
    }
    for (computer_kind k : {computer_kind::classic, computer_kind::strong}) {
        settings s, back;
        s.computer = k;
        back.computer = k == computer_kind::strong ? computer_kind::classic : computer_kind::strong;
        EXPECT_TRUE(parse_settings(settings_text(s), back));
        EXPECT_EQ(back.computer, k);
    }
}

TEST_F(settings_file, a_good_file_is_read_quietly) {
    write("computer=strong\n");
    testing::internal::CaptureStderr();
    const settings s = read_settings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.computer, computer_kind::strong);
}

TEST_F(settings_file, a_missing_unreadable_or_broken_file_gives_the_defaults_and_one_line) {
    struct {
        const char* name;
        void (*make)(const fs::path&);
    } cases[] = {
        {"missing", [](const fs::path&) {}},
        {"a directory", [](const fs::path& f) { fs::create_directories(f); }},
        {"broken",
         [](const fs::path& f) {
             fs::create_directories(f.parent_path());
             std::ofstream(f) << "computer=very strong\n";
         }},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home_ / "kalvora");
        c.make(file());
        testing::internal::CaptureStderr();
        const settings s = read_settings();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.computer, computer_kind::classic);
        EXPECT_EQ(lines_of(err), 1) << err;
        EXPECT_NE(err.find(file().string()), std::string::npos) << "names the file: " << err;
    }
}

TEST_F(settings_file, the_key_c_and_a_click_on_the_line_switch_the_computer_and_keep_it) {
    // The line says the computer, centred below "Exit" on the choices' colour.
    headless::key('c');
    headless::click(EXIT_X, EXIT_Y);
    testing::internal::CaptureStderr();
    meniu();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "saved without a word";
    EXPECT_EQ(chosen_computer_kind(), computer_kind::strong);
    EXPECT_EQ(read_file(file()), "computer=strong\n");
    const int w = text_width(SERIF_FONT, 1, "Computer: strong");
    EXPECT_TRUE(play_test::shows_text(take_shot(), (WINDOW_W - w) / 2, COMPUTER_LINE_Y, "Computer: strong",
                                      WHITE, SEA_GREEN, SERIF_FONT, 1));

    // A click on the line, at its box's corner, switches back.
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    const int left = (WINDOW_W - w) / 2 - COMPUTER_BOX_SLACK;
    headless::click(left, COMPUTER_LINE_Y - COMPUTER_BOX_SLACK);
    headless::click(left, COMPUTER_LINE_Y - COMPUTER_BOX_SLACK - 1);  // just above the box: nothing
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    EXPECT_EQ(chosen_computer_kind(), computer_kind::classic);
    EXPECT_EQ(read_file(file()), "computer=classic\n");
    const int wc = text_width(SERIF_FONT, 1, "Computer: classic");
    EXPECT_TRUE(play_test::shows_text(take_shot(), (WINDOW_W - wc) / 2, COMPUTER_LINE_Y, "Computer: classic",
                                      WHITE, SEA_GREEN, SERIF_FONT, 1));
}

TEST_F(settings_file, a_choice_that_cannot_be_kept_is_still_made_for_the_run) {
    fs::create_directories(
        file());  // a directory where the file goes: no write gets through, as root neither
    headless::key('C');
    headless::click(EXIT_X, EXIT_Y);
    testing::internal::CaptureStderr();
    meniu();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(chosen_computer_kind(), computer_kind::strong);
    EXPECT_EQ(lines_of(err), 1) << err;
}

// The whole program: the file read at start-up, C saving the switch, --computer= for one
// run only, and a broken file no reason not to start.
TEST_F(settings_file, the_game_starts_with_the_kept_computer_and_the_option_overrides_it_unsaved) {
    std::string err;
    write("computer=strong\n");
    EXPECT_EQ(run_game("click 160 480", "--computer=classic", err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_file(file()), "computer=strong\n") << "the option is not saved";
    EXPECT_EQ(run_game("key 99; click 160 480", "--computer=classic", err), 0);
    EXPECT_EQ(read_file(file()), "computer=strong\n") << "C from the option's classic computer";
    EXPECT_EQ(run_game("key 99; click 160 480", "", err), 0);
    EXPECT_EQ(read_file(file()), "computer=classic\n") << "C from the kept strong computer";

    write("computer=strong\ngarbage\n");
    EXPECT_EQ(run_game("click 160 480", "", err), 0);
    EXPECT_EQ(lines_of(err), 1) << err;
    fs::remove_all(home_ / "kalvora");
    EXPECT_EQ(run_game("click 160 480", "", err), 0);
    EXPECT_EQ(lines_of(err), 1) << err;
}

}  // namespace
