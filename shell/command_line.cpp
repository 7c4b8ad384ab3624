// Reading and answering the command line, the way command-line programs do: --help and
// --version print and end the program, --computer= chooses the opponent of "PvC", anything
// else is refused with status 2.
#include "shell/command_line.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/board_file.h"

#ifndef KALVORA_VERSION
#define KALVORA_VERSION "unknown"
#endif

namespace {

constexpr int REFUSED = 2;  // the status of a command line the program cannot take

void print_usage(std::FILE* to) {
    std::fputs("Usage: kalvora [--help] [--version] [--computer=classic|strong]\n", to);
}

// The option that chooses the computer, up to its value.
constexpr char COMPUTER_OPTION[] = "--computer=";
constexpr std::size_t COMPUTER_OPTION_LENGTH = sizeof COMPUTER_OPTION - 1;

// The computers by the names the option takes.
struct named_computer {
    const char* name;
    computer_kind kind;
};
constexpr named_computer COMPUTERS[] = {{"classic", computer_kind::classic},
                                        {"strong", computer_kind::strong}};

// True when the argument is --computer=<name> and fills `kind`; false for any other one.
bool read_computer(const char* arg, computer_kind& kind) {
    if (std::strncmp(arg, COMPUTER_OPTION, COMPUTER_OPTION_LENGTH) != 0) return false;
    for (const named_computer& c : COMPUTERS)
        if (std::strcmp(arg + COMPUTER_OPTION_LENGTH, c.name) == 0) {
            kind = c.kind;
            return true;
        }
    return false;
}

// True when the argument is one of the program's options.
bool is_option(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

// The first argument the program does not know, or nullptr when it knows them all.
const char* first_unknown(int argc, const char* const* argv) {
    computer_kind ignored{};
    for (int i = 1; i < argc; ++i)
        if (!is_option(argv[i], "--help") && !is_option(argv[i], "-h") && !is_option(argv[i], "--version") &&
            !read_computer(argv[i], ignored))
            return argv[i];
    return nullptr;
}

}  // namespace

command read_command_line(int argc, const char* const* argv) {
    if (first_unknown(argc, argv) != nullptr) return command::refuse;
    bool version = false;
    for (int i = 1; i < argc; ++i) {
        if (is_option(argv[i], "--help") || is_option(argv[i], "-h")) return command::help;
        if (is_option(argv[i], "--version")) version = true;
    }
    return version ? command::version : command::play;
}

computer_kind computer_option(int argc, const char* const* argv, computer_kind otherwise) {
    computer_kind kind = otherwise;
    for (int i = 1; i < argc; ++i) read_computer(argv[i], kind);
    return kind;
}

int answer_command_line(command c, int argc, const char* const* argv) {
    switch (c) {
    case command::help:
        print_usage(stdout);
        std::fputs(
            "\nKalvora! is a game for two sides that take turns moving a ball across a pitch of\n"
            "points, each trying to leave the ball in the other's goal. Play against a friend\n"
            "at the same mouse or against the computer; \"Help\" in the menu shows the rules.\n"
            "\n"
            "  -h, --help          show this help and exit\n"
            "  --version           show the version and exit\n"
            "  --computer=strong   play \"PvC\" against the strong computer, which looks at\n"
            "                      your answers before it moves, for this run\n"
            "  --computer=classic  play \"PvC\" against the classic computer, which takes the\n"
            "                      move that lands highest, for this run\n"
            "\n"
            "Without --computer= the menu's computer line says which one \"PvC\" plays (the\n"
            "classic one at first); a click on it or the key C switches, and the choice is\n"
            "kept in $XDG_CONFIG_HOME/kalvora/settings (~/.config/kalvora/settings).\n"
            "\n"
            "Keys in a match: the ball steps with the numeric keypad's 7 8 9 / 4 6 / 1 2 3 or\n"
            "with Q W E / A D / Z X C (the eight directions around 5 or S); Backspace or U\n"
            "takes back a step (Undo); Escape asks whether to leave the match.\n"
            "\n"
            "The board is read from points.data in the working directory, or else from the\n"
            "copy installed with the game, the first of:\n",
            stdout);
        for (const std::string& path : installed_board_file_paths()) std::printf("  %s\n", path.c_str());
        return 0;
    case command::version: std::puts("kalvora " KALVORA_VERSION); return 0;
    case command::refuse: {
        const char* bad = first_unknown(argc, argv);
        if (std::strncmp(bad, COMPUTER_OPTION, COMPUTER_OPTION_LENGTH) == 0)
            std::fprintf(stderr, "kalvora: unknown computer '%s' (classic or strong)\n",
                         bad + COMPUTER_OPTION_LENGTH);
        else
            std::fprintf(stderr, "kalvora: %s '%s'\n",
                         bad[0] == '-' ? "unknown option" : "unexpected argument", bad);
        print_usage(stderr);
        return REFUSED;
    }
    case command::play: break;
    }
    return 0;
}
