// Reading and answering the command line, the way command-line programs do: --help and
// --version print and end the program, --computer= chooses the opponent of "PvC", anything
// else is refused with status 2. An answer that cannot be written is an error too.
#include "shell/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board_file.h"
#include "link/ws_url.h"
#include "net/protocol.h"

#ifndef KALVORA_VERSION
// Has to be a string literal, quotes included, because the --version answer joins it to the text
// on either side at compile time.
#define KALVORA_VERSION "unknown"
#endif

namespace {

constexpr int NOT_WRITTEN = 1;  // the status when the answer could not be written
constexpr int REFUSED = 2;      // the status of a command line the program cannot take

// The stream is the caller's choice: the usage opens the help on standard output, but follows a
// refusal on standard error.
void print_usage(std::FILE* to) {
    std::fputs(
        "Usage: kalvora [--help] [--version] [--computer=LEVEL] [--server URL] [--join CODE]\n"
        "              [--ca-file FILE] [--replay FILE] [--save-match FILE]\n",
        to);
}

// The option that chooses the computer, up to its value.
constexpr char COMPUTER_OPTION[] = "--computer=";
// sizeof counts the terminating NUL too, so one is taken off: 12 - 1 = 11 characters to compare
// and then to skip.
constexpr std::size_t COMPUTER_OPTION_LENGTH = sizeof COMPUTER_OPTION - 1;

bool is(const char* arg, const char* name) { return std::strcmp(arg, name) == 0; }

// The value of an option NAME given as "NAME VALUE" or "NAME=VALUE": moves i past the value;
// nothing when arg is not the option (no value: an empty one).
std::optional<std::string> option_value(const char* name, int argc, const char* const* argv, int& i) {
    // For "--join=KMRTXWAB" and the name "--join", n is 6, arg[6] is '=' and the value starts at
    // arg + 7.
    const std::size_t n = std::strlen(name);
    const char* arg = argv[i];
    if (std::strncmp(arg, name, n) != 0) return std::nullopt;
    if (arg[n] == '=') return std::string(arg + n + 1);
    // The name was only a prefix of a longer word, as in "--serverx", so this is not the option
    // and i stays where it was.
    if (arg[n] != '\0') return std::nullopt;
    // The empty string differs from nullopt: the option was recognised but nothing follows it, so
    // the caller can ask for the value instead of calling the option unknown.
    if (i + 1 >= argc) return std::string();
    // The next argument is taken as the value even when it starts with '-'. The caller's i moves
    // onto it, and the loop's own ++i then steps past it.
    return std::string(argv[++i]);
}

// A code as typed: upper-cased, then it must be a room code.
std::optional<std::string> room_code(std::string code) {
    // Only a to z change, whatever the locale. The code is a copy, so the caller still has the
    // text as typed for its message.
    for (char& c : code)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!net::is_room_code(code)) return std::nullopt;
    return code;
}

void print_help() {
    print_usage(stdout);
    std::fputs(
        "\nKalvora! is a game for two sides that take turns moving a ball across a pitch of\n"
        "points, each trying to leave the ball in the other's goal. Play against a friend\n"
        "at the same mouse or against the computer; \"Help\" in the menu shows the rules.\n"
        "\n"
        "  -h, --help          show this help and exit\n"
        "  --version           show the version and exit\n"
        "  --computer=LEVEL    play \"PvC\" against the computer at LEVEL for this run,\n"
        "                      weakest first: beginner, easy, classic (which tries every\n"
        "                      continuous move and takes the one that lands nearest your\n"
        "                      goal, without looking at your answer), hard or strong\n"
        "                      (which looks furthest at your answers before it moves)\n"
        "  --server URL        the server of online matches, a ws:// or wss:// address (by\n"
        "                      default ws://127.0.0.1:7613/play); over wss:// the server's\n"
        "                      certificate must be valid for its host and trusted\n"
        "  --ca-file FILE      trust the certificate authorities in FILE (PEM) for wss://\n"
        "                      instead of the system's (a private authority)\n"
        "  --join CODE         join a friend's online match at once, with the code of 8\n"
        "                      letters the friend's game shows\n"
        "  --replay FILE       show the match record FILE again, turn by turn, and exit\n"
        "  --save-match FILE   save the next match finished at this mouse (two players or\n"
        "                      against the computer) as a match record in FILE\n"
        "The last --computer= given counts.\n"
        "\n"
        "Without --computer= the menu's computer line says which level \"PvC\" plays\n"
        "(classic at first); a click on it or the key C switches to the next, and the\n"
        "choice is kept in $XDG_CONFIG_HOME/kalvora/settings (~/.config/kalvora/settings).\n"
        "\n"
        "Keys in the menu: P \"PvP\", V \"PvC\", H \"Help\", O \"Play a friend online\",\n"
        "C the next computer level, M sounds off or on (kept in the settings too);\n"
        "\"Exit\" is a click only.\n"
        "\n"
        "Keys in a match: the ball steps with the numeric keypad's 7 8 9 / 4 6 / 1 2 3 or\n"
        "with Q W E / A D / Z X C (the eight directions around 5 or S); Backspace or U\n"
        "takes back a step (Undo); H shows a hint (not online); T, against the computer\n"
        "before your turn's first step, takes back its turn and yours; R during a result\n"
        "plays the same match again; Escape asks whether to leave the match (Y or N).\n"
        "On the online screen: C creates a match, J joins one (type its 8 letters,\n"
        "Backspace, Enter), Escape goes back. Any key ends the rules screen.\n"
        "\n"
        "Results are kept from run to run in $XDG_STATE_HOME/kalvora/record\n"
        "(~/.local/state/kalvora/record).\n"
        "\n"
        "The board is read from points.data in the working directory, or else from the\n"
        "copy installed with the game, the first of:\n",
        stdout);
    // These paths are computed at run time, so they are printed after the fixed text, in the order
    // the list gives them.
    for (const std::string& path : installed_board_file_paths()) std::printf("  %s\n", path.c_str());
}

