// Rated play on the game's side, over the headless window against a scripted server: the
// player file (made once, 0600, never replaced when damaged), the name's rules, the names as
// the side labels cut to fit, "Play anyone" from the queue's wait to the rating under the
// result, the leaderboard, and the list of past matches with a friend's match told the player.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "board/match_texts.h"
#include "link/link_script.h"
#include "play/leave_match.h"
#include "play/online_match.h"
#include "shell/online_record.h"
#include "shell/online_screen.h"
#include "shell/online_wait.h"
#include "shell/past_matches.h"
#include "shell/player_file.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"
#include "tests/scratch_folder.h"
#include "tests/state_home.h"

using namespace play_test;
namespace fs = std::filesystem;

namespace {

constexpr const char* KEY = "00112233445566778899aabbccddeeff";
constexpr const char* TOKEN = "0123456789abcdef0123456789abcdef";
constexpr const char* SERVER = "ws://127.0.0.1:7613/play";
constexpr int ESC = 27;
constexpr int ENTER = 13;
constexpr int MARK = 1;      // a key that types nothing: it only marks a moment of the script
constexpr cell BELOW{8, 5};  // one step down from the centre: untouched, it ends the turn

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

bool centred_line(const screen_shot& shot, const std::string& text, int y, int bg = SLATE) {
    return shows_text(shot, (WINDOW_W - text_width(SERIF_FONT, 1, text.c_str())) / 2, y, text.c_str(), WHITE,
                      bg, SERIF_FONT, 1);
}

// A side label at x 50, in either of the colours a match writes them in.
bool label_shown(const screen_shot& shot, int y, const std::string& text, int bg) {
    return shows_text(shot, 50, y, text.c_str(), WHITE, bg, SERIF_FONT, 1) ||
           shows_text(shot, 50, y, text.c_str(), NEAR_WHITE, bg, SERIF_FONT, 1);
}

// A configuration folder of the test's own, where the player file is kept.
class config_home {
public:
    config_home() {
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
        setenv("XDG_CONFIG_HOME", folder_.path().c_str(), 1);
    }
    ~config_home() {
        if (old_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    }
    config_home(const config_home&) = delete;
    config_home& operator=(const config_home&) = delete;
    fs::path player() const { return folder_.path() / "kalvora" / "player"; }

private:
    scratch_folder folder_{"config"};
    std::string old_;
};

class player_file : public ::testing::Test {
protected:
    config_home config_;
};

TEST_F(player_file, is_kept_under_the_configuration_folder_0600_and_read_back) {
    EXPECT_EQ(player_file_path(), config_.player().string());
    EXPECT_EQ(read_player_file().state, player_state::absent);
    const player_id p{new_player_key(), "Ann Lee"};
    ASSERT_EQ(save_player_file(p), "");
    EXPECT_EQ(read_file(config_.player()), "key=" + p.key + "\nname=Ann Lee\n");
    struct stat st {};
    ASSERT_EQ(stat(config_.player().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const kept_player back = read_player_file();
    EXPECT_EQ(back.state, player_state::whole);
    EXPECT_EQ(back.who, p);
    // Another key is never written over this player's.
    EXPECT_EQ(save_player_file({KEY, "Bob"}), config_.player().string() + " holds another player's key.");
    EXPECT_EQ(read_player_file().who, p);
    // A key kept before the name was given reads as a key alone, and takes its name later.
    fs::remove(config_.player());
    ASSERT_EQ(save_player_file({KEY, ""}), "");
    EXPECT_EQ(read_player_file().state, player_state::key_only);
    ASSERT_EQ(save_player_file({KEY, "Ann"}), "");
    EXPECT_EQ(read_player_file().who, (player_id{KEY, "Ann"}));
}

TEST_F(player_file, keys_are_32_lower_case_hex_digits_and_differ) {
    const std::string a = new_player_key(), b = new_player_key();
    EXPECT_TRUE(net::is_player_key(a)) << a;
    EXPECT_TRUE(net::is_player_key(b)) << b;
    EXPECT_NE(a, b);
}

// A file that is not a player is never written over, whatever the game would keep.
TEST_F(player_file, a_damaged_or_unreadable_file_is_refused_and_left_as_it_is) {
    const std::string key = KEY;
    const std::vector<std::string> damaged = {
        "",                                              // no key
        "name=Ann\n",                                    // no key either
        "key=" + key.substr(1) + "\nname=Ann\n",         // a digit short
        "key=" + std::string(32, 'A') + "\nname=Ann\n",  // upper case
        "key=" + key + "\nname=An\n",                    // a name too short
        "key=" + key + "\nname= Ann\n",                  // a name with a space at its start
        "key=" + key + "\nkey=" + key + "\n",            // two keys
        "key=" + key + "\nname=Ann\ncolour=red\n",       // a line of something else
        "key=" + key + "\nname=Ann\xe9\n",               // not ASCII
    };
    for (const std::string& text : damaged) {
        write_file(config_.player(), text);
        const kept_player k = read_player_file();
        EXPECT_EQ(k.state, player_state::damaged) << text;
        EXPECT_EQ(k.why, "is damaged") << text;
        EXPECT_NE(save_player_file({new_player_key(), "Bob"}), "") << text;
        EXPECT_EQ(read_file(config_.player()), text) << "left as it was";
    }
    fs::remove(config_.player());
    fs::create_directories(config_.player());  // a folder where the file should be
    EXPECT_EQ(read_player_file().state, player_state::damaged);
    EXPECT_EQ(read_player_file().why, "cannot be read");
    EXPECT_NE(save_player_file({KEY, "Bob"}), "");
    EXPECT_TRUE(fs::is_directory(config_.player()));
}

TEST(player_name, is_trimmed_then_3_to_16_printable_ascii_characters) {
    struct name_case {
        const char* typed;
        const char* name;  // after trimming
        const char* why;   // "" when taken
    };
    const name_case cases[] = {
        {"Ann", "Ann", ""},
        {"  Ann Lee  ", "Ann Lee", ""},
        {"O'Neil-2 (x)!", "O'Neil-2 (x)!", ""},
        {"abcdefghijklmnop", "abcdefghijklmnop", ""},
        {"", "", NAME_TOO_SHORT},
        {"     ", "", NAME_TOO_SHORT},
        {" ab ", "ab", NAME_TOO_SHORT},
        {"abcdefghijklmnopq", "abcdefghijklmnopq", NAME_TOO_LONG},
        {"  abcdefghijklmnop  ", "abcdefghijklmnop", ""},
        {"tab\there", "tab\there", NAME_BAD_CHARACTER},
        {"caf\xc3\xa9", "caf\xc3\xa9", NAME_BAD_CHARACTER},
        {"del\x7f", "del\x7f", NAME_BAD_CHARACTER},
    };
    for (const name_case& c : cases) {
        const std::string name = trimmed_name(c.typed);
        EXPECT_EQ(name, c.name) << c.typed;
        EXPECT_EQ(name_problem(name), c.why) << c.typed;
        // What the game takes, the server takes.
        EXPECT_EQ(net::is_player_name(name), std::string(c.why).empty()) << c.typed;
    }
    for (const char* why : {NAME_TOO_SHORT, NAME_TOO_LONG, NAME_BAD_CHARACTER})
        EXPECT_LE(text_width(SERIF_FONT, 1, why), WINDOW_W - 20) << why;
}

TEST(player_label, a_name_wider_than_140_pixels_is_cut_to_fit_with_three_dots) {
    headless::reset();
    for (const char* name : {"Ann", "WWWWWWWWWWWWWWWW", "Bartholomew Quin", "iiiiiiiiiiiiiiii"}) {
        const std::string shown = fitted_label(name, LABEL_MAX_WIDTH);
        EXPECT_LE(text_width(SERIF_FONT, 1, shown.c_str()), LABEL_MAX_WIDTH) << name;
        if (text_width(SERIF_FONT, 1, name) <= LABEL_MAX_WIDTH) {
            EXPECT_EQ(shown, name);
        } else {
            ASSERT_GT(shown.size(), 3u);
            EXPECT_EQ(shown.substr(shown.size() - 3), "...") << shown;
            const std::string kept = shown.substr(0, shown.size() - 3);
            EXPECT_EQ(std::string(name).rfind(kept, 0), 0u) << "the name's start: " << shown;
            // As much of the name as fits: one more character would not.
            const std::string longer = std::string(name).substr(0, kept.size() + 1) + "...";
            EXPECT_GT(text_width(SERIF_FONT, 1, longer.c_str()), LABEL_MAX_WIDTH) << shown;
        }
    }
    EXPECT_GT(text_width(SERIF_FONT, 1, "WWWWWWWWWWWWWWWW"), LABEL_MAX_WIDTH) << "the table has a cut case";
}

TEST(rated_record, keeps_the_names_and_no_code_and_refuses_half_a_rated_record) {
    const online_record rated{SERVER, "", TOKEN, "Ann", "Bob Smith"};
    EXPECT_EQ(parse_online_record(online_record_text(rated)), rated);
    const online_record hosted{SERVER, "", TOKEN, "Ann", "Bob Smith", "C"};
    EXPECT_EQ(parse_online_record(online_record_text(hosted)), hosted);
    const std::string base = std::string("server=") + SERVER + "\ntoken=" + TOKEN + "\n";
    for (const std::string& text :
         {base + "code=\nname=Ann\n", base + "code=ABCDEFGH\nname=Ann\nopponent=Bob\n",
          base + "code=\nname=Ann\nopponent=B\n", base + "code=\n",
          base + "code=ABCDEFGH\nshard=A\n",                  // a shard only for a rated match
          base + "code=\nname=Ann\nopponent=Bob\nshard=I\n",  // one letter of a code's
          base + "code=\nname=Ann\nopponent=Bob\nshard=AB\n"})
        EXPECT_FALSE(parse_online_record(text)) << text;
}

// The online screen against a scripted server that answers each request from a table.
class rated_screen : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        link_script::reset();
        link_script::accept_connections();
        folder_.use_shipped_board();
        set_online_server(SERVER);
        link_script::on_send([this](const std::string& sent) {
            for (const auto& [request, notices] : answers)
                if (sent == request ||
                    (request.back() == '*' && sent.rfind(request.substr(0, request.size() - 1), 0) == 0))
                    for (const std::string& n : notices) link_script::notice(n);
        });
    }
    void TearDown() override {
        headless_test::TearDown();
        headless::on_event(nullptr);
        link_script::reset();
        set_online_server(DEFAULT_SERVER);
    }
    // Runs `actions[i]` as the i-th scripted event arrives, after its screen shot.
    void at_deliveries(std::vector<std::function<void()>> actions) {
        actions_at = std::move(actions);
        record_deliveries();
        headless::on_event([] {
            on_delivery();
            const std::size_t i = deliveries.size() - 1;
            if (i < actions_at.size() && actions_at[i]) actions_at[i]();
        });
    }

    std::vector<std::pair<std::string, std::vector<std::string>>> answers;
    static inline std::vector<std::function<void()>> actions_at;
    match_folder folder_{"rated"};
    config_home config_;
    state_home state_;
};

// The queue's wait shows the counts as they come and the long wait's note; Escape or "Menu"
// leaves the queue and comes back to the choices, which show the rating.
class queue_left : public rated_screen, public ::testing::WithParamInterface<bool> {};

TEST_P(queue_left, by_escape_or_menu_with_the_counts_and_the_long_wait_shown) {
    const bool by_menu = GetParam();
    write_file(config_.player(), std::string("key=") + KEY + "\nname=Ann\n");
    answers = {{std::string("player ") + KEY + " Ann", {"rating 1500 0"}},
               {"queue", {"waiting 5 2"}},
               {"unqueue", {"unqueued"}}};
    headless::key('a');
    headless::key('z', 1000);  // stands for time passing in the queue
    headless::key('z', 2000);
    headless::key('z', 2500);
    if (by_menu)
        headless::tap((MENU_CONTROL.left + MENU_CONTROL.right) / 2,
                      (MENU_CONTROL.top + MENU_CONTROL.bottom) / 2, 3000);
    else
        headless::key(ESC, 3000);
    headless::key(ESC);
    at_deliveries({{},
                   [] { link_script::notice("waiting 6 3"); },
                   [] { link_script::notice("waiting-long"); },
                   [] { link_script::notice("waiting 7 3"); }});
    online_screen();
    ASSERT_EQ(deliveries.size(), 6u);
    EXPECT_TRUE(centred_line(deliveries[1].screen, QUEUE_TEXT, MESSAGE_Y));
    EXPECT_TRUE(centred_line(deliveries[1].screen, "Players online: 5   waiting: 2", MESSAGE2_Y));
    EXPECT_TRUE(centred_line(deliveries[2].screen, "Players online: 6   waiting: 3", MESSAGE2_Y));
    EXPECT_FALSE(centred_line(deliveries[2].screen, WAITING_LONG_FIRST, INVITE_Y));
    EXPECT_TRUE(centred_line(deliveries[3].screen, WAITING_LONG_FIRST, INVITE_Y));
    EXPECT_TRUE(centred_line(deliveries[3].screen, WAITING_LONG_SECOND, INVITE_LINK_Y));
    EXPECT_TRUE(centred_line(deliveries[3].screen, "Players online: 6   waiting: 3", MESSAGE2_Y));
    // New counts after it: the note stays.
    EXPECT_TRUE(centred_line(deliveries[4].screen, "Players online: 7   waiting: 3", MESSAGE2_Y));
    EXPECT_TRUE(centred_line(deliveries[4].screen, WAITING_LONG_FIRST, INVITE_Y));
    // Back on the choices, the rating the server said under "Play anyone".
    EXPECT_TRUE(centred_line(deliveries[5].screen, "Your rating: 1500 (0 rated matches)", RATING_Y));
    EXPECT_TRUE(centred_line(deliveries[5].screen, RATED_KEYS, RATED_KEYS_Y));
    EXPECT_EQ(link_script::sent(),
              (std::vector<std::string>{std::string("player ") + KEY + " Ann", "queue", "unqueue"}));
    EXPECT_FALSE(link_script::connected());
    EXPECT_EQ(headless::pending_events(), 0);
}

INSTANTIATE_TEST_SUITE_P(rated_screen, queue_left, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "menu" : "escape"; });

// The queue refused (the same player queued or playing in another game): why, on the
// choices, and the link closed.
TEST_F(rated_screen, a_queue_refused_says_why_on_the_choices) {
    write_file(config_.player(), std::string("key=") + KEY + "\nname=Ann\n");
    for (const char* word : {"in-match", "queued"}) {
        answers = {{std::string("player ") + KEY + " Ann", {"rating 1500 0"}},
                   {"queue", {std::string("refused ") + word}}};
        headless::key('a');
        headless::key(MARK);
        headless::key(ESC);
        at_deliveries({});
        online_screen();
        ASSERT_EQ(deliveries.size(), 3u) << word;
        const std::optional<net::notice> refused = net::parse_notice(std::string("refused ") + word);
        ASSERT_TRUE(refused) << word;
        const std::string why = refusal_text(refused->why);
        EXPECT_EQ(why.find("refused"), std::string::npos) << "said in words: " << why;
        EXPECT_LE(text_width(SERIF_FONT, 1, why.c_str()), WINDOW_W - 20) << why;
        EXPECT_TRUE(centred_line(deliveries[1].screen, why, MESSAGE_Y)) << why;
        EXPECT_FALSE(link_script::connected());
    }
}

// First use: the key made and kept, the name asked, refused with why, then taken and kept
// beside it, and only then told to the server.
TEST_F(rated_screen, the_first_use_makes_the_key_and_asks_the_name_once) {
    answers = {{"player *", {"rating 1500 0"}}, {"queue", {"waiting 1 1"}}, {"unqueue", {"unqueued"}}};
    headless::key('a');
    for (char c : std::string("  Al")) headless::key(c);
    headless::key(ENTER);
    headless::key(MARK);  // the refusal on screen
    headless::set_clipboard("exander The Great Of Old\nsecond line");
    headless::key(PASTE_KEY);  // "  Alexander The Grea": typed to its 20 characters
    headless::key(ENTER);
    headless::key(MARK);
    for (int i = 0; i < 5; ++i) headless::key(8);  // back to "  Alexander The"
    headless::key(ENTER);
    headless::key(ESC, 5000);  // in the queue
    headless::key(ESC);
    at_deliveries({});
    online_screen();
    ASSERT_GE(deliveries.size(), 7u);
    EXPECT_TRUE(centred_line(deliveries[1].screen, NAME_PROMPT, MESSAGE_Y));
    EXPECT_TRUE(centred_line(deliveries[6].screen, NAME_TOO_SHORT, MESSAGE2_Y));
    EXPECT_TRUE(centred_line(deliveries[9].screen, NAME_TOO_LONG, MESSAGE2_Y));
    EXPECT_FALSE(centred_line(deliveries[11].screen, NAME_TOO_LONG, MESSAGE2_Y)) << "erased by the next key";
    const kept_player kept = read_player_file();
    ASSERT_EQ(kept.state, player_state::whole);
    EXPECT_EQ(kept.who.name, "Alexander The");
    EXPECT_TRUE(net::is_player_key(kept.who.key));
    ASSERT_FALSE(link_script::sent().empty());
    EXPECT_EQ(link_script::sent()[0], "player " + kept.who.key + " Alexander The");
    EXPECT_EQ(link_script::opens().size(), 1u) << "nothing went to the server before the name";
}

// A damaged player file: rated play refused with the file named, nothing sent, the file kept.
TEST_F(rated_screen, a_damaged_player_file_refuses_rated_play_and_names_the_file) {
    write_file(config_.player(), "key=not-a-key\n");
    headless::key('a');
    headless::key('z');
    headless::key(ESC);
    at_deliveries({});
    online_screen();
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_TRUE(
        centred_line(deliveries[1].screen, "Rated play is refused: the player file is damaged", MESSAGE_Y));
    EXPECT_TRUE(centred_line(deliveries[1].screen, fitted_address(config_.player().string(), WINDOW_W - 20),
                             MESSAGE2_Y));
    EXPECT_TRUE(link_script::opens().empty());
    EXPECT_EQ(read_file(config_.player()), "key=not-a-key\n");
}

// Paired: the whole match as a friend's, the names as the labels (the opponent's cut to fit),
// kept for a rejoin with the names, and the new rating under the banner.
TEST_F(rated_screen, a_paired_match_plays_with_the_names_as_labels_and_ends_with_the_rating) {
    write_file(config_.player(), std::string("key=") + KEY + "\nname=Ann\n");
    const std::string opponent = "WWWWWWWWWWWWWWWW";
    answers = {{std::string("player ") + KEY + " Ann", {"rating 1500 3"}},
               {"queue", {"waiting 2 2", std::string("paired top ") + TOKEN + " 1532 " + opponent, "start"}},
               {"turn 5", {"played top 5", "end top resign", "rated 1512 +12"}}};
    headless::key('a');
    click_at(BELOW);
    at_deliveries({{}, [] {
                       // The match is kept for a rejoin while it is played, with the names and no code.
                       const std::optional<online_record> kept = read_online_record();
                       ASSERT_TRUE(kept);
                       EXPECT_EQ(*kept, (online_record{SERVER, "", TOKEN, "Ann", "WWWWWWWWWWWWWWWW"}));
                   }});
    online_screen();
    ASSERT_EQ(deliveries.size(), 2u);
    const screen_shot& in_match = deliveries[1].screen;
    EXPECT_TRUE(label_shown(in_match, 60, "Ann", SEA_GREEN)) << "this player moves first";
    const std::string cut = fitted_label(opponent, LABEL_MAX_WIDTH);
    EXPECT_NE(cut, opponent);
    EXPECT_TRUE(label_shown(in_match, 620, cut, SLATE)) << cut;
    EXPECT_EQ(link_script::sent(),
              (std::vector<std::string>{std::string("player ") + KEY + " Ann", "queue", "turn 5"}));
    const screen_shot end = take_shot();
    EXPECT_TRUE(shows_text(end, 110, 300, "You win!", WHITE, RED, SERIF_FONT, BANNER_TEXT_SIZE));
    EXPECT_TRUE(centred_line(end, "Rating: 1512 (+12)", RATING_LINE_Y, RED));
    EXPECT_FALSE(read_online_record()) << "forgotten once the match ended";
    EXPECT_EQ(rating_line(), "Your rating: 1512 (4 rated matches)") << "the choices' line after the match";
}

// Paired by the queue the instances share, its match hosted on shard B: the game connects
// there, rejoins with the token, plays from the state, and keeps the shard for the rejoins.
TEST_F(rated_screen, a_match_hosted_on_another_instance_is_rejoined_there_and_played) {
    write_file(config_.player(), std::string("key=") + KEY + "\nname=Ann\n");
    answers = {{std::string("player ") + KEY + " Ann", {"rating 1500 3"}},
               {"queue", {"waiting 2 2", std::string("paired-on B top ") + TOKEN + " 1532 Bob"}},
               {std::string("rejoin ") + TOKEN, {"state top", "away bottom", "back bottom"}},
               {"turn 5", {"played top 5", "end top resign", "rated 1512 +12"}}};
    headless::key('a');
    click_at(BELOW);
    at_deliveries({{}, [] {
                       const std::optional<online_record> kept = read_online_record();
                       ASSERT_TRUE(kept);
                       EXPECT_EQ(*kept, (online_record{SERVER, "", TOKEN, "Ann", "Bob", "B"}));
                   }});
    online_screen();
    EXPECT_EQ(link_script::sent(), (std::vector<std::string>{std::string("player ") + KEY + " Ann", "queue",
                                                             std::string("rejoin ") + TOKEN, "turn 5"}));
    const std::vector<ws_url>& opens = link_script::opens();
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[0].path, "/play") << "the queue: any instance";
    EXPECT_EQ(opens[1].path, "/play?shard=B") << "the match: its host";
    const screen_shot end = take_shot();
    EXPECT_TRUE(centred_line(end, "Rating: 1512 (+12)", RATING_LINE_Y, RED));
    EXPECT_FALSE(read_online_record()) << "forgotten once the match ended";
}

