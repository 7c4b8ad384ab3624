// The settings file and the menu's computer line: where the file is, what it may hold,
// what a missing, unreadable or broken file gives (the defaults and one line on standard
// error), the line and the key C switching the computer and keeping the choice, and the
// command line overriding it for one run without saving.
#include "shell/settings.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

#include "play/match_vs_computer.h"
#include "shell/menu.h"
#include "tests/play_fixture.h"
#include "tests/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

// A click here ends meniu(), so each menu session in these tests queues it last; the scripts given
// to run_game() spell out the same point as "click 160 480".
constexpr int EXIT_X = 160, EXIT_Y = 480;

// Binary mode keeps CR and LF as they are in the file, so a comparison sees the exact bytes. A
// file that cannot be opened gives "", the same as an empty one.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts newlines, not pieces of text: "a\nb" gives 1, and a message without a final newline gives
// 0.
int lines_of(const std::string& text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// Each test has a configuration directory of its own in XDG_CONFIG_HOME.
class settings_file : public headless_test {
protected:
    // The old value is copied into old_ before setenv(), which may invalidate the pointer getenv()
    // returned. had_ tells a variable that was unset from one that was empty, so TearDown() can
    // restore either.
    void SetUp() override {
        headless_test::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
        // The level and who starts outlive a test within the process, and the menu changes them.
        // Starting from classic is what lets a test expect hard after a single C.
        set_computer_level(computer_level::classic);
        set_computer_starts(false);
    }
    void TearDown() override {
        headless_test::TearDown();
        if (had_)
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        set_computer_level(computer_level::classic);
        set_computer_starts(false);
    }
    // Must agree with settings_path() while XDG_CONFIG_HOME is home_. It only builds the path; the
    // folder does not exist until write(), a test or a save makes it.
    fs::path file() const { return home_ / "kalvora" / "settings"; }
    void write(const std::string& text) {
        // An ofstream does not create folders, so the parent must come first. The stream is a
        // temporary that closes at the end of its statement, so the whole text is on disk when
        // write() returns, and any earlier content is replaced.
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Runs the headless game with a script and arguments; its exit status, stderr in `err`.
    int run_game(const std::string& script, const std::string& args, std::string& err) {
        // Kept beside the kalvora folder and not in it, so that removing that folder between runs
        // does not touch the captured output.
        const fs::path err_file = home_ / "stderr.txt";
        // The command goes through a shell. The quotes keep the ';' of a script such as "key 99;
        // click 160 480" from ending the command, so neither a script nor the path may hold a
        // single quote. The arguments are left unquoted, so an empty string adds none.
        const std::string cmd = "XDG_CONFIG_HOME='" + home_.string() + "' KALVORA_SCRIPT='" + script + "' " +
                                KALVORA_BIN_DIR "/kalvora_headless " + args + " 2>'" + err_file.string() +
                                "'";
        const int status = std::system(cmd.c_str());
        err = read_file(err_file);
        // system() gives an encoded wait status, from which the exit code has to be unpacked. -1
        // stands for no normal exit and cannot be mistaken for an expected 0 or 2.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Must stay declared before home_: members are initialised in the order of declaration, and
    // home_ takes its path from this folder.
    scratch_folder home_folder_{"settings"};
    fs::path home_ = home_folder_.path();

private:
    bool had_ = false;
    std::string old_;
};

TEST(settings_path, is_under_xdg_config_home_or_else_home) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // This test has no fixture to restore the environment, so it copies both values before the
    // first setenv(). Unset and empty both become "" here; the restoring code at the end tells
    // them apart by whether the pointers were null, without reading through them again.
    const std::string keep_xdg = xdg ? xdg : "", keep_home = home ? home : "";
    // XDG_CONFIG_HOME wins over HOME, and an empty one counts as unset. With neither variable
    // there is no place for the file, and the path is empty.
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

TEST(settings_text, good_lines_count_and_each_bad_one_is_skipped_by_its_number) {
    struct {
        const char* name;
        std::string text;
        computer_level computer;
        std::vector<int> skipped;  // the numbers of the lines skipped
    } cases[] = {
        {"good", "computer=strong\n", computer_level::strong, {}},
        {"every level", "computer=beginner\n", computer_level::beginner, {}},
        {"no newline at the end", "computer=hard", computer_level::hard, {}},
        {"CRLF", "computer=easy\r\n", computer_level::easy, {}},
        {"blank lines", "\ncomputer=strong\n\n", computer_level::strong, {}},
        {"empty", "", DEFAULT_LEVEL, {}},
        {"unknown name, the rest still counts", "colour=red\ncomputer=strong\n", computer_level::strong, {1}},
        {"bad value", "computer=strong\ncomputer=fast\n", computer_level::strong, {2}},
        {"bad values", "computer=Strong\ncomputer = strong\ncomputer=\n", DEFAULT_LEVEL, {1, 2, 3}},
        {"no '='", "computer strong\ncomputer=easy", computer_level::easy, {1}},
        {"duplicate: the last counts", "computer=strong\ncomputer=beginner\n", computer_level::beginner, {}},
        {"a CR alone is not a line's end", "computer=easy\rcomputer=hard\n", DEFAULT_LEVEL, {1}},
        {"sound beside the computer", "sound=off\ncomputer=hard\n", computer_level::hard, {}},
        {"a bad sound, the rest still counts",
         "sound=loud\nsound=\nsound=On\ncomputer=easy\n",
         computer_level::easy,
         {1, 2, 3}},
        {"binary",
         std::string("\x7f"
                     "ELF\x01\x02\0\n",
                     8),
         DEFAULT_LEVEL,
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const settings_reading r = parse_settings(c.text);
        EXPECT_EQ(r.values.computer, c.computer);
        std::vector<int> lines;
        for (const settings_problem& p : r.skipped) {
            lines.push_back(p.line);
            // The reason is what the user gets to see on standard error, so it may not be empty;
            // its wording is checked elsewhere.
            EXPECT_FALSE(p.why.empty());
        }
        // Compares the whole list, so a line reported twice, out of order or wrongly numbered
        // fails too.
        EXPECT_EQ(lines, c.skipped);
    }
    // The sound's two values read as they say, and a bad one leaves the sound on.
    EXPECT_FALSE(parse_settings("sound=off\n").values.sound);
    // The sound is on by default, so the line turning it off comes first: true can then only come
    // from "sound=on" having been read.
    EXPECT_TRUE(parse_settings("sound=off\nsound=on\n").values.sound);
    EXPECT_TRUE(parse_settings("sound=quiet\n").values.sound);
    // Every level is written as a file that reads back as it.
    for (const level_name_entry& e : COMPUTER_LEVELS) {
        settings s;
        s.computer = e.level;
        // On for easy and off for the other levels, so the loop takes both values of the sound
        // through writing and reading.
        s.sound = e.level == computer_level::easy;
        const settings_reading back = parse_settings(settings_text(s));
        EXPECT_EQ(back.values.computer, e.level) << e.name;
        EXPECT_EQ(back.values.sound, s.sound) << e.name;
        EXPECT_TRUE(back.skipped.empty()) << e.name;
    }
}

TEST(settings_text, who_starts_is_read_from_its_line_and_written_once_it_was_changed) {
    // "starts=me" and "starts=Computer" are both skipped: the two words match exactly, case
    // included. Without a valid line the player starts.
    struct {
        const char* name;
        std::string text;
        bool computer_starts;
        std::vector<int> skipped;
    } readings[] = {
        {"the computer", "starts=computer\n", true, {}},
        {"the player", "computer=easy\nstarts=you\n", false, {}},
        {"not named: the player", "computer=easy\n", false, {}},
        {"a bad value", "starts=me\nstarts=Computer\n", false, {1, 2}},
        {"the last counts", "starts=computer\nstarts=you\n", false, {}},
    };
    for (const auto& c : readings) {
        SCOPED_TRACE(c.name);
        const settings_reading r = parse_settings(c.text);
        EXPECT_EQ(r.values.computer_starts, c.computer_starts);
        std::vector<int> lines;
        for (const settings_problem& p : r.skipped) lines.push_back(p.line);
        EXPECT_EQ(lines, c.skipped);
    }
    // A default is written only where the old text already has the line. In the last case the
    // first line turns from "starts=computer" into "starts=you" in its place, x=1 stays, and the
    // computer's line takes the default classic. The sound, on by default and not in the old text,
    // gets no line.
    struct {
        const char* name;
        bool computer_starts;
        std::string old_text, text;
    } writings[] = {
        {"never changed: no line", false, "", "computer=classic\n"},
        {"changed: its line after the computer's", true, "", "computer=classic\nstarts=computer\n"},
        {"changed back: the line stays, where it was", false, "starts=computer\nx=1\ncomputer=easy\n",
         "starts=you\nx=1\ncomputer=classic\n"},
    };
    for (const auto& c : writings) {
        SCOPED_TRACE(c.name);
        settings s;
        s.computer_starts = c.computer_starts;
        EXPECT_EQ(settings_text(s, c.old_text), c.text);
    }
}

TEST_F(settings_file, a_click_on_the_who_starts_line_switches_it_and_keeps_it_with_the_computer) {
    write("computer=hard\n");
    // Brings the level in memory into step with the file, so that the C pressed later goes from
    // hard to strong.
    set_computer_level(computer_level::hard);
    const int w = text_width(SERIF_FONT, 1, "You start");
    const int left = (WINDOW_W - w) / 2;
    // The last pixel row of a text is its top plus its height minus 1; it must lie above the first
    // row of the next line, or one click could hit both.
    EXPECT_LT(COMPUTER_LINE_Y + text_height(SERIF_FONT, 1) - 1, STARTS_LINE_Y)
        << "clear of the computer line";
    EXPECT_LT(STARTS_LINE_Y + text_height(SERIF_FONT, 1) - 1, 600) << "clear of the credit line";
    headless::click(left, STARTS_LINE_Y + text_height(SERIF_FONT, 1));  // just below its box: nothing
    // The top left pixel of the text, which still belongs to the line. The click below it must do
    // nothing: two switches would cancel out and leave the player starting.
    headless::click(left, STARTS_LINE_Y);
    headless::click(EXIT_X, EXIT_Y);
    // The events were queued beforehand; meniu() works through them in order and returns at the
    // click on "Exit".
    meniu();
    EXPECT_TRUE(computer_starts());
    EXPECT_EQ(read_file(file()), "computer=hard\nstarts=computer\n");
    const int wc = text_width(SERIF_FONT, 1, "Computer starts");
    EXPECT_TRUE(play_test::shows_text(take_shot(), (WINDOW_W - wc) / 2, STARTS_LINE_Y, "Computer starts",
                                      WHITE, SEA_GREEN, SERIF_FONT, 1));
    // The computer line still switches the level, and keeps who starts.
    headless::key('c');
    // The line now reads "Computer starts", so its box is measured from that text. This is the
    // bottom right pixel, the corner opposite the one clicked before.
    headless::click((WINDOW_W - wc) / 2 + wc - 1, STARTS_LINE_Y + text_height(SERIF_FONT, 1) - 1);
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    EXPECT_FALSE(computer_starts());
    // "You start" is the default again, yet its line stays, because the file already had one.
    EXPECT_EQ(read_file(file()), "computer=strong\nstarts=you\n");
    EXPECT_TRUE(play_test::shows_text(take_shot(), left, STARTS_LINE_Y, "You start", WHITE, SEA_GREEN,
                                      SERIF_FONT, 1));
}

// The server's line: an address the game can connect to is taken, any other skipped with
// why; written after the computer's, or where it stood, and gone when the server is the
// game's own default again.
TEST(settings_text, the_server_s_line_is_read_strictly_and_written_in_place) {
    // A bad address leaves the server empty, which means the default, so the server alone cannot
    // show that a line was refused; the skipped flag does. An empty value, another scheme and port
    // 0 are all refused.
    const struct {
        const char* text;
        const char* server;  // "" for the default
        bool skipped;
    } reads[] = {
        {"server=ws://games.example.org:7613/play\n", "ws://games.example.org:7613/play", false},
        {"server=ws://a/\nserver=ws://b/\n", "ws://b/", false},
        {"server=http://games.example.org/\n", "", true},
        {"server=\n", "", true},
        {"server=ws://games.example.org:0/\n", "", true},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.text);
        const settings_reading r = parse_settings(c.text);
        EXPECT_EQ(r.values.server, c.server);
        // An ASSERT, because skipped[0] is read just below and must exist.
        ASSERT_EQ(r.skipped.size(), c.skipped ? 1u : 0u);
        if (c.skipped) {
            EXPECT_NE(r.skipped[0].why.find("server '"), std::string::npos) << r.skipped[0].why;
        }
    }
    settings s;
    s.computer = computer_level::easy;
    s.server = "ws://games.example.org/play";
    EXPECT_EQ(settings_text(s, ""), "computer=easy\nserver=ws://games.example.org/play\n");
    // The first server line gives the place and the second is dropped, while x=1 stays between
    // them. The computer's line is likewise replaced where it stood, not moved to the front.
    EXPECT_EQ(settings_text(s, "server=ws://old/\nx=1\ncomputer=hard\nserver=ws://older/\n"),
              "server=ws://games.example.org/play\nx=1\ncomputer=easy\n");
    // An empty server means the default, so its old line is removed and not written as "server=".
    s.server.clear();
    EXPECT_EQ(settings_text(s, "server=ws://old/\nx=1\n"), "x=1\ncomputer=easy\n");
}

TEST(settings_text, writing_keeps_the_lines_the_game_does_not_know_in_order) {
    settings s;
    s.computer = computer_level::easy;
    // Off differs from the default, so the sound's line has to appear even where the old text has
    // none.
    s.sound = false;
    // The first line naming a setting marks its place, even with a bad value: "computer=fast"
    // becomes "computer=easy" and the later "computer=hard" goes. "# mine\ncolour=red" lacks a
    // final newline, so one is added before the new lines, or they would run on from "colour=red".
    // CRLF comes out as LF, and blank lines stay.
    struct {
        const char* name;
        const char* old_text;
        const char* text;
    } cases[] = {
        {"no file", "", "computer=easy\nsound=off\n"},
        {"each setting's line replaced where it stood", "sound=on\ncolour=red\ncomputer=strong\nx=1\n",
         "sound=off\ncolour=red\ncomputer=easy\nx=1\n"},
        {"a setting missing goes after the rest", "# mine\ncolour=red",
         "# mine\ncolour=red\ncomputer=easy\nsound=off\n"},
        {"a bad value and a duplicate go", "computer=fast\nx=1\ncomputer=hard\nsound=loud\nsound=on\n",
         "computer=easy\nx=1\nsound=off\n"},
        {"blank lines and CRLF", "a=1\r\n\r\nb=2\r\n", "a=1\n\nb=2\ncomputer=easy\nsound=off\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings_text(s, c.old_text), c.text);
    }
}

TEST_F(settings_file, a_good_file_is_read_quietly) {
    write("computer=strong\n");
    testing::internal::CaptureStderr();
    const settings s = read_settings();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(s.computer, computer_level::strong);
}

TEST_F(settings_file, a_missing_unreadable_or_broken_file_gives_the_defaults_and_one_line) {
    // The lambdas capture nothing, which is what lets them convert to a plain function pointer;
    // the path therefore comes in as an argument.
    struct {
        const char* name;
        void (*make)(const fs::path&);
    } cases[] = {
        {"missing", [](const fs::path&) {}},
        {"a directory", [](const fs::path& f) { fs::create_directories(f); }},
        {"a bad value",
         [](const fs::path& f) {
             fs::create_directories(f.parent_path());
             std::ofstream(f) << "computer=very strong\n";
         }},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // The directory case leaves a folder where the file should be, and the next case could not
        // write its file there.
        fs::remove_all(home_ / "kalvora");
        c.make(file());
        testing::internal::CaptureStderr();
        const settings s = read_settings();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.computer, DEFAULT_LEVEL);
        EXPECT_EQ(lines_of(err), 1) << err;
        EXPECT_NE(err.find(file().string()), std::string::npos) << "names the file: " << err;
    }
}

TEST_F(settings_file, the_key_c_and_a_click_on_the_line_switch_the_computer_and_keep_it) {
    // The line says the level, centred below "Exit" on the choices' colour; C goes to the
    // next one up, from classic to hard.
    headless::key('c');
    headless::click(EXIT_X, EXIT_Y);
    testing::internal::CaptureStderr();
    meniu();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "saved without a word";
    EXPECT_EQ(chosen_computer_level(), computer_level::hard);
    // Nothing had made the file or its folder before, so this also shows that a save creates both.
    EXPECT_EQ(read_file(file()), "computer=hard\n");
    const int w = text_width(SERIF_FONT, 1, "Computer: hard");
    EXPECT_TRUE(play_test::shows_text(take_shot(), (WINDOW_W - w) / 2, COMPUTER_LINE_Y, "Computer: hard",
                                      WHITE, SEA_GREEN, SERIF_FONT, 1));

    // A click on the line, at its box's corner, switches on.
    settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    // The box reaches COMPUTER_BOX_SLACK pixels beyond the text, so this is its outermost column
    // and the click below lands on its corner pixel. The line still reads "Computer: hard" then,
    // which is why w fits.
    const int left = (WINDOW_W - w) / 2 - COMPUTER_BOX_SLACK;
    headless::click(left, COMPUTER_LINE_Y - COMPUTER_BOX_SLACK);
    headless::click(left, COMPUTER_LINE_Y - COMPUTER_BOX_SLACK - 1);  // just above the box: nothing
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    // One step up from hard. Had the click above the box counted as well, the level would have
    // gone round to beginner.
    EXPECT_EQ(chosen_computer_level(), computer_level::strong);
    EXPECT_EQ(read_file(file()), "computer=strong\n");
    const int ws = text_width(SERIF_FONT, 1, "Computer: strong");
    EXPECT_TRUE(play_test::shows_text(take_shot(), (WINDOW_W - ws) / 2, COMPUTER_LINE_Y, "Computer: strong",
                                      WHITE, SEA_GREEN, SERIF_FONT, 1));
}

TEST_F(settings_file, the_switch_goes_round_every_level_weakest_first_and_keeps_other_lines) {
    write("# my own note\ncolour=red\ncomputer=strong\n");
    // Starting at the strongest makes the first press wrap round to beginner, and five presses
    // come back to strong. The capital C is used here and the small one in other tests, as both
    // must work.
    set_computer_level(computer_level::strong);
    for (const char* name : {"beginner", "easy", "classic", "hard", "strong"}) {
        SCOPED_TRACE(name);
        headless::key('C');
        headless::click(EXIT_X, EXIT_Y);
        meniu();
        EXPECT_STREQ(level_name(chosen_computer_level()), name);
        EXPECT_EQ(read_file(file()), std::string("# my own note\ncolour=red\ncomputer=") + name + "\n");
        const std::string line = std::string("Computer: ") + name;
        EXPECT_TRUE(play_test::shows_text(take_shot(),
                                          (WINDOW_W - text_width(SERIF_FONT, 1, line.c_str())) / 2,
                                          COMPUTER_LINE_Y, line.c_str(), WHITE, SEA_GREEN, SERIF_FONT, 1));
    }
    // No new file is left beside the settings.
    int files = 0;
    // Adds 1 for each regular file. After five saves only the settings file may be there; a new
    // file left behind by a save would raise the count.
    for (const auto& entry : fs::directory_iterator(file().parent_path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(settings_file, each_line_skipped_is_told_by_the_file_and_its_number) {
    write("colour=red\ncomputer=easy\ncomputer=fast\n");
    testing::internal::CaptureStderr();
    const settings s = read_settings();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.computer, computer_level::easy);
    EXPECT_EQ(lines_of(err), 2) << err;
    EXPECT_NE(err.find(file().string() + ":1: unknown setting 'colour'"), std::string::npos) << err;
    EXPECT_NE(err.find(file().string() + ":3: unknown computer 'fast'"), std::string::npos) << err;
    // A file of nothing but bad lines is told in a few lines, not one a line.
    std::string junk;
    // Of 1000 bad lines, 995 are summed up in one line, which leaves five told singly: 5 + 1 gives
    // the limit of 6.
    for (int i = 0; i < 1000; ++i) junk += "junk\n";
    write(junk);
    testing::internal::CaptureStderr();
    (void)read_settings();
    const std::string junk_err = testing::internal::GetCapturedStderr();
    EXPECT_LE(lines_of(junk_err), 6) << junk_err;
    EXPECT_NE(junk_err.find("995 more lines skipped"), std::string::npos) << junk_err;
}

// A write that fails half-way, as on a full disk, leaves the old file whole and no new file
// beside it: the child process may write only a few bytes to any file.
TEST_F(settings_file, a_write_that_fails_leaves_the_old_file_whole) {
    const std::string old_text =
        "# a note long enough that the new text cannot fit in the limit\ncomputer=strong\n";
    write(old_text);
    // A lowered hard limit cannot be raised again by an ordinary user, so it is set in a child
    // process and leaves the test process as it was.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Passing the file size limit raises SIGXFSZ, which by default kills the process. Ignored,
        // it lets the write fail with an error that save_settings() can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit, in bytes. "computer=beginner\n" alone takes 18, and the note kept
        // from the old file comes on top, so the write cannot be completed.
        const rlimit limit = {16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        settings s;
        s.computer = computer_level::beginner;
        // The child holds copies of the fixture and of the test framework's state; _Exit() ends it
        // without running destructors or exit handlers. A failed EXPECT in the child would not
        // reach the parent, so the result travels as the exit code, 3 for a save reported as
        // failed.
        std::_Exit(save_settings(s) ? 0 : 3);
    }
    int status = 0;
    // The folder may be looked at only once the child has ended, or the checks would race with its
    // writing.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the write is told as failed";
    EXPECT_EQ(read_file(file()), old_text);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(file().parent_path())) files += entry.is_regular_file();
    EXPECT_EQ(files, 1) << "the new file is removed";
}

// A folder the game may not write in (for a user other than root, which may write anywhere).
TEST_F(settings_file, a_write_into_a_read_only_folder_leaves_the_old_file_whole) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    write("computer=strong\n");
    // Read and execute let the owner list the folder and open files in it, but not create, rename
    // or remove any.
    fs::permissions(file().parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    settings s;
    s.computer = computer_level::easy;
    testing::internal::CaptureStderr();
    // An EXPECT and not an ASSERT, so that a failure still goes on to the line giving the
    // permissions back.
    EXPECT_FALSE(save_settings(s));
    const std::string err = testing::internal::GetCapturedStderr();
    // Given back before the remaining checks, since nothing could be removed from the folder while
    // it is read-only.
    fs::permissions(file().parent_path(), fs::perms::owner_all);
    EXPECT_EQ(lines_of(err), 1) << err;
    EXPECT_EQ(read_file(file()), "computer=strong\n");
}

TEST_F(settings_file, a_choice_that_cannot_be_kept_is_still_made_for_the_run) {
    fs::create_directories(
        file());  // a directory where the file goes: no write gets through, as root neither
    headless::key('C');
    headless::click(EXIT_X, EXIT_Y);
    testing::internal::CaptureStderr();
    meniu();
    const std::string err = testing::internal::GetCapturedStderr();
    // Up one from classic, although the save failed: the level in memory does not depend on the
    // file.
    EXPECT_EQ(chosen_computer_level(), computer_level::hard);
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
    // Key 99 is 'c'. The switch starts from the option's easy, not the file's strong, and the
    // result, classic, is saved.
    EXPECT_EQ(run_game("key 99; click 160 480", "--computer=easy", err), 0);
    EXPECT_EQ(read_file(file()), "computer=classic\n") << "C from the option's easy computer";
    // The run before left classic in the file, so strong is put back to show C starting from the
    // kept level.
    write("computer=strong\n");
    EXPECT_EQ(run_game("key 99; click 160 480", "", err), 0);
    EXPECT_EQ(read_file(file()), "computer=beginner\n") << "C from the kept strong computer, round";

    write("computer=strong\ngarbage\n");
    EXPECT_EQ(run_game("click 160 480", "", err), 0);
    EXPECT_EQ(lines_of(err), 1) << err;
    EXPECT_NE(err.find(file().string() + ":2:"), std::string::npos) << err;
    EXPECT_EQ(run_game("key 99; click 160 480", "", err), 0);
    EXPECT_EQ(read_file(file()), "computer=beginner\ngarbage\n") << "the strong computer counted";
    // Unlike a bad value in the file, a bad one on the command line ends the program, with status
    // 2 and the list of valid names.
    EXPECT_EQ(run_game("click 160 480", "--computer=master", err), 2);
    EXPECT_NE(err.find("beginner, easy, classic, hard or strong"), std::string::npos) << err;
    // With no file the game still starts and ends normally, telling the missing file in one line.
    fs::remove_all(home_ / "kalvora");
    EXPECT_EQ(run_game("click 160 480", "", err), 0);
    EXPECT_EQ(lines_of(err), 1) << err;
}

}  // namespace
