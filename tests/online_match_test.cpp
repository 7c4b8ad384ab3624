// The online match and the online screen over the headless window against a scripted
// peer (no network): the turns this game sends, the friend's turns replayed, the server's
// end with its banner, Escape resigning, the friend away, a lost link rejoined or lost for
// good, a faulty turn from the server, and the screen that creates or joins a match.
#include "play/online_match.h"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "board/match_texts.h"
#include "board/timing.h"
#include "link/link_script.h"
#include "play/human_move.h"
#include "play/leave_match.h"
#include "play/match.h"
#include "shell/menu.h"
#include "shell/online_screen.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"
#include "tests/state_home.h"

using namespace play_test;

namespace {

constexpr const char* SERVER = "ws://127.0.0.1:7613/play";
constexpr const char* TOKEN = "0123456789abcdef0123456789abcdef";
constexpr const char* CODE = "ABCDEFGH";
constexpr const char* SEAT_CODE = "KBCDEFGH";  // the match's code when one is played from its seat
constexpr int ESC = 27;
constexpr int ENTER = 13;
constexpr int BACKSPACE = 8;

// Points of the shipped board near the centre (7, 5): every one untouched, so a single step
// onto one ends a turn.
constexpr cell CENTRE{7, 5};
constexpr cell BELOW{8, 5};        // direction 5 from the centre
constexpr cell BELOW_RIGHT{8, 6};  // direction 3 from BELOW

// The friend's side of the server: it answers each turn of this game with its acceptance
// and then the next of the friend's scripted answers (each a list of notices).
struct scripted_peer {
    std::string mine;  // "top" or "bottom"
    std::deque<std::vector<std::string>> answers;

    void install() {
        link_script::on_send([this](const std::string& sent) {
            if (sent.rfind("turn ", 0) == 0) link_script::notice("played " + mine + " " + sent.substr(5));
            if (sent.rfind("turn ", 0) == 0 && !answers.empty()) {
                for (const std::string& n : answers.front()) {
                    if (n == "drop")
                        link_script::drop();
                    else
                        link_script::notice(n);
                }
                answers.pop_front();
            }
        });
    }
};

class online_match : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        link_script::reset();
        link_script::accept_connections();
        folder_.use_shipped_board();
    }
    void TearDown() override {
        headless_test::TearDown();
        headless::on_event(nullptr);
        link_script::reset();
    }

    // Plays the match as `mine` from a link just opened, as the online screen hands it over.
    void play(side mine) {
        ASSERT_TRUE(link_open(SERVER));
        const std::optional<link_event> up = link_next();
        ASSERT_TRUE(up && up->kind == link_event_kind::opened);
        joc_online(shared_board(), {SERVER, mine, TOKEN, SEAT_CODE});
    }

    match_folder folder_{"online"};
    state_home state_;  // the screen's matches are kept here
};

// The banner and its reason as end_match writes them.
::testing::AssertionResult shows_result(const screen_shot& shot, const char* banner,
                                        const std::string& reason) {
    ::testing::AssertionResult b =
        shows_text(shot, 110, 300, banner, WHITE, RED, SERIF_FONT, BANNER_TEXT_SIZE);
    if (!b) return b;
    return shows_reason(shot, banner, reason, WHITE);
}

int mid_x(cell a, cell b) { return (px_x(a) + px_x(b)) / 2; }
int mid_y(cell a, cell b) { return (px_y(a) + px_y(b)) / 2; }

