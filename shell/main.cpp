// Start-up: answers --help and --version without a window; otherwise takes the computer
// the settings file keeps (or the command line chooses for this run) and the server of
// online matches, opens the window, marks the centre point touched, offers the online match
// a closed window left, joins the match the command line names, if any, and enters the menu.
#include "board/grid.h"
#include "gfx/graphics2.h"
#include "play/match_vs_computer.h"
#include "shell/command_line.h"
#include "shell/menu.h"
#include "shell/online_screen.h"
#include "shell/resume_screen.h"
#include "shell/settings.h"

int main(int argc, char** argv) {
    const command_line line = read_command_line(argc, argv);
    if (line.what != command::play) return answer_command_line(line);
    // --computer= and --server choose for this run only; otherwise the saved choices count.
    const settings saved = read_settings();
    set_computer_level(line.computer.value_or(saved.computer));
    if (line.server)
        set_online_server(*line.server);
    else if (!saved.server.empty())
        set_online_server(saved.server);
    int gd = 0, gm = 0;
    initgraph(&gd, &gm, "", WINDOW_W, WINDOW_H);
    v[CENTRE_ROW][CENTRE_COL].setHIT(1);
    // An online match a closed window left goes first, then a match to join; the menu
    // follows them as it follows every screen.
    resume_kept_match();
    if (line.join) join_online(*line.join);
    meniu();
    return 0;
}
