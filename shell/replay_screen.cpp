// The replay screen: every change of moment draws the whole window again from the record
// (play/match_replay.cpp), then the controls in the band under the pitch. Waits go through
// delay_until_input and the input polls, so the window keeps answering and nothing spins.
#include "shell/replay_screen.h"

#include <algorithm>
#include <string>

#include "board/match_texts.h"
#include "board/timing.h"
#include "gfx/graphics2.h"
#include "play/match_replay.h"

namespace {

constexpr int CONTROL_SIZE = 1;       // font 1, size 1, as the match's side labels
constexpr int CONTROL_SLACK = 4;      // pixels round a control's text that still select it
constexpr int CONTROL_GAP = 16;       // between two controls' texts
constexpr int CONTROLS_RIGHT = 490;   // the last control's text ends here, clear of the counter
constexpr const char* PLAY = "Play";  // the play control while stopped, and while playing
constexpr const char* STOP = "Stop";

// One control: its text and where a click selects it (bounds inclusive).
struct control_box {
    replay_control what;
    const char* text;
    int left, right, top, bottom;
};

int text_width_of(const char* s) {
    settextstyle(SERIF_FONT, HORIZ_DIR, CONTROL_SIZE);
    return textwidth(s);
}

// The six controls left to right, as media players mark them, ending at the band's right
// margin; the play control is as wide as the wider of its texts.
std::vector<control_box> control_boxes(bool playing) {
    const std::pair<replay_control, const char*> order[] = {
        {replay_control::first, "|<"},
        {replay_control::back, "<"},
        {replay_control::play, playing ? STOP : PLAY},
        {replay_control::next, ">"},
        {replay_control::last, ">|"},
        {replay_control::leave, "Leave"},
    };
    auto width = [](replay_control what, const char* text) {
        return what == replay_control::play ? std::max(text_width_of(PLAY), text_width_of(STOP))
                                            : text_width_of(text);
    };
    int x = CONTROLS_RIGHT + CONTROL_GAP;
    for (const auto& [what, text] : order) x -= width(what, text) + CONTROL_GAP;
    settextstyle(SERIF_FONT, HORIZ_DIR, CONTROL_SIZE);
    const int h = textheight("Ag");
    std::vector<control_box> boxes;
    for (const auto& [what, text] : order) {
        const int w = width(what, text);
        boxes.push_back({what, text, x - CONTROL_SLACK, x + w - 1 + CONTROL_SLACK,
                         REPLAY_CONTROL_Y - CONTROL_SLACK, REPLAY_CONTROL_Y + h - 1 + CONTROL_SLACK});
        x += w + CONTROL_GAP;
    }
    return boxes;
}

// The band: cleared, the counter in white on the background, the controls on the menu's
// choice colour.
void draw_controls(const recorded_match& m, replay_moment at, bool playing) {
    setcolor(SLATE);
    setfillstyle(SOLID_FILL, SLATE);
    bar(0, REPLAY_BAND_TOP, WINDOW_W - 1, REPLAY_BAND_BOTTOM);
    setcolor(WHITE);
    setbkcolor(SLATE);
    settextstyle(SERIF_FONT, HORIZ_DIR, CONTROL_SIZE);
    const std::string counter = replay_counter(at.turns, static_cast<int>(m.turns.size()));
    outtextxy(REPLAY_COUNTER_X, REPLAY_CONTROL_Y, counter.c_str());
    setbkcolor(SEA_GREEN);
    for (const control_box& b : control_boxes(playing))
        outtextxy(b.left + CONTROL_SLACK, REPLAY_CONTROL_Y, b.text);
    setbkcolor(SLATE);
}

// The control a typed key stands for.
replay_control key_control(int c) {
    switch (c) {
    case RIGHT_ARROW_KEY:
    case '6': return replay_control::next;
    case LEFT_ARROW_KEY:
    case '4': return replay_control::back;
    case HOME_KEY:
    case '7': return replay_control::first;
    case END_KEY:
    case '1': return replay_control::last;
    case ' ':
    case 'p':
    case 'P': return replay_control::play;
    case ESCAPE_KEY: return replay_control::leave;
    default: return replay_control::none;
    }
}

// One poll of the input: a click on a control or a key that names one; none otherwise.
replay_control poll_control() {
    if (mouseup()) {
        const int x = mouseclickx(), y = mouseclicky();
        return replay_control_at(x, y);
    }
    if (key_queued()) return key_control(getch());
    return replay_control::none;
}

}  // namespace

replay_control replay_control_at(int x, int y) {
    // The play control has the same box whichever text it shows.
    for (const control_box& b : control_boxes(false))
        if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return b.what;
    return replay_control::none;
}

std::string replay_counter(int turns_shown, int turns) {
    return "Turn " + std::to_string(turns_shown) + " of " + std::to_string(turns);
}

namespace {

// The arrow keys, Home and End typed as characters for as long as the replay runs.
struct named_keys_taken_here {
    named_keys_taken_here() { take_named_keys(true); }
    ~named_keys_taken_here() { take_named_keys(false); }
    named_keys_taken_here(const named_keys_taken_here&) = delete;
    named_keys_taken_here& operator=(const named_keys_taken_here&) = delete;
};

// The players' names as the side labels for as long as the replay of a rated match runs.
struct names_shown_here {
    explicit names_shown_here(const online_view* online) {
        if (online) set_player_names(online->my_name, online->their_name);
    }
    ~names_shown_here() { set_player_names("", ""); }
    names_shown_here(const names_shown_here&) = delete;
    names_shown_here& operator=(const names_shown_here&) = delete;
};

}  // namespace

void replay_screen(const recorded_match& m, const online_view* online) {
    const named_keys_taken_here keys;
    const names_shown_here names(online);
    const int turns = static_cast<int>(m.turns.size());
    const replay_moment end{turns, 0};
    replay_moment at{};
    bool playing = false, redraw = true;
    // Input left from before the screen is no control of it.
    if (mouseup()) (void)mouseclickx();
    while (key_queued()) (void)getch();
    for (;;) {
        // 1. The moment, drawn whole, and the controls.
        if (redraw) {
            if (!draw_match_moment(m, at, online)) {
                delay(BANNER_PAUSE_MS);
                return;
            }
            draw_controls(m, at, playing);
            redraw = false;
        }
        // 2. Playing: a step every 400 ms, unless input comes first.
        if (playing && delay_until_input(STEP_PAUSE_MS) == 0) {
            at = next_step_moment(m, at);
            playing = at != end;
            redraw = true;
            continue;
        }
        // 3. A control from a click or a key.
        const replay_control c = poll_control();
        switch (c) {
        case replay_control::none: continue;
        case replay_control::leave: return;
        case replay_control::first: at = {}; break;
        case replay_control::back: at = {at.steps > 0 ? at.turns : std::max(at.turns - 1, 0), 0}; break;
        case replay_control::next: at = {std::min(at.turns + 1, turns), 0}; break;
        case replay_control::last: at = end; break;
        case replay_control::play:
            // Play from the beginning again when the end is shown.
            if (!playing && at == end) at = {};
            playing = !playing && at != end;
            redraw = true;
            continue;
        }
        playing = false;
        redraw = true;
    }
}
