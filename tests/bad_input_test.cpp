// Bad input of every kind reaches a clear message or the normal game, never a crash
// or a hang: board files that are huge, binary, not plain files or changed between
// matches, and a machine without fonts.
#include <algorithm>
#include <cstdio>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>

#include "shell/menu.h"
#include "tests/board_test_files.h"

namespace {

// The six clicks that take the ball straight up the middle into the top goal.
void score_up_the_middle() {
    for (int y = 300; y >= 50; y -= 50) headless::click(250, y);
}

}  // namespace

TEST_F(board_file_test, odd_files_get_a_message_and_leave_the_board_alone) {
    std::string good = read_text(shipped_board_path());
    std::string huge_tail(4 * 1024 * 1024, '7');  // megabytes after the 123 records
    std::mt19937 rng(3);
    std::string binary(64 * 1024, '\0');
    for (char& c : binary) c = static_cast<char>(rng());
    struct {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"megabytes of digits", std::string(3 * 1024 * 1024, '9'), "record 1"},
        {"binary bytes", binary, "record 1"},
        {"records cut in the middle of a number", good.substr(0, good.size() / 2), "record"},
    };
    for (const auto& c : cases) {
        write_file(c.text);
        scribble_board();
        board_snapshot before = snapshot_board();
        const std::string error = setez_puncte();
        EXPECT_NE(error.find("points.data:"), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(board_difference(before, snapshot_board()), "") << c.what;
    }
    // A good file followed by megabytes of anything is read like the good file alone.
    write_file(good + "\n" + huge_tail + binary);
    EXPECT_EQ(setez_puncte(), "");
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getX(), 250);
}

TEST_F(board_file_test, a_pipe_or_a_device_in_place_of_the_file_is_refused_at_once) {
    // Opening a pipe for reading would wait for a writer forever; a device may never end.
    ASSERT_EQ(mkfifo(BOARD_FILE_NAME, 0600), 0);
    EXPECT_EQ(setez_puncte(), "points.data: is not a plain file");
    std::filesystem::remove(BOARD_FILE_NAME);
    std::filesystem::create_symlink("/dev/zero", BOARD_FILE_NAME);
    EXPECT_EQ(setez_puncte(), "points.data: is not a plain file");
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
    EXPECT_EQ(errors.rfind("points.data: record 1", 0), 0u) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST(no_fonts, the_game_says_which_packages_to_install_and_ends_with_status_1) {
    std::string dir = testing::TempDir();
    std::string conf = dir + "/no-fonts.conf", err = dir + "/no-fonts.err";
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
