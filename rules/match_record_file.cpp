// Reading and writing match records. Every turn read is played on a value board by the
// referee's play_turn, so a record that opens is a match the rules allow; when the referee
// refuses a turn, the steps are walked once more to say which step broke which rule.
#include "rules/match_record_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <span>

#include "rules/turn_rules.h"

namespace {

constexpr std::string_view PLAYERS_LINE = "players ";
constexpr std::string_view FIRST_LINE = "first ";
constexpr std::string_view END_LINE = "end ";

// The words of the players and of the ends, as the file spells them.
constexpr std::string_view TWO_PLAYERS_WORD = "two-players";
constexpr std::string_view AGAINST_COMPUTER_WORD = "against-computer";
constexpr std::string_view END_WORDS[] = {"goal", "lock", "stuck", "resign", "forfeit"};

std::string_view players_word(record_players p) {
    return p == record_players::two_players ? TWO_PLAYERS_WORD : AGAINST_COMPUTER_WORD;
}
std::string_view end_word(record_end e) { return END_WORDS[static_cast<int>(e)]; }
std::string_view side_word(side s) { return s == TOP_SIDE ? "top" : "bottom"; }

// The side that plays turn number i (from 0) when `first` plays turn 0.
side mover_of(std::size_t i, side first) { return i % 2 == 0 ? first : other_side(first); }

// The winner of a turn that left the ball locked. Between two players the side that locked
// it loses; against the computer the human loses either way: a lock the computer leaves
// counts against the human as its turn begins, as the match plays it.
side lock_winner(record_players players, side mover) {
    return players == record_players::against_computer ? BOTTOM_SIDE : other_side(mover);
}

// Which rule a turn the referee refused breaks, walked step by step on a copy of the board.
std::string broken_rule(const value_board& before, std::span<const int> steps) {
    static const value_board fresh = fresh_board();
    value_board b = before;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int d = steps[i];
        const std::string step = "step " + std::to_string(i + 1) + " (direction " + std::to_string(d) + ")";
        if (!step_open(b, d)) {
            value_board start = fresh;
            start.ball = b.ball;
            return step + (step_open(start, d) ? " runs along a segment already used"
                                               : " leaves the pitch or runs along its outline");
        }
        play_step(b, d);
        const bool last = i + 1 == steps.size();
        if (ball_locked(b) && !last) return step + " locks the ball, yet the turn goes on";
        if (!b.is_touched(b.ball) && !last)
            return step + " ends the turn on an untouched point, yet the turn goes on";
        if (last && b.is_touched(b.ball) && !ball_locked(b))
            return "the turn stops after " + step + " on a touched point, where it must go on";
    }
    return "not a legal turn";
}

// The lines of a text, without their line ends ("\n", or "\r\n" from another system).
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view l = text.substr(0, end);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

match_record_reading refuse(int line, std::string reason) {
    return {std::nullopt, {line, std::move(reason)}};
}

// A line of text quoted for a message, shortened when long.
std::string quoted(std::string_view l) {
    constexpr std::size_t SHOWN = 40;
    std::string q(l.substr(0, SHOWN));
    for (char& c : q)
        if (static_cast<unsigned char>(c) < ' ' || static_cast<unsigned char>(c) > '~') c = '?';
    return "'" + q + (l.size() > SHOWN ? "...'" : "'");
}

// The header's line: the format's name and its version.
record_error header_error(std::string_view l) {
    constexpr std::string_view NAME = "kalvora match record ";
    if (l.substr(0, NAME.size()) != NAME)
        return {1, "not a match record: the first line must be '" + std::string(RECORD_HEADER) + "', not " +
                       quoted(l)};
    return {1, "version " + quoted(l.substr(NAME.size())) + " is not one this game reads (it reads " +
                   std::string(RECORD_HEADER.substr(NAME.size())) + " and " +
                   std::string(RECORD_HEADER_2.substr(NAME.size())) + ")"};
}

// A turn line's steps: digits 1..8 only, or why not.
std::optional<std::vector<int>> turn_steps(std::string_view l, std::string& why) {
    std::vector<int> steps;
    for (std::size_t i = 0; i < l.size(); ++i) {
        const char c = l[i];
        if (c < '1' || c > '8') {
            why = "character " + std::to_string(i + 1) + " of the turn, " + quoted(l.substr(i, 1)) +
                  ", is not a direction 1..8";
            return std::nullopt;
        }
        steps.push_back(c - '0');
    }
    return steps;
}