TEST_F(online_match, turns_go_out_as_digits_and_the_friend_s_come_back_on_the_pitch) {
    scripted_peer peer{"top", {{"played bottom 3"}, {"end top resign"}}};
    peer.install();
    record_deliveries();
    click_at(BELOW);  // this game's first turn: one step down
    // A click during the friend's replay (it takes 400 ms) is dropped, not a step.
    headless::click(px_x(BELOW_RIGHT) + CELL, px_y(BELOW_RIGHT), 150);
    headless::key('d');  // the second turn, by key: one step right, from BELOW_RIGHT
    play(TOP_SIDE);

    EXPECT_EQ(link_script::sent(), (std::vector<std::string>{"turn 5", "turn 3"}));
    // The friend's step is on the board and drawn in the computer's white; this game's own
    // steps in the human's near-white.
    EXPECT_EQ(v[BELOW.row][BELOW.col].getV(3), 1);
    EXPECT_EQ(getpixel(mid_x(BELOW, BELOW_RIGHT), mid_y(BELOW, BELOW_RIGHT)), WHITE);
    EXPECT_EQ(getpixel(mid_x(CENTRE, BELOW), mid_y(CENTRE, BELOW) + 1), NEAR_WHITE);
    EXPECT_EQ(xm, BELOW_RIGHT.row);
    EXPECT_EQ(ym, BELOW_RIGHT.col + 1);
    // Labels name the players; the friend's label was on the highlight while its turn
    // played (in the colour this game's turn left, as the computer's is).
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_TRUE(shows_text(deliveries[1].screen, 50, 620, "Friend", NEAR_WHITE, SEA_GREEN, SERIF_FONT, 1));
    EXPECT_TRUE(shows_text(deliveries[1].screen, 50, 60, "You", NEAR_WHITE, SLATE, SERIF_FONT, 1));
    EXPECT_GE(deliveries[2].ms, STEP_PAUSE_MS) << "the friend's step took its pause before this game's turn";
    EXPECT_TRUE(shows_result(take_shot(), "You win!", "Friend left the match."));
    EXPECT_FALSE(link_script::connected()) << "the link is closed after the match";
    EXPECT_EQ(headless::pending_events(), 0);
}

TEST_F(online_match, the_bottom_side_waits_for_the_top_side_s_turn_and_escape_resigns) {
    scripted_peer peer{"bottom", {}};
    peer.install();
    const match_record before = record_of_matches();
    headless::click(px_x(BELOW) + CELL, px_y(BELOW), 100);  // during the friend's replay: dropped
    headless::key(ESC);
    headless::key('y');
    ASSERT_TRUE(link_open(SERVER));
    ASSERT_TRUE(link_next());
    link_script::notice("played top 5");  // the friend's first turn, before this game's
    joc_online(shared_board(), {SERVER, BOTTOM_SIDE, TOKEN, SEAT_CODE});
    EXPECT_EQ(link_script::sent(), (std::vector<std::string>{"resign"}));
    EXPECT_EQ(xm, BELOW.row) << "the friend's step was played, the dropped click made none";
    EXPECT_EQ(ym, BELOW.col);
    EXPECT_FALSE(link_script::connected());
    const match_record after = record_of_matches();
    EXPECT_EQ(after.online.losses, before.online.losses + 1) << "a match resigned counts as lost";
    EXPECT_EQ(after.online.wins, before.online.wins);
    match_record others = after;
    others.online = before.online;
    EXPECT_EQ(others, before) << "and counts as nothing else";
}

// Every end the server can give, for either side winning: the game's own banner, the
// reason under it, the sound of a goal or a lock, and the result in the record.
struct end_case {
    const char* notice;
    side mine;
    const char* banner;
    const char* reason;
    std::vector<sound_event> sounds;
};

constexpr sound_event GOAL = sound_event::goal, LOCK = sound_event::lock;

class online_end : public online_match, public ::testing::WithParamInterface<end_case> {};

