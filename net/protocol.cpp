// Reading and writing the messages of an online match. Every check is made before anything
// is kept, so a message is either read whole or refused.
#include "net/protocol.h"

#include <array>
#include <utility>

#include "rules/geometry.h"

// A turn uses each segment of the grid once at most: the bound on its steps is the grid's.
static_assert(net::MAX_TURN_STEPS == static_cast<std::size_t>(GRID_SEGMENTS));

namespace net {
namespace {

// The words of a message: split at single spaces. Nothing for an empty message, a space
// at either end, two spaces in a row, or a byte other than a printable ASCII letter, digit
// or hyphen, so that no control byte, no UTF-8 and no padding ever reaches the fields.
std::optional<std::vector<std::string_view>> words_of(std::string_view text) {
    if (text.empty() || text.size() > MAX_MESSAGE) return std::nullopt;
    std::vector<std::string_view> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            if (i == start) return std::nullopt;  // an empty word: stray space
            words.push_back(text.substr(start, i - start));
            start = i + 1;
            continue;
        }
        char c = text[i];
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return std::nullopt;
    }
    return words;
}

std::optional<side> side_of(std::string_view word) {
    if (word == "top") return TOP_SIDE;
    if (word == "bottom") return BOTTOM_SIDE;
    return std::nullopt;
}

std::string_view side_word(side s) { return s == TOP_SIDE ? "top" : "bottom"; }

constexpr std::array<std::pair<refusal, std::string_view>, 12> REFUSALS{{
    {refusal::malformed, "malformed"},
    {refusal::no_room, "no-room"},
    {refusal::room_full, "room-full"},
    {refusal::bad_token, "bad-token"},
    {refusal::not_in_match, "not-in-match"},
    {refusal::already_in, "already-in"},
    {refusal::not_your_turn, "not-your-turn"},
    {refusal::illegal_turn, "illegal-turn"},
    {refusal::match_over, "match-over"},
    {refusal::slow_down, "slow-down"},
    {refusal::busy, "busy"},
    {refusal::unavailable, "unavailable"},
}};

constexpr std::array<std::pair<end_reason, std::string_view>, 6> END_REASONS{{
    {end_reason::goal, "goal"},
    {end_reason::lock, "lock"},
    {end_reason::stuck, "stuck"},
    {end_reason::resign, "resign"},
    {end_reason::forfeit, "forfeit"},
    {end_reason::expired, "expired"},
}};

// A count of seconds written in decimal, 1..MAX_COUNTDOWN_SECONDS without a leading zero.
std::optional<int> seconds_of(std::string_view word) {
    if (word.empty() || word.size() > 5 || word[0] == '0') return std::nullopt;
    int n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > MAX_COUNTDOWN_SECONDS) return std::nullopt;
    return n;
}

template <typename E, std::size_t N>
std::optional<E> find_word(const std::array<std::pair<E, std::string_view>, N>& table,
                           std::string_view word) {
    for (const auto& [value, text] : table)
        if (text == word) return value;
    return std::nullopt;
}

}  // namespace

bool is_room_code(std::string_view s) {
    if (s.size() != ROOM_CODE_LENGTH) return false;
    for (char c : s)
        if (ROOM_CODE_LETTERS.find(c) == std::string_view::npos) return false;
    return true;
}

