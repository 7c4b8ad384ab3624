// The replay against the match it replays: whole matches played on the headless window
// (two players by random keys, and a human by random keys against the computer, which may
// start, with turns taken back or not), saved through --save-match's path, then replayed;
// the picture of every moment the match showed (each wait of a human turn, each pause of
// the computer's, the result banner) must come back pixel for pixel, outside the replay's
// band of controls.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "board/timing.h"
#include "gfx/input_queue.h"
#include "play/human_move.h"
#include "play/match.h"
#include "play/match_replay.h"
#include "play/match_transcript.h"
#include "play/match_vs_computer.h"
#include "shell/replay_screen.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"
#include "tests/random_match.h"

using namespace play_test;

namespace {

// The key that steps the ball in direction d (1 up, then clockwise): the numeric keypad's.
constexpr char KEYPAD_KEYS[9] = {0, '8', '9', '6', '3', '2', '1', '4', '7'};

// What the match showed, in the order it showed it: a human turn's waits before each step,
// and the pictures of the waits of 400 ms or more (the computer's pauses after its steps,
// the result banner).
struct shown_picture {
    bool pause;
    screen_shot shot;
};
std::vector<shown_picture> shown;
std::mt19937 rng;
std::int64_t last_hook_ms = 0;
// Set: the player leaves the match (Escape, then "Yes") while a lock's banner shows.
bool leave_at_a_lock = false;
// Where in `shown` each human turn's first wait stands; and, when not 0, the human turn (from
// 1) at whose beginning the player types T ("Back") once against the computer.
std::vector<std::size_t> hand_turn_begins;
std::size_t back_at_hand_turn = 0;

// A human at the window: looks at the picture, then types a random open step; or, at the
// turn chosen for it, asks for the last two turns back.
void human_types_a_step() {
    if (turn_steps_played().empty()) {
        if (hand_turn_begins.size() + 1 == back_at_hand_turn) {
            // The human's last turn and the computer's answer go, and what they showed
            // with them: the match is back at the earlier turn's first wait.
            ASSERT_FALSE(hand_turn_begins.empty());
            shown.resize(hand_turn_begins.back());
            hand_turn_begins.pop_back();
            back_at_hand_turn = 0;
            headless::key('t');
            return;
        }
        hand_turn_begins.push_back(shown.size());
    }
    shown.push_back({false, take_shot()});
    const int d = random_direction(value_board_of(shared_board()), rng);
    ASSERT_NE(d, 0) << "the game waits for a step with the ball locked";
    headless::key(KEYPAD_KEYS[d]);
    value_board after = value_board_of(shared_board());
    play_step(after, d);
    if (leave_at_a_lock && ball_locked(after)) {
        headless::key(ESCAPE_KEY, headless::now_ms() + 2);
        headless::key('y');
    }
}

// Called in every wait: one that moved the clock on by a pause keeps the picture.
bool note_pauses() {
    const std::int64_t now = headless::now_ms();
    if (now - last_hook_ms >= STEP_PAUSE_MS) shown.push_back({true, take_shot()});
    last_hook_ms = now;
    return false;
}

// Replay pictures taken by timed probes while the replay plays by itself.
std::vector<std::pair<std::int64_t, screen_shot>> probes;
void probe_shot() { probes.push_back({headless::now_ms(), take_shot()}); }

class replay : public headless_test {
protected:
    replay() { folder_.use_shipped_board(); }
    void TearDown() override {
        headless::on_waiting(nullptr);
        headless::on_event(nullptr);
        set_wait_hook(nullptr);
        save_next_match_to("");
        leave_at_a_lock = false;
        back_at_hand_turn = 0;
        set_computer_starts(false);
        headless_test::TearDown();
    }

    // Plays a whole match by random keys with the seed, saved as a record, and returns it.
    recorded_match play_and_save(void (*match)(), std::uint32_t seed) {
        shown.clear();
        hand_turn_begins.clear();
        rng.seed(seed);
        last_hook_ms = headless::now_ms();
        const std::string path = (std::filesystem::current_path() / "match.txt").string();
        save_next_match_to(path);
        headless::on_waiting(human_types_a_step);
        set_wait_hook(note_pauses);
        match();
        headless::on_waiting(nullptr);
        set_wait_hook(nullptr);
        const match_record_reading r = read_match_record(path);
        EXPECT_TRUE(r.match) << record_error_message(path, r.error);
        return r.match.value_or(recorded_match{});
    }

