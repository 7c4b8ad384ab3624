// The game's command line: it says what the game is and which version it is, chooses
// the computer "PvC" plays against, the server of online matches and a match to join; any
// other option is a mistake and is refused before a window opens.
#pragma once

#include <optional>
#include <string>

#include "ai/computer_levels.h"

// What a command line asks the program to do.
enum class command { play, help, version, refuse };

// A command line as read, once, from its arguments.
struct command_line {
    command what = command::play;
    // The level the last --computer=LEVEL names; none when no argument names one.
    std::optional<computer_level> computer;
    // The server of online matches (--server URL, a ws:// or wss:// address), and the code of a
    // match to join at once (--join CODE, upper-cased); none when not given.
    std::optional<std::string> server;
    std::optional<std::string> join;
    // The certificates wss:// trusts instead of the system's (--ca-file FILE); none when not given.
    std::optional<std::string> ca_file;
    // A match record to show in the replay instead of the menu (--replay FILE), and where
    // to save the next finished match at this mouse (--save-match FILE); none when not given.
    std::optional<std::string> replay;
    std::optional<std::string> save_match;
    // For a refused command line, why, as the line the program prints
    // ("kalvora: unknown option '--frobnicate'").
    std::string refusal;
};

// Reads the arguments after the program's name. With nothing to read, play. --help (or
// -h) wins over --version; one argument the program does not know refuses the whole line.
command_line read_command_line(int argc, const char* const* argv);

// Acts on a command line that does not play: prints the help or the version on standard
// output, or why the command line is refused with the usage on standard error. Returns
// the exit status: 0; 1 when the answer could not be written; 2 for a refused command line.
int answer_command_line(const command_line& line);
