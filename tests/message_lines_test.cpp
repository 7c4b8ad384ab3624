// Laying out the board file's message: where lines break, and what may be shortened when
// a path is too long for a line or for the window.
#include "board/message_lines.h"

#include <string>
#include <vector>

#include "tests/fixture.h"

namespace {

constexpr int WIDTH = 460;  // the window less its margins, as the message screen uses

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "|";
    return all;
}

class message_lines_test : public headless_test {
protected:
    void SetUp() override {
        headless_test::SetUp();
        settextstyle(SERIF_FONT, HORIZ_DIR, 1);
    }
    // Every line fits, and there are no more than max_lines.
    void expect_fits(const std::vector<std::string>& lines, int max_lines) {
        EXPECT_LE(static_cast<int>(lines.size()), max_lines) << joined(lines);
        for (const std::string& l : lines) EXPECT_LE(textwidth(l.c_str()), WIDTH) << l;
    }
};

const std::string DEEP =
    "/home/a-player/games/with/a/long/way/down/to/where/kalvora/was/installed/share/kalvora/";
const std::string REASON = ": record 17: row 15 is outside 0..14";

TEST_F(message_lines_test, breaks_at_spaces_and_inside_paths_only_after_a_separator) {
    const std::string text = DEEP + "points.data" + REASON;
    const std::vector<std::string> lines = message_lines(text, WIDTH, 10);
    expect_fits(lines, 10);
    ASSERT_GE(lines.size(), 3u) << joined(lines);
    // Nothing is lost: the lines put together again give the text, less the spaces at
    // which they broke.
    std::string all, text_without_spaces;
    for (const std::string& l : lines) all += l;
    for (char ch : text)
        if (ch != ' ') text_without_spaces += ch;
    std::string all_without_spaces;
    for (char ch : all)
        if (ch != ' ') all_without_spaces += ch;
    EXPECT_EQ(all_without_spaces, text_without_spaces);
    // The lines that stop inside the path stop after one of its separators.
    for (std::size_t i = 0; i + 1 < lines.size() && lines[i + 1].find(':') != 0; ++i)
        if (lines[i].find(' ') == std::string::npos) {
            EXPECT_EQ(lines[i].back(), '/') << joined(lines);
        }
}

TEST_F(message_lines_test, a_short_message_stays_whole_and_wraps_between_words) {
    const std::string text =
        "points.data: no such file in the working directory nor at /usr/share/kalvora/points.data";
    const std::vector<std::string> lines = message_lines(text, WIDTH, 10);
    expect_fits(lines, 10);
    std::string all;
    for (const std::string& l : lines) all += (all.empty() ? "" : " ") + l;
    EXPECT_EQ(all, text) << "nothing shortened, every break at a space";
}

// What a path too long for the room it has loses, and what it always keeps.
struct long_path_case {
    const char* name;
    std::string text;
    int max_lines;
    std::vector<std::string> kept;  // must show whole
};

TEST_F(message_lines_test, a_path_that_cannot_fit_loses_its_middle_and_nothing_else) {
    const std::string long_dir = "/" + std::string(120, 'x') + "/points.data";
    const long_path_case cases[] = {
        {"a directory wider than a line",
         "points.data: no such file in the working directory nor at " + long_dir,
         10,
         {"points.data: no such file in the working directory nor at", "points.data", "..."}},
        {"a deep path in two lines",
         DEEP + "points.data" + REASON,
         2,
         {"/home/", "kalvora/points.data:", "..."}},
        {"two deep paths in three lines",
         "points.data: no such file in the working directory nor at " + DEEP + "points.data, " + DEEP +
             "again/points.data",
         3,
         {"points.data: no such file in the working directory nor at", "points.data,", "again/points.data"}},
    };
    for (const long_path_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> lines = message_lines(c.text, WIDTH, c.max_lines);
        expect_fits(lines, c.max_lines);
        std::string all;
        for (const std::string& l : lines) all += l + " ";
        for (const std::string& k : c.kept) EXPECT_NE(all.find(k), std::string::npos) << k << " in " << all;
        if (c.text.find(REASON) != std::string::npos) {
            EXPECT_NE(all.find(REASON.substr(2) + " "), std::string::npos) << "the reason is whole: " << all;
        }
    }
}

}  // namespace
