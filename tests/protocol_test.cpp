// The messages of an online match: every kind read back as written, and a table of texts
// that must be refused whole.
#include "net/protocol.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace net;

TEST(protocol, every_request_reads_back_as_written) {
    const char* texts[] = {"create", "resign", "join ABCDEFGH", "rejoin 0123456789abcdef0123456789abcdef",
                           "turn 12345678"};
    for (const char* text : texts) {
        auto r = parse_request(text);
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(format_request(*r), text);
    }
    auto turn = parse_request("turn 381");
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->kind, request_kind::turn);
    EXPECT_EQ(turn->steps, (turn_steps{3, 8, 1}));
}

TEST(protocol, every_notice_reads_back_as_written) {
    const char* texts[] = {"created ZZZZYYYY ffffffffffffffffffffffffffffffff",
                           "joined 00000000000000000000000000000000",
                           "start",
                           "state top",
                           "state bottom 3 418 22",
                           "played bottom 7",
                           "away top",
                           "back bottom",
                           "countdown top 1",
                           "countdown bottom 86400",
                           "end top goal",
                           "end bottom forfeit",
                           "end - expired",
                           "refused not-your-turn",
                           "refused slow-down",
                           "refused unavailable"};
    for (const char* text : texts) {
        auto n = parse_notice(text);
        ASSERT_TRUE(n) << text;
        EXPECT_EQ(format_notice(*n), text);
    }
    auto state = parse_notice("state bottom 3 418");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->who, BOTTOM_SIDE);
    ASSERT_EQ(state->turns.size(), 2u);
    EXPECT_EQ(state->turns[1], (turn_steps{4, 1, 8}));
    auto countdown = parse_notice("countdown bottom 110");
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->who, BOTTOM_SIDE);
    EXPECT_EQ(countdown->seconds, 110);
}

// Texts that are almost a message: each must be refused, not read in part.
TEST(protocol, near_misses_are_refused_whole) {
    std::string longest_turn = "turn " + std::string(MAX_TURN_STEPS, '1');
    ASSERT_TRUE(parse_request(longest_turn));
    const std::string requests[] = {
        "",
        " create",
        "create ",
        "create  ",
        "Create",
        "create now",
        "join",
        "join ABCDEFG",    // one letter short
        "join ABCDEFGHJ",  // one too many
        "join abcdefgh",   // lower case
        "join ABCDEFGI",   // a look-alike letter
        "join ABCD EFGH",
        "rejoin 0123456789ABCDEF0123456789ABCDEF",  // upper-case hex
        "rejoin 0123456789abcdef0123456789abcdeg",
        "rejoin 0123456789abcdef",
        "turn",
        "turn 0",
        "turn 9",
        "turn 12a",
        "turn 1 2",
        "turn -1",
        longest_turn + "1",
        std::string("turn 1\0", 7),
        "turn 1\n",
        "turn\t1",
        "turn \xc3\xa9",
        std::string(MAX_MESSAGE + 1, 'a'),
    };
    for (const auto& text : requests) EXPECT_FALSE(parse_request(text)) << '"' << text << '"';

    const std::string notices[] = {
        "state",
        "state left",
        "state top 9",
        "state top " + std::string(MAX_TURN_STEPS, '1') + " 1",  // more steps than segments
        "played top",
        "played top 1 2",
        "end top",
        "end top win",
        "end - goal",       // only an expired room has no winner
        "end top expired",  // and it has none
        "end -",
        "refused because",
        "created ABCDEFGH",
        "joined xyz",
        "away",
        "countdown top",
        "countdown top 0",
        "countdown top 010",
        "countdown top 86401",
        "countdown top 999999",
        "countdown top -5",
        "countdown left 10",
    };
    for (const auto& text : notices) EXPECT_FALSE(parse_notice(text)) << '"' << text << '"';
}

TEST(protocol, codes_and_tokens) {
    EXPECT_TRUE(is_room_code("HJKMNPQR"));
    EXPECT_FALSE(is_room_code("HJKMNPQ0"));
    EXPECT_FALSE(is_room_code("HJKMNPQL"));
    EXPECT_TRUE(is_token("abcdef0123456789abcdef0123456789"));
    EXPECT_FALSE(is_token("abcdef0123456789abcdef012345678"));
}

}  // namespace
