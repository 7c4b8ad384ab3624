// The online screen's server and invitation over the headless window against a scripted
// peer: the server typed or pasted, refused with why or taken and kept in the settings
// file, and the invitation link handed over by a click on the code or Ctrl+C.
#include "shell/online_screen.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "link/link_script.h"
#include "shell/menu.h"
#include "shell/server_address.h"
#include "shell/settings.h"
#include "tests/match_folder.h"
#include "tests/play_fixture.h"
#include "tests/scratch_folder.h"
#include "tests/state_home.h"

using namespace play_test;

namespace {

constexpr const char* TOKEN = "0123456789abcdef0123456789abcdef";
constexpr const char* CODE = "ABCDEFGH";
constexpr int ESC = 27;
constexpr int ENTER = 13;
constexpr int BACKSPACE = 8;

class online_screen_choices : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        link_script::reset();
        link_script::accept_connections();
        folder_.use_shipped_board();
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_ = old;
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        set_online_server(DEFAULT_SERVER);
    }
    void TearDown() override {
        headless_test::TearDown();
        headless::on_event(nullptr);
        link_script::reset();
        set_online_server(DEFAULT_SERVER);
        if (old_config_.empty())
            unsetenv("XDG_CONFIG_HOME");
        else
            setenv("XDG_CONFIG_HOME", old_config_.c_str(), 1);
    }
    std::string settings_file_text() const {
        std::ifstream in(config_.path() / "kalvora" / "settings");
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool centred_line(const screen_shot& shot, const std::string& text, int y) {
        return shows_text(shot, (WINDOW_W - text_width(SERIF_FONT, 1, text.c_str())) / 2, y, text.c_str(),
                          WHITE, SLATE, SERIF_FONT, 1);
    }

    match_folder folder_{"online_screen"};
    scratch_folder config_{"online_config"};
    state_home state_;
    std::string old_config_;
};

void type(const std::string& text) {
    for (char c : text) headless::key(c);
}

// S: an address refused says why; erased, then a pasted one (its first line) is taken, kept
// in the settings file beside the computer's line, and the next match connects to it.
TEST_F(online_screen_choices, the_server_is_typed_or_pasted_refused_with_why_and_kept) {
    link_script::on_send([](const std::string& sent) {
        if (sent == "create") link_script::notice("refused busy");
    });
    record_deliveries();
    headless::set_clipboard("ws://127.0.0.1:9000/play\nsomething else");
    headless::key('o');
    headless::key('s');
    type("http://x");
    headless::key(ENTER);
    for (int i = 0; i < 8; ++i) headless::key(BACKSPACE);
    headless::key(PASTE_KEY);
    headless::key(ENTER);
    headless::key('c');
    headless::key(ESC);  // the menu, after the server's refusal
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    // The screen as the first Backspace came: the address and why it was refused.
    ASSERT_GE(deliveries.size(), 12u);
    const screen_shot& refused = deliveries[11].screen;
    EXPECT_TRUE(centred_line(refused, SERVER_PROMPT, MESSAGE_Y));
    EXPECT_TRUE(centred_line(refused, "http://x_", CODE_Y));
    EXPECT_TRUE(centred_line(refused, SERVER_REFUSED, MESSAGE2_Y));
    EXPECT_TRUE(centred_line(refused, server_address_problem("http://x"), REFUSED_WHY_Y));
    // The screen as 'c' came: the choices again, the new server on its line.
    const screen_shot& taken = deliveries[21].screen;
    EXPECT_TRUE(centred_line(taken, SERVER_CHANGED, MESSAGE_Y));
    EXPECT_TRUE(centred_line(taken, "Server: ws://127.0.0.1:9000/play", SERVER_LINE_Y));
    EXPECT_TRUE(centred_line(taken, CHOICE_AND_SERVER_KEYS, KEYS_LINE_Y));
    EXPECT_EQ(online_server(), "ws://127.0.0.1:9000/play");
    ASSERT_EQ(link_script::opens().size(), 1u);
    EXPECT_EQ(link_script::opens()[0].port, 9000);
    EXPECT_EQ(settings_file_text(),
              "computer=" + std::string(level_name(DEFAULT_LEVEL)) + "\nserver=ws://127.0.0.1:9000/play\n");
    EXPECT_EQ(parse_settings(settings_file_text()).values.server, "ws://127.0.0.1:9000/play");
    EXPECT_EQ(headless::pending_events(), 0);
}