TEST_P(online_end, the_server_s_end_shows_the_banner_and_why) {
    const end_case& c = GetParam();
    // The end comes while this game's turn waits for a click (top) or for the friend (bottom).
    link_script::on_open([&c](const ws_url&) {
        link_script::opened();
        link_script::notice(c.notice);
    });
    const match_record before = record_of_matches();
    play(c.mine);
    EXPECT_TRUE(shows_result(take_shot(), c.banner, c.reason));
    EXPECT_TRUE(link_script::sent().empty()) << "nothing is sent after the end, no resignation";
    EXPECT_EQ(headless::sounds_asked(), c.sounds);
    match_record expected = before;
    ++(std::string(c.banner) == "You win!" ? expected.online.wins : expected.online.losses);
    EXPECT_EQ(record_of_matches(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    reasons, online_end,
    ::testing::Values(
        end_case{"end top goal", TOP_SIDE, "You win!", "The ball ended the turn in Friend's goal.", {GOAL}},
        end_case{
            "end top goal", BOTTOM_SIDE, "Friend wins!", "The ball ended the turn in your goal.", {GOAL}},
        end_case{"end bottom lock", BOTTOM_SIDE, "You win!", "Friend locked the ball.", {LOCK}},
        end_case{"end bottom lock", TOP_SIDE, "Friend wins!", "You locked the ball.", {LOCK}},
        end_case{"end top stuck", TOP_SIDE, "You win!", "Friend has no move.", {LOCK}},
        end_case{"end top resign", BOTTOM_SIDE, "Friend wins!", "You left the match.", {}},
        end_case{"end bottom forfeit",
                 BOTTOM_SIDE,
                 "You win!",
                 "Friend was away too long: the match is forfeited.",
                 {}},
        end_case{"end bottom forfeit",
                 TOP_SIDE,
                 "Friend wins!",
                 "You were away too long: the match is forfeited.",
                 {}}));

TEST_F(online_match, the_friend_away_and_back_is_said_below_the_pitch) {
    scripted_peer peer{"top", {{"away bottom", "played bottom 3"}, {"back bottom", "end top resign"}}};
    peer.install();
    record_deliveries();
    click_at(BELOW);
    headless::key('d');
    play(TOP_SIDE);
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_TRUE(shows_text(deliveries[1].screen, ONLINE_STATUS_X, ONLINE_STATUS_Y, FRIEND_AWAY_TEXT, WHITE,
                           SLATE, SERIF_FONT, 1));
    EXPECT_TRUE(shows_text(take_shot(), ONLINE_STATUS_X, ONLINE_STATUS_Y, FRIEND_BACK_TEXT, WHITE, SLATE,
                           SERIF_FONT, 1));
}

// The server counts down to the friend's forfeit: the line says the seconds left, in the
// line's area.
TEST_F(online_match, the_seconds_before_the_friend_forfeits_are_said_below_the_pitch) {
    scripted_peer peer{"top",
                       {{"away bottom", "countdown bottom 90", "played bottom 3"}, {"end top resign"}}};
    peer.install();
    record_deliveries();
    click_at(BELOW);
    headless::key('d');
    play(TOP_SIDE);
    ASSERT_EQ(deliveries.size(), 2u);
    const std::string text = friend_countdown_text(90);
    EXPECT_EQ(text, "Friend is away: they forfeit in 90 s.");
    EXPECT_TRUE(shows_text(deliveries[1].screen, ONLINE_STATUS_X, ONLINE_STATUS_Y, text.c_str(), WHITE, SLATE,
                           SERIF_FONT, 1));
    EXPECT_LE(ONLINE_STATUS_X + text_width(SERIF_FONT, 1, friend_countdown_text(86400).c_str()), 495)
        << "the longest count stays in the line's area";
}

// A link lost after this game's turn went out: the game connects again and rejoins with
// its token; the server's account says whether the turn arrived (else it is sent again).
struct rejoin_case {
    const char* name;
    const char* state;
    std::vector<std::string> sent;
};

class online_rejoin : public online_match, public ::testing::WithParamInterface<rejoin_case> {};

TEST_P(online_rejoin, a_lost_link_is_rejoined_and_the_match_goes_on) {
    const rejoin_case& c = GetParam();
    // The friend's answer once this game's turn is in: its turn, then it resigns.
    static const auto friend_answers = [] {
        link_script::notice("played bottom 3");
        link_script::notice("end top resign");
    };
    link_script::on_send([&c](const std::string& sent) {
        const bool first_link = link_script::opens().size() == 1;
        if (sent == "turn 5" && first_link) {
            link_script::drop();
        } else if (sent == std::string("rejoin ") + TOKEN) {
            link_script::notice(c.state);
            if (std::string(c.state) == "state top 5") friend_answers();
        } else if (sent == "turn 5") {
            link_script::notice("played top 5");
            friend_answers();
        }
    });
    click_at(BELOW);
    play(TOP_SIDE);
    ASSERT_EQ(link_script::opens().size(), 2u);
    EXPECT_EQ(link_script::opens()[1].path, "/play?shard=K") << "the rejoin goes to the code's instance";
    EXPECT_EQ(link_script::sent(), c.sent);
    EXPECT_EQ(v[BELOW.row][BELOW.col].getV(3), 1) << "the friend's turn after the rejoin was played";
    EXPECT_TRUE(shows_result(take_shot(), "You win!", "Friend left the match."));
    EXPECT_TRUE(shows_text(take_shot(), ONLINE_STATUS_X, ONLINE_STATUS_Y, LINK_BACK_TEXT, WHITE, SLATE,
                           SERIF_FONT, 1));
}

INSTANTIATE_TEST_SUITE_P(
    accounts, online_rejoin,
    ::testing::Values(rejoin_case{"turn_arrived", "state top 5", {"turn 5", std::string("rejoin ") + TOKEN}},
                      rejoin_case{
                          "turn_lost", "state top", {"turn 5", std::string("rejoin ") + TOKEN, "turn 5"}}),
    [](const ::testing::TestParamInfo<rejoin_case>& i) { return std::string(i.param.name); });

// The server could not store this game's turn (its disk): the turn was not played, and goes
// again after a pause, the line below the pitch saying why.
TEST_F(online_match, a_turn_the_server_could_not_store_is_sent_again) {
    int tries = 0;
    std::vector<screen_shot> at_tries;  // the window as each try goes out
    link_script::on_send([&](const std::string& sent) {
        if (sent != "turn 5") return;
        at_tries.push_back(take_shot());
        if (++tries < 3) {
            link_script::notice("refused unavailable");
            return;
        }
        link_script::notice("played top 5");
        link_script::notice("end top resign");
    });
    click_at(BELOW);
    const std::int64_t start = headless::now_ms();
    play(TOP_SIDE);
    EXPECT_EQ(link_script::sent(), (std::vector<std::string>{"turn 5", "turn 5", "turn 5"}));
    EXPECT_GE(headless::now_ms() - start, 2 * UNSTORED_RETRY_MS) << "a pause before each try again";
    ASSERT_EQ(at_tries.size(), 3u);
    for (std::size_t i = 1; i < at_tries.size(); ++i)
        EXPECT_TRUE(shows_text(at_tries[i], ONLINE_STATUS_X, ONLINE_STATUS_Y, UNSTORED_TEXT, WHITE, SLATE,
                               SERIF_FONT, 1))
            << i;
    EXPECT_TRUE(
        shows_text(take_shot(), ONLINE_STATUS_X, ONLINE_STATUS_Y, STORED_TEXT, WHITE, SLATE, SERIF_FONT, 1));
    EXPECT_TRUE(shows_result(take_shot(), "You win!", "Friend left the match."));
}

TEST_F(online_match, a_link_that_stays_lost_for_the_rejoin_window_loses_the_match) {
    link_script::on_open([](const ws_url&) {
        if (link_script::opens().size() == 1)
            link_script::opened();
        else
            link_script::failed();
    });
    link_script::on_send([](const std::string& sent) {
        if (sent == "turn 5") link_script::drop();
    });
    click_at(BELOW);
    play(TOP_SIDE);
    EXPECT_GT(link_script::opens().size(), 2u) << "the link was tried again and again";
    EXPECT_LE(link_script::opens().size(), 1u + REJOIN_WINDOW_MS / REJOIN_RETRY_MS + 1);
    EXPECT_GE(headless::now_ms(), REJOIN_WINDOW_MS) << "tried for the whole window";
    EXPECT_TRUE(shows_result(take_shot(), "Friend wins!", LINK_GONE_REASON));
}

TEST_F(online_match, a_turn_from_the_server_that_cannot_be_played_stops_the_match_without_harm) {
    // Up, up and on off the pitch: the friend's turn cannot be played here.
    scripted_peer peer{"top", {{"played bottom 1111111"}}};
    peer.install();
    click_at(BELOW);
    play(TOP_SIDE);
    EXPECT_EQ(xm, BELOW.row) << "the ball stays where this game's turn left it";
    EXPECT_TRUE(shows_result(take_shot(), "Match stopped", BROKEN_REASON));
    EXPECT_FALSE(link_script::connected());
}

// A match stopped is no result: left with Escape during its banner it counts for nobody, and
// nothing is resigned.
TEST_F(online_match, a_match_stopped_and_then_left_counts_for_nobody) {
    scripted_peer peer{"top", {{"played bottom 1111111"}}};
    peer.install();
    const match_record before = record_of_matches();
    click_at(BELOW);
    headless::key(ESC, BANNER_PAUSE_MS / 2);  // during the banner
    headless::key('y');
    play(TOP_SIDE);
    EXPECT_EQ(record_of_matches(), before);
    for (const std::string& sent : link_script::sent()) EXPECT_NE(sent, "resign");
    EXPECT_EQ(headless::pending_events(), 0) << "the Escape came during the banner";
}

// ---- The online screen ------------------------------------------------------------------

// The menu's online line, opened with the key O.
using online_screen_test = online_match;

TEST_F(online_screen_test, create_shows_the_code_then_plays_and_escape_resigns_back_to_the_menu) {
    link_script::on_send([](const std::string& sent) {
        if (sent == "create") link_script::notice(std::string("created ") + CODE + " " + TOKEN);
    });
    record_deliveries();
    headless::key('o');
    headless::key('c');
    // While the code is shown: a key (dropped), and then the friend joins: the match starts.
    headless::key('x', 5000);
    headless::key(ESC);
    headless::key('y');
    headless::click(EXIT_X, EXIT_Y);
    headless::on_event([] {
        play_test::on_delivery();
        if (deliveries.size() == 3) link_script::notice("start");
    });
    meniu();
    ASSERT_GE(deliveries.size(), 4u);
    EXPECT_TRUE(shows_text(deliveries[2].screen, (WINDOW_W - text_width(BOLD_MONO_FONT, CODE_SIZE, CODE)) / 2,
                           CODE_Y, CODE, WHITE, SLATE, BOLD_MONO_FONT, CODE_SIZE));
    EXPECT_EQ(link_script::sent(), (std::vector<std::string>{"create", "resign"}));
    ASSERT_EQ(link_script::opens().size(), 1u);
    EXPECT_EQ(link_script::opens()[0].port, 7613);
    EXPECT_EQ(link_script::opens()[0].path, "/play") << "a create may go to any instance";
    EXPECT_EQ(headless::pending_events(), 0);
}

TEST_F(online_screen_test, join_takes_the_code_upper_cased_and_a_refusal_lets_it_be_typed_again) {
    link_script::on_send([](const std::string& sent) {
        if (sent == "join ABCDEFGH") link_script::notice("refused no-room");
        if (sent == "join ABCDEFGJ") {
            link_script::notice(std::string("joined ") + TOKEN);
            link_script::notice("start");
            link_script::notice("end bottom resign");
        }
    });
    record_deliveries();
    headless::key('o');
    headless::key('j');
    for (char c : std::string("abc1dIefgh")) headless::key(c);  // '1' and 'I' are no code letters
    headless::key('z');                                         // a ninth letter: dropped
    headless::key(ENTER);
    headless::key(BACKSPACE);
    headless::key('j');
    headless::key(ENTER);
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    EXPECT_EQ(link_script::sent(), (std::vector<std::string>{"join ABCDEFGH", "join ABCDEFGJ"}));
    ASSERT_EQ(link_script::opens().size(), 2u);
    for (const ws_url& u : link_script::opens())
        EXPECT_EQ(u.path, "/play?shard=A") << "the code's letter, no more";
    EXPECT_EQ(headless::pending_events(), 0);
}

// "Create a match" cut short by the server: what it says, and what this game sent.
struct create_cut_short {
    const char* name;
    void (*install)();  // makes the scripted server answer so
    const char* why;    // the message under the choices
    std::vector<std::string> sent;
};

class online_screen_cut_short : public online_screen_test,
                                public ::testing::WithParamInterface<create_cut_short> {};

TEST_P(online_screen_cut_short, says_why_and_escape_goes_back) {
    GetParam().install();
    record_deliveries();
    headless::key('o');
    headless::key('c');
    headless::key(ESC);  // the choices, under the message
    headless::key(ESC);  // the menu
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    ASSERT_GE(deliveries.size(), 3u);
    const char* why = GetParam().why;
    EXPECT_TRUE(shows_text(deliveries[2].screen, (WINDOW_W - text_width(SERIF_FONT, 1, why)) / 2, MESSAGE_Y,
                           why, WHITE, SLATE, SERIF_FONT, 1));
    EXPECT_EQ(link_script::sent(), GetParam().sent);
    EXPECT_FALSE(link_script::connected());
    EXPECT_EQ(headless::pending_events(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    servers, online_screen_cut_short,
    ::testing::Values(create_cut_short{"unreachable",
                                       [] {
                                           link_script::on_open([](const ws_url&) {
                                               link_script::failed("Connection refused");
                                           });
                                       },
                                       "The server cannot be reached.",
                                       {}},
                      create_cut_short{"room_closed_unjoined",
                                       [] {
                                           link_script::on_send([](const std::string& sent) {
                                               if (sent != "create") return;
                                               link_script::notice(std::string("created ") + CODE + " " +
                                                                   TOKEN);
                                               link_script::notice("end bottom forfeit");
                                           });
                                       },
                                       "Nobody joined in time: the match is closed.",
                                       {"create"}}),
    [](const ::testing::TestParamInfo<create_cut_short>& i) { return std::string(i.param.name); });

TEST_F(online_screen_test, the_menu_s_online_line_opens_the_screen_and_escape_comes_back) {
    record_deliveries();
    headless::click(250, 650);  // above the line: nothing
    headless::click(250, ONLINE_LINE_Y + 5);
    headless::key(ESC);
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    ASSERT_EQ(deliveries.size(), 4u);
    const int create_x = (WINDOW_W - text_width(SERIF_FONT, CHOICE_TEXT_SIZE, CREATE_TEXT)) / 2;
    EXPECT_FALSE(text_drawn(deliveries[1].screen, create_x, CREATE_Y, CREATE_TEXT, WHITE, SEA_GREEN,
                            SERIF_FONT, CHOICE_TEXT_SIZE));
    EXPECT_TRUE(shows_text(deliveries[2].screen, create_x, CREATE_Y, CREATE_TEXT, WHITE, SEA_GREEN,
                           SERIF_FONT, CHOICE_TEXT_SIZE));
    EXPECT_TRUE(link_script::opens().empty()) << "the screen connects only for a choice";
    EXPECT_EQ(headless::pending_events(), 0);
}

// "Menu", at the screen's top left, does what Escape does at each of its waits, so a finger
// can always go back: from the choices to the menu, from typing a code or from waiting for
// the friend back to the choices (the link closed).
struct menu_tap_case {
    const char* name;
    void (*script)();  // the taps and keys after "O", which end on the menu
};

class online_screen_menu : public online_screen_test, public ::testing::WithParamInterface<menu_tap_case> {};

constexpr int MENU_X = MENU_CONTROL.left + 3, MENU_Y = MENU_CONTROL.bottom - 3;

TEST_P(online_screen_menu, goes_back_as_escape_does) {
    link_script::on_send([](const std::string& sent) {
        if (sent == "create") link_script::notice(std::string("created ") + CODE + " " + TOKEN);
    });
    record_deliveries();
    headless::key('o');
    GetParam().script();
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    ASSERT_GE(deliveries.size(), 2u);
    EXPECT_TRUE(shows_text(
        deliveries[1].screen,
        MENU_CONTROL.left +
            (MENU_CONTROL.right - MENU_CONTROL.left + 1 - text_width(SERIF_FONT, 1, "Menu")) / 2,
        MENU_CONTROL.top + (MENU_CONTROL.bottom - MENU_CONTROL.top + 1 - text_height(SERIF_FONT, 1)) / 2,
        "Menu", WHITE, SEA_GREEN, SERIF_FONT, 1));
    EXPECT_FALSE(link_script::connected());
    EXPECT_EQ(headless::pending_events(), 0) << "the menu did not take \"Exit\"";
}

INSTANTIATE_TEST_SUITE_P(
    waits, online_screen_menu,
    ::testing::Values(menu_tap_case{"the_choices", [] { headless::tap(MENU_X, MENU_Y); }},
                      menu_tap_case{"typing_a_code",
                                    [] {
                                        headless::key('j');
                                        headless::key('a');
                                        headless::tap(MENU_X, MENU_Y);
                                        headless::tap(MENU_X, MENU_Y);
                                    }},
                      menu_tap_case{"waiting_for_the_friend",
                                    [] {
                                        headless::key('c');
                                        headless::tap(MENU_X, MENU_Y, 5000);
                                        headless::click(MENU_X, MENU_Y);
                                    }}),
    [](const ::testing::TestParamInfo<menu_tap_case>& i) { return std::string(i.param.name); });

TEST(online_texts, the_status_lines_and_the_screen_s_lines_fit_the_window) {
    for (const char* text :
         {FRIEND_AWAY_TEXT, FRIEND_BACK_TEXT, LINK_LOST_TEXT, LINK_BACK_TEXT, UNSTORED_TEXT, STORED_TEXT})
        EXPECT_LE(ONLINE_STATUS_X + text_width(SERIF_FONT, 1, text), WINDOW_W - 10) << text;
    for (const char* text :
         {CHOICE_KEYS, WAIT_KEYS, TYPE_KEYS, "Your match's code: read it out to your friend",
          "Server: ws://127.0.0.1:7613/play"})
        EXPECT_LE(text_width(SERIF_FONT, 1, text), WINDOW_W - 20) << text;
    EXPECT_LE(text_width(SERIF_FONT, CHOICE_TEXT_SIZE, CREATE_TEXT), WINDOW_W - 20);
    EXPECT_LE(text_width(BOLD_MONO_FONT, CODE_SIZE, "WWWWWWWW"), WINDOW_W - 20);
}

TEST(online_code, typed_letters_are_upper_cased_and_only_code_letters_count) {
    EXPECT_EQ(code_after_key("", 'a'), "A");
    EXPECT_EQ(code_after_key("AB", 'Z'), "ABZ");
    EXPECT_EQ(code_after_key("AB", 'i'), "");
    EXPECT_EQ(code_after_key("AB", 'O'), "");
    EXPECT_EQ(code_after_key("AB", 'l'), "");
    EXPECT_EQ(code_after_key("AB", '7'), "");
    EXPECT_EQ(code_after_key("ABCDEFGH", 'a'), "") << "eight letters at most";
}

}  // namespace