TEST(rated_texts, a_loss_says_its_minus_and_the_lines_fit) {
    EXPECT_EQ(rating_change_text(1488, -12), "Rating: 1488 (-12)");
    EXPECT_EQ(rating_change_text(1500, 0), "Rating: 1500 (+0)");
    for (const std::string& text :
         {std::string(QUEUE_TEXT), std::string(WAITING_LONG_FIRST), std::string(WAITING_LONG_SECOND),
          std::string(NAME_PROMPT), std::string(NAME_KEYS), std::string(RATED_KEYS),
          std::string(MOVE_IT_AWAY_TEXT), waiting_text(999999, 999999), rating_text(9999, 999999),
          own_place_text(999999, 9999)})
        EXPECT_LE(text_width(SERIF_FONT, 1, text.c_str()), WINDOW_W - 20) << text;
    EXPECT_EQ(std::string(WAITING_LONG_FIRST) + " " + WAITING_LONG_SECOND, WAITING_LONG_TEXT);
    EXPECT_LE(text_width(BOLD_MONO_FONT, CODE_SIZE, "WWWWWWWWWWWWWWWWWWWW_"), WINDOW_W)
        << "a name typed to its limit";
}

// The leaderboard: ten of the leaders the server lists, in columns, and this player's place,
// until a key; then the choices again.
TEST_F(rated_screen, the_leaderboard_lists_ten_leaders_and_the_player_s_place) {
    write_file(config_.player(), std::string("key=") + KEY + "\nname=Ann\n");
    std::vector<std::string> list;
    for (int place = 1; place <= 12; ++place)
        list.push_back("leader " + std::to_string(place) + " " + std::to_string(1700 - place) + " " +
                       std::to_string(place) + " Player " + std::to_string(place));
    list.push_back("place 7 1512");
    list.push_back("leaders-end");
    answers = {{std::string("player ") + KEY + " Ann", {"rating 1512 4"}}, {"leaderboard", list}};
    headless::key('l');
    headless::key('z');
    headless::key(ESC);
    at_deliveries({});
    online_screen();
    ASSERT_EQ(deliveries.size(), 3u);
    const screen_shot& board = deliveries[1].screen;
    for (int place = 1; place <= LEADERS_SHOWN; ++place) {
        const int y = LEADERS_Y + (place - 1) * LEADER_LINE_H;
        const std::string name = "Player " + std::to_string(place);
        const std::string games = std::to_string(place) + (place == 1 ? " match" : " matches");
        EXPECT_TRUE(shows_text(board, LEADER_PLACE_X, y, (std::to_string(place) + ".").c_str(), WHITE, SLATE,
                               SERIF_FONT, 1));
        EXPECT_TRUE(shows_text(board, LEADER_RATING_X, y, std::to_string(1700 - place).c_str(), WHITE, SLATE,
                               SERIF_FONT, 1));
        EXPECT_TRUE(shows_text(board, LEADER_NAME_X, y, name.c_str(), WHITE, SLATE, SERIF_FONT, 1)) << name;
        EXPECT_TRUE(shows_text(board, LEADER_GAMES_X, y, games.c_str(), WHITE, SLATE, SERIF_FONT, 1))
            << games;
    }
    EXPECT_FALSE(shows_text(board, LEADER_NAME_X, LEADERS_Y + LEADERS_SHOWN * LEADER_LINE_H, "Player 11",
                            WHITE, SLATE, SERIF_FONT, 1));
    EXPECT_TRUE(centred_line(board, "You: place 7, rating 1512", OWN_PLACE_Y));
    EXPECT_TRUE(centred_line(board, LEADERS_KEYS, KEYS_LINE_Y));
    EXPECT_TRUE(centred_line(deliveries[2].screen, "Your rating: 1512 (4 rated matches)", RATING_Y));
    EXPECT_EQ(link_script::sent(),
              (std::vector<std::string>{std::string("player ") + KEY + " Ann", "leaderboard"}));
    EXPECT_FALSE(link_script::connected());
}