    // Plays the record in the replay from its beginning and returns the picture of every
    // moment in turn, from probes in the middle of each 400 ms step.
    std::vector<screen_shot> replay_playing(const recorded_match& m, int moments) {
        probes.clear();
        const std::int64_t start = headless::now_ms() + 1000;
        headless::key(' ', start);
        for (int i = 0; i < moments; ++i)
            headless::press(1, 1, start + STEP_PAUSE_MS / 2 + STEP_PAUSE_MS * i);
        headless::key(ESCAPE_KEY);
        headless::on_event(probe_shot);
        replay_screen(m);
        headless::on_event(nullptr);
        std::vector<screen_shot> shots;
        for (const auto& [ms, shot] : probes)
            if (ms > start && shots.size() < static_cast<std::size_t>(moments)) shots.push_back(shot);
        return shots;
    }

    match_folder folder_{"replay"};
};

// Every moment of a record, in the order the replay plays them, with its end.
std::vector<replay_moment> moments_of(const recorded_match& m) {
    std::vector<replay_moment> all{{}};
    const replay_moment end{static_cast<int>(m.turns.size()), 0};
    while (all.back() != end) all.push_back(next_step_moment(m, all.back()));
    return all;
}

// The match's picture of each moment, where it showed one: a human's wait before each
// step, the computer's pause after each step but its last (after the last, the human's
// turn comes), and the banner at the end. Nothing for the computer's first moment, which
// it spends thinking; the pictures the match showed must be exactly these.
std::vector<const screen_shot*> match_pictures(const recorded_match& m) {
    std::vector<const screen_shot*> of;
    std::size_t next = 0;
    auto take = [&](bool pause) -> const screen_shot* {
        if (next < shown.size() && shown[next].pause == pause) return &shown[next++].shot;
        ADD_FAILURE() << "the match showed no " << (pause ? "pause" : "wait") << " as picture " << next;
        return nullptr;
    };
    for (std::size_t t = 0; t < m.turns.size(); ++t) {
        const side mover = t % 2 == 0 ? m.first : other_side(m.first);
        const bool by_hand = m.players == record_players::two_players || mover == TOP_SIDE;
        for (std::size_t j = 0; j < m.turns[t].size(); ++j)
            if (by_hand) {
                of.push_back(take(false));
            } else {
                of.push_back(j == 0 ? nullptr : take(true));
                if (j + 1 == m.turns[t].size()) (void)take(true);  // the pause after its last step
            }
    }
    of.push_back(take(true));  // the banner's wait
    EXPECT_EQ(next, shown.size()) << "the match showed more pictures than the record has moments";
    return of;
}

// The match's picture against the replay's outside the band, and the band empty in the match.
::testing::AssertionResult same_outside_the_band(const screen_shot& match, const screen_shot& replayed) {
    for (int y = REPLAY_BAND_TOP; y <= REPLAY_BAND_BOTTOM; ++y)
        for (int x = 0; x < WINDOW_W; ++x)
            if (at(match, x, y) != SLATE)
                return ::testing::AssertionFailure() << "the match drew at (" << x << ", " << y << ")";
    return same_picture(match, replayed,
                        [](int, int y) { return y < REPLAY_BAND_TOP || y > REPLAY_BAND_BOTTOM; });
}

void expect_every_moment_as_shown(const recorded_match& m, const std::vector<screen_shot>& replayed) {
    const std::vector<replay_moment> moments = moments_of(m);
    const std::vector<const screen_shot*> pictures = match_pictures(m);
    ASSERT_EQ(pictures.size(), moments.size());
    ASSERT_EQ(replayed.size(), moments.size());
    for (std::size_t i = 0; i < moments.size(); ++i) {
        if (pictures[i] == nullptr) continue;
        EXPECT_TRUE(same_outside_the_band(*pictures[i], replayed[i]))
            << "turn " << moments[i].turns << ", step " << moments[i].steps;
    }
}

// Seeds whose matches end by a goal (1), a lock by the bottom side (2) and by the top (3).
TEST_F(replay, a_two_player_match_comes_back_at_every_step_as_it_was_shown) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const recorded_match m = play_and_save(joc, seed);
        ASSERT_FALSE(m.turns.empty());
        EXPECT_EQ(m.players, record_players::two_players);
        expect_every_moment_as_shown(m, replay_playing(m, static_cast<int>(moments_of(m).size())));
    }
}