// The end line's winner and how the match ended.
std::optional<record_end> end_named(std::string_view w) {
    for (int e = 0; e < static_cast<int>(std::size(END_WORDS)); ++e)
        if (END_WORDS[e] == w) return static_cast<record_end>(e);
    return std::nullopt;
}

}  // namespace

match_record_reading parse_match_record(std::string_view text) {
    // 1. The whole text: not empty, not too large, and no line too long.
    if (text.empty()) return refuse(1, "the file is empty");
    if (text.size() > RECORD_SIZE_LIMIT)
        return refuse(0, "the file is larger than " + std::to_string(RECORD_SIZE_LIMIT / 1024) + " KiB");
    const std::vector<std::string_view> lines = lines_of(text);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() > RECORD_LINE_LIMIT)
            return refuse(static_cast<int>(i + 1),
                          "the line is longer than " + std::to_string(RECORD_LINE_LIMIT) + " characters");

    // 2. The header, the players and, from version 2, the side that played first.
    const bool version_2 = lines[0] == RECORD_HEADER_2;
    if (lines[0] != RECORD_HEADER && !version_2) {
        const record_error e = header_error(lines[0]);
        return refuse(e.line, e.reason);
    }
    recorded_match m;
    if (lines.size() < 2) return refuse(2, "the record ends before its 'players' line");
    const std::string_view p = lines[1];
    if (p.substr(0, PLAYERS_LINE.size()) != PLAYERS_LINE)
        return refuse(2, "the second line must be 'players " + std::string(TWO_PLAYERS_WORD) +
                             "' or 'players " + std::string(AGAINST_COMPUTER_WORD) + "', not " + quoted(p));
    const std::string_view who = p.substr(PLAYERS_LINE.size());
    if (who == TWO_PLAYERS_WORD)
        m.players = record_players::two_players;
    else if (who == AGAINST_COMPUTER_WORD)
        m.players = record_players::against_computer;
    else
        return refuse(2, "unknown players " + quoted(who) + " (" + std::string(TWO_PLAYERS_WORD) + " or " +
                             std::string(AGAINST_COMPUTER_WORD) + ")");
    std::size_t i = 2;
    if (version_2) {
        if (lines.size() < 3) return refuse(3, "the record ends before its 'first' line");
        const std::string_view f = lines[2];
        const std::string_view who_first =
            f.substr(0, FIRST_LINE.size()) == FIRST_LINE ? f.substr(FIRST_LINE.size()) : std::string_view();
        if (who_first != "top" && who_first != "bottom")
            return refuse(3, "the third line must be 'first top' or 'first bottom', not " + quoted(f));
        m.first = who_first == "top" ? TOP_SIDE : BOTTOM_SIDE;
        i = 3;
    }

    // 3. The turns, each played by the referee from the board the one before left.
    value_board board = fresh_board();
    turn_result last{turn_verdict::goes_on, NO_SIDE};
    for (; i < lines.size() && lines[i].substr(0, END_LINE.size()) != END_LINE; ++i) {
        const int n = static_cast<int>(i + 1);
        if (lines[i].empty()) return refuse(n, "an empty line where a turn or the end line must stand");
        if (last.verdict != turn_verdict::goes_on)
            return refuse(n, "a turn after the match was decided by turn " + std::to_string(m.turns.size()));
        std::string why;
        const std::optional<std::vector<int>> steps = turn_steps(lines[i], why);
        if (!steps) return refuse(n, why);
        const side mover = mover_of(m.turns.size(), m.first);
        const value_board before = board;
        last = play_turn(board, mover, *steps);
        if (last.verdict == turn_verdict::illegal)
            return refuse(n, "turn " + std::to_string(m.turns.size() + 1) + " of " +
                                 std::string(side_word(mover)) + ": " + broken_rule(before, *steps));
        if (last.verdict == turn_verdict::lock) last.winner = lock_winner(m.players, mover);
        m.turns.push_back(*steps);
    }

    // 4. The end line: the winner and how the match ended, as the turns say.
    const int n = static_cast<int>(i + 1);
    if (i == lines.size()) return refuse(n, "the record ends without its end line ('end WINNER HOW')");
    const std::string_view rest = lines[i].substr(END_LINE.size());
    const std::size_t space = rest.find(' ');
    const std::string_view winner_word = rest.substr(0, space);
    const std::optional<record_end> how =
        space == std::string_view::npos ? std::nullopt : end_named(rest.substr(space + 1));
    if (winner_word != "top" && winner_word != "bottom")
        return refuse(n, "the winner " + quoted(winner_word) + " is neither 'top' nor 'bottom'");
    if (!how)
        return refuse(n, "how the match ended must be goal, lock, stuck, resign or forfeit, not " +
                             quoted(space == std::string_view::npos ? "" : rest.substr(space + 1)));
    m.winner = winner_word == "top" ? TOP_SIDE : BOTTOM_SIDE;
    m.end = *how;
    const bool decided = last.verdict != turn_verdict::goes_on;
    if (decided) {
        const record_end by = last.verdict == turn_verdict::goal ? record_end::goal : record_end::lock;
        if (m.end != by)
            return refuse(n, "the last turn ended the match by a " + std::string(end_word(by)) + ", not by " +
                                 std::string(end_word(m.end)));
        if (m.winner != last.winner)
            return refuse(n, "the last turn's " + std::string(end_word(by)) + " wins the match for " +
                                 std::string(side_word(last.winner)) + ", not " + std::string(winner_word));
    } else if (m.end == record_end::goal || m.end == record_end::lock) {
        return refuse(n, "the last turn ended with neither a goal nor a lock: the match was still on");
    } else if (m.end == record_end::stuck && m.winner == mover_of(m.turns.size(), m.first)) {
        return refuse(n, "a side that cannot finish its turn loses: the winner is " +
                             std::string(side_word(other_side(m.winner))));
    }
    if (i + 1 < lines.size()) return refuse(n + 1, "more after the end line: " + quoted(lines[i + 1]));
    return {m, {}};
}

