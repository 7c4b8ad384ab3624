// Start-up: answers --help and --version without a window; otherwise takes the computer
// the settings file keeps (or the command line chooses for this run) and the server of
// online matches, opens the window, loads the record of results, marks the centre point
// touched, offers the online match a closed window left, joins the match the command line
// names, if any, and enters the menu; or reads the match record --replay names (refused
// with status 2 when damaged) and shows it alone.
#include <cstdio>
#include <optional>

#include "board/grid.h"
#include "gfx/graphics2.h"
#include "link/link.h"
#include "play/match_transcript.h"
#include "play/match_vs_computer.h"
#include "shell/command_line.h"
#include "shell/menu.h"
#include "shell/online_screen.h"
#include "shell/record.h"
#include "shell/replay_screen.h"
#include "shell/resume_screen.h"
#include "shell/settings.h"

namespace {
constexpr int REPLAY_REFUSED = 2;  // the status when the record to replay cannot be read
}  // namespace

int main(int argc, char** argv) {
    const command_line line = read_command_line(argc, argv);
    if (line.what != command::play) return answer_command_line(line);
    // A record to replay is read before any window opens: a damaged one is refused so.
    std::optional<recorded_match> replay;
    if (line.replay) {
        const match_record_reading r = read_match_record(*line.replay);
        if (!r.match) {
            std::fprintf(stderr, "kalvora: %s\n", record_error_message(*line.replay, r.error).c_str());
            return REPLAY_REFUSED;
        }
        replay = r.match;
    }
    if (line.save_match) save_next_match_to(*line.save_match);
    // --computer= and --server choose for this run only; otherwise the saved choices count.
    const settings saved = read_settings();
    set_computer_level(line.computer.value_or(saved.computer));
    set_computer_starts(saved.computer_starts);
    set_sound_on(saved.sound);
    if (line.server)
        set_online_server(*line.server);
    else if (!saved.server.empty())
        set_online_server(saved.server);
    if (line.ca_file) set_link_ca_file(*line.ca_file);
    int gd = 0, gm = 0;
    initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
    keep_record_of_matches();
    v[CENTRE_ROW][CENTRE_COL].setHIT(1);
    // A replay asked for on the command line is all this run shows.
    if (replay) {
        replay_screen(*replay);
        return 0;
    }
    // An online match a closed window left goes first, then a match to join; the menu
    // follows them as it follows every screen.
    resume_kept_match();
    if (line.join) join_online(*line.join);
    meniu();
    return 0;
}
