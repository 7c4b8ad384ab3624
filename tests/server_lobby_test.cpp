// The lobby without a network: rooms and codes, tokens, who may play when, resignations,
// sides away and back, forfeits after the rejoin window, the cap on rooms, and a log that
// never shows a code or a token. Time is given, so the window passes at once.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "server/lobby.h"

using namespace std::chrono_literals;
using time_point = server::clock::time_point;
using server::conn_id;
using server::outgoing;

namespace {

const time_point T0 = time_point{} + 1000h;

// A lobby with a short window, its log, and what each connection was sent.
class lobby_test : public ::testing::Test {
protected:
    std::vector<std::string> log;
    server::lobby lobby{{.max_rooms = 3, .rejoin_window = 120s}, nullptr, [this](const std::string& line) {
                            log.push_back(line);
                        }};
    std::vector<outgoing> out;

    // Sends text from c at time t; returns what c itself was sent.
    std::vector<std::string> say(conn_id c, const std::string& text, time_point t = T0) {
        lobby.on_message(c, text, t, out);
        return sent_to(c);
    }
    // What connection c was sent since the last look, and forget it.
    std::vector<std::string> sent_to(conn_id c) {
        std::vector<std::string> got;
        std::erase_if(out, [&](const outgoing& o) {
            if (o.to != c) return false;
            got.push_back(o.text.empty() ? "(closed)" : o.text);
            return true;
        });
        return got;
    }
    // Opens a match between connections 1 (top) and 2 (bottom); returns the tokens.
    std::pair<std::string, std::string> open_match() {
        const std::vector<std::string> created = say(1, "create");
        EXPECT_EQ(created.size(), 1u);
        const std::optional<net::notice> c = net::parse_notice(created.at(0));
        EXPECT_TRUE(c && c->kind == net::notice_kind::created);
        code = c->code;
        const std::vector<std::string> joined = say(2, "join " + code);
        EXPECT_EQ(joined.size(), 2u);
        const std::optional<net::notice> j = net::parse_notice(joined.at(0));
        EXPECT_TRUE(j && j->kind == net::notice_kind::joined);
        EXPECT_EQ(joined.at(1), "start");
        EXPECT_EQ(sent_to(1), std::vector<std::string>{"start"});
        return {c->token, j->token};
    }
    std::string code;
};

using lines = std::vector<std::string>;

TEST_F(lobby_test, create_join_and_play_to_a_goal) {
    const auto [top, bottom] = open_match();
    EXPECT_TRUE(net::is_room_code(code));
    EXPECT_TRUE(net::is_token(top));
    EXPECT_TRUE(net::is_token(bottom));
    EXPECT_NE(top, bottom);
    // Straight up the middle: five turns of one step, the bottom side's fifth scores.
    for (int t = 0; t < 5; ++t) {
        const conn_id mover = t % 2 == 0 ? 1 : 2;
        const std::string side = t % 2 == 0 ? "top" : "bottom";
        EXPECT_EQ(say(mover, "turn 1"), lines{"played " + side + " 1"});
        EXPECT_EQ(sent_to(3 - mover), lines{"played " + side + " 1"});
    }
    EXPECT_EQ(say(2, "turn 1"), (lines{"played bottom 1", "end bottom goal"}));
    EXPECT_EQ(sent_to(1), (lines{"played bottom 1", "end bottom goal"}));
    EXPECT_EQ(lobby.rooms(), 0u);
    // The match is over for both, and its code opens nothing any more.
    EXPECT_EQ(say(1, "turn 1"), lines{"refused match-over"});
    EXPECT_EQ(say(2, "resign"), lines{"refused match-over"});
    EXPECT_EQ(say(3, "join " + code), lines{"refused no-room"});
    // Nothing secret in the log.
    for (const std::string& l : log) {
        EXPECT_EQ(l.find(code), std::string::npos) << l;
        EXPECT_EQ(l.find(top), std::string::npos) << l;
        EXPECT_EQ(l.find(bottom), std::string::npos) << l;
    }
}

// An instance with a shard letter makes codes that start with it, the rest drawn; a code
// of another shard is no room of its own.
TEST(lobby_shard, every_code_starts_with_the_shard_letter) {
    server::lobby sharded{{.max_rooms = 50, .shard = 'Q'}, nullptr, [](const std::string&) {}};
    std::vector<outgoing> out;
    std::string seconds;  // the codes' second letters, which must vary
    for (conn_id c = 1; c <= 50; ++c) {
        sharded.on_message(c, "create", T0, out);
        ASSERT_EQ(out.size(), 1u);
        const std::optional<net::notice> n = net::parse_notice(out.back().text);
        out.clear();
        ASSERT_TRUE(n && n->kind == net::notice_kind::created);
        EXPECT_TRUE(net::is_room_code(n->code)) << n->code;
        EXPECT_EQ(n->code.front(), 'Q') << n->code;
        if (seconds.find(n->code[1]) == std::string::npos) seconds += n->code[1];
    }
    EXPECT_GT(seconds.size(), 5u) << "the letters after the shard's are drawn";
    sharded.on_message(100, "join ABCDEFGH", T0, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "refused no-room");
}

TEST_F(lobby_test, requests_out_of_place_are_refused) {
    EXPECT_EQ(say(1, "turn 1"), lines{"refused not-in-match"});
    EXPECT_EQ(say(1, "resign"), lines{"refused not-in-match"});
    EXPECT_EQ(say(1, "join ABCDEFGH"), lines{"refused no-room"});
    EXPECT_EQ(say(1, "rejoin 0123456789abcdef0123456789abcdef"), lines{"refused bad-token"});
    EXPECT_EQ(say(1, "hello"), lines{"refused malformed"});
    say(1, "create");
    EXPECT_EQ(say(1, "turn 1"), lines{"refused not-your-turn"}) << "nobody joined yet";
    EXPECT_EQ(say(1, "create"), lines{"refused already-in"});
}

TEST_F(lobby_test, turns_checked_for_side_and_legality) {
    open_match();
    EXPECT_EQ(say(2, "turn 1"), lines{"refused not-your-turn"});
    EXPECT_EQ(say(1, "turn 11"), lines{"refused illegal-turn"});
    EXPECT_EQ(say(1, "join " + code), lines{"refused already-in"});
    EXPECT_EQ(say(3, "join " + code), lines{"refused room-full"});
    EXPECT_EQ(say(1, "turn 1"), lines{"played top 1"});
    EXPECT_EQ(sent_to(2), lines{"played top 1"});
    EXPECT_EQ(say(1, "turn 3"), lines{"refused not-your-turn"});
    // The refused turns changed nothing: the bottom side cannot go back along the used
    // segment, and may go on from (6, 5).
    EXPECT_EQ(say(2, "turn 5"), lines{"refused illegal-turn"});
    EXPECT_EQ(say(2, "turn 3"), lines{"played bottom 3"});
}

TEST_F(lobby_test, resigning_loses) {
    open_match();
    EXPECT_EQ(say(2, "resign"), lines{"end top resign"});
    EXPECT_EQ(sent_to(1), lines{"end top resign"});
}

TEST_F(lobby_test, away_back_and_the_board_as_it_stands) {
    const auto [top, bottom] = open_match();
    say(1, "turn 1");
    sent_to(2);
    lobby.on_closed(2, T0 + 1s, out);
    EXPECT_EQ(sent_to(1), lines{"away bottom"});
    // The top side may not move for the bottom one; a wrong token gets nothing.
    EXPECT_EQ(say(1, "turn 3"), lines{"refused not-your-turn"});
    EXPECT_EQ(say(5, "rejoin " + std::string(32, 'f')), lines{"refused bad-token"});
    // Back within the window, on a new connection.
    EXPECT_EQ(say(5, "rejoin " + bottom, T0 + 100s), lines{"state bottom 1"});
    EXPECT_EQ(sent_to(1), lines{"back bottom"});
    EXPECT_EQ(say(5, "turn 3"), lines{"played bottom 3"});
    EXPECT_EQ(sent_to(1), lines{"played bottom 3"});
    // A rejoin while the old connection still seems alive takes the side over from it.
    EXPECT_EQ(say(6, "rejoin " + top), lines{"state top 1 3"});
    EXPECT_EQ(sent_to(1), lines{"(closed)"});
    lobby.on_closed(1, T0 + 101s, out);
    EXPECT_TRUE(sent_to(5).empty()) << "the replaced connection's end is no absence";
    EXPECT_EQ(say(6, "turn 1"), lines{"played top 1"});
}

TEST_F(lobby_test, a_side_away_too_long_forfeits) {
    const auto [top, bottom] = open_match();
    say(1, "turn 1");
    sent_to(2);
    lobby.on_closed(1, T0 + 10s, out);
    EXPECT_EQ(sent_to(2), lines{"away top"});
    lobby.expire(T0 + 129s, out);
    EXPECT_EQ(sent_to(2), lines{"countdown top 1"}) << "a second left: no forfeit yet";
    ASSERT_TRUE(lobby.next_deadline());
    EXPECT_EQ(*lobby.next_deadline(), T0 + 130s);
    lobby.expire(T0 + 130s, out);
    EXPECT_EQ(sent_to(2), lines{"end bottom forfeit"});
    EXPECT_EQ(lobby.rooms(), 0u);
    // Too late: the board as it ended, and the result.
    EXPECT_EQ(say(7, "rejoin " + top, T0 + 131s), (lines{"state top 1", "end bottom forfeit"}));
    EXPECT_EQ(say(7, "turn 3"), lines{"refused match-over"});
}

// The side still there hears how long the away side has left, every ten seconds from the
// window's first ten on.
TEST_F(lobby_test, the_side_still_there_is_counted_down_to_the_forfeit) {
    open_match();
    lobby.on_closed(2, T0 + 3s, out);
    EXPECT_EQ(sent_to(1), lines{"away bottom"});
    EXPECT_EQ(lobby.next_deadline(), T0 + 13s);
    lobby.expire(T0 + 12s, out);
    EXPECT_TRUE(out.empty());
    lobby.expire(T0 + 13s, out);
    EXPECT_EQ(sent_to(1), lines{"countdown bottom 110"});
    // A late look (a busy server) still says the seconds truly left, rounded up.
    lobby.expire(T0 + 24500ms, out);
    EXPECT_EQ(sent_to(1), lines{"countdown bottom 99"});
    lobby.expire(T0 + 33s, out);
    EXPECT_EQ(sent_to(1), lines{"countdown bottom 90"});
    // With both sides away, nobody is told.
    lobby.on_closed(1, T0 + 34s, out);
    lobby.expire(T0 + 43s, out);
    lobby.expire(T0 + 44s, out);
    EXPECT_TRUE(out.empty()) << "nobody is left to be told";
}

// A side back and away again starts a new count, and the count of its first absence says
// nothing more; the last word before the forfeit is its end.
TEST_F(lobby_test, a_count_down_restarts_with_each_absence_and_ends_before_the_forfeit) {
    const auto [top, bottom] = open_match();
    lobby.on_closed(2, T0, out);
    lobby.expire(T0 + 10s, out);
    EXPECT_EQ(sent_to(1), (lines{"away bottom", "countdown bottom 110"}));
    EXPECT_EQ(say(5, "rejoin " + bottom, T0 + 15s), lines{"state bottom"});
    EXPECT_EQ(sent_to(1), lines{"back bottom"});
    lobby.expire(T0 + 20s, out);
    EXPECT_TRUE(out.empty()) << "the side is back: no count";
    lobby.on_closed(5, T0 + 21s, out);
    EXPECT_EQ(sent_to(1), lines{"away bottom"});
    lobby.expire(T0 + 30s, out);
    EXPECT_TRUE(out.empty()) << "the first absence's count is over";
    for (int left = 110; left >= 10; left -= 10) {
        lobby.expire(T0 + 21s + std::chrono::seconds(120 - left), out);
        EXPECT_EQ(sent_to(1), lines{"countdown bottom " + std::to_string(left)});
    }
    EXPECT_EQ(lobby.next_deadline(), T0 + 141s) << "the forfeit, with no countdown on it";
    lobby.expire(T0 + 141s, out);
    EXPECT_EQ(sent_to(1), lines{"end top forfeit"});
}

TEST_F(lobby_test, both_away_the_first_to_go_forfeits) {
    const auto [top, bottom] = open_match();
    lobby.on_closed(2, T0 + 5s, out);
    lobby.on_closed(1, T0 + 7s, out);
    out.clear();
    lobby.expire(T0 + 125s, out);
    EXPECT_TRUE(out.empty()) << "nobody is there to be told";
    EXPECT_EQ(lobby.rooms(), 0u);
    EXPECT_EQ(say(8, "rejoin " + top), (lines{"state top", "end top forfeit"}));
    EXPECT_EQ(say(9, "rejoin " + bottom), (lines{"state bottom", "end top forfeit"}));
}

TEST_F(lobby_test, a_room_left_before_anyone_joined_goes) {
    const std::vector<std::string> created = say(1, "create");
    const std::string room = net::parse_notice(created.at(0))->code;
    lobby.on_closed(1, T0, out);
    lobby.expire(T0 + 120s, out);
    EXPECT_EQ(lobby.rooms(), 0u);
    EXPECT_EQ(say(2, "join " + room), lines{"refused no-room"});
}

TEST_F(lobby_test, a_room_nobody_joins_closes_though_its_creator_stays) {
    const std::string first = net::parse_notice(say(1, "create").at(0))->code;
    const std::string second = net::parse_notice(say(2, "create", T0 + 300s).at(0))->code;
    EXPECT_EQ(lobby.next_deadline(), T0 + 600s);
    lobby.expire(T0 + 599s, out);
    EXPECT_EQ(lobby.rooms(), 2u);
    EXPECT_TRUE(out.empty());
    lobby.expire(T0 + 600s, out);
    EXPECT_EQ(sent_to(1), lines{"end - expired"});
    EXPECT_EQ(lobby.rooms(), 1u);
    EXPECT_EQ(say(3, "join " + first, T0 + 601s), lines{"refused no-room"});
    EXPECT_EQ(say(1, "turn 1", T0 + 601s), lines{"refused match-over"});
    EXPECT_EQ(net::parse_notice(say(1, "create", T0 + 601s).at(0))->kind, net::notice_kind::created);
    // A room joined in time is a match: the room's window no longer counts.
    EXPECT_EQ(say(4, "join " + second, T0 + 899s).size(), 2u);
    lobby.expire(T0 + 900s, out);
    EXPECT_EQ(lobby.rooms(), 2u);
    EXPECT_EQ(sent_to(2), lines{"start"});
}

TEST_F(lobby_test, rooms_are_capped) {
    say(1, "create");
    say(2, "create");
    say(3, "create");
    EXPECT_EQ(say(4, "create"), lines{"refused busy"});
    say(1, "resign");  // a room given up before anyone joined makes room
    EXPECT_EQ(net::parse_notice(say(4, "create").at(0))->kind, net::notice_kind::created);
}

// Refusals are not a line each (a flood would fill the log): counted by word, one line once
// a period, and only when there were any.
TEST_F(lobby_test, refusals_are_logged_as_counts_once_a_period) {
    const auto period = server::lobby::REFUSALS_PERIOD;
    say(1, "turn 1", T0);
    say(1, "hello", T0 + 10s);
    say(2, "hello", T0 + 20s);
    lobby.count_refused("too-many-connections", T0 + 30s);
    EXPECT_EQ(lobby.next_deadline(), T0 + period);
    const auto counts = [&] {
        lines got;
        for (const std::string& l : log)
            if (l.starts_with("refused in the last")) got.push_back(l);
        return got;
    };
    lobby.expire(T0 + period - 1s, out);
    EXPECT_TRUE(counts().empty());
    lobby.expire(T0 + period, out);
    EXPECT_EQ(counts(),
              lines{"refused in the last 60 s: 2 malformed, 1 not-in-match, 1 too-many-connections"});
    EXPECT_EQ(lobby.next_deadline(), std::nullopt) << "no refusals, no line to come";
    say(3, "join ABCDEFGH", T0 + 100s);
    EXPECT_EQ(lobby.next_deadline(), T0 + 100s + period);
    lobby.expire(T0 + 100s + period, out);
    EXPECT_EQ(counts().size(), 2u);
    EXPECT_EQ(counts().back(), "refused in the last 60 s: 1 no-room");
    EXPECT_TRUE(out.empty()) << "a line in the log, nothing sent";
}

}  // namespace