TEST_F(online_screen_choices, escape_leaves_the_server_as_it_was) {
    headless::key('o');
    headless::click(250, SERVER_LINE_Y + 5);  // the server's line opens the typing too
    type("ws://elsewhere/play");
    headless::key(ESC);
    headless::key(ESC);
    headless::click(EXIT_X, EXIT_Y);
    meniu();
    EXPECT_EQ(online_server(), DEFAULT_SERVER);
    EXPECT_EQ(settings_file_text(), "");
    EXPECT_TRUE(link_script::opens().empty());
}

// While the code is up, a click on it, or Ctrl+C, puts the invitation link on the clipboard
// and says so with the link; a click elsewhere does nothing.
TEST_F(online_screen_choices, the_code_s_invitation_link_goes_to_the_clipboard_on_a_click_or_ctrl_c) {
    link_script::on_send([](const std::string& sent) {
        if (sent == "create") link_script::notice(std::string("created ") + CODE + " " + TOKEN);
    });
    record_deliveries();
    headless::key('o');
    headless::key('c');
    const int code_x = WINDOW_W / 2, code_y = CODE_Y + text_height(BOLD_MONO_FONT, CODE_SIZE) / 2;
    headless::click(code_x, MESSAGE_Y - 20, 1000);  // above the code: nothing
    headless::click(code_x, code_y, 2000);
    headless::key(COPY_KEY, 3000);
    headless::key('z', 4000);  // stands for the friend joining, below
    headless::key(ESC);
    headless::key('y');
    headless::click(EXIT_X, EXIT_Y);
    headless::on_event([] {
        play_test::on_delivery();
        if (deliveries.size() == 4) headless::set_clipboard("");
        if (deliveries.size() == 6) link_script::notice("start");
    });
    meniu();
    ASSERT_GE(deliveries.size(), 6u);
    const std::string link = "http://127.0.0.1:7613/#join=ABCDEFGH";
    EXPECT_TRUE(centred_line(deliveries[2].screen, INVITE_HINT, INVITE_Y));
    EXPECT_TRUE(centred_line(deliveries[3].screen, INVITE_HINT, INVITE_Y))
        << "a click off the code does nothing";
    EXPECT_TRUE(centred_line(deliveries[4].screen, INVITE_COPIED, INVITE_Y));
    EXPECT_TRUE(centred_line(deliveries[4].screen, link, INVITE_LINK_Y));
    EXPECT_TRUE(centred_line(deliveries[5].screen, INVITE_COPIED, INVITE_Y));
    EXPECT_EQ(headless::clipboard(), link) << "Ctrl+C copied it again";
    EXPECT_EQ(link_script::sent(), (std::vector<std::string>{"create", "resign"}));
    EXPECT_EQ(headless::pending_events(), 0);
}

TEST(online_screen_texts, the_new_lines_fit_the_window_and_a_long_address_shows_its_end) {
    for (const char* text :
         {CHOICE_AND_SERVER_KEYS, SERVER_PROMPT, SERVER_KEYS, SERVER_REFUSED, SERVER_CHANGED,
          SERVER_CHANGED_NOT_KEPT, INVITE_HINT, INVITE_COPIED, INVITE_SHARED, INVITE_FAILED})
        EXPECT_LE(text_width(SERIF_FONT, 1, text), WINDOW_W - 20) << text;
    for (const char* wrong :
         {"ws://games.example.org:70000/play", "https://games.example.org/", "ws://games example.org/play",
          "ws://me@games.example.org/play", "ws://games.example.org/#x", "ftp://games.example.org/",
          "ws://games_example.org/play", "ws://games.example.org/p\"lay"}) {
        const std::string why = server_address_problem(wrong);
        EXPECT_LE(text_width(SERIF_FONT, 1, why.c_str()), WINDOW_W - 20) << why;
    }
    const std::string long_one = "wss://" + std::string(300, 'a') + ".example.org/play";
    const std::string shown = fitted_address(long_one, 400);
    EXPECT_LE(text_width(SERIF_FONT, 1, shown.c_str()), 400);
    EXPECT_EQ(shown.substr(0, 3), "...");
    EXPECT_EQ(shown.substr(shown.size() - 16), "example.org/play");
    EXPECT_EQ(fitted_address(DEFAULT_SERVER, 400), DEFAULT_SERVER);
}

}  // namespace
