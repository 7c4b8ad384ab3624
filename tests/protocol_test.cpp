// The messages of an online match: every kind read back as written, and a table of texts
// that must be refused whole.
#include "net/protocol.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using namespace net;

// Each text must survive parse_request followed by format_request byte for byte, so the table
// holds only the one spelling the formatter writes. A parser and a formatter that were wrong in
// the same way would still agree, so the fields of a turn and of a player are checked on their own
// after the loop.
TEST(protocol, every_request_reads_back_as_written) {
    // The last two names are 16 characters long, the longest the parser takes: 17 is refused as
    // bad_name in the next test. One keeps its double space and its markup characters unescaped;
    // the other is made of hex digits alone and must still be read as a name, since its place in
    // the text decides what it is.
    const char* texts[] = {"create",
                           "resign",
                           "join ABCDEFGH",
                           "rejoin 0123456789abcdef0123456789abcdef",
                           "turn 12345678",
                           "queue",
                           "unqueue",
                           "leaderboard",
                           "history",
                           "replay 1",
                           "replay 999999999",
                           "player 0123456789abcdef0123456789abcdef Ann",
                           "player 0123456789abcdef0123456789abcdef Ann  the <b>&\"'~",
                           "player ffffffffffffffffffffffffffffffff 0123456789abcdef"};
    for (const char* text : texts) {
        auto r = parse_request(text);
        // A failed ASSERT leaves the test at once, so the dereference below never meets an empty
        // result. The streamed text tells which row failed.
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(format_request(*r), text);
    }
    auto turn = parse_request("turn 381");
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->kind, request_kind::turn);
    // Each digit is one step, with no separator: "381" gives 3, 8, 1. The near-miss table refuses
    // 0 and 9, which leaves the directions 1 to 8.
    EXPECT_EQ(turn->steps, (turn_steps{3, 8, 1}));
    auto player = parse_request("player 0123456789abcdef0123456789abcdef A b!");
    ASSERT_TRUE(player);
    EXPECT_EQ(player->kind, request_kind::player);
    EXPECT_EQ(player->key, "0123456789abcdef0123456789abcdef");
    // The name is the whole rest of the text after the key and one space, so the space inside "A
    // b!" belongs to it and does not start another field.
    EXPECT_EQ(player->name, "A b!");
}

// A "player" request that is not one says which field is wrong; anything else is malformed.
TEST(protocol, a_wrong_player_request_names_its_fault) {
    // A well-formed key of 32 lower-case hex digits. The rows below damage either the key or what
    // surrounds it, so that the expected refusal has a single cause.
    const std::string key = "0123456789abcdef0123456789abcdef";
    struct fault {
        std::string text;
        refusal why;
    };
    // Faults of the key and of the name are told apart by where the text goes wrong: a second
    // space before the key leaves the key's place empty and counts as bad_key, while a good key
    // with nothing after it is bad_name. The names with a tab, DEL, UTF-8 or a NUL have an allowed
    // length, so only the character can refuse them. The NUL row gives its length, 5, because a
    // plain literal would end at the NUL and read " An".
    const fault faults[] = {
        {"player " + key.substr(1) + " Ann", refusal::bad_key},             // 31 digits
        {"player " + key + "0 Ann", refusal::bad_key},                      // 33
        {"player 0123456789ABCDEF0123456789abcdef Ann", refusal::bad_key},  // upper case
        {"player 0123456789abcdeg0123456789abcdef Ann", refusal::bad_key},
        {"player  " + key + " Ann", refusal::bad_key},  // a space before the key
        {"player " + key, refusal::bad_name},           // no name
        {"player " + key + " ", refusal::bad_name},
        {"player " + key + " Al", refusal::bad_name},                       // too short
        {"player " + key + " " + std::string(17, 'a'), refusal::bad_name},  // too long
        {"player " + key + "  Ann", refusal::bad_name},                     // padded before
        {"player " + key + " Ann ", refusal::bad_name},                     // padded after
        {"player " + key + " An\tn", refusal::bad_name},                    // a tab
        {"player " + key + " An\x7f", refusal::bad_name},                   // DEL
        {"player " + key + " Andr\xc3\xa9", refusal::bad_name},             // UTF-8
        {"player " + key + std::string(" An\0n", 5), refusal::bad_name},
        {"player", refusal::malformed},
        {"players " + key + " Ann", refusal::malformed},
        {"Player " + key + " Ann", refusal::malformed},
        {"queue now", refusal::malformed},
    };
    for (const auto& [text, why] : faults) {
        // The same text goes to both functions: parse_request says only that it failed, and
        // why_unparsed must then name the reason. A row that parsed would make its expected reason
        // meaningless.
        EXPECT_FALSE(parse_request(text)) << '"' << text << '"';
        EXPECT_EQ(why_unparsed(text), why) << '"' << text << '"';
    }
    // Length comes before the fields: with 40 characters ahead of the name this text is over
    // MAX_MESSAGE, so it is malformed, although its key is good and its overlong name alone would
    // give bad_name.
    EXPECT_EQ(why_unparsed("player " + key + " " + std::string(MAX_MESSAGE, 'a')), refusal::malformed);
}

