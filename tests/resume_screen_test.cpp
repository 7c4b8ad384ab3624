// The online match kept across runs: the record's file (its place, text and mode), the
// words for a refused server address and the invitation link, and the screen before the
// menu that resumes or resigns a kept match, over the headless window against a scripted
// peer.
#include "shell/resume_screen.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "link/link_script.h"
#include "play/online_match.h"
#include "shell/online_record.h"
#include "shell/server_address.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"
#include "tests/scratch_folder.h"
#include "tests/state_home.h"

using namespace play_test;

namespace {

// The port and path matter to several tests: the exact record text, the invitation link and the
// path the screen opens are all checked against them.
constexpr const char* SERVER = "ws://127.0.0.1:7613/play";
// Thirty-two lower-case hexadecimal digits; the parser test below refuses the same token with
// capitals in it.
constexpr const char* TOKEN = "0123456789abcdef0123456789abcdef";
// The resume test expects shard=A in the path opened for this code, so changing the code may mean
// changing that path as well.
constexpr const char* CODE = "ABCDEFGH";
constexpr int ENTER = 13;
constexpr int ESC = 27;

// Takes one record through its whole life under a temporary state home: absent, saved, read back
// equal, then forgotten.
TEST(online_record, is_kept_under_the_state_home_readable_by_the_user_alone) {
    state_home home;
    EXPECT_EQ(online_record_path(), home.file().string());
    EXPECT_FALSE(read_online_record()) << "nothing kept yet";
    const online_record r{SERVER, CODE, TOKEN};
    ASSERT_TRUE(save_online_record(r));
    struct stat st {};
    ASSERT_EQ(stat(home.file().c_str(), &st), 0);
    // The mask drops the file type bits that stat returns with the permissions, leaving 0600: read
    // and write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read_online_record(), r);
    // Nothing but the record itself is left in its folder: the new file took its name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.file().parent_path()), {}), 1);
    forget_online_record();
    EXPECT_FALSE(std::filesystem::exists(home.file()));
}

// Changes the environment of the whole test process, so it uses only EXPECT checks: a failed one
// does not return early, and the restoring loop at the end still runs.
TEST(online_record, without_a_state_home_it_is_under_home) {
    const char* old_state = std::getenv("XDG_STATE_HOME");
    const char* old_home = std::getenv("HOME");
    // The values are copied because setenv and unsetenv may invalidate what getenv returned. The
    // old pointers are afterwards only compared with null, to tell an unset variable from an empty
    // one.
    const std::string kept_state = old_state ? old_state : "", kept_home = old_home ? old_home : "";
    setenv("HOME", "/home/someone", 1);
    // An unset XDG_STATE_HOME and an empty one must give the same path under HOME.
    for (const char* state : {static_cast<const char*>(nullptr), ""}) {
        if (state)
            setenv("XDG_STATE_HOME", state, 1);
        else
            unsetenv("XDG_STATE_HOME");
        EXPECT_EQ(online_record_path(), "/home/someone/.local/state/kalvora/online");
    }
    // The loop's last pass left XDG_STATE_HOME set but empty, so with HOME gone neither variable
    // names a folder and the path comes back empty.
    unsetenv("HOME");
    EXPECT_EQ(online_record_path(), "") << "nowhere to keep it";
    // Puts both variables back as they were. One that was unset is unset again, since setting it
    // to the empty copy would leave later tests a different environment.
    for (const auto& [name, value, was] :
         {std::tuple{"XDG_STATE_HOME", kept_state, old_state}, std::tuple{"HOME", kept_home, old_home}}) {
        if (was)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
}

TEST(online_record, a_text_that_is_not_exactly_a_record_is_refused_and_its_file_removed) {
    const std::string good = online_record_text({SERVER, CODE, TOKEN});
    // Pins the file format to the byte: one key=value line each for server, code and token, in
    // that order, each ended by a newline. A record without player names or a shard writes no
    // lines for them.
    EXPECT_EQ(good,
              "server=ws://127.0.0.1:7613/play\ncode=ABCDEFGH\ntoken=0123456789abcdef0123456789abcdef\n");
    EXPECT_EQ(parse_online_record(good), (online_record{SERVER, CODE, TOKEN}));
    // Each text breaks one rule: nothing at all, a missing token, a repeated key, an unknown key,
    // a scheme other than ws or wss, a code ending in I, capitals in the token, and a key without
    // its value.
    const std::string bad[] = {
        "",
        "server=ws://127.0.0.1:7613/play\ncode=ABCDEFGH\n",
        good + "code=ABCDEFGH\n",
        good + "colour=red\n",
        "server=http://127.0.0.1/\ncode=ABCDEFGH\ntoken=0123456789abcdef0123456789abcdef\n",
        "server=ws://127.0.0.1:7613/play\ncode=ABCDEFGI\ntoken=0123456789abcdef0123456789abcdef\n",
        "server=ws://127.0.0.1:7613/play\ncode=ABCDEFGH\ntoken=0123456789ABCDEF0123456789abcdef\n",
        "server=ws://127.0.0.1:7613/play\ncode=ABCDEFGH\ntoken\n",
    };
    for (const std::string& text : bad) EXPECT_FALSE(parse_online_record(text)) << text;
    state_home home;
    // An output stream creates a file but not its folders, so the record's folder has to exist
    // first.
    std::filesystem::create_directories(home.file().parent_path());
    // The unnamed stream is closed at the end of this statement, so the text is in the file before
    // the read below. It lacks the code and token, which makes it no record.
    std::ofstream(home.file()) << "server=ws://x/\n";
    // The refusal is reported on standard error, so the capture has to begin before the read. Only
    // a part of the message is compared, leaving its other words free to change.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_online_record());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("it is removed"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(home.file()));
}

TEST(server_address, a_refused_address_says_why) {
    // The first three rows are accepted, covering an IPv4 address, a bracketed IPv6 address and a
    // name. The ports 0 and 65536 lie just outside the range on either side.
    const struct {
        const char* text;
        const char* why;  // "" when taken
    } cases[] = {
        {"ws://127.0.0.1:7613/play", ""},
        {"ws://[::1]:7613/play", ""},
        {"ws://games.example.org/play", ""},
        {"", "no address was given"},
        {"games.example.org:7613", "it must start with ws:// or wss://"},
        {"http://games.example.org/", "it must start with ws:// or wss://, not http://"},
        {"ftp://games.example.org/", "it must start with ws:// or wss://, not ftp://"},
        {"ws://games.example.org:0/play", "the port must be 1 to 65535"},
        {"ws://games.example.org:65536/play", "the port must be 1 to 65535"},
        {"ws://games.example.org:http/play", "the port must be 1 to 65535"},
        {"ws://:7613/play", "it names no host"},
        {"ws://me@games.example.org/play", "a user name has no place in it"},
        {"ws://games.example.org/play#here", "a fragment (#...) has no place in it"},
        {"ws://games example.org/play", "it holds a space or a character no address holds"},
        {"ws://games_example.org/play", "the host is not a name or an IP address"},
        {"ws://games.example.org/pl\"ay", "its path holds a character no address holds"},
    };
    for (const auto& c : cases) EXPECT_EQ(server_address_problem(c.text), c.why) << c.text;
    EXPECT_EQ(server_address_problem(std::string(MAX_URL_LENGTH + 1, 'w')),
              "it is longer than 2048 characters");
}

// The link turns ws into http and wss into https, whatever the case of the letters, and keeps host
// and port. The path is cut after its last slash and the query dropped: /kalvora/play gives
// /kalvora/, /play?x=1 gives /, and a missing path also gives /. The code follows in the fragment.
TEST(server_address, the_invitation_link_is_the_server_s_page_with_the_code_in_its_fragment) {
    const struct {
        const char* server;
        const char* link;
    } cases[] = {
        {"ws://127.0.0.1:7613/play", "http://127.0.0.1:7613/#join=ABCDEFGH"},
        {"wss://games.example.org/play", "https://games.example.org/#join=ABCDEFGH"},
        {"WSS://games.example.org:8443/kalvora/play",
         "https://games.example.org:8443/kalvora/#join=ABCDEFGH"},
        {"ws://[::1]:7613/play?x=1", "http://[::1]:7613/#join=ABCDEFGH"},
        {"ws://games.example.org", "http://games.example.org/#join=ABCDEFGH"},
    };
    for (const auto& c : cases) EXPECT_EQ(invitation_link(c.server, CODE), c.link) << c.server;
}

// The screen with a match kept, against a scripted server.
class resume_screen : public headless_test {
protected:
    // Every test starts with a record on disk and a scripted server that accepts connections. The
    // script is reset first so that nothing from an earlier test answers this one.
    void SetUp() override {
        headless_test::SetUp();
        link_script::reset();
        link_script::accept_connections();
        folder_.use_shipped_board();
        // The state home is a member, so it already exists here and the record goes to its
        // temporary folder.
        ASSERT_TRUE(save_online_record({SERVER, CODE, TOKEN}));
    }
    void TearDown() override {
        headless_test::TearDown();
        link_script::reset();
    }
    // The server answers each message the game sends with the next of `answers`.
    void answer(std::vector<std::vector<std::string>> answers) {
        // One inner list answers one message, and all its notices come together. With {{"state
        // bottom 5"}, {"played bottom 5", "end top resign"}} the rejoin gets the state, and the
        // turn sent next gets both the confirmation and the end.
        answers_ = std::move(answers);
        // The callback holds this fixture's address and reads its members at each send, so the
        // script must not send after the fixture is gone.
        link_script::on_send([this](const std::string&) {
            // Messages beyond the last list get no answer, as from a silent server.
            if (next_ >= answers_.size()) return;
            for (const std::string& n : answers_[next_]) link_script::notice(n);
            ++next_;
        });
    }
    // Clicks the middle of a choice's text.
    static void click_choice(int y) { headless::click(WINDOW_W / 2, y + text_height(SERIF_FONT, 4) / 2); }

    // Constructed with the fixture, before SetUp saves the record, and checked through its file()
    // to see whether the record is still there.
    state_home home_;
    match_folder folder_{"resume"};
    std::vector<std::vector<std::string>> answers_;
    // Index of the list that answers the next message. A call of answer() does not set it back to
    // 0, so each test calls it once, before anything is sent.
    std::size_t next_ = 0;
};

TEST_F(resume_screen, nothing_kept_shows_nothing) {
    // Undoes the save made in SetUp. No key is queued either, so the call has to return without
    // waiting for one.
    forget_online_record();
    resume_kept_match();
    EXPECT_EQ(getpixel(250, 350), BLACK) << "the window untouched";
    EXPECT_TRUE(link_script::opens().empty());
}

TEST_F(resume_screen, the_screen_shows_the_match_and_escape_keeps_it_for_later) {
    // Input is queued before the call because resume_kept_match() returns only when the screen is
    // done; the picture is then taken of what it left in the window.
    headless::key(ESC);
    resume_kept_match();
    const screen_shot shot = take_shot();
    const int w = text_width(SERIF_FONT, 1, STILL_ON_TEXT);
    // Each text is expected centred: its left edge is half of what the window's width leaves after
    // the text's own width in the same font and size.
    EXPECT_TRUE(shows_text(shot, (WINDOW_W - w) / 2, STILL_ON_Y, STILL_ON_TEXT, WHITE, SLATE, SERIF_FONT, 1));
    const int rw = text_width(SERIF_FONT, 4, RESUME_TEXT);
    EXPECT_TRUE(
        shows_text(shot, (WINDOW_W - rw) / 2, RESUME_Y, RESUME_TEXT, WHITE, SEA_GREEN, SERIF_FONT, 4));
    const int gw = text_width(SERIF_FONT, 4, RESIGN_TEXT);
    EXPECT_TRUE(
        shows_text(shot, (WINDOW_W - gw) / 2, RESIGN_Y, RESIGN_TEXT, WHITE, SEA_GREEN, SERIF_FONT, 4));
    const int cw = text_width(BOLD_MONO_FONT, 3, CODE);
    EXPECT_TRUE(shows_text(shot, (WINDOW_W - cw) / 2, KEPT_CODE_Y, CODE, WHITE, SLATE, BOLD_MONO_FONT, 3));
    EXPECT_TRUE(read_online_record()) << "kept for the next start";
    EXPECT_TRUE(link_script::opens().empty());
}

// Resume: the rejoin's state is played back, the match goes on to its end, the record goes.
TEST_F(resume_screen, resume_rejoins_with_the_token_and_plays_the_match_on) {
    // "state bottom 5" gives this game the bottom side and one turn already played, the friend's
    // single step in direction 5. It is then this game's turn, and the second list answers what it
    // sends.
    answer({{"state bottom 5"}, {"played bottom 5", "end top resign"}});
    // The friend (top) played straight down; this game (bottom) answers with a step down.
    click_choice(RESUME_Y);
    // Waits in the queue behind the click, so the match takes it as the step: it goes out as "turn
    // 5" below.
    headless::key('x');
    resume_kept_match();
    // The whole list is compared, so the turn played back from the state must not be sent again as
    // this game's own.
    EXPECT_EQ(link_script::sent(), (std::vector<std::string>{std::string("rejoin ") + TOKEN, "turn 5"}));
    ASSERT_EQ(link_script::opens().size(), 1u);
    EXPECT_EQ(link_script::opens()[0].path, "/play?shard=A") << "the kept code names the match's instance";
    EXPECT_EQ(v[8][5].getV(5), 1) << "the turn played back is on the board, and this game's own after it";
    EXPECT_EQ(xm, 9);
    EXPECT_FALSE(std::filesystem::exists(home_.file())) << "the match has ended: nothing kept";
    // Both the click and the key were taken, so neither would leak into the menu that follows.
    EXPECT_EQ(headless::pending_events(), 0);
}

// A rated match kept (no code, the names): the screen names the other player, and the
// match resumed has the names as its labels and the new rating under its banner.
TEST_F(resume_screen, a_rated_match_resumed_keeps_its_names_and_shows_the_rating) {
    // A rated record has an empty code and two names, this player's first: Ann is looked for at
    // the bottom of the window and Bob at the top.
    ASSERT_TRUE(save_online_record({SERVER, "", TOKEN, "Ann", "Bob"}));
    answer({{"state bottom 5"}, {"played bottom 5", "end top resign", "rated 1520 +20"}});
    headless::key(ENTER);
    headless::key('x');
    // Keeps the picture at the moment each input is delivered, the only way to see the screens
    // that are gone once the call returns. The first is the choice screen at Enter, the second the
    // match at the step.
    record_deliveries();
    resume_kept_match();
    // Stops the test here if the count is wrong, since the lines below index both pictures.
    ASSERT_EQ(deliveries.size(), 2u);
    const int cw = text_width(BOLD_MONO_FONT, 3, "against Bob");
    EXPECT_TRUE(shows_text(deliveries[0].screen, (WINDOW_W - cw) / 2, KEPT_CODE_Y, "against Bob", WHITE,
                           SLATE, BOLD_MONO_FONT, 3));
    const screen_shot& in_match = deliveries[1].screen;  // this game's turn, after the one played back
    // The label may be drawn in either of two whites, and both are accepted because the name is
    // what is tested.
    EXPECT_TRUE(shows_text(in_match, 50, 620, "Ann", NEAR_WHITE, SEA_GREEN, SERIF_FONT, 1) ||
                shows_text(in_match, 50, 620, "Ann", WHITE, SEA_GREEN, SERIF_FONT, 1));
    EXPECT_TRUE(shows_text(in_match, 50, 60, "Bob", NEAR_WHITE, SLATE, SERIF_FONT, 1) ||
                shows_text(in_match, 50, 60, "Bob", WHITE, SLATE, SERIF_FONT, 1));
    // Made from the notice "rated 1520 +20": the new rating first, then the change in brackets.
    const std::string line = "Rating: 1520 (+20)";
    const int lw = text_width(SERIF_FONT, 1, line.c_str());
    EXPECT_TRUE(
        shows_text(take_shot(), (WINDOW_W - lw) / 2, RATING_LINE_Y, line.c_str(), WHITE, RED, SERIF_FONT, 1));
    EXPECT_FALSE(std::filesystem::exists(home_.file()));
}

// A rated match the shared queue made, hosted on shard C: resumed at that instance.
TEST_F(resume_screen, a_rated_match_hosted_on_another_instance_is_resumed_there) {
    // The last field names the instance. There is no code here to tell it, so the shard=C expected
    // below can come only from this field.
    ASSERT_TRUE(save_online_record({SERVER, "", TOKEN, "Ann", "Bob", "C"}));
    answer({{"state bottom 5"}, {"played bottom 5", "end top resign", "rated 1520 +20"}});
    headless::key(ENTER);
    headless::key('x');
    resume_kept_match();
    EXPECT_EQ(link_script::sent(), (std::vector<std::string>{std::string("rejoin ") + TOKEN, "turn 5"}));
    ASSERT_EQ(link_script::opens().size(), 1u);
    EXPECT_EQ(link_script::opens()[0].path, "/play?shard=C");
    EXPECT_FALSE(std::filesystem::exists(home_.file()));
}

// A match that ended meanwhile: its state and end come together, and the match shows how.
TEST_F(resume_screen, a_match_over_meanwhile_shows_its_end_and_is_forgotten) {
    // Both notices answer the rejoin, so no turn is asked for and Enter is the only key needed.
    // This game is the bottom side and top won by forfeit, hence the friend's banner and a reason
    // addressed to this player.
    answer({{"state bottom 5", "end top forfeit"}});
    headless::key(ENTER);
    resume_kept_match();
    const screen_shot shot = take_shot();
    EXPECT_TRUE(shows_text(shot, 110, 300, "Friend wins!", WHITE, RED, SERIF_FONT, 4));
    const char* reason = "You were away too long: the match is forfeited.";
    EXPECT_TRUE(play_test::shows_reason(shot, "Friend wins!", reason, WHITE));
    EXPECT_FALSE(std::filesystem::exists(home_.file()));
}

// What the screen says, and whether the record stays, for each answer of the server.
struct answer_case {
    const char* name;
    int key;  // Enter resumes, R resigns
    std::vector<std::vector<std::string>> answers;
    // Undoes the accepting server that SetUp prepared.
    bool fails_to_connect;
    // Everything the game sends, in order; empty when no connection is made.
    std::vector<std::string> sent;
    const char* first;   // the message's first line
    // Must not be null: the test reads its first character to see whether there is a second line.
    const char* second;  // its second line, or ""
    // Whether the record outlives the answer. It also decides the input, because a kept match
    // leaves the choice on screen waiting for another key.
    bool kept;
};

// Builds on the fixture above, so every case also begins with a saved record and an accepting
// server.
class resume_answers : public resume_screen, public ::testing::WithParamInterface<answer_case> {};

TEST_P(resume_answers, the_screen_says_what_the_server_answered) {
    const answer_case& c = GetParam();
    // Has to come before answer(), which installs its callback on the script being reset.
    if (c.fails_to_connect) link_script::reset();  // no server: every connection fails
    answer(c.answers);
    headless::key(c.key);
    // Without this second key the screen would go on waiting. When the record is dropped no key is
    // queued, so the call must end by itself.
    if (c.kept) headless::key(ESC);  // the choice stays on screen: Escape then goes on to the menu
    resume_kept_match();
    const screen_shot shot = take_shot();
    const int w1 = text_width(SERIF_FONT, 1, c.first);
    EXPECT_TRUE(
        shows_text(shot, (WINDOW_W - w1) / 2, RESUME_MESSAGE_Y, c.first, WHITE, SLATE, SERIF_FONT, 1));
    if (c.second[0] != '\0') {
        const int w2 = text_width(SERIF_FONT, 1, c.second);
        EXPECT_TRUE(
            shows_text(shot, (WINDOW_W - w2) / 2, RESUME_MESSAGE2_Y, c.second, WHITE, SLATE, SERIF_FONT, 1));
    }
    EXPECT_EQ(link_script::sent(), c.sent);
    // Checked in both directions: a match known to be over must be forgotten, and one that may
    // still be on must not be lost.
    EXPECT_EQ(std::filesystem::exists(home_.file()), c.kept);
}

// A resignation also begins with this message: the game rejoins with the token first and sends
// "resign" only after the state has come.
const std::string REJOIN = std::string("rejoin ") + TOKEN;

// In the first two cases "state top 5" makes this game the top side, so "end bottom resign" reads
// as the friend's win and "end top goal" as its own. In the second the end arrives before the
// resignation, and the later "refused match-over" must not replace the result shown. A bad token
// means the match is gone and drops the record, while a busy or unreachable server keeps it for
// another try.
INSTANTIATE_TEST_SUITE_P(cases, resume_answers,
                         ::testing::Values(answer_case{"resigned",
                                                       'r',
                                                       {{"state top 5"}, {"end bottom resign"}},
                                                       false,
                                                       {REJOIN, "resign"},
                                                       "The match is over.",
                                                       "Your friend won: you left the match.",
                                                       false},
                                           answer_case{
                                               "over_before_the_resignation",
                                               'r',
                                               {{"state top 5", "end top goal"}, {"refused match-over"}},
                                               false,
                                               {REJOIN, "resign"},
                                               "The match is over.",
                                               "You won: by a goal.",
                                               false},
                                           answer_case{"no_longer_held",
                                                       ENTER,
                                                       {{"refused bad-token"}},
                                                       false,
                                                       {REJOIN},
                                                       "The server no longer holds this match: it is over.",
                                                       "",
                                                       false},
                                           answer_case{"unreachable",
                                                       ENTER,
                                                       {},
                                                       true,
                                                       {},
                                                       "The server cannot be reached; try again later.",
                                                       "no server",
                                                       true},
                                           answer_case{"busy",
                                                       'r',
                                                       {{"refused busy"}},
                                                       false,
                                                       {REJOIN},
                                                       "The server refused (busy); try again later.",
                                                       "",
                                                       true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
