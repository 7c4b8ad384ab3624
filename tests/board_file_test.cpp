// The board file reader: how a good file lands on the board, where the file is looked
// up, and that every kind of broken file is refused with its own message and the board
// left exactly as it was.
#include <climits>
#include <sys/stat.h>

#include "tests/board_test_files.h"

namespace {

// What the board should hold after loading `recs` over `before`: records in file order,
// later ones winning, unnamed cells and every v[0] untouched.
board_snapshot expected_after(board_snapshot before, const std::vector<record_numbers>& recs) {
    for (std::size_t k = 0; k < recs.size() && k < BOARD_RECORDS; ++k) {
        const record_numbers& r = recs[k];
        const int row = r[0], col = r[1];
        before.hit[row][col] = r[2];
        before.x[row][col] = r[3];
        before.y[row][col] = r[4];
        for (int d = 1; d <= 8; ++d) before.flag[row][col][d] = r[4 + d];
    }
    return before;
}

// Every character `from` in text replaced by `to`.
std::string replace_each(const std::string& text, char from, const std::string& to) {
    std::string out;
    for (char ch : text) out += ch == from ? to : std::string(1, ch);
    return out;
}

// A '+' before every number that starts a line or follows a blank.
std::string with_plus_signs(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool starts = i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n';
        if (starts && text[i] >= '0' && text[i] <= '9') out += '+';
        out += text[i];
    }
    return out;
}

}  // namespace

TEST_F(board_file_test, line_breaks_and_spacing_carry_no_meaning) {
    auto recs = shipped_records();
    std::string one_per_line = records_text(recs);
    std::string one_line = replace_each(one_per_line, '\n', " ");
    std::string ragged = replace_each(one_per_line, ' ', "\t\r\n  ");
    std::string signed_numbers = with_plus_signs(one_per_line);
    struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"one record a line", one_per_line},
        {"all on one line", one_line},
        {"every number on its own line, tabs and CRs", ragged},
        {"explicit plus signs", signed_numbers},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scribble_board();
        board_snapshot before = snapshot_board();
        write_file(c.text);
        ASSERT_EQ(setez_puncte(), "");
        EXPECT_EQ(board_difference(expected_after(before, recs), snapshot_board()), "");
    }
}

TEST_F(board_file_test, anything_after_123_records_is_ignored) {
    auto recs = shipped_records();
    auto centre = recs[static_cast<std::size_t>(record_index(recs, CENTRE_ROW, CENTRE_COL))];
    record_numbers changed_centre = centre;
    changed_centre[2] = 1 - centre[2];
    changed_centre[3] = 999;  // would break the pixel rule too, if it were read
    struct {
        const char* name;
        std::string tail;
    } cases[] = {
        {"a 124th record", records_text({changed_centre})},
        {"words", "this is not a number\n"},
        {"a number glued to the last one", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scribble_board();
        board_snapshot before = snapshot_board();
        std::string text = records_text(recs);
        text.pop_back();  // the last newline, so a glued tail sticks to the 1599th number
        write_file(text + c.tail);
        ASSERT_EQ(setez_puncte(), "");
        EXPECT_EQ(board_difference(expected_after(before, recs), snapshot_board()), "");
    }
}

TEST_F(board_file_test, a_later_record_for_a_cell_replaces_an_earlier_one) {
    auto shipped = shipped_records();
    const std::size_t centre = static_cast<std::size_t>(record_index(shipped, CENTRE_ROW, CENTRE_COL));
    const std::size_t spare = static_cast<std::size_t>(record_index(shipped, 0, 4));  // outside play

    // The centre named twice, untouched the second time: the second one stays.
    auto twice = shipped;
    twice.erase(twice.begin() + static_cast<long>(spare));
    record_numbers untouched_centre = shipped[centre];
    untouched_centre[2] = 0;
    twice.push_back(untouched_centre);
    scribble_board();
    write_records(twice);
    ASSERT_EQ(setez_puncte(), "");
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getHIT(), 0);

    // A first record at the wrong pixel, put right by a later one: the board is judged by
    // what it ends up holding, so the file loads.
    auto corrected = twice;
    std::size_t first = static_cast<std::size_t>(record_index(corrected, CENTRE_ROW, CENTRE_COL));
    corrected[first][3] = 251;
    write_records(corrected);
    ASSERT_EQ(setez_puncte(), "");
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getX(), 250);
}