TEST(protocol, every_notice_reads_back_as_written) {
    // The rows take in the ends of the ranges and the optional parts. A state or a turns notice
    // may carry no turns at all, a change of zero is written "+0", and a rated past match may
    // still have "-" for both rating and change. The time 9999999999 does not fit in 32 bits, so
    // the field that holds it must be wider. In "A - b" the dash is part of the name; only a lone
    // "-" stands for no name.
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
                           "refused unavailable",
                           "refused bad-name",
                           "refused bad-key",
                           "refused not-identified",
                           "refused in-match",
                           "refused queued",
                           "rating 1500 0",
                           "rating 0 999999999",
                           "waiting 1 0",
                           "waiting 250 17",
                           "waiting-long",
                           "unqueued",
                           "paired top ffffffffffffffffffffffffffffffff 1500 Ann",
                           "paired bottom 00000000000000000000000000000000 9999 <b>&\"' x  y",
                           "paired-on A top ffffffffffffffffffffffffffffffff 1500 Ann",
                           "paired-on Z bottom 00000000000000000000000000000000 0 Bo  b",
                           "rated 1512 +12",
                           "rated 1488 -12",
                           "rated 1500 +0",
                           "leader 1 2210 40 Best of all",
                           "leader 100 1 1 abc",
                           "place 0 1500",
                           "place 37 1622",
                           "leaders-end",
                           "past 17 1798880000 top won goal rated 1517 +17 Bob",
                           "past 1 0 bottom lost resign friend - - -",
                           "past 999999999 9999999999 top lost forfeit rated - - A - b",
                           "past 3 1798880000 bottom won lock friend - - Ann",
                           "history-end",
                           "turns 5",
                           "turns 17 1 3418 5"};
    for (const char* text : texts) {
        auto n = parse_notice(text);
        ASSERT_TRUE(n) << text;
        EXPECT_EQ(format_notice(*n), text);
    }
    auto state = parse_notice("state bottom 3 418");
    ASSERT_TRUE(state);
    EXPECT_EQ(state->who, BOTTOM_SIDE);
    // The size is asserted before turns[1] is read, since indexing past the end of a vector is
    // undefined. Here "3" is the first turn and "418" the second.
    ASSERT_EQ(state->turns.size(), 2u);
    EXPECT_EQ(state->turns[1], (turn_steps{4, 1, 8}));
    auto countdown = parse_notice("countdown bottom 110");
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->who, BOTTOM_SIDE);
    EXPECT_EQ(countdown->seconds, 110);
    auto paired = parse_notice("paired bottom 0123456789abcdef0123456789abcdef 1620 Bo  b");
    ASSERT_TRUE(paired);
    EXPECT_EQ(paired->who, BOTTOM_SIDE);
    EXPECT_EQ(paired->token, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(paired->rating, 1620);
    EXPECT_EQ(paired->name, "Bo  b");
    // The fields in order are match number, end time, side, result, reason, kind of match, rating,
    // change and name. The name comes last because it may hold spaces, as "Bo b" does.
    auto past = parse_notice("past 17 1798880000 bottom lost stuck rated 1490 -10 Bo b");
    ASSERT_TRUE(past);
    EXPECT_EQ(past->kind, notice_kind::past);
    EXPECT_EQ(past->match, 17);
    EXPECT_EQ(past->ended, 1798880000);
    EXPECT_EQ(past->who, BOTTOM_SIDE);
    EXPECT_FALSE(past->won);
    EXPECT_EQ(past->reason, end_reason::stuck);
    // Two separate facts: the word "rated" sets the first, and numbers in place of the dashes set
    // the second. A rated match with dashes is accepted too, so neither may be derived from the
    // other.
    EXPECT_TRUE(past->rated_match && past->rating_known);
    EXPECT_EQ(past->rating, 1490);
    EXPECT_EQ(past->change, -10);
    EXPECT_EQ(past->name, "Bo b");
    auto unknown = parse_notice("past 2 0 top won goal friend - - -");
    ASSERT_TRUE(unknown);
    // Expecting the "or" to be false requires both flags to be false.
    EXPECT_FALSE(unknown->rated_match || unknown->rating_known);
    // The lone "-" is read as an empty name, and the formatter must turn it back into "-" for the
    // friend row of the table above to match.
    EXPECT_EQ(unknown->name, "");
    auto turns = parse_notice("turns 9 1 418");
    ASSERT_TRUE(turns);
    // The first number is the match, not a turn: 9 would be no valid step. The turns start after
    // it, so "1" and "418" make two.
    EXPECT_EQ(turns->match, 9);
    ASSERT_EQ(turns->turns.size(), 2u);
    EXPECT_EQ(turns->turns[1], (turn_steps{4, 1, 8}));
    auto paired_on = parse_notice("paired-on C top 0123456789abcdef0123456789abcdef 1620 Bo  b");
    ASSERT_TRUE(paired_on);
    EXPECT_EQ(paired_on->kind, notice_kind::paired_on);
    // The shard letter stands between the word and the side; the fields after it follow the order
    // of a plain "paired".
    EXPECT_EQ(paired_on->shard, 'C');
    EXPECT_EQ(paired_on->who, TOP_SIDE);
    EXPECT_EQ(paired_on->token, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(paired_on->name, "Bo  b");
    auto rated = parse_notice("rated 1471 -29");
    ASSERT_TRUE(rated);
    EXPECT_EQ(rated->rating, 1471);
    // The sign is part of the value, so the change is stored as a signed number.
    EXPECT_EQ(rated->change, -29);
    auto leader = parse_notice("leader 3 1700 12 Cy");
    EXPECT_FALSE(leader);  // a name of two letters is no name
    leader = parse_notice("leader 3 1700 12 Cyd");
    ASSERT_TRUE(leader);
    EXPECT_EQ(leader->place, 3);
    EXPECT_EQ(leader->rating, 1700);
    EXPECT_EQ(leader->games, 12);
    EXPECT_EQ(leader->name, "Cyd");
    auto waiting = parse_notice("waiting 9 4");
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->online, 9);
    EXPECT_EQ(waiting->waiting, 4);
}

