// Bad input of every kind reaches a clear message or the normal game, never a crash
// or a hang: board files that are huge, binary, not plain files or changed between
// matches, and a machine without fonts.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>

#include "shell/menu.h"
#include "tests/board_test_files.h"
#include "tests/scratch_folder.h"

namespace {

// The six clicks that take the ball straight up the middle into the top goal.
void score_up_the_middle() {
    for (int y = 300; y >= 50; y -= 50) headless::click(250, y);
}

}  // namespace

TEST_F(board_file_test, odd_files_get_a_message_and_leave_the_board_alone) {
    std::string good = read_text(shipped_board_path());
    std::mt19937 rng(3);
    std::string binary(64 * 1024, '\0');
    for (char& c : binary) c = static_cast<char>(rng());
    const std::string too_large = "bytes; a board file may hold at most 1048576";
    struct {
        const char* what;
        std::string text;
        std::string message;
    } cases[] = {
        {"hundreds of kilobytes of digits", std::string(512 * 1024, '9'), "record 1"},
        {"binary bytes", binary, "record 1"},
        {"records cut in the middle of a number", good.substr(0, good.size() / 2), "record"},
        {"one byte over the largest board file", std::string(MAX_BOARD_FILE_BYTES + 1, ' ') + good,
         ": is " + std::to_string(MAX_BOARD_FILE_BYTES + 1 + good.size()) + " " + too_large},
        {"a good file followed by megabytes", good + std::string(4 * 1024 * 1024, '7'), too_large},
    };
    for (const auto& c : cases) {
        write_file(c.text);
        scribble_board();
        board_snapshot before = snapshot_board();
        testing::internal::CaptureStderr();
        const std::string error = setez_puncte();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(error.rfind(board_path() + ":", 0), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(board_difference(before, snapshot_board()), "") << c.what;
    }
    // A good file followed by anything, up to the largest size, is read like the good
    // file alone.
    const std::string tail = std::string(MAX_BOARD_FILE_BYTES - good.size() - binary.size() - 1, '7');
    write_file(good + "\n" + tail + binary);
    ASSERT_EQ(std::filesystem::file_size(BOARD_FILE_NAME), MAX_BOARD_FILE_BYTES);
    EXPECT_EQ(setez_puncte(), "");
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getX(), 250);
}

TEST_F(board_file_test, a_huge_file_is_refused_by_its_size_without_being_read) {
    // Two gigabytes of nothing, made in an instant as a file with a hole: were it read,
    // the start of the match would wait for it. Its first bytes would be NULs, refused by
    // another message, so the size message shows the file was judged unread.
    { std::ofstream(BOARD_FILE_NAME) << ""; }
    ASSERT_EQ(truncate(BOARD_FILE_NAME, 2L * 1024 * 1024 * 1024), 0);
    testing::internal::CaptureStderr();
    const std::string error = setez_puncte();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, board_path() + ": is 2147483648 bytes; a board file may hold at most 1048576");
    EXPECT_EQ(err, error + "\n");
}