// "History": the list from the server, ten matches a page, each on two rows; the pages by
// Right and Left and by their controls; a click asks for that match's turns, and a refusal
// is said under the pages; "Menu" goes back to the choices.
TEST_F(rated_screen, the_past_matches_are_listed_a_page_at_a_time_and_a_click_asks_for_one) {
    write_file(config_.player(), std::string("key=") + KEY + "\nname=Ann\n");
    std::vector<std::string> list;  // 23 matches, newest (number 123) first
    for (int i = 0; i < 23; ++i)
        list.push_back(
            "past " + std::to_string(123 - i) + (i == 0 ? " 0" : " 1798880000") +
            (i % 2 == 0 ? " top won goal rated 1512 +12 Bob" : " bottom lost resign friend - - -"));
    list.push_back("history-end");
    answers = {{std::string("player ") + KEY + " Ann", {"rating 1512 4"}},
               {"history", list},
               {"replay 111", {"refused no-match"}}};
    const auto middle = [](const text_box& b) {
        return std::pair{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    };
    headless::key(PAST_MATCHES_KEY);
    headless::key(RIGHT_ARROW_KEY);                                                        // page 2
    headless::click(middle(PAST_OLDER_CONTROL).first, middle(PAST_OLDER_CONTROL).second);  // page 3
    headless::key(RIGHT_ARROW_KEY);                                                        // still 3
    headless::key(LEFT_ARROW_KEY);                                                         // 2
    headless::click(PAST_NAME_X, PAST_LINES_Y + 2 * PAST_MATCH_H + PAST_SECOND_ROW);       // its third: 111
    headless::key(MARK);
    headless::tap(middle(PAST_MATCHES_CONTROL).first, 20);  // "Menu" is at the other corner: nothing
    headless::tap((MENU_CONTROL.left + MENU_CONTROL.right) / 2, (MENU_CONTROL.top + MENU_CONTROL.bottom) / 2);
    headless::key(ESC);
    at_deliveries({});
    online_screen();
    ASSERT_EQ(deliveries.size(), 10u);
    const auto row = [](int i, int second) {
        return PAST_LINES_Y + i * PAST_MATCH_H + second * PAST_SECOND_ROW;
    };
    const auto at = [](const screen_shot& shot, int x, int y, const std::string& text) {
        return shows_text(shot, x, y, text.c_str(), WHITE, SLATE, SERIF_FONT, 1);
    };
    const screen_shot& first = deliveries[1].screen;
    EXPECT_TRUE(centred_line(first, "Page 1 of 3", PAST_PAGES_Y));
    EXPECT_TRUE(at(first, PAST_NAME_X, row(0, 0), "against Bob"));
    EXPECT_TRUE(at(first, PAST_RESULT_X, row(0, 1), "top: won (goal)"));
    EXPECT_TRUE(at(first, PAST_RATED_X, row(0, 1), "rated +12"));
    EXPECT_TRUE(at(first, PAST_WHEN_X, row(1, 0), ended_text(1798880000)));
    EXPECT_FALSE(at(first, PAST_WHEN_X, row(0, 0), ended_text(1798880000))) << "an end not kept is not said";
    EXPECT_TRUE(at(first, PAST_NAME_X, row(1, 0), "against friend"));
    EXPECT_TRUE(at(first, PAST_RESULT_X, row(1, 1), "bottom: lost (resigned)"));
    EXPECT_TRUE(at(first, PAST_RATED_X, row(1, 1), "unrated"));
    EXPECT_TRUE(centred_line(first, PAST_KEYS, KEYS_LINE_Y));
    const auto older_shown = [](const screen_shot& shot) {
        return shows_text(
            shot,
            PAST_OLDER_CONTROL.left + (PAST_OLDER_CONTROL.right - PAST_OLDER_CONTROL.left + 1 -
                                       text_width(SERIF_FONT, 1, PAST_OLDER_TEXT)) /
                                          2,
            PAST_OLDER_CONTROL.top +
                (PAST_OLDER_CONTROL.bottom - PAST_OLDER_CONTROL.top + 1 - text_height(SERIF_FONT, 1)) / 2,
            PAST_OLDER_TEXT, WHITE, SEA_GREEN, SERIF_FONT, 1);
    };
    EXPECT_TRUE(older_shown(first));
    const char* pages[] = {"Page 2 of 3", "Page 3 of 3", "Page 3 of 3", "Page 2 of 3"};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(centred_line(deliveries[2 + i].screen, pages[i], PAST_PAGES_Y)) << i;
    const screen_shot& last = deliveries[3].screen;
    EXPECT_TRUE(at(last, PAST_RESULT_X, row(2, 1), "top: won (goal)")) << "match 101, the 23rd";
    EXPECT_FALSE(at(last, PAST_RESULT_X, row(3, 1), "bottom: lost (resigned)"));
    EXPECT_FALSE(older_shown(last)) << "no page after the last";
    EXPECT_TRUE(centred_line(deliveries[6].screen, "That match could not be had from the server.", 610));
    EXPECT_TRUE(centred_line(deliveries[8].screen, "Page 2 of 3", PAST_PAGES_Y)) << "still the list";
    EXPECT_TRUE(centred_line(deliveries[9].screen, RATED_KEYS, RATED_KEYS_Y)) << "back on the choices";
    EXPECT_EQ(link_script::sent(),
              (std::vector<std::string>{std::string("player ") + KEY + " Ann", "history", "replay 111"}));
    EXPECT_FALSE(link_script::connected());
}

// When a match ended, in local time to the minute, each number of its width; nothing for an
// end the server did not keep.
TEST(past_match_texts, the_end_is_said_in_local_time) {
    std::string old_tz;
    if (const char* tz = std::getenv("TZ")) old_tz = tz;
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(ended_text(1798880000), "2027-01-02 08:53");
    EXPECT_EQ(ended_text(946684800 + 5 * 3600 + 7 * 60), "2000-01-01 05:07");
    EXPECT_EQ(ended_text(0), "");
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_EQ(ended_text(1798880000), "2027-01-02 03:53");
    if (old_tz.empty())
        unsetenv("TZ");
    else
        setenv("TZ", old_tz.c_str(), 1);
    tzset();
}

// A friend's match tells the server the player kept, so that it is in the player's history;
// with no player kept, nothing is made or asked and only the request goes.
TEST_F(rated_screen, a_friend_s_match_tells_the_server_the_player_kept_and_makes_none) {
    struct friend_case {
        const char* what;
        bool kept;
        int key;
        std::vector<std::string> sent;
    };
    const std::string player = std::string("player ") + KEY + " Ann";
    const friend_case cases[] = {
        {"create, no player", false, 'c', {"create"}},
        {"create, a player kept", true, 'c', {player, "create"}},
        {"join, a player kept", true, 'j', {player, "join ABCDEFGH"}},
    };
    for (const friend_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = link_script::sent().size();
        std::error_code ignored;
        fs::remove(config_.player(), ignored);
        if (c.kept) write_file(config_.player(), std::string("key=") + KEY + "\nname=Ann\n");
        // The server refuses the room: the screen's own refusal, after the player's answer.
        answers = {{player, {"rating 1500 0"}},
                   {"create", {"refused busy"}},
                   {"join ABCDEFGH", {"refused no-room"}}};
        headless::key(c.key);
        if (c.key == 'j') {
            for (char l : std::string("ABCDEFGH")) headless::key(l);
            headless::key(ENTER);
            headless::key(ESC);
        }
        headless::key(ESC);
        at_deliveries({});
        online_screen();
        EXPECT_EQ(std::vector<std::string>(link_script::sent().begin() + static_cast<std::ptrdiff_t>(before),
                                           link_script::sent().end()),
                  c.sent);
        EXPECT_EQ(fs::exists(config_.player()), c.kept) << "no player file made";
    }
}

// "History" with no player kept: said on the choices, nothing made or sent.
TEST_F(rated_screen, the_past_matches_need_a_player_kept) {
    headless::key('h');
    headless::key(MARK);
    headless::key(ESC);
    at_deliveries({});
    online_screen();
    ASSERT_EQ(deliveries.size(), 3u);
    EXPECT_TRUE(
        centred_line(deliveries[1].screen, "No past matches: none played as a player yet.", MESSAGE_Y));
    EXPECT_TRUE(link_script::opens().empty());
    EXPECT_FALSE(fs::exists(config_.player()));
}

}  // namespace
