// Reading and answering the command line, the way command-line programs do: --help and
// --version print and end the program, anything else is refused with status 2.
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

void print_usage(std::FILE* to) { std::fputs("Usage: kalvora [--help] [--version]\n", to); }

// The first argument the program does not know, or nullptr when it knows them all.
const char* first_unknown(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") != 0 && std::strcmp(argv[i], "-h") != 0 &&
            std::strcmp(argv[i], "--version") != 0)
            return argv[i];
    return nullptr;
}

}  // namespace

command read_command_line(int argc, const char* const* argv) {
    if (first_unknown(argc, argv) != nullptr) return command::refuse;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return command::help;
    if (argc > 1) return command::version;
    return command::play;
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
            "  -h, --help   show this help and exit\n"
            "  --version    show the version and exit\n"
            "\n"
            "The board is read from points.data in the working directory, or else from the\n"
            "copy installed with the game, the first of:\n",
            stdout);
        for (const std::string& path : installed_board_file_paths()) std::printf("  %s\n", path.c_str());
        return 0;
    case command::version: std::puts("kalvora " KALVORA_VERSION); return 0;
    case command::refuse: {
        const char* bad = first_unknown(argc, argv);
        std::fprintf(stderr, "kalvora: %s '%s'\n", bad[0] == '-' ? "unknown option" : "unexpected argument",
                     bad);
        print_usage(stderr);
        return REFUSED;
    }
    case command::play: break;
    }
    return 0;
}
