// The game's command line: it says what the game is and which version it is, and chooses
// the computer "PvC" plays against; any other option is a mistake and is refused before a
// window opens.
#pragma once

#include "ai/computer_turn.h"

// What a command line asks the program to do.
enum class command { play, help, version, refuse };

// Reads the arguments after the program's name. With nothing to read, play.
command read_command_line(int argc, const char* const* argv);

// The computer a command line chooses with --computer=classic or --computer=strong (the
// last one given counts); `otherwise` (the classic computer unless given) when it names none.
computer_kind computer_option(int argc, const char* const* argv,
                              computer_kind otherwise = computer_kind::classic);

// Acts on a command that does not play: prints the help or the version on standard
// output, or why the command line is refused with the usage on standard error. Returns
// the exit status: 0, or 2 for a refused command line.
int answer_command_line(command c, int argc, const char* const* argv);
