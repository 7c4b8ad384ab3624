// The game's command line: it only says what the game is and which version it is; any
// other option is a mistake and is refused before a window opens.
#pragma once

// What a command line asks the program to do.
enum class command { play, help, version, refuse };

// Reads the arguments after the program's name. With nothing to read, play.
command read_command_line(int argc, const char* const* argv);

// Acts on a command that does not play: prints the help or the version on standard
// output, or why the command line is refused with the usage on standard error. Returns
// the exit status: 0, or 2 for a refused command line.
int answer_command_line(command c, int argc, const char* const* argv);