bool is_token(std::string_view s) {
    if (s.size() != TOKEN_LENGTH) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string_view refusal_word(refusal r) {
    for (const auto& [value, text] : REFUSALS)
        if (value == r) return text;
    return "malformed";
}

std::string_view end_reason_word(end_reason r) {
    for (const auto& [value, text] : END_REASONS)
        if (value == r) return text;
    return "goal";
}

std::optional<turn_steps> parse_turn_steps(std::string_view digits) {
    if (digits.empty() || digits.size() > MAX_TURN_STEPS) return std::nullopt;
    turn_steps steps;
    steps.reserve(digits.size());
    for (char c : digits) {
        if (c < '1' || c > '8') return std::nullopt;
        steps.push_back(c - '0');
    }
    return steps;
}

std::string format_turn_steps(const turn_steps& steps) {
    std::string s;
    s.reserve(steps.size());
    for (int d : steps) s.push_back(static_cast<char>('0' + d));
    return s;
}

std::optional<request> parse_request(std::string_view text) {
    auto words = words_of(text);
    if (!words) return std::nullopt;
    const auto& w = *words;
    request r;
    if (w[0] == "create" && w.size() == 1) {
        r.kind = request_kind::create;
    } else if (w[0] == "resign" && w.size() == 1) {
        r.kind = request_kind::resign;
    } else if (w[0] == "join" && w.size() == 2 && is_room_code(w[1])) {
        r.kind = request_kind::join;
        r.code = w[1];
    } else if (w[0] == "rejoin" && w.size() == 2 && is_token(w[1])) {
        r.kind = request_kind::rejoin;
        r.token = w[1];
    } else if (w[0] == "turn" && w.size() == 2) {
        auto steps = parse_turn_steps(w[1]);
        if (!steps) return std::nullopt;
        r.kind = request_kind::turn;
        r.steps = std::move(*steps);
    } else {
        return std::nullopt;
    }
    return r;
}

std::string format_request(const request& r) {
    switch (r.kind) {
    case request_kind::create: return "create";
    case request_kind::resign: return "resign";
    case request_kind::join: return "join " + r.code;
    case request_kind::rejoin: return "rejoin " + r.token;
    case request_kind::turn: return "turn " + format_turn_steps(r.steps);
    }
    return "create";
}

std::optional<notice> parse_notice(std::string_view text) {
    auto words = words_of(text);
    if (!words) return std::nullopt;
    const auto& w = *words;
    notice n;
    std::string_view head = w[0];
    if (head == "created" && w.size() == 3 && is_room_code(w[1]) && is_token(w[2])) {
        n.kind = notice_kind::created;
        n.code = w[1];
        n.token = w[2];
    } else if (head == "joined" && w.size() == 2 && is_token(w[1])) {
        n.kind = notice_kind::joined;
        n.token = w[1];
    } else if (head == "start" && w.size() == 1) {
        n.kind = notice_kind::start;
    } else if (head == "state" && w.size() >= 2 && w.size() - 2 <= MAX_TURN_STEPS) {
        auto who = side_of(w[1]);
        if (!who) return std::nullopt;
        n.kind = notice_kind::state;
        n.who = *who;
        std::size_t total = 0;
        for (std::size_t i = 2; i < w.size(); ++i) {
            auto steps = parse_turn_steps(w[i]);
            if (!steps) return std::nullopt;
            total += steps->size();
            if (total > MAX_TURN_STEPS) return std::nullopt;  // more than every segment once
            n.turns.push_back(std::move(*steps));
        }
    } else if (head == "played" && w.size() == 3) {
        auto who = side_of(w[1]);
        auto steps = parse_turn_steps(w[2]);
        if (!who || !steps) return std::nullopt;
        n.kind = notice_kind::played;
        n.who = *who;
        n.steps = std::move(*steps);
    } else if ((head == "away" || head == "back") && w.size() == 2) {
        auto who = side_of(w[1]);
        if (!who) return std::nullopt;
        n.kind = head == "away" ? notice_kind::away : notice_kind::back;
        n.who = *who;
    } else if (head == "countdown" && w.size() == 3) {
        auto who = side_of(w[1]);
        auto seconds = seconds_of(w[2]);
        if (!who || !seconds) return std::nullopt;
        n.kind = notice_kind::countdown;
        n.who = *who;
        n.seconds = *seconds;
    } else if (head == "end" && w.size() == 3) {
        // A room that expired has no winner ("-"); every other end has one.
        auto reason = find_word(END_REASONS, w[2]);
        if (!reason) return std::nullopt;
        const bool no_result = *reason == end_reason::expired;
        auto who = no_result ? std::optional<side>(NO_SIDE) : side_of(w[1]);
        if (!who || (no_result && w[1] != "-")) return std::nullopt;
        n.kind = notice_kind::end;
        n.who = *who;
        n.reason = *reason;
    } else if (head == "refused" && w.size() == 2) {
        auto why = find_word(REFUSALS, w[1]);
        if (!why) return std::nullopt;
        n.kind = notice_kind::refused;
        n.why = *why;
    } else {
        return std::nullopt;
    }
    return n;
}

std::string format_notice(const notice& n) {
    switch (n.kind) {
    case notice_kind::created: return "created " + n.code + " " + n.token;
    case notice_kind::joined: return "joined " + n.token;
    case notice_kind::start: return "start";
    case notice_kind::state: {
        std::string s = "state ";
        s += side_word(n.who);
        for (const auto& t : n.turns) {
            s += ' ';
            s += format_turn_steps(t);
        }
        return s;
    }
    case notice_kind::played:
        return "played " + std::string(side_word(n.who)) + " " + format_turn_steps(n.steps);
    case notice_kind::away: return "away " + std::string(side_word(n.who));
    case notice_kind::back: return "back " + std::string(side_word(n.who));
    case notice_kind::countdown:
        return "countdown " + std::string(side_word(n.who)) + " " + std::to_string(n.seconds);
    case notice_kind::end:
        if (n.reason == end_reason::expired) return "end - expired";
        return "end " + std::string(side_word(n.who)) + " " + std::string(end_reason_word(n.reason));
    case notice_kind::refused: return "refused " + std::string(refusal_word(n.why));
    }
    return "start";
}

}  // namespace net