std::string format_match_record(const recorded_match& m) {
    // Version 1 holds every match the top side started; only the others need version 2.
    const bool version_2 = m.first != TOP_SIDE;
    std::string text = std::string(version_2 ? RECORD_HEADER_2 : RECORD_HEADER) + "\n";
    text += std::string(PLAYERS_LINE) + std::string(players_word(m.players)) + "\n";
    if (version_2) text += std::string(FIRST_LINE) + std::string(side_word(m.first)) + "\n";
    for (const std::vector<int>& t : m.turns) {
        for (int d : t) text += static_cast<char>('0' + d);
        text += '\n';
    }
    text +=
        std::string(END_LINE) + std::string(side_word(m.winner)) + " " + std::string(end_word(m.end)) + "\n";
    return text;
}

match_record_reading read_match_record(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return refuse(0, std::string("cannot open it: ") + std::strerror(errno));
    std::string text(RECORD_SIZE_LIMIT + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return refuse(0, "cannot read it");
    text.resize(static_cast<std::size_t>(in.gcount()));
    return parse_match_record(text);
}

std::string write_match_record(const std::string& path, const recorded_match& m) {
    const std::string text = format_match_record(m), fresh = path + ".new";
    std::FILE* f = std::fopen(fresh.c_str(), "wb");
    if (f == nullptr) return "cannot write " + fresh + ": " + std::strerror(errno);
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) {
        const std::string why = std::strerror(errno);
        std::remove(fresh.c_str());
        return "cannot write " + fresh + ": " + why;
    }
    if (std::rename(fresh.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::remove(fresh.c_str());
        return "cannot rename " + fresh + " to " + path + ": " + why;
    }
    return "";
}

record_end end_of_turns(const std::vector<std::vector<int>>& turns, side first) {
    value_board board = fresh_board();
    turn_result r{turn_verdict::goes_on, NO_SIDE};
    for (std::size_t i = 0; i < turns.size() && r.verdict == turn_verdict::goes_on; ++i)
        r = play_turn(board, mover_of(i, first), turns[i]);
    if (r.verdict == turn_verdict::goal) return record_end::goal;
    if (r.verdict == turn_verdict::lock) return record_end::lock;
    return record_end::stuck;
}

std::string record_error_message(const std::string& path, const record_error& e) {
    return path + (e.line > 0 ? ":" + std::to_string(e.line) : std::string()) + ": " + e.reason;
}