// Seeds whose matches end by the computer's goals (4, 5) and by the human locking the ball (35).
TEST_F(replay, a_match_against_the_computer_comes_back_as_it_was_shown) {
    for (std::uint32_t seed : {4u, 5u, 35u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const recorded_match m = play_and_save(joc_PvC, seed);
        ASSERT_FALSE(m.turns.empty());
        EXPECT_EQ(m.players, record_players::against_computer);
        expect_every_moment_as_shown(m, replay_playing(m, static_cast<int>(moments_of(m).size())));
    }
}

// Seeds whose matches, the computer starting, end by the computer's goal (4), the human's
// own goal (18) and the human locking the ball (59).
TEST_F(replay, a_match_the_computer_starts_comes_back_as_it_was_shown) {
    set_computer_starts(true);
    for (std::uint32_t seed : {4u, 18u, 59u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const recorded_match m = play_and_save(joc_PvC, seed);
        ASSERT_FALSE(m.turns.empty());
        EXPECT_EQ(m.players, record_players::against_computer);
        EXPECT_EQ(m.first, BOTTOM_SIDE);
        expect_every_moment_as_shown(m, replay_playing(m, static_cast<int>(moments_of(m).size())));
    }
}

// "Back" at the beginning of the third human turn: the record keeps the turns as they stand
// after it, and the replay shows every moment of the match that went on from there.
TEST_F(replay, a_match_with_two_turns_taken_back_comes_back_as_it_went_on) {
    // Seeds whose matches reach a third human turn, whoever starts.
    const std::pair<bool, std::uint32_t> cases[] = {{false, 4u}, {true, 25u}};
    for (const auto& [computer_first, seed] : cases) {
        SCOPED_TRACE(computer_first ? "the computer starts" : "the player starts");
        set_computer_starts(computer_first);
        back_at_hand_turn = 3;
        const recorded_match m = play_and_save(joc_PvC, seed);
        EXPECT_EQ(back_at_hand_turn, 0u) << "the match ended before its third human turn";
        EXPECT_EQ(facts_of_match().turns_back, 1);
        ASSERT_FALSE(m.turns.empty());
        expect_every_moment_as_shown(m, replay_playing(m, static_cast<int>(moments_of(m).size())));
    }
}

TEST_F(replay, a_match_left_while_its_lock_banner_shows_is_saved_whole) {
    const recorded_match played = play_and_save(joc, 2);
    ASSERT_EQ(played.end, record_end::lock);
    leave_at_a_lock = true;
    const recorded_match left = play_and_save(joc, 2);
    EXPECT_EQ(format_match_record(left), format_match_record(played));
}

// The keys' moments, one key at a time, each picture taken as the replay waits again.
std::vector<int> keys_to_type;
std::vector<screen_shot> after_keys;
void type_next_key() {
    EXPECT_TRUE(named_keys_taken) << "the replay does not take the arrow keys";
    after_keys.push_back(take_shot());
    if (keys_to_type.empty()) {
        headless::key(ESCAPE_KEY);
        return;
    }
    headless::key(keys_to_type.front());
    keys_to_type.erase(keys_to_type.begin());
}

TEST_F(replay, keys_and_controls_go_a_turn_on_and_back_and_to_either_end_and_the_counter_says_where) {
    const recorded_match m = play_and_save(joc, 7);
    const int n = static_cast<int>(m.turns.size());
    ASSERT_GE(n, 3);
    // A turn's beginning is the first of its moments in the match's pictures.
    const std::vector<replay_moment> moments = moments_of(m);
    const std::vector<const screen_shot*> pictures = match_pictures(m);
    auto picture_of = [&](int turns) {
        for (std::size_t i = 0; i < moments.size(); ++i)
            if (moments[i] == replay_moment{turns, 0}) return pictures[i];
        return static_cast<const screen_shot*>(nullptr);
    };
    keys_to_type = {RIGHT_ARROW_KEY, '6', END_KEY, RIGHT_ARROW_KEY, LEFT_ARROW_KEY, HOME_KEY,
                    LEFT_ARROW_KEY,  '1', '7'};
    const int expected[] = {0, 1, 2, n, n, n - 1, 0, 0, n, 0};
    after_keys.clear();
    headless::on_waiting(type_next_key);
    replay_screen(m);
    EXPECT_FALSE(named_keys_taken) << "the arrow keys are still taken after the replay";
    ASSERT_EQ(after_keys.size(), std::size(expected));
    for (std::size_t i = 0; i < after_keys.size(); ++i) {
        SCOPED_TRACE("after key " + std::to_string(i));
        ASSERT_NE(picture_of(expected[i]), nullptr);
        EXPECT_TRUE(same_outside_the_band(*picture_of(expected[i]), after_keys[i]));
        EXPECT_TRUE(shows_text(after_keys[i], REPLAY_COUNTER_X, REPLAY_CONTROL_Y,
                               replay_counter(expected[i], n).c_str(), WHITE, SLATE, SERIF_FONT, 1));
    }

    // The controls, found along their row, do the same when clicked; "Leave" ends the screen.
    std::vector<std::pair<replay_control, int>> found;  // each control and an x on it
    for (int x = 0; x < WINDOW_W; ++x) {
        const replay_control c = replay_control_at(x, REPLAY_CONTROL_Y + 5);
        if (c != replay_control::none && (found.empty() || found.back().first != c))
            found.push_back({c, x + 2});
        EXPECT_EQ(replay_control_at(x, REPLAY_BAND_TOP - 1), replay_control::none)
            << "above the band at x " << x;
    }
    const std::vector<replay_control> order{replay_control::first, replay_control::back,
                                            replay_control::play,  replay_control::next,
                                            replay_control::last,  replay_control::leave};
    ASSERT_EQ(found.size(), order.size());
    // Clear of the widest counter a match can have, and inside the window's right edge.
    EXPECT_GT(found.front().second - 2, REPLAY_COUNTER_X + text_width(SERIF_FONT, 1, "Turn 888 of 888"));
    EXPECT_EQ(replay_control_at(WINDOW_W - 1, REPLAY_CONTROL_Y + 5), replay_control::none);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(found[i].first, order[i]);
    auto click = [&](replay_control c) {
        headless::click(found[static_cast<std::size_t>(c) - 1].second, REPLAY_CONTROL_Y + 5);
    };
    headless::on_waiting(nullptr);
    record_deliveries();
    click(replay_control::last);
    click(replay_control::back);
    click(replay_control::next);
    click(replay_control::first);
    click(replay_control::leave);
    replay_screen(m);
    const int after_clicks[] = {0, n, n - 1, n, 0};
    ASSERT_EQ(deliveries.size(), std::size(after_clicks));
    for (std::size_t i = 0; i < deliveries.size(); ++i)
        EXPECT_TRUE(same_outside_the_band(*picture_of(after_clicks[i]), deliveries[i].screen))
            << "click " << i;
    EXPECT_EQ(headless::pending_events(), 0);
}

// The whole program: --save-match writes the match the menu's "PvP" played, and --replay
// opens it and ends on Escape.
TEST_F(replay, the_game_saves_a_match_with_save_match_and_shows_it_with_replay) {
    const std::string path = (std::filesystem::current_path() / "saved.txt").string();
    // "PvP", six turns straight up the middle (the sixth in the top goal), then "Exit".
    const std::string match =
        "click 200 150; click 250 300; click 250 250; click 250 200; click 250 150; "
        "click 250 100; click 250 50; click 160 480";
    const std::string game = KALVORA_BIN_DIR "/kalvora_headless";
    ASSERT_EQ(
        std::system(
            ("KALVORA_SCRIPT='" + match + "' " + game + " --save-match " + path + " 2>/dev/null").c_str()),
        0);
    const match_record_reading saved = read_match_record(path);
    ASSERT_TRUE(saved.match) << record_error_message(path, saved.error);
    EXPECT_EQ(saved.match->turns, (std::vector<std::vector<int>>(6, {1})));
    EXPECT_EQ(saved.match->winner, BOTTOM_SIDE);
    EXPECT_EQ(saved.match->end, record_end::goal);
    EXPECT_EQ(
        std::system(
            ("KALVORA_SCRIPT='key 63275; key 27' " + game + " --replay " + path + " 2>/dev/null").c_str()),
        0);
}

// The arrow keys, Home and End type nothing (as Shift does) unless a screen takes them.
TEST_F(replay, the_arrow_keys_type_a_character_only_while_a_screen_takes_them) {
    for (int c : {LEFT_ARROW_CHAR, RIGHT_ARROW_CHAR, HOME_CHAR, END_CHAR}) {
        EXPECT_FALSE(input_named_key(c));
        EXPECT_FALSE(key_queued());
        take_named_keys(true);
        EXPECT_TRUE(input_named_key(c));
        ASSERT_TRUE(key_queued());
        EXPECT_EQ(getch(), c);
        take_named_keys(false);
    }
}

}  // namespace
