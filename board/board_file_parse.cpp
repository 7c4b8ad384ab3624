// Reading and checking the content of a board file. Pure: it reads a stream and fills a
// list of records, so a broken file can be refused before the board is touched (and the
// reader can be fuzzed without a file).
#include <climits>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include "board/board_file.h"
#include "board/grid.h"

namespace {

constexpr int MAX_SHOWN_CHARS = 20;  // of a bad number, quoted in the message

// Reads one integer the way formatted input does: white space skipped, an optional
// sign, then decimal digits up to the first character that is not one. Returns "" and
// sets `value`, or the reason it is not an integer. `at_end` tells a file that ran out.
std::string read_integer(std::streambuf& in, int& value, bool& at_end) {
    using traits = std::char_traits<char>;
    const auto eof = traits::eof();
    auto is_space = [](int ch) {
        return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
    };
    auto is_digit = [](int ch) { return ch >= '0' && ch <= '9'; };

    int ch = in.sgetc();
    while (ch != eof && is_space(ch)) ch = in.snextc();
    at_end = ch == eof;
    if (at_end) return "";

    std::string shown;  // the characters read as they are, for the message
    bool negative = false;
    if (ch == '+' || ch == '-') {
        negative = ch == '-';
        shown += static_cast<char>(ch);
        ch = in.snextc();
    }
    bool any_digit = false, too_large = false;
    std::int64_t magnitude = 0;
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT_MIN) : INT_MAX;
    while (ch != eof && is_digit(ch)) {
        any_digit = true;
        if (shown.size() < MAX_SHOWN_CHARS) shown += static_cast<char>(ch);
        magnitude = magnitude * 10 + (ch - '0');
        ch = in.snextc();
        if (magnitude > limit) {
            too_large = true;
            break;  // no need to read the rest of a number that is already refused
        }
    }
    if (any_digit && !too_large) {
        value = static_cast<int>(negative ? -magnitude : magnitude);
        return "";
    }
    // Quote the rest of the word so the player can find it in the file.
    while (ch != eof && !is_space(ch) && shown.size() < MAX_SHOWN_CHARS) {
        shown += static_cast<char>(ch);
        ch = in.snextc();
    }
    if (ch != eof && !is_space(ch)) shown += "...";
    // The bytes quoted may be anything (a NUL, a terminal's escape sequence): quoted as
    // printable text, so the message survives the screen and the terminal intact.
    // Built up piece by piece: one long sum of strings trips a false alarm of GCC 12's
    // -Wrestrict at -O3.
    std::string message = "\"";
    message += printable(shown);
    message += "\" is not an integer";
    if (too_large) message += " (out of range)";
    return message;
}

std::string record_prefix(int k) { return "record " + std::to_string(k) + ": "; }

std::string at(int row, int col) { return "row " + std::to_string(row) + ", column " + std::to_string(col); }

// The checks one record allows on its own: the cell is in the grid, the flags are 0 or 1.
std::string check_record(const board_record& r, int k) {
    if (r.row < 0 || r.row >= ROWS)
        return record_prefix(k) + "row " + std::to_string(r.row) + " is outside 0.." +
               std::to_string(ROWS - 1);
    if (r.col < 0 || r.col >= COLS)
        return record_prefix(k) + "column " + std::to_string(r.col) + " is outside 0.." +
               std::to_string(COLS - 1);
    if (r.hit != 0 && r.hit != 1)
        return record_prefix(k) + "touched flag is " + std::to_string(r.hit) + ", must be 0 or 1";
    for (int d = 1; d <= 8; ++d)
        if (r.flag[d] != 0 && r.flag[d] != 1)
            return record_prefix(k) + "flag of direction " + std::to_string(d) + " is " +
                   std::to_string(r.flag[d]) + ", must be 0 or 1";
    return "";
}

