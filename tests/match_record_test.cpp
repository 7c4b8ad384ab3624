// Match record files: seeded random matches written and read back unchanged, and damaged
// files refused at the right line for the right reason.
#include <fstream>
#include <gtest/gtest.h>

#include "rules/match_record_file.h"
#include "rules/turn_rules.h"
#include "tests/random_match.h"
#include "tests/scratch_folder.h"

namespace {

// The record of a random match between two players, whose winner the referee named.
recorded_match two_player_record(const random_match& r) {
    // The side that starts is left at its default, the top side; the kind of ending is worked out
    // from the turns themselves.
    return {record_players::two_players, r.turns, r.last.winner, end_of_turns(r.turns)};
}

// Six turns straight up from the centre: the sixth puts the ball in the top goal.
constexpr const char* SHORT_MATCH =
    "kalvora match record 1\nplayers two-players\n1\n1\n1\n1\n1\n1\nend bottom goal\n";

TEST(match_record, random_matches_come_back_unchanged_through_the_text_and_through_a_file) {
    scratch_folder folder("match_record");
    for (std::uint32_t seed = 1; seed <= 40; ++seed) {
        recorded_match m = two_player_record(play_random_match(seed));
        // Only goals are relabelled here. A goal has the same winner for either kind of players,
        // but a lock between two players may have been won by the top side, which a record against
        // the computer does not allow.
        if (seed % 2 == 0 && m.end == record_end::goal) m.players = record_players::against_computer;
        // Every third match as one the computer started: the same turns, the bottom side's
        // first, where a lock still counts against the human.
        if (seed % 3 == 0) {
            // Seeds 3, 6, 9 and so on come here whatever their ending, so a lock needs its winner
            // rewritten to the bottom side, the computer's. A goal keeps its winner, since the
            // goal line decides it and not who started.
            m.players = record_players::against_computer;
            m.first = BOTTOM_SIDE;
            if (m.end == record_end::lock) m.winner = BOTTOM_SIDE;
        }
        const std::string text = format_match_record(m);
        // The version follows from who started: version 1 has no line for the first side, so a
        // start by the bottom side needs version 2.
        EXPECT_EQ(text.substr(0, text.find('\n')),
                  m.first == TOP_SIDE ? "kalvora match record 1" : "kalvora match record 2")
            << "seed " << seed;
        const match_record_reading back = parse_match_record(format_match_record(m));
        // Has to stop the test on failure, because the next check dereferences the match.
        ASSERT_TRUE(back.match) << "seed " << seed << ": line " << back.error.line << ": "
                                << back.error.reason;
        EXPECT_EQ(*back.match, m) << "seed " << seed;

        const std::string path = (folder / ("match" + std::to_string(seed) + ".txt")).string();
        // An empty string means the record was written; otherwise the text returned says why not.
        ASSERT_EQ(write_match_record(path, m), "");
        const match_record_reading read = read_match_record(path);
        ASSERT_TRUE(read.match) << read.error.reason;
        EXPECT_EQ(*read.match, m);
        // Nothing with the extra ending may stay beside the record once the write has succeeded.
        EXPECT_FALSE(std::filesystem::exists(path + ".new"));
    }
}

TEST(match_record, a_written_record_replaces_the_old_one_and_a_record_in_a_missing_folder_is_refused) {
    scratch_folder folder("match_record");
    const std::string path = (folder / "match.txt").string();
    { std::ofstream(path) << "old"; }
    // Copies the match out of a temporary reading that is gone after this line. SHORT_MATCH must
    // therefore stay a valid record, as nothing checks it here.
    const recorded_match m = *parse_match_record(SHORT_MATCH).match;
    ASSERT_EQ(write_match_record(path, m), "");
    // Compares the optional itself with the record, so a failed reading shows up as unequal
    // instead of being dereferenced.
    EXPECT_EQ(read_match_record(path).match, m);
    // The parent folders do not exist, and the writer has to report that instead of creating them.
    const std::string refused = write_match_record((folder / "no/such/match.txt").string(), m);
    EXPECT_NE(refused.find("cannot write"), std::string::npos) << refused;
    const match_record_reading missing = read_match_record((folder / "none.txt").string());
    EXPECT_FALSE(missing.match);
    // Position 0 means the message starts with the file's name followed by the reason.
    EXPECT_EQ(record_error_message("none.txt", missing.error).find("none.txt: cannot open it"), 0u);
}

TEST(match_record,
     a_lock_counts_against_the_side_that_left_it_between_two_players_and_against_the_human_otherwise) {
    // The first seeds whose random match ends in a lock by each side.
    std::optional<random_match> by_side[3];
    // Stops as soon as there is a lock by each side; the upper bound only keeps the search finite
    // if one of them never turns up.
    for (std::uint32_t seed = 1; seed < 2000 && !(by_side[TOP_SIDE] && by_side[BOTTOM_SIDE]); ++seed) {
        random_match r = play_random_match(seed);
        // The top side starts and the sides alternate, so an odd number of turns means the top
        // side moved last: of 7 turns it played 1, 3, 5 and 7.
        const side mover = r.turns.size() % 2 == 1 ? TOP_SIDE : BOTTOM_SIDE;
        if (r.last.verdict == turn_verdict::lock && !by_side[mover]) by_side[mover] = r;
    }
    for (side mover : {TOP_SIDE, BOTTOM_SIDE}) {
        ASSERT_TRUE(by_side[mover]) << "no random match ends in a lock by side " << mover;
        // Between two players the side that did not leave the lock wins, so this record is valid.
        // The steps below change only the winner and the players, and so each refusal can come
        // from nothing but those.
        recorded_match m{record_players::two_players, by_side[mover]->turns, other_side(mover),
                         record_end::lock};
        EXPECT_TRUE(parse_match_record(format_match_record(m)).match) << "two players, locked by " << mover;
        m.winner = mover;
        EXPECT_FALSE(parse_match_record(format_match_record(m)).match) << "two players, locked by " << mover;
        m.players = record_players::against_computer;
        // The bottom side is the computer and wins by a lock whichever side left it, so the same
        // winner must be accepted on both passes of the loop.
        m.winner = BOTTOM_SIDE;
        EXPECT_TRUE(parse_match_record(format_match_record(m)).match)
            << "against the computer, locked by " << mover;
        m.winner = TOP_SIDE;
        EXPECT_FALSE(parse_match_record(format_match_record(m)).match)
            << "against the computer, locked by " << mover;
    }
}

// A damaged record, the line it must be refused at and words of the reason.
struct damaged_case {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::string text;
    int line;
    // A part of the reason, not all of it, so the wording around it may change.
    const char* reason;
};

std::string with_turns(const std::string& turns, const std::string& end = "end bottom goal\n") {
    return "kalvora match record 1\nplayers two-players\n" + turns + end;
}

const damaged_case DAMAGED[] = {
    {"empty", "", 1, "empty"},
    {"another_format", "P6 500 700\n", 1, "not a match record"},
    {"a_later_version", "kalvora match record 3\nplayers two-players\n1\nend top stuck\n", 1,
     "version '3' is not one this game reads (it reads 1 and 2)"},
    {"version_2_without_its_first_line", "kalvora match record 2\nplayers against-computer\n", 3,
     "ends before its 'first' line"},
    {"version_2_with_a_turn_for_its_first_line", "kalvora match record 2\nplayers against-computer\n1\n", 3,
     "the third line must be 'first top' or 'first bottom', not '1'"},
    {"version_2_first_nobody", "kalvora match record 2\nplayers against-computer\nfirst nobody\n1\n", 3,
     "not 'first nobody'"},
    // The bottom side's turn first: a step straight up, then the top side's step back down
    // runs along the segment just used.
    {"version_2_turns_by_the_first_side",
     "kalvora match record 2\nplayers against-computer\nfirst bottom\n1\n5\n", 5,
     "turn 2 of top: step 1 (direction 5) runs along a segment already used"},
    {"version_2_the_stuck_first_side_winning",
     "kalvora match record 2\nplayers against-computer\nfirst bottom\n1\n1\nend bottom stuck\n", 6,
     "cannot finish its turn loses: the winner is top"},
    {"header_only", "kalvora match record 1\n", 2, "ends before its 'players' line"},
    {"unknown_players", "kalvora match record 1\nplayers three-players\n1\nend top stuck\n", 2,
     "unknown players"},
    {"no_players_line", "kalvora match record 1\n1\n1\nend top stuck\n", 2, "second line must be"},
    {"direction_nine", with_turns("1\n1\n19\n"), 5, "character 2 of the turn, '9'"},
    {"a_space_in_a_turn", with_turns("1\n1 1\n"), 4, "character 2 of the turn, ' '"},
    {"back_along_a_used_segment", with_turns("1\n5\n"), 4,
     "turn 2 of bottom: step 1 (direction 5) runs along a segment already used"},
    {"along_the_outline", with_turns("1\n1\n1\n1\n1\n33\n"), 8, "step 2 (direction 3) leaves the pitch"},
    {"on_after_an_untouched_point", with_turns("11\n"), 3,
     "step 1 (direction 1) ends the turn on an untouched point, yet the turn goes on"},
    {"stops_on_a_touched_point", with_turns("1\n3\n6\n"), 5,
     "stops after step 1 (direction 6) on a touched point"},
    {"an_empty_turn", with_turns("1\n\n"), 4, "an empty line"},
    {"a_turn_after_the_goal", with_turns("1\n1\n1\n1\n1\n1\n3\n"), 9,
     "after the match was decided by turn 6"},
    {"no_end_line", "kalvora match record 1\nplayers two-players\n1\n1\n", 5, "without its end line"},
    {"unknown_winner", with_turns("1\n1\n1\n1\n1\n1\n", "end nobody goal\n"), 9,
     "neither 'top' nor 'bottom'"},
    {"unknown_ending", with_turns("1\n1\n1\n1\n1\n1\n", "end bottom draw\n"), 9, "not 'draw'"},
    {"the_goal_given_to_the_loser", with_turns("1\n1\n1\n1\n1\n1\n", "end top goal\n"), 9,
     "wins the match for bottom, not top"},
    {"a_goal_called_a_lock", with_turns("1\n1\n1\n1\n1\n1\n", "end bottom lock\n"), 9,
     "by a goal, not by lock"},
    {"a_goal_claimed_while_the_match_is_on", with_turns("1\n1\n"), 5, "neither a goal nor a lock"},
    {"the_stuck_side_winning", with_turns("1\n1\n", "end top stuck\n"), 5, "cannot finish its turn loses"},
    {"trailing_garbage", std::string(SHORT_MATCH) + "hello\n", 10, "more after the end line: 'hello'"},
    {"a_trailing_empty_line", std::string(SHORT_MATCH) + "\n", 10, "more after the end line"},
    {"a_line_too_long", with_turns("1\n" + std::string(601, '1') + "\n"), 4, "longer than 600 characters"},
    {"too_large", with_turns(std::string(70000, '\n')), 0, "larger than 64 KiB"},
};

// Needs no set-up of its own, since the texts are parsed from memory; it only carries the case,
// and each row of the table runs as a separate test.
class damaged_record : public ::testing::TestWithParam<damaged_case> {};

TEST_P(damaged_record, is_refused_with_its_line_and_reason) {
    const damaged_case& c = GetParam();
    const match_record_reading r = parse_match_record(c.text);
    ASSERT_FALSE(r.match);
    // Prints the reason on a mismatch, which shows what the parser objected to instead.
    EXPECT_EQ(r.error.line, c.line) << r.error.reason;
    EXPECT_NE(r.error.reason.find(c.reason), std::string::npos) << r.error.reason;
}

INSTANTIATE_TEST_SUITE_P(files, damaged_record, ::testing::ValuesIn(DAMAGED),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A record of version 1 reads as the top side's start and is written back byte for byte; a
// version 2 record that names the top side reads as the same match.
TEST(match_record, version_1_records_read_as_the_top_side_starting_and_are_written_unchanged) {
    const match_record_reading one = parse_match_record(SHORT_MATCH);
    ASSERT_TRUE(one.match) << one.error.reason;
    EXPECT_EQ(one.match->first, TOP_SIDE);
    // Compared byte for byte, so a change in spacing or line order of version 1 fails here.
    EXPECT_EQ(format_match_record(*one.match), SHORT_MATCH);
    const match_record_reading two = parse_match_record(
        "kalvora match record 2\nplayers two-players\nfirst top\n1\n1\n1\n1\n1\n1\nend bottom goal\n");
    ASSERT_TRUE(two.match) << two.error.reason;
    // Being equal to the first match, this one would also be written as version 1: the version
    // read is not kept.
    EXPECT_EQ(*two.match, *one.match);
    // Started by the bottom side, the same six turns end in the top goal on the bottom
    // side's sixth turn, and the record says who started.
    recorded_match bottom_first = *one.match;
    // The sides alternate from whoever starts, so here the bottom side plays turns 1, 3 and 5 and
    // the top side the sixth. The winner stays bottom, because the ball still ends in the top
    // goal.
    bottom_first.players = record_players::against_computer;
    bottom_first.first = BOTTOM_SIDE;
    EXPECT_EQ(format_match_record(bottom_first),
              "kalvora match record 2\nplayers against-computer\nfirst bottom\n1\n1\n1\n1\n1\n1\nend "
              "bottom goal\n");
    EXPECT_EQ(parse_match_record(format_match_record(bottom_first)).match, bottom_first);
}

TEST(match_record, the_ends_without_a_last_turn_and_other_line_ends_are_read) {
    // A side that left, or stayed away, before the match was decided: either may win.
    for (const char* end :
         {"end top resign\n", "end bottom resign\n", "end bottom forfeit\n", "end top stuck\n"}) {
        // One turn has been played, so the bottom side is to move, and being stuck it loses: top
        // is the right winner. After two turns the same end line is refused, as
        // the_stuck_side_winning has it.
        const match_record_reading r = parse_match_record(with_turns("1\n", end));
        EXPECT_TRUE(r.match) << end << r.error.reason;
    }
    std::string crlf = SHORT_MATCH;
    // The insertion pushes the newline one place on, so the search resumes two places later; from
    // one place later it would find the same newline forever. The first is at 22: the return goes
    // in there, the newline moves to 23, and the search goes on from 24.
    for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.insert(at, "\r");
    const match_record_reading r = parse_match_record(crlf);
    ASSERT_TRUE(r.match) << r.error.reason;
    // Still six turns: the carriage returns count neither as steps nor as lines of their own.
    EXPECT_EQ(r.match->turns.size(), 6u);
    std::string no_final_newline = SHORT_MATCH;
    // The end line is then closed by the end of the text alone, which must be enough.
    no_final_newline.pop_back();
    EXPECT_TRUE(parse_match_record(no_final_newline).match);
}

}  // namespace