TEST_F(board_file_test, unnamed_cells_and_v0_keep_their_contents_across_reloads) {
    auto recs = shipped_records();
    write_records(recs);
    scribble_board();
    board_snapshot before = snapshot_board();
    ASSERT_EQ(setez_puncte(), "");
    ASSERT_EQ(setez_puncte(), "");
    EXPECT_EQ(board_difference(expected_after(before, recs), snapshot_board()), "");
    // Spot checks that make the comparison's meaning plain: a corner no record names, and
    // the unused flag 0 of the centre.
    EXPECT_EQ(v[0][0].getX(), before.x[0][0]);
    EXPECT_EQ(v[14][10].getHIT(), before.hit[14][10]);
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getV(0), before.flag[CENTRE_ROW][CENTRE_COL][0]);
}

TEST_F(board_file_test, a_reload_after_play_restores_every_point_of_play) {
    write_file(read_text(shipped_board_path()));
    ASSERT_EQ(setez_puncte(), "");
    board_snapshot loaded = snapshot_board();
    // A match's worth of changes: segments used at both ends, points touched, everywhere.
    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (is_point_of_play(r, c)) {
                v[r][c].setHIT(1);
                for (int d = 1; d <= 8; ++d) v[r][c].setV(1, d);
            }
    ASSERT_NE(board_difference(loaded, snapshot_board()), "");
    ASSERT_EQ(setez_puncte(), "");
    EXPECT_EQ(board_difference(loaded, snapshot_board()), "");
}

TEST_F(board_file_test, the_first_load_replaces_the_centre_flag_set_at_start_up) {
    auto recs = shipped_records();
    for (int hit : {0, 1}) {
        recs[static_cast<std::size_t>(record_index(recs, CENTRE_ROW, CENTRE_COL))][2] = hit;
        write_records(recs);
        clear_board();
        v[CENTRE_ROW][CENTRE_COL].setHIT(1 - hit);  // what start-up left, the other value
        ASSERT_EQ(setez_puncte(), "");
        EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getHIT(), hit);
    }
}

// --- Where the file is looked up ---------------------------------------------------

TEST_F(board_file_test, the_working_directory_copy_comes_before_the_installed_one) {
    auto recs = shipped_records();
    auto other = recs;
    other[static_cast<std::size_t>(record_index(other, CENTRE_ROW, CENTRE_COL))][2] = 0;
    recs[static_cast<std::size_t>(record_index(recs, CENTRE_ROW, CENTRE_COL))][2] = 1;
    std::filesystem::create_directory(dir / "share");
    write_file(records_text(other), "share/points.data");
    set_installed_board_file_paths(std::vector<std::string>{(dir / "nowhere/points.data").string(),
                                                            (dir / "share/points.data").string()});

    // No file in the working directory: the first installed copy that exists.
    ASSERT_EQ(setez_puncte(), "");
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getHIT(), 0);

    // With one there, that one.
    write_records(recs);
    ASSERT_EQ(setez_puncte(), "");
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getHIT(), 1);

    // A broken working-directory copy is not passed over for the installed one, and the
    // message says which copy it was, with its directory.
    write_file("");
    testing::internal::CaptureStderr();
    EXPECT_EQ(setez_puncte(), board_path() + ": the file holds no numbers; it needs 123 records of 13");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(v[CENTRE_ROW][CENTRE_COL].getHIT(), 1);

    // A broken installed copy is named by its own path.
    std::filesystem::remove(dir / BOARD_FILE_NAME);
    write_file("7 5 x", "share/points.data");
    testing::internal::CaptureStderr();
    EXPECT_EQ(setez_puncte(),
              (dir / "share/points.data").string() + ": record 1: number 3 \"x\" is not an integer");
    testing::internal::GetCapturedStderr();
}

TEST_F(board_file_test, the_build_tree_holds_an_installed_copy_beside_the_programs) {
    // The test programs live in <build>/bin like the game, so the default search finds
    // <build>/share/kalvora/points.data from an empty directory.
    set_installed_board_file_paths(std::nullopt);
    auto paths = installed_board_file_paths();
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_TRUE(paths[0].ends_with("/share/kalvora/points.data")) << paths[0];
    EXPECT_EQ(paths[1], std::string(KALVORA_DATA_DIR) + "/points.data");
    ASSERT_EQ(setez_puncte(), "");
    EXPECT_EQ(v[TOP_GOAL_ROW][GOAL_FIRST_COL].getY(), 50);
    EXPECT_EQ(read_text(paths[0]), read_text(shipped_board_path()));
}

