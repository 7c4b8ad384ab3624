// Choosing the computer "PvC" plays against: the command line's --computer option, the
// match playing the chosen computer's move, and the desktop entry's second action, which
// starts the game with the strong computer.
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "play/match_vs_computer.h"
#include "shell/command_line.h"
#include "tests/computer_boards.h"
#include "tests/fixture.h"
#include "tests/match_folder.h"
#include "tests/scratch_folder.h"

namespace {

using boards::cell;

// Reads a command line given as one string of words.
struct words {
    std::vector<std::string> list;
    std::vector<const char*> argv;
    explicit words(const std::string& line) {
        std::istringstream in(line);
        for (std::string w; in >> w;) list.push_back(w);
        argv.push_back("kalvora");
        for (const std::string& w : list) argv.push_back(w.c_str());
    }
    int argc() const { return static_cast<int>(argv.size()); }
};

struct option_case {
    const char* line;
    command what;
    std::optional<computer_level> computer;
    const char* refusal;
};

TEST(computer_option, chooses_the_computer_and_the_last_choice_counts) {
    const option_case cases[] = {
        {"", command::play, std::nullopt, ""},
        {"--computer=strong", command::play, computer_level::strong, ""},
        {"--computer=classic", command::play, computer_level::classic, ""},
        {"--computer=classic --computer=strong", command::play, computer_level::strong, ""},
        {"--computer=strong --computer=classic", command::play, computer_level::classic, ""},
        {"--computer=strong --version", command::version, computer_level::strong, ""},
        {"--version --help", command::help, std::nullopt, ""},
        {"--computer=strongest", command::refuse, std::nullopt,
         "kalvora: unknown computer 'strongest' (beginner, easy, classic, hard or strong)"},
        {"--computer=beginner", command::play, computer_level::beginner, ""},
        {"--computer=easy --computer=hard", command::play, computer_level::hard, ""},
        {"--computer", command::refuse, std::nullopt, "kalvora: unknown option '--computer'"},
        {"--computer=strong extra", command::refuse, computer_level::strong,
         "kalvora: unexpected argument 'extra'"},
        {"--help --what --else", command::refuse, std::nullopt, "kalvora: unknown option '--what'"},
    };
    for (const option_case& c : cases) {
        SCOPED_TRACE(c.line);
        words w(c.line);
        const command_line line = read_command_line(w.argc(), w.argv.data());
        EXPECT_EQ(line.what, c.what);
        EXPECT_EQ(line.computer, c.computer);
        EXPECT_EQ(line.refusal, c.refusal);
    }
}

// A match in a folder of its own holding the board file the test writes.
class chosen_computer : public headless_test, public ::testing::WithParamInterface<computer_level> {
protected:
    void TearDown() override {
        set_computer_level(computer_level::classic);
        headless_test::TearDown();
    }

    match_folder folder_{"choice"};
};

TEST_P(chosen_computer, the_match_plays_the_chosen_computers_move) {
    // The human steps down from the centre to (8, 5). From there up-left looks best, and is
    // what the classic computer plays, but it lets the human bounce down a touched column
    // into the goal; the strong computer, and the hard one, step down instead.
    boards::closed_board_ball_touched();
    boards::open_chain(CENTRE_ROW, CENTRE_COL, {5});
    boards::open_chain(8, 5, {8});
    const cell trap{7, 4};
    boards::open_chain(trap.row, trap.col, {5, 5, 5, 5, 5, 5});
    boards::touch_chain(8, 4, {5, 5, 5, 5, 5});
    boards::open_chain(BOTTOM_GOAL_ROW, 4, {3});  // the goal point keeps a free segment
    const cell safe{9, 5};
    boards::open_chain(8, 5, {5, 5});
    ASSERT_TRUE(folder_.write_board());

    set_computer_level(GetParam());
    EXPECT_EQ(chosen_computer_level(), GetParam());
    headless::click(CELL * 5, CELL * 8);
    // The script ends while the human's second turn waits for its click.
    EXPECT_THROW(joc_PvC(), headless::script_exhausted);
    const cell expected = GetParam() == computer_level::classic ? trap : safe;
    EXPECT_EQ((cell{xm, ym}), expected);
}

INSTANTIATE_TEST_SUITE_P(kinds, chosen_computer,
                         ::testing::Values(computer_level::classic, computer_level::hard,
                                           computer_level::strong),
                         [](const auto& kind) { return std::string(level_name(kind.param)); });

// The groups of a desktop entry, each a map of its keys.
std::map<std::string, std::map<std::string, std::string>> read_desktop_entry(const std::string& path) {
    std::map<std::string, std::map<std::string, std::string>> groups;
    std::ifstream in(path);
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) groups[group][line.substr(0, eq)] = line.substr(eq + 1);
    }
    return groups;
}

const std::string DESKTOP_ENTRY = std::string(KALVORA_SOURCE_DIR) + "/data/kalvora.desktop";

TEST(desktop_entry, its_second_action_starts_the_game_against_the_strong_computer) {
    auto groups = read_desktop_entry(DESKTOP_ENTRY);
    ASSERT_TRUE(groups.count("Desktop Entry"));
    EXPECT_EQ(groups["Desktop Entry"]["Exec"], "kalvora");
    EXPECT_EQ(groups["Desktop Entry"]["Actions"], "strong;");
    ASSERT_TRUE(groups.count("Desktop Action strong")) << "the action named in Actions has no group";
    std::map<std::string, std::string>& action = groups["Desktop Action strong"];
    EXPECT_EQ(action["Name"], "Play against the strong computer");
    // The action's command line is one the game takes, and it chooses the strong computer;
    // the entry's own plays the classic one.
    const std::string exec = action["Exec"];
    ASSERT_EQ(exec.rfind("kalvora ", 0), 0u) << exec;
    words w(exec.substr(std::string("kalvora ").size()));
    const command_line line = read_command_line(w.argc(), w.argv.data());
    EXPECT_EQ(line.what, command::play);
    EXPECT_EQ(line.computer, computer_level::strong);
    words plain("");
    EXPECT_EQ(read_command_line(plain.argc(), plain.argv.data()).computer, std::nullopt);
}

TEST(desktop_entry, passes_the_desktop_file_validator) {
    if (std::system("command -v desktop-file-validate >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "desktop-file-validate is not installed";
    const scratch_folder folder("desktop_validate");
    const std::string out = (folder / "said").string();
    const int status = std::system(("desktop-file-validate " + DESKTOP_ENTRY + " >" + out + " 2>&1").c_str());
    std::ifstream in(out);
    std::stringstream said;
    said << in.rdbuf();
    EXPECT_EQ(status, 0) << said.str();
    EXPECT_EQ(said.str(), "");
}

}  // namespace