// The checks over the board the records give: every point of play has a record (the last
// one for a cell is the one that counts) at its own position, both ends of a segment
// agree, ways out of play are closed, goal points are untouched.
std::string check_points_of_play(const board_records& recs) {
    int last[ROWS][COLS];  // index of the record that a cell ends up with, -1 for none
    for (auto& row : last)
        for (int& k : row) k = -1;
    for (int k = 0; k < BOARD_RECORDS; ++k) last[recs[k].row][recs[k].col] = k;

    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c)
            if (is_point_of_play(r, c) && last[r][c] < 0)
                return "no record for the point of play at " + at(r, c);

    for (int r = 0; r < ROWS; ++r)
        for (int c = 0; c < COLS; ++c) {
            if (!is_point_of_play(r, c)) continue;
            const int k = last[r][c];
            const board_record& p = recs[k];
            const std::string prefix = record_prefix(k + 1) + at(r, c);
            if (p.x != CELL * c || p.y != CELL * r)
                return prefix + " is at pixel (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                       "), must be at (" + std::to_string(CELL * c) + ", " + std::to_string(CELL * r) + ")";
            if ((r == TOP_GOAL_ROW || r == BOTTOM_GOAL_ROW) && p.hit != 0)
                return prefix + " is a goal point and must not be touched";
            for (int d = 1; d <= 8; ++d) {
                const int nr = r + dl[d], nc = c + dc[d];
                if (!is_point_of_play(nr, nc)) {
                    if (p.flag[d] != 1)
                        return prefix + ": direction " + std::to_string(d) +
                               " leads out of play and must be closed";
                    continue;
                }
                const int nk = last[nr][nc];
                if (p.flag[d] != recs[nk].flag[opposite(d)])
                    return prefix + ": direction " + std::to_string(d) + " is " +
                           (p.flag[d] ? "closed" : "open") + " here but " + (p.flag[d] ? "open" : "closed") +
                           " at the other end, " + at(nr, nc) + " (record " + std::to_string(nk + 1) + ")";
            }
        }
    return "";
}

}  // namespace

std::string parse_board_file(std::istream& in, board_records& out) {
    std::streambuf* buf = in.rdbuf();
    if (buf == nullptr || !in.good()) return "the file cannot be read";
    for (int k = 0; k < BOARD_RECORDS; ++k) {
        int numbers[RECORD_NUMBERS];
        for (int n = 0; n < RECORD_NUMBERS; ++n) {
            bool at_end = false;
            std::string bad = read_integer(*buf, numbers[n], at_end);
            if (at_end) {
                if (k == 0 && n == 0) return "the file holds no numbers; it needs 123 records of 13";
                return record_prefix(k + 1) + "the file ends after " + std::to_string(n) +
                       " of its 13 numbers; it needs 123 records";
            }
            if (!bad.empty()) return record_prefix(k + 1) + "number " + std::to_string(n + 1) + " " + bad;
        }
        board_record& r = out[k];
        r.row = numbers[0];
        r.col = numbers[1];
        r.hit = numbers[2];
        r.x = numbers[3];
        r.y = numbers[4];
        r.flag[0] = 0;
        for (int d = 1; d <= 8; ++d) r.flag[d] = numbers[4 + d];
        std::string bad = check_record(r, k + 1);
        if (!bad.empty()) return bad;
    }
    return check_points_of_play(out);
}

std::string printable(const std::string& text) {
    static const char HEX[] = "0123456789abcdef";
    std::string out;
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
            out += ch;
        } else if (byte == '\\') {
            out += "\\\\";
        } else {
            out += "\\x";
            out += HEX[byte >> 4];
            out += HEX[byte & 0xf];
        }
    }
    return out;
}

void apply_board_records(const board_records& records) {
    for (const board_record& r : records) {
        punct& p = v[r.row][r.col];
        p.setX(r.x);
        p.setY(r.y);
        p.setHIT(r.hit);
        for (int d = 1; d <= 8; ++d) p.setV(r.flag[d], d);
    }
}