TEST_F(board_file_test, bytes_quoted_from_the_file_are_shown_as_printable_text) {
    // The file's bytes reach the screen and the terminal: a NUL would cut the message
    // short, an escape sequence would command the terminal.
    std::string twenty_nuls;
    for (int i = 0; i < 20; ++i) twenty_nuls += "\\x00";
    struct {
        const char* what;
        std::string text;
        std::string quoted;
    } cases[] = {
        {"NUL bytes, quoted in part", std::string(64, '\0'), "\"" + twenty_nuls + "...\""},
        {"a terminal escape sequence", "\x1b]0;owned\x07\x1b[2J 1 2", R"("\x1b]0;owned\x07\x1b[2J")"},
        {"bytes beyond ASCII and a backslash", "caf\xc3\xa9\\ 1", R"("caf\xc3\xa9\\")"},
        {"control bytes after a number", "7\x01\x7f", R"("\x01\x7f")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(c.text);
        testing::internal::CaptureStderr();
        const std::string error = setez_puncte();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(error.find(c.quoted + " is not an integer"), std::string::npos) << printable(error);
        EXPECT_EQ(err, error + "\n");
        EXPECT_TRUE(std::all_of(error.begin(), error.end(), [](char ch) { return ch >= 0x20 && ch < 0x7f; }))
            << "a byte that is not printable text";
    }
}

TEST_F(board_file_test, a_pipe_or_a_device_in_place_of_the_file_is_refused_at_once) {
    // Opening a pipe for reading would wait for a writer forever; a device may never end.
    ASSERT_EQ(mkfifo(BOARD_FILE_NAME, 0600), 0);
    EXPECT_EQ(setez_puncte(), board_path() + ": is not a plain file");
    std::filesystem::remove(BOARD_FILE_NAME);
    std::filesystem::create_symlink("/dev/zero", BOARD_FILE_NAME);
    EXPECT_EQ(setez_puncte(), board_path() + ": is not a plain file");
}

TEST_F(board_file_test, a_pipe_swapped_in_after_the_file_is_found_never_blocks_the_start) {
    // The name may be a plain file when it is found and a pipe when it is opened: a
    // second process turns a link between the two as fast as it can while the reader
    // reads, thousands of times. A reader that opened a pipe the ordinary way would wait
    // for a writer for ever; the alarm ends the reading process if it ever does.
    write_file(read_text(shipped_board_path()), "plain");
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::fflush(nullptr);
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        for (;;)
            for (const char* target : {"plain", "pipe"}) {
                unlink("link");
                if (symlink(target, "link") == 0) rename("link", BOARD_FILE_NAME);
            }
    }
    constexpr int READS = 2000, RACES_MET = 100;
    constexpr int HANG_ALARM_SECONDS = 120;  // the reads take a few seconds at most
    const pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(4);
        alarm(HANG_ALARM_SECONDS);
        const std::string pipe_refused = board_path() + ": is not a plain file";
        // A link renamed over the name while it is followed can make the name look missing
        // for that instant (Linux's stat then says ENOENT: seen thousands of times in 200,000
        // looks on ext4): an honest answer, and no wait either.
        const std::string missing = std::string(BOARD_FILE_NAME) + ": no such file in the working directory";
        int plain = 0, pipes = 0, other = 0;
        std::string first_other;
        // Reads go on until both kinds were met often, however the two processes were
        // scheduled, so the swap is known to have raced the reader.
        for (int i = 0; i < READS || plain < RACES_MET || pipes < RACES_MET; ++i) {
            const std::string error = setez_puncte();
            if (error.empty())
                ++plain;
            else if (error == pipe_refused)
                ++pipes;
            else if (error.rfind(missing, 0) == 0)
                continue;
            else if (other++ == 0)
                first_other = error;
        }
        std::ofstream(dir / "counts")
            << plain << " plain, " << pipes << " pipes, " << other << " other " << first_other;
        _exit(other == 0 ? 0 : 3);
    }
    int status = 0;
    waitpid(reader, &status, 0);
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    ASSERT_FALSE(WIFSIGNALED(status))
        << "the reader hung in the board file and was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "the reader was told something else: " << read_text((dir / "counts").string());
}

TEST_F(board_file_test, a_file_changed_between_two_matches_takes_effect_at_the_next) {
    std::string good = read_text(shipped_board_path());
    write_file(good);
    // Match 1 on the good file; then the file breaks; the second "PvP" shows the
    // message and the menu; the file is mended and the third match plays normally.
    static int menus;
    menus = 0;
    headless::on_waiting([] {
        bool menu = getpixel(160, 120) == SEA_GREEN && getpixel(160, 240) == SEA_GREEN;
        if (!menu) return;  // a match: its clicks are already in the script
        ++menus;
        if (menus == 1) {
            headless::click(200, 150);
            score_up_the_middle();
        } else if (menus == 2) {
            std::ofstream(BOARD_FILE_NAME) << "1 2 3\n";  // the working directory is the test's
            headless::click(200, 150);
        } else if (menus == 3) {
            EXPECT_EQ(mingeY, 50) << "the board and ball stay as the first match left them";
            std::ofstream(BOARD_FILE_NAME) << read_text(shipped_board_path());
            clear_board();
            headless::click(200, 150);
            score_up_the_middle();
        } else {
            headless::click(160, 480);
        }
    });
    testing::internal::CaptureStderr();
    meniu();
    const std::string errors = testing::internal::GetCapturedStderr();
    headless::on_waiting(nullptr);
    EXPECT_EQ(menus, 4);
    EXPECT_EQ(mingeY, 50);  // the third match was played on the mended file
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getX(), 250);
    // The second match's read failed, and only that one.
    EXPECT_EQ(errors.rfind(board_path() + ": record 1", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST(no_fonts, the_game_says_which_packages_to_install_and_ends_with_status_1) {
    const scratch_folder folder("no_fonts");
    const std::string dir = folder.path().string();
    const std::string conf = dir + "/no-fonts.conf", err = dir + "/no-fonts.err";
    {
        std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << dir
                            << "/fc-cache</cachedir></fontconfig>\n";
    }
    std::string cmd = "FONTCONFIG_FILE=" + conf + " KALVORA_SCRIPT='click 160 480' " + KALVORA_BIN_DIR +
                      "/kalvora_headless 2>" + err;
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string message = read_text(err);
    EXPECT_NE(message.find("font"), std::string::npos) << message;
    EXPECT_NE(message.find("fonts-dejavu-core"), std::string::npos) << message;
}