// --- Broken files ------------------------------------------------------------------

namespace {

// Record number (1-based, as in the messages) of the shipped record for a cell.
std::string rec(int row, int col) { return std::to_string(record_index(shipped_records(), row, col) + 1); }

record_numbers& at_cell(std::vector<record_numbers>& recs, int row, int col) {
    return recs[static_cast<std::size_t>(record_index(recs, row, col))];
}

// The shipped file with one change to its records.
template <typename F>
std::string shipped_with(F change) {
    auto recs = shipped_records();
    change(recs);
    return records_text(recs);
}

// The shipped file with number n (1-based) of record k (1-based) written as `word`.
std::string shipped_with_word(std::size_t k, std::size_t n, const std::string& word) {
    auto recs = shipped_records();
    std::string text;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        for (std::size_t j = 0; j < RECORD_NUMBERS; ++j)
            text += (i + 1 == k && j + 1 == n ? word : std::to_string(recs[i][j])) + " ";
        text += "\n";
    }
    return text;
}

struct bad_file {
    const char* name;
    std::optional<std::string> text;  // nullopt: no file at all
    std::string message;              // the whole message, file name included
};

}  // namespace

TEST_F(board_file_test, a_broken_file_is_refused_with_its_own_message_and_the_board_unchanged) {
    const std::string F = board_path() + ": ", R = F + "record ";
    std::string shipped = read_text(shipped_board_path());
    const bad_file cases[] = {
        {"missing", std::nullopt,
         "points.data: no such file in the working directory (" + working_dir() + ")"},
        {"empty", "", F + "the file holds no numbers; it needs 123 records of 13"},
        {"only white space", " \n\t\n", F + "the file holds no numbers; it needs 123 records of 13"},
        {"122 records", shipped_with([](auto& r) { r.pop_back(); }),
         R + "123: the file ends after 0 of its 13 numbers; it needs 123 records"},
        {"last record cut short", shipped.substr(0, shipped.find_last_of("01")),
         R + "123: the file ends after 12 of its 13 numbers; it needs 123 records"},
        {"a word for a number", shipped_with_word(17, 4, "abc"),
         R + "17: number 4 \"abc\" is not an integer"},
        // Numbers are read as formatted input reads them: "100x" is 100, then "x".
        {"a number with letters after it", shipped_with_word(17, 4, "100x"),
         R + "17: number 5 \"x\" is not an integer"},
        {"a decimal fraction", shipped_with_word(17, 4, "100.5"),
         R + "17: number 5 \".5\" is not an integer"},
        {"a number too large for an int", shipped_with_word(17, 4, "2147483648"),
         R + "17: number 4 \"2147483648\" is not an integer (out of range)"},
        {"a number too small for an int", shipped_with_word(17, 4, "-2147483649"),
         R + "17: number 4 \"-2147483649\" is not an integer (out of range)"},
        {"a very long number, quoted in part", shipped_with_word(17, 4, std::string(5000, '9')),
         R + "17: number 4 \"" + std::string(20, '9') + "...\" is not an integer (out of range)"},
        {"a sign alone", shipped_with_word(1, 1, "-"), R + "1: number 1 \"-\" is not an integer"},
        {"row below the grid", shipped_with([](auto& r) { r[16][0] = -1; }),
         R + "17: row -1 is outside 0..14"},
        {"row past the grid", shipped_with([](auto& r) { r[16][0] = 15; }),
         R + "17: row 15 is outside 0..14"},
        {"column past the grid", shipped_with([](auto& r) { r[40][1] = 11; }),
         R + "41: column 11 is outside 0..10"},
        {"a point of play without a record", shipped_with([](auto& r) {
             auto& centre = at_cell(r, 7, 5);
             centre[0] = centre[1] = 0;  // names a corner outside play instead
         }),
         F + "no record for the point of play at row 7, column 5"},
        {"largest int as a pixel x", shipped_with([](auto& r) { at_cell(r, 7, 5)[3] = INT_MAX; }),
         R + rec(7, 5) + ": row 7, column 5 is at pixel (2147483647, 350), must be at (250, 350)"},
        {"smallest int as a pixel x", shipped_with_word(std::stoul(rec(7, 5)), 4, "-2147483648"),
         R + rec(7, 5) + ": row 7, column 5 is at pixel (-2147483648, 350), must be at (250, 350)"},
        {"wrong pixel y", shipped_with([](auto& r) { at_cell(r, 13, 6)[4] = 600; }),
         R + rec(13, 6) + ": row 13, column 6 is at pixel (300, 600), must be at (300, 650)"},
        {"segment closed at one end only", shipped_with([](auto& r) { at_cell(r, 7, 5)[4 + 3] = 1; }),
         R + rec(7, 5) +
             ": row 7, column 5: direction 3 is closed here but open at the other end, row 7, column 6 "
             "(record " +
             rec(7, 6) + ")"},
        {"segment open at one end only", shipped_with([](auto& r) { at_cell(r, 2, 2)[4 + 3] = 0; }),
         R + rec(2, 2) +
             ": row 2, column 2: direction 3 is open here but closed at the other end, row 2, column 3 "
             "(record " +
             rec(2, 3) + ")"},
        {"an open segment out of play", shipped_with([](auto& r) { at_cell(r, 2, 1)[4 + 7] = 0; }),
         R + rec(2, 1) + ": row 2, column 1: direction 7 leads out of play and must be closed"},
        {"goal point open to the row behind it", shipped_with([](auto& r) { at_cell(r, 13, 5)[4 + 5] = 0; }),
         R + rec(13, 5) + ": row 13, column 5: direction 5 leads out of play and must be closed"},
        {"a touched goal point", shipped_with([](auto& r) { at_cell(r, 1, 5)[2] = 1; }),
         R + rec(1, 5) + ": row 1, column 5 is a goal point and must not be touched"},
        {"a segment flag of 2", shipped_with([](auto& r) { at_cell(r, 7, 5)[4 + 1] = 2; }),
         R + rec(7, 5) + ": flag of direction 1 is 2, must be 0 or 1"},
        {"a touched flag of -1 outside play", shipped_with([](auto& r) { at_cell(r, 0, 6)[2] = -1; }),
         R + rec(0, 6) + ": touched flag is -1, must be 0 or 1"},
    };
    for (const bad_file& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir / BOARD_FILE_NAME);
        if (c.text) write_file(*c.text);
        scribble_board();
        board_snapshot before = snapshot_board();
        testing::internal::CaptureStderr();
        const std::string error = setez_puncte();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(err, c.message + "\n");
        EXPECT_EQ(board_difference(before, snapshot_board()), "") << "the board changed";
    }
}

