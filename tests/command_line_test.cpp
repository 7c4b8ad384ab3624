// The game's command line, run as a player runs it: the real game with no display at all,
// so that a run which tried to open its window would end with status 1 instead.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

// Beside this file: the test links no support library, and so has no root include path.
#include "scratch_folder.h"

namespace {

struct run_result {
    int status;
    std::string out, err;
};

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the game with `args`, its standard output sent where `out_redirect` says (a shell
// redirection; by default a file that is read back).
run_result run_game(const std::string& args, const std::string& out_redirect = "") {
    const scratch_folder folder("command_line");
    const std::string out = (folder / "out").string(), err = (folder / "err").string();
    const std::string cmd =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " KALVORA_BIN_DIR "/kalvora " + args + " " +
        (out_redirect.empty() ? ">" + out : out_redirect) + " 2>" + err + " </dev/null";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_all(out), read_all(err)};
}

struct command_case {
    const char* args;
    int status;
    const char* out_starts;  // what standard output starts with ("" for nothing at all)
    const char* err_has;     // what standard error holds ("" for nothing at all)
};

#define USAGE                                                                               \
    "Usage: kalvora [--help] [--version] [--computer=LEVEL] [--server URL] [--join CODE]\n" \
    "              [--ca-file FILE] [--replay FILE] [--save-match FILE]\n"

TEST(command_line, help_and_version_answer_without_a_window_and_anything_else_is_refused) {
    const command_case cases[] = {
        {"--help", 0, USAGE, ""},
        {"-h", 0, USAGE, ""},
        {"--version", 0, "kalvora " KALVORA_VERSION "\n", ""},
        {"--version --help", 0, "Usage: kalvora", ""},
        {"--computer=strong --help", 0, USAGE, ""},
        {"--computer=classic --version", 0, "kalvora " KALVORA_VERSION "\n", ""},
        {"--frobnicate", 2, "", "kalvora: unknown option '--frobnicate'\n" USAGE},
        {"--help --frobnicate", 2, "", "unknown option '--frobnicate'"},
        {"points.data", 2, "", "kalvora: unexpected argument 'points.data'\nUsage: kalvora"},
        {"--computer=grandmaster", 2, "",
         "kalvora: unknown computer 'grandmaster' (beginner, easy, classic, hard or strong)\n" USAGE},
        {"--computer=", 2, "", "kalvora: unknown computer '' (beginner, easy, classic, hard or strong)"},
        {"--computer strong", 2, "", "kalvora: unknown option '--computer'"},
        {"--computer=STRONG --help", 2, "", "unknown computer 'STRONG'"},
        // The server and a match to join, checked before a window opens.
        {"--server ws://127.0.0.1:7613/play --help", 0, USAGE, ""},
        {"--server=ws://example.org/play --join=abcdefgh --version", 0, "kalvora " KALVORA_VERSION "\n", ""},
        {"--server http://example.org/play", 2, "",
         "kalvora: the server 'http://example.org/play' is not a ws:// or wss:// address "
         "(ws://HOST:PORT/PATH)\n" USAGE},
        {"--server", 2, "", "kalvora: --server needs the server's address, e.g. --server ws://"},
        {"--server=", 2, "", "kalvora: --server needs the server's address"},
        {"--server ws://host:99999/", 2, "", "is not a ws:// or wss:// address"},
        {"--join ABCDEFG --help", 2, "", "kalvora: the code 'ABCDEFG' is not a match's code (8 letters)"},
        {"--join ABCDEFGI", 2, "", "the code 'ABCDEFGI' is not"},  // I is no letter of a code
        {"--join", 2, "", "kalvora: --join needs the code of the friend's match, the 8 letters"},
        {"--join= --computer=easy", 2, "", "kalvora: --join needs the code of the friend's match"},
        {"--server wss://example.org/play --ca-file=ca.pem --version", 0, "kalvora " KALVORA_VERSION "\n",
         ""},
        {"--ca-file", 2, "", "kalvora: --ca-file wants a file of certificates"},
        // A match record to replay, read before a window opens.
        {"--replay", 2, "", "kalvora: --replay needs the match record's file"},
        {"--replay /nonexistent/match.txt", 2, "", "kalvora: /nonexistent/match.txt: cannot open it: "},
        {"--save-match", 2, "", "kalvora: --save-match needs a file"},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(c.args);
        const run_result r = run_game(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        if (*c.out_starts == '\0')
            EXPECT_EQ(r.out, "");
        else
            EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
        if (*c.err_has == '\0')
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    // The help names the option and every level.
    const std::string help = run_game("--help").out;
    EXPECT_NE(help.find("--computer=LEVEL"), std::string::npos) << help;
    for (const char* level : {"beginner", "easy", "classic", "hard", "strong"})
        EXPECT_NE(help.find(level), std::string::npos) << level << "\n" << help;
    // The version printed is the one the game was built as, and only that.
    EXPECT_EQ(run_game("--version").out, "kalvora " KALVORA_VERSION "\n");
}

// The words of a text with every run of spaces and line breaks as one space, and the
// manual page's font requests (".B ", ".BR ") taken out.
std::string flowing(const std::string& text) {
    std::string out;
    std::istringstream words(text);
    for (std::string w; words >> w;)
        if (w != ".B" && w != ".BR" && w != ".TP") out += (out.empty() ? "" : " ") + w;
    return out;
}

// The help and the manual page say the same of the classic computer, and what it does:
// every continuous move tried, the one landing nearest the player's goal taken.
TEST(command_line, the_help_and_the_manual_page_describe_the_classic_computer_alike) {
    const std::string help = flowing(run_game("--help").out);
    const std::string manual = flowing(read_all(KALVORA_SOURCE_DIR "/data/kalvora.6"));
    ASSERT_FALSE(manual.empty());
    const char* classic = "tries every continuous move and takes the one that lands nearest your goal";
    EXPECT_NE(help.find(classic), std::string::npos) << help;
    EXPECT_NE(manual.find(classic), std::string::npos);
    EXPECT_EQ(help.find("lands highest"), std::string::npos);
}

// The manual page's keys: each under a heading of its own screen, one key (or one pair
// doing the same) a tag line, so no key's text runs into the next one's.
TEST(command_line, the_manual_page_lists_every_screen_s_keys_each_on_its_own_line) {
    std::istringstream manual(read_all(KALVORA_SOURCE_DIR "/data/kalvora.6"));
    std::vector<std::string> lines;
    for (std::string l; std::getline(manual, l);) lines.push_back(l);
    // The tag lines (those after ".TP") of each ".SS" heading of the KEYS section.
    std::map<std::string, std::vector<std::string>> tags;
    std::string heading;
    bool in_keys = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(".SH", 0) == 0) in_keys = lines[i] == ".SH KEYS";
        if (!in_keys) continue;
        if (lines[i].rfind(".SS ", 0) == 0) heading = lines[i].substr(4);
        if (lines[i] == ".TP" && i + 1 < lines.size()) tags[heading].push_back(lines[i + 1]);
    }
    const struct {
        const char* heading;
        std::vector<const char*> keys;
    } screens[] = {
        {"In the menu", {".B P", ".B V", ".B H", ".B O", ".B C", ".B M"}},
        {"In a match", {".BR Backspace \", \" U", ".B Escape"}},
        {"On the online screen", {".B C", ".B J", ".B Backspace", ".B Enter", ".B Escape"}},
    };
    for (const auto& screen : screens)
        for (const char* key : screen.keys) {
            const std::vector<std::string>& listed = tags[screen.heading];
            EXPECT_NE(std::find(listed.begin(), listed.end(), key), listed.end())
                << key << " under \"" << screen.heading << "\"";
        }
    EXPECT_EQ(tags.count(""), 0u) << "a key before any screen's heading";
}

TEST(command_line, an_answer_that_cannot_be_written_is_an_error) {
    // A full disk and a closed standard output: the answer is lost, and the status and
    // standard error say so.
    for (const char* args : {"--help", "--version"})
        for (const char* out : {">/dev/full", ">&-"}) {
            SCOPED_TRACE(std::string(args) + " " + out);
            const run_result r = run_game(args, out);
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_EQ(r.err.rfind("kalvora: cannot write to standard output: ", 0), 0u) << r.err;
        }
}

TEST(command_line, a_damaged_match_record_is_refused_with_its_line_and_a_whole_one_opens_the_window) {
    const scratch_folder folder("command_line");
    const std::string damaged = (folder / "damaged.txt").string(), whole = (folder / "whole.txt").string();
    std::ofstream(damaged) << "kalvora match record 1\nplayers two-players\n1\n5\nend top goal\n";
    std::ofstream(whole)
        << "kalvora match record 1\nplayers two-players\n1\n1\n1\n1\n1\n1\nend bottom goal\n";
    const run_result refused = run_game("--replay " + damaged);
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.err,
              "kalvora: " + damaged +
                  ":4: turn 2 of bottom: step 1 (direction 5) runs along a segment already used\n");
    // With no display the window cannot open: the record was taken.
    const run_result opened = run_game("--replay " + whole);
    EXPECT_EQ(opened.status, 1) << opened.err;
    EXPECT_NE(opened.err.find("display"), std::string::npos) << opened.err;
}

TEST(command_line, without_arguments_or_with_a_computer_chosen_the_game_opens_its_window) {
    // With no display that fails, which shows that these command lines mean playing.
    for (const char* args :
         {"", "--computer=strong", "--computer=classic", "--computer=strong --computer=classic",
          "--computer=beginner", "--computer=easy", "--computer=hard", "--save-match match.txt"}) {
        SCOPED_TRACE(args);
        const run_result r = run_game(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("display"), std::string::npos) << r.err;
    }
}

}  // namespace