// The answer on standard output has to reach it: a full disk or a closed output is an
// error, told on standard error, not a silent success.
int finish_answer() {
    // Cleared first, so that an error left by some earlier call is not reported as the reason for
    // this one.
    errno = 0;
    // Both tests are needed: the flush can succeed with little left to write although an earlier
    // write failed, and ferror remembers that. In that case errno may still be 0, and the message
    // falls back to "write error".
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    // Copied before fprintf, which may change errno itself.
    const int error = errno;
    std::fprintf(stderr, "kalvora: cannot write to standard output: %s\n",
                 error != 0 ? std::strerror(error) : "write error");
    return NOT_WRITTEN;
}

}  // namespace

// Only gathers choices and the first refusal; it prints nothing and opens no file. An option given
// twice keeps its last value, as each one overwrites its field.
command_line read_command_line(int argc, const char* const* argv) {
    command_line line;
    bool help = false, version = false;
    // Stops at the first refusal, so the message names the earliest mistake and later arguments
    // are not read.
    for (int i = 1; i < argc && line.refusal.empty(); ++i) {
        const char* arg = argv[i];
        if (is(arg, "--help") || is(arg, "-h")) {
            // Only noted here, since a later argument can still refuse the line: "--help
            // --frobnicate" ends as a refusal, not as help.
            help = true;
        } else if (is(arg, "--version")) {
            // The tests that follow call option_value in turn. One that does not match leaves i
            // alone, and one that matches is true even with an empty value, which its branch then
            // refuses.
            version = true;
        } else if (std::optional<std::string> url = option_value("--server", argc, argv, i)) {
            line.server = *url;
            if (url->empty())
                line.refusal =
                    "kalvora: --server needs the server's address, e.g. --server "
                    "ws://127.0.0.1:7613/play";
            else if (!parse_ws_url(*url))
                line.refusal = "kalvora: the server '" + *url +
                               "' is not a ws:// or wss:// address (ws://HOST:PORT/PATH)";
        } else if (std::optional<std::string> file = option_value("--ca-file", argc, argv, i)) {
            line.ca_file = *file;
            if (file->empty()) line.refusal = "kalvora: --ca-file wants a file of certificates";
        } else if (std::optional<std::string> code = option_value("--join", argc, argv, i)) {
            // Holds the upper-cased code, or nothing when it is not a room code. The empty case is
            // tested first below because it has a message of its own.
            line.join = room_code(*code);
            if (code->empty())
                line.refusal =
                    "kalvora: --join needs the code of the friend's match, the 8 letters "
                    "the friend's game shows, e.g. --join KMRTXWAB";
            else if (!line.join)
                line.refusal = "kalvora: the code '" + *code + "' is not a match's code (8 letters)";
        } else if (std::optional<std::string> replay = option_value("--replay", argc, argv, i)) {
            line.replay = *replay;
            if (replay->empty()) line.refusal = "kalvora: --replay needs the match record's file";
        } else if (std::optional<std::string> save = option_value("--save-match", argc, argv, i)) {
            line.save_match = *save;
            if (save->empty()) line.refusal = "kalvora: --save-match needs a file to save the match in";
        } else if (std::strncmp(arg, COMPUTER_OPTION, COMPUTER_OPTION_LENGTH) == 0) {
            // Only the '=' form is known for this option: "--computer easy" matches no branch and
            // is refused as an unknown option.
            const char* value = arg + COMPUTER_OPTION_LENGTH;
            line.computer = level_named(value);
            if (!line.computer)
                line.refusal =
                    std::string("kalvora: unknown computer '") + value + "' (" + level_names_listed() + ")";
        } else {
            // An empty argument also ends here: its first character is the terminating NUL, so it
            // is reported as an unexpected argument.
            line.refusal = std::string("kalvora: ") +
                           (arg[0] == '-' ? "unknown option" : "unexpected argument") + " '" + arg + "'";
        }
    }
    // The order of the tests is the precedence: a refusal beats help, help beats version wherever
    // they stood on the line, and play is what remains.
    line.what = !line.refusal.empty() ? command::refuse
                : help                ? command::help
                : version             ? command::version
                                      : command::play;
    return line;
}

// Help and version end through finish_answer, because their printing does not check its own
// writes.
int answer_command_line(const command_line& line) {
    switch (line.what) {
    case command::help: print_help(); return finish_answer();
    case command::version: std::fputs("kalvora " KALVORA_VERSION "\n", stdout); return finish_answer();
    case command::refuse:
        // Nothing goes to standard output here, so there is no answer to flush and the status is
        // REFUSED whether or not these lines can be written.
        std::fprintf(stderr, "%s\n", line.refusal.c_str());
        print_usage(stderr);
        return REFUSED;
    case command::play: break;
    }
    return 0;
}
