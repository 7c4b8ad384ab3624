// The match's sounds: each moment asks the window for its own sound (a step, a turn handed
// over, a goal, a lock, a refused click), read from what the headless window was asked,
// never from a speaker; M or the menu's line turns them off and the settings file keeps
// it; and the sounds themselves, made by the program, short and never silent.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "gfx/sound_synth.h"
#include "play/human_move.h"
#include "play/match.h"
#include "play/match_vs_computer.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"
#include "tests/scratch_folder.h"

using namespace play_test;
namespace fs = std::filesystem;

// A sound by its name, in the tests' messages (found by the type's namespace, the global one).
void PrintTo(sound_event e, std::ostream* os) {
    const char* names[] = {"step", "turn_over", "goal", "lock", "refused"};
    *os << names[static_cast<int>(e)];
}

namespace {

using sounds = std::vector<sound_event>;
constexpr sound_event STEP = sound_event::step, TURN = sound_event::turn_over, GOAL = sound_event::goal,
                      LOCK = sound_event::lock, REFUSED = sound_event::refused;
constexpr cell CENTRE{CENTRE_ROW, CENTRE_COL};
constexpr int ESC = 27;

TEST(sound_samples, each_is_short_heard_the_same_every_time_and_unlike_the_others) {
    std::vector<std::vector<std::int16_t>> all;
    for (int i = 0; i < SOUND_KINDS; ++i) {
        const sound_event e = static_cast<sound_event>(i);
        SCOPED_TRACE(::testing::PrintToString(e));
        const std::vector<std::int16_t> samples = sound_samples(e);
        EXPECT_GT(samples.size(), static_cast<std::size_t>(SOUND_RATE / 50)) << "at least 20 ms";
        EXPECT_LE(samples.size(), static_cast<std::size_t>(SOUND_RATE * 6 / 10)) << "at most 0.6 s";
        int peak = 0;
        for (std::int16_t v : samples) peak = std::max(peak, std::abs(static_cast<int>(v)));
        EXPECT_GT(peak, 3000) << "heard";
        EXPECT_LT(peak, 16384) << "never at full loudness";
        EXPECT_EQ(sound_samples(e), samples);
        for (const auto& other : all) EXPECT_NE(other, samples);
        all.push_back(samples);
    }
}

// One human turn on an open pitch, the ball on the centre; the sounds it asked for.
struct turn_case {
    const char* name;
    void (*board)();   // changes to the open pitch
    void (*script)();  // the turn's input
    sounds expected;
};

void PrintTo(const turn_case& c, std::ostream* os) { *os << c.name; }

class turn_sounds : public headless_test, public ::testing::WithParamInterface<turn_case> {};

TEST_P(turn_sounds, each_moment_of_a_turn_asks_for_its_sound) {
    const turn_case& c = GetParam();
    open_pitch();
    place_ball(CENTRE);
    c.board();
    draw_board();
    c.script();
    (void)fac_mutare(TOP_SIDE, TWO_PLAYERS);
    EXPECT_EQ(headless::sounds_asked(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    moments, turn_sounds,
    ::testing::Values(turn_case{"a_step_to_an_untouched_point_ends_the_turn",
                                [] {},
                                [] { headless::click(250, 300); },
                                {STEP, TURN}},
                      turn_case{"a_step_onto_a_touched_point_goes_on",
                                [] { v[6][5].setHIT(1); },
                                [] {
                                    headless::click(250, 300);
                                    headless::click(250, 250);
                                },
                                {STEP, STEP, TURN}},
                      turn_case{"a_click_far_from_the_ball_is_refused",
                                [] {},
                                [] {
                                    headless::click(50, 600);
                                    headless::click(250, 350);  // on the ball itself
                                    headless::click(275, 325);  // between the grid's lines
                                    headless::click(250, 300);
                                },
                                {REFUSED, REFUSED, REFUSED, STEP, TURN}},
                      turn_case{"a_neighbour_whose_segment_is_used_is_refused, by click or key",
                                [] { set_segment(CENTRE_ROW, CENTRE_COL, 1, 1); },
                                [] {
                                    headless::click(250, 300);
                                    headless::key('w');
                                    headless::key('x');
                                },
                                {REFUSED, REFUSED, STEP, TURN}},
                      turn_case{"undo_is_no_refusal",
                                [] { v[6][5].setHIT(1); },
                                [] {
                                    headless::click(250, 300);
                                    headless::click(UNDO_X, UNDO_Y);
                                    headless::key('x');
                                },
                                {STEP, STEP, TURN}},
                      turn_case{"a_locked_ball_is_a_lock_and_no_refusal",
                                [] {
                                    for (int d = 1; d <= 8; ++d) set_segment(CENTRE_ROW, CENTRE_COL, d, 1);
                                },
                                [] {
                                    headless::click(300, 350);
                                    headless::click(EXIT_X, EXIT_Y);  // the menu after the lock's banner
                                },
                                {LOCK}}),
    [](const ::testing::TestParamInfo<turn_case>& i) {
        std::string name = i.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Whole matches: the computer's steps and its turn handed over, a goal, and the sounds off
// from the menu's key M, with the settings file keeping that.
class match_sounds : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        set_computer_level(computer_level::classic);
        folder_.use_shipped_board();
    }
    void TearDown() override {
        headless_test::TearDown();
        had_ ? setenv("XDG_CONFIG_HOME", old_.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
        set_sound_on(true);
    }
    std::string settings_text() const {
        std::ifstream in(config_.path() / "kalvora" / "settings");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    scratch_folder config_{"sound_config"};
    match_folder folder_{"sound"};

private:
    bool had_ = false;
    std::string old_;
};

TEST_F(match_sounds, the_computer_s_steps_each_sound_and_its_turn_ends_with_the_hand_over) {
    headless::click(250, 300);  // the player's turn: a step up, to an untouched point
    headless::key(ESC);         // then, in the player's next turn, leave
    headless::key('y');
    play_match_then_menu(joc_PvC);
    const sounds s = headless::sounds_asked();
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ((sounds{s[0], s[1]}), (sounds{STEP, TURN})) << "the player's turn";
    EXPECT_EQ(s.back(), TURN) << "the computer's turn handed over";
    for (std::size_t i = 2; i + 1 < s.size(); ++i) EXPECT_EQ(s[i], STEP) << "the computer's step " << i - 1;
}

TEST_F(match_sounds, a_goal_ends_the_match_with_its_sound) {
    // Down the middle column, the sides in turn, to the bottom goal.
    for (int k : {int{'x'}, int{'w'}, 8, int{'2'}, int{'x'}, int{'2'}, int{'x'}, int{'2'}}) headless::key(k);
    play_match_then_menu(joc);
    const sounds s = headless::sounds_asked();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.back(), GOAL);
    EXPECT_EQ(std::count(s.begin(), s.end(), GOAL), 1);
}

TEST_F(match_sounds, m_turns_the_sounds_off_and_on_again_and_the_settings_keep_it) {
    const auto line_shown = [](const char* text) {
        const int w = text_width(SERIF_FONT, 1, text);
        return shows_text(take_shot(), (WINDOW_W - w) / 2, SOUND_LINE_Y, text, WHITE, SEA_GREEN, SERIF_FONT,
                          1);
    };
    // M, then a two-player match of a step and Escape "Yes": not a sound.
    headless::key('m');
    headless::click(200, 150);  // "PvP"
    headless::key('x');
    headless::key(ESC);
    headless::key('y');
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    EXPECT_EQ(headless::sounds_asked(), sounds{});
    EXPECT_FALSE(sound_on());
    EXPECT_TRUE(line_shown("Sound: off"));
    EXPECT_NE(settings_text().find("sound=off\n"), std::string::npos) << settings_text();
    // A click on the line turns them on again.
    const int w = text_width(SERIF_FONT, 1, "Sound: off");
    headless::click((WINDOW_W - w) / 2, SOUND_LINE_Y);
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    EXPECT_TRUE(sound_on());
    EXPECT_TRUE(line_shown("Sound: on"));
    EXPECT_NE(settings_text().find("sound=on\n"), std::string::npos) << settings_text();
    EXPECT_EQ(settings_text().find("computer=classic\n"), 0u) << "the other setting kept";
}

// The line stands between the credit and the online line, overlapping neither, within its
// own box: the menu with it is the menu without it but for that box.
TEST_F(match_sounds, the_sound_line_sits_between_the_credit_and_the_online_line) {
    const int h = text_height(SERIF_FONT, 1);
    EXPECT_GE(SOUND_LINE_Y, 600 + h) << "below the credit line's box";
    EXPECT_LE(SOUND_LINE_Y + h, ONLINE_LINE_Y) << "above the online line's box";
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    const screen_shot with_line = take_shot();
    const int w = text_width(SERIF_FONT, 1, "Sound: on");
    const int left = (WINDOW_W - w) / 2;
    EXPECT_TRUE(shows_text(with_line, left, SOUND_LINE_Y, "Sound: on", WHITE, SEA_GREEN, SERIF_FONT, 1));
    // Around the box, the menu's background.
    for (int x = 0; x < WINDOW_W; ++x)
        for (int y : {SOUND_LINE_Y - 1, SOUND_LINE_Y + h})
            EXPECT_EQ(at(with_line, x, y), SLATE) << x << "," << y;
}

// The game reads the choice at start: with "sound=off" kept, M turns the sounds on.
TEST_F(match_sounds, the_game_starts_with_the_kept_choice) {
    fs::create_directories(config_.path() / "kalvora");
    std::ofstream(config_.path() / "kalvora" / "settings") << "sound=off\n";
    const std::string cmd = "XDG_CONFIG_HOME='" + config_.path().string() +
                            "' KALVORA_SCRIPT='key 109; click 160 480' " KALVORA_BIN_DIR "/kalvora_headless";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(settings_text().find("sound=on\n"), std::string::npos) << settings_text();
}

}  // namespace