// Texts that are almost a message: each must be refused, not read in part.
TEST(protocol, near_misses_are_refused_whole) {
    // The longest turn still accepted. Asserting that it parses shows that the row with one more
    // digit is refused for its length and not for its form.
    std::string longest_turn = "turn " + std::string(MAX_TURN_STEPS, '1');
    ASSERT_TRUE(parse_request(longest_turn));
    // The rows are std::string, not char pointers, so that the one with a NUL keeps all 7
    // characters. Cut at the NUL it would be "turn 1", a valid request.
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
    // EXPECT lets the loop go on after a failure, so one run reports every row wrongly accepted.
    // The quotes make leading and trailing spaces visible.
    for (const auto& text : requests) EXPECT_FALSE(parse_request(text)) << '"' << text << '"';

    // Numbers have one spelling: a leading zero, as in "010" or "01500", is refused, and zero as a
    // change is "+0" but not "-0". Fields are parted by exactly one space. The limit on steps
    // holds for all turns of a text together: MAX_TURN_STEPS ones are allowed as a single turn,
    // but a further turn of one step goes over it.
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
        "rating 1500",
        "rating 01500 0",
        "rating 10000 0",  // over MAX_RATING
        "rating -1 0",
        "rating +1500 0",
        "rating 1500 1000000000",
        "waiting 1",
        "waiting 1 2 3",
        "waiting-long now",
        "unqueued 1",
        "rated 1500 12",  // a change has its sign
        "rated 1500 -0",
        "rated 1500 +",
        "rated 1500 ++1",
        "rated 1500 +10000",
        "place 1500",
        "place -1 1500",
        "leaders-end 1",
        "leader 0 1500 1 Ann",  // places count from 1
        "leader 1 1500 1",
        "leader 1 1500 Ann",
        "leader 1 1500 1 Ann ",
        "leader 1 1500 1  Ann",
        "leader 1 1500 1 " + std::string(17, 'n'),
        "paired left 0123456789abcdef0123456789abcdef 1500 Ann",
        "paired top 0123456789abcdef 1500 Ann",
        "paired top 0123456789abcdef0123456789abcdef 1500",
        "paired top 0123456789abcdef0123456789abcdef Ann",
        "paired top 0123456789abcdef0123456789abcdef 1500 An\x01n",
        "paired-on a top 0123456789abcdef0123456789abcdef 1500 Ann",  // a shard is an upper-case letter
        "paired-on I top 0123456789abcdef0123456789abcdef 1500 Ann",  // of the codes' alphabet
        "paired-on AB top 0123456789abcdef0123456789abcdef 1500 Ann",
        "paired-on top 0123456789abcdef0123456789abcdef 1500 Ann",
        "paired-on A top 0123456789abcdef0123456789abcdef 1500",
        "refused +",
        "start +",
        "history-end 1",
        "turns",
        "turns 0 1",
        "turns 01 1",
        "turns 5 9",
        "turns 5 " + std::string(MAX_TURN_STEPS, '1') + " 1",  // more steps than segments
        "past 0 1798880000 top won goal friend - - Ann",       // numbers count from 1
        "past 1 10000000000 top won goal friend - - Ann",      // after MAX_ENDED
        "past 1 01 top won goal friend - - Ann",
        "past 1 1 left won goal friend - - Ann",
        "past 1 1 top drew goal friend - - Ann",
        "past 1 1 top won expired friend - - Ann",  // an expired room is no past match
        "past 1 1 top won goal unrated - - Ann",
        "past 1 1 top won goal friend 1500 +3 Ann",  // a friend match changes no rating
        "past 1 1 top won goal rated 1500 - Ann",    // a rating and its change, or neither
        "past 1 1 top won goal rated - +3 Ann",
        "past 1 1 top won goal rated 1500 3 Ann",
        "past 1 1 top won goal friend - - Al",
        "past 1 1 top won goal friend - - ",
        "past 1 1 top won goal friend - -",
        "past 1 1 top won goal friend -  -",
    };
    for (const auto& text : notices) EXPECT_FALSE(parse_notice(text)) << '"' << text << '"';
}

TEST(protocol, codes_and_tokens) {
    EXPECT_TRUE(is_room_code("HJKMNPQR"));
    EXPECT_FALSE(is_room_code("HJKMNPQ0"));
    EXPECT_FALSE(is_room_code("HJKMNPQL"));
    EXPECT_TRUE(is_token("abcdef0123456789abcdef0123456789"));
    // This one has 31 digits, one short of the 32 a token needs.
    EXPECT_FALSE(is_token("abcdef0123456789abcdef012345678"));
}

}  // namespace