TEST_F(board_file_test, a_directory_in_place_of_the_file_is_refused) {
    std::filesystem::create_directory(dir / BOARD_FILE_NAME);
    scribble_board();
    board_snapshot before = snapshot_board();
    testing::internal::CaptureStderr();
    EXPECT_EQ(setez_puncte(), board_path() + ": is a directory, not a board file");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(board_difference(before, snapshot_board()), "");
}

TEST_F(board_file_test, a_missing_file_names_every_place_searched) {
    set_installed_board_file_paths(
        std::vector<std::string>{"/no/such/a/points.data", "/no/such/b/points.data"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(setez_puncte(), "points.data: no such file in the working directory (" + working_dir() +
                                  ") nor at /no/such/a/points.data, /no/such/b/points.data");
    testing::internal::GetCapturedStderr();
}

// --- Reading without bound ---------------------------------------------------------

namespace {

// A stream that gives `head`, then repeats `tail` for ever, and counts what was taken.
class endless_buf : public std::streambuf {
public:
    endless_buf(std::string head, std::string tail) : head_(std::move(head)), tail_(std::move(tail)) {}
    long taken = 0;

protected:
    int_type underflow() override {
        std::string& src = in_head_ ? head_ : tail_;
        in_head_ = false;
        taken += static_cast<long>(src.size());
        setg(src.data(), src.data(), src.data() + src.size());
        return traits_type::to_int_type(src[0]);
    }

private:
    std::string head_, tail_;
    bool in_head_ = true;
};

}  // namespace

TEST(board_file_parse, stops_reading_where_the_records_or_a_bad_number_end) {
    const std::string shipped = read_text(shipped_board_path());
    const std::string chunk = std::string(4096, ' ') + "1 ";
    struct {
        const char* name;
        std::string head, tail;
        bool accepted;
    } cases[] = {
        {"records then numbers without end", shipped, chunk, true},
        {"a number without end", "7 ", std::string(4096, '9'), false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        endless_buf buf(c.head, c.tail);
        std::istream in(&buf);
        board_records out;
        EXPECT_EQ(parse_board_file(in, out).empty(), c.accepted);
        EXPECT_LE(buf.taken, static_cast<long>(c.head.size() + 2 * c.tail.size()));
    }
}
