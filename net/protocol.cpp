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
// at either end, two spaces in a row, or a byte other than a printable ASCII letter, digit,
// hyphen or plus (a rating change's sign), so that no control byte, no UTF-8 and no padding
// ever reaches the fields. Every field is checked again against its own form.
std::optional<std::vector<std::string_view>> words_of(std::string_view text) {
    // Bounding the length first keeps the loop short for an oversized message. After a success the
    // result holds at least one word, so callers may read w[0] without checking.
    if (text.empty() || text.size() > MAX_MESSAGE) return std::nullopt;
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // The loop goes one step past the last byte so that the end of the text closes the last word
    // just as a space does. With a trailing space, that extra step finds i equal to start and
    // refuses the message.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ') {
            if (i == start) return std::nullopt;  // an empty word: stray space
            // The words are views into the caller's text, not copies, so they must not outlive its
            // buffer.
            words.push_back(text.substr(start, i - start));
            start = i + 1;
            continue;
        }
        char c = text[i];
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '+';
        if (!allowed) return std::nullopt;
    }
    return words;
}

// Matches the exact lower-case word. "-" gives nothing, so a notice that may lack a side has to
// handle that case itself, as "end" does.
std::optional<side> side_of(std::string_view word) {
    if (word == "top") return TOP_SIDE;
    if (word == "bottom") return BOTTOM_SIDE;
    return std::nullopt;
}

// Every side but TOP_SIDE is written "bottom", NO_SIDE included, so callers must have a real side
// in hand.
std::string_view side_word(side s) { return s == TOP_SIDE ? "top" : "bottom"; }

// Read in both directions: find_word goes from word to value, refusal_word from value to word. A
// new refusal needs its row here and the array's size raised with it; a size larger than the rows
// would leave entries with an empty word.
constexpr std::array<std::pair<refusal, std::string_view>, 18> REFUSALS{{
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
    {refusal::bad_name, "bad-name"},
    {refusal::bad_key, "bad-key"},
    {refusal::not_identified, "not-identified"},
    {refusal::in_match, "in-match"},
    {refusal::queued, "queued"},
    {refusal::no_match, "no-match"},
}};

// Serves both directions like REFUSALS. "expired" stands here with the others, but parse_past
// refuses it and the "end" notice treats it apart, because it has no winner.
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
    // Testing the first digit for '0' also refuses "0" itself, so the result is at least 1. Five
    // digits reach 99999 at most, which fits an int, and the bound after the loop then cuts that
    // to 86400.
    if (word.empty() || word.size() > 5 || word[0] == '0') return std::nullopt;
    int n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > MAX_COUNTDOWN_SECONDS) return std::nullopt;
    return n;
}

// A count written in decimal, 0..most, without a leading zero ("0" itself is one).
std::optional<long> count_of(std::string_view word, long most) {
    // Nine digits reach 999999999 at most, which fits even a 32-bit long, so the sum below cannot
    // overflow. "0" passes, while "07" is refused, which leaves one spelling for each number.
    if (word.empty() || word.size() > 9 || (word[0] == '0' && word.size() > 1)) return std::nullopt;
    long n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // Each caller gives its own limit: with most at 9999, "9999" is read and "10000" is refused.
    if (n > most) return std::nullopt;
    return n;
}

// A moment in seconds since 1970, written in decimal, 0..MAX_ENDED without a leading zero.
std::optional<std::int64_t> moment_of(std::string_view word) {
    // Ten digits reach 9999999999, which is MAX_ENDED itself and too large for 32 bits, hence the
    // 64-bit sum.
    if (word.empty() || word.size() > 10 || (word[0] == '0' && word.size() > 1)) return std::nullopt;
    std::int64_t n = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > MAX_ENDED) return std::nullopt;
    return n;
}

// A rating change: a sign always ("+0" for none, never "-0"), then a count to MAX_RATING.
std::optional<int> change_of(std::string_view word) {
    // The sign is required, so "12" is refused, and so is a sign alone. The digits then follow
    // count_of's rules: "+12" gives 12, "-7" gives -7, and "+07" or "+-7" gives nothing.
    if (word.size() < 2 || (word[0] != '+' && word[0] != '-')) return std::nullopt;
    auto n = count_of(word.substr(1), MAX_RATING);
    if (!n || (word[0] == '-' && *n == 0)) return std::nullopt;
    return static_cast<int>(word[0] == '-' ? -*n : *n);
}

// The change written as change_of reads it.
std::string change_word(int change) {
    // Zero takes the plus sign and becomes "+0", since change_of refuses "-0". The digits are
    // written from the positive value so that the sign appears once.
    std::string word = change < 0 ? "-" : "+";
    return word += std::to_string(change < 0 ? -change : change);
}

// A message whose last field is a name: its first `count` words, and the rest of the text
// after the space that follows them. Nothing when there are not that many spaces.
std::optional<std::pair<std::string_view, std::string_view>> split_at_name(std::string_view text, int count) {
    // The length is checked here on the whole text, because callers pass just the head to words_of
    // and the name would otherwise go unmeasured.
    if (text.size() > MAX_MESSAGE) return std::nullopt;
    std::size_t at = 0;
    // Each pass moves just past the next space. For "leader 1 1800 20 Ann Lee" and a count of 4,
    // the head is "leader 1 1800 20" and the rest "Ann Lee", its inner space kept. A doubled space
    // leaves an empty word in the head or a leading space in the name, and the callers' checks
    // refuse both.
    for (int i = 0; i < count; ++i) {
        at = text.find(' ', at);
        if (at == std::string_view::npos) return std::nullopt;
        ++at;
    }
    // count must be at least 1: with 0, at would still be 0 and at - 1 would wrap round. The rest
    // may be empty when the text ends at that space, which is_player_name then refuses.
    return std::pair{text.substr(0, at - 1), text.substr(at)};
}

// True when the text's first word is this one, followed by a space.
bool starts_with_word(std::string_view text, std::string_view word) {
    // The strict size comparison makes the byte after the word exist before it is read. Requiring
    // a space there keeps "paired-on" from being taken for "paired".
    return text.size() > word.size() && text.substr(0, word.size()) == word && text[word.size()] == ' ';
}

// Looks a word up in either table by a plain scan, comparing bytes exactly, so "Goal" is not
// found.
template <typename E, std::size_t N>
std::optional<E> find_word(const std::array<std::pair<E, std::string_view>, N>& table,
                           std::string_view word) {
    for (const auto& [value, text] : table)
        if (text == word) return value;
    return std::nullopt;
}

}  // namespace

// The length is exact and lower-case letters are not folded, so a code typed by hand must be put
// in upper case before it gets here.
bool is_room_code(std::string_view s) {
    if (s.size() != ROOM_CODE_LENGTH) return false;
    for (char c : s)
        if (ROOM_CODE_LETTERS.find(c) == std::string_view::npos) return false;
    return true;
}

// Upper-case digits are refused, so a token has a single spelling and can be compared as plain
// text.
bool is_token(std::string_view s) {
    if (s.size() != TOKEN_LENGTH) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Leans on is_token for the digits, which also checks TOKEN_LENGTH. The two lengths are both 32;
// if one changed alone, no key would pass.
bool is_player_key(std::string_view s) { return s.size() == PLAYER_KEY_LENGTH && is_token(s); }

bool is_player_name(std::string_view s) {
    // The length test comes first because front() and back() need a name that is not empty.
    if (s.size() < MIN_NAME_LENGTH || s.size() > MAX_NAME_LENGTH) return false;
    if (s.front() == ' ' || s.back() == ' ') return false;
    // A byte above 0x7f is refused whether char is signed or not: it is negative, and so below
    // 0x20, in the one case, and above 0x7e in the other. Spaces inside the name pass.
    for (char c : s)
        if (c < 0x20 || c > 0x7e) return false;
    return true;
}

std::string_view refusal_word(refusal r) {
    for (const auto& [value, text] : REFUSALS)
        if (value == r) return text;
    // Reached only for a value without a row in REFUSALS. The answer is still a word that
    // parse_notice can read.
    return "malformed";
}

std::string_view end_reason_word(end_reason r) {
    for (const auto& [value, text] : END_REASONS)
        if (value == r) return text;
    return "goal";
}

// One digit is one step, so "3418" gives 3, 4, 1, 8. This checks form alone: whether the steps
// make a legal turn on the board is not decided here.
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

// Each step must be 1..8, which is not checked here; a larger value would come out as a byte that
// parse_turn_steps refuses.
std::string format_turn_steps(const turn_steps& steps) {
    std::string s;
    s.reserve(steps.size());
    for (int d : steps) s.push_back(static_cast<char>('0' + d));
    return s;
}

std::optional<request> parse_request(std::string_view text) {
    if (starts_with_word(text, "player")) {
        // The name is the rest of the line and may hold spaces and punctuation.
        auto parts = split_at_name(text, 2);
        // The "player" request is handled before the general split because words_of would refuse a
        // name's punctuation and would cut the name at its spaces.
        if (!parts) return std::nullopt;
        auto head = words_of(parts->first);
        // The word count is tested before the key is read by its index. Either fault gives the
        // same empty result; why_unparsed tells them apart.
        if (!head || head->size() != 2 || !is_player_key((*head)[1]) || !is_player_name(parts->second))
            return std::nullopt;
        request r;
        r.kind = request_kind::player;
        // The views are copied into the request's own strings, so the request stays valid after
        // the text is gone.
        r.key = (*head)[1];
        r.name = parts->second;
        return r;
    }
    auto words = words_of(text);
    if (!words) return std::nullopt;
    const auto& w = *words;
    request r;
    // The word count is part of each condition, so "create now" matches no branch and falls to the
    // final refusal. A badly formed code or token ends there too.
    if (w[0] == "create" && w.size() == 1) {
        r.kind = request_kind::create;
    } else if (w[0] == "resign" && w.size() == 1) {
        r.kind = request_kind::resign;
    } else if (w[0] == "queue" && w.size() == 1) {
        r.kind = request_kind::queue;
    } else if (w[0] == "unqueue" && w.size() == 1) {
        r.kind = request_kind::unqueue;
    } else if (w[0] == "leaderboard" && w.size() == 1) {
        r.kind = request_kind::leaderboard;
    } else if (w[0] == "history" && w.size() == 1) {
        r.kind = request_kind::history;
    } else if (w[0] == "replay" && w.size() == 2) {
        auto match = count_of(w[1], MAX_COUNT);
        // Match numbers start at 1, so the 0 that count_of accepts is refused here.
        if (!match || *match == 0) return std::nullopt;
        r.kind = request_kind::replay;
        r.match = *match;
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

// Meant for a text parse_request has already refused: it does not look for success, and a valid
// "player" request would get bad_name.
refusal why_unparsed(std::string_view text) {
    if (!starts_with_word(text, "player") || text.size() > MAX_MESSAGE) return refusal::malformed;
    // Skips the six letters of "player" and the space that starts_with_word has confirmed. Without
    // a second space, the key is all that remains.
    std::string_view rest = text.substr(7);
    std::string_view key = rest.substr(0, rest.find(' '));
    // The key is judged first, so when key and name are both wrong the answer is bad_key. A good
    // key with no name after it gives bad_name.
    if (!is_player_key(key)) return refusal::bad_key;
    return refusal::bad_name;
}

// Writes the fields as they are, without checks. The text reads back through parse_request only
// when the fields that belong to r.kind are already valid.
std::string format_request(const request& r) {
    switch (r.kind) {
    case request_kind::player: return "player " + r.key + " " + r.name;
    case request_kind::queue: return "queue";
    case request_kind::unqueue: return "unqueue";
    case request_kind::leaderboard: return "leaderboard";
    case request_kind::history: return "history";
    case request_kind::replay: return "replay " + std::to_string(r.match);
    case request_kind::create: return "create";
    case request_kind::resign: return "resign";
    case request_kind::join: return "join " + r.code;
    case request_kind::rejoin: return "rejoin " + r.token;
    case request_kind::turn: return "turn " + format_turn_steps(r.steps);
    }
    return "create";
}

namespace {

// A "past" notice: nine words, then the opponent's name or "-". A friend match has no
// rating; a rated one has both its rating and change, or neither ("-" for each).
std::optional<notice> parse_past(std::string_view text) {
    // For example "past 12 1700000000 top won goal rated 1512 +12 Ann Lee": the first nine words
    // end at "+12" and the name is "Ann Lee".
    auto parts = split_at_name(text, 9);
    // "-" cannot be mistaken for a real name, since a name has at least MIN_NAME_LENGTH
    // characters.
    if (!parts || (parts->second != "-" && !is_player_name(parts->second))) return std::nullopt;
    auto head = words_of(parts->first);
    if (!head || head->size() != 9) return std::nullopt;
    const auto& w = *head;
    auto match = count_of(w[1], MAX_COUNT);
    auto ended = moment_of(w[2]);
    auto who = side_of(w[3]);
    auto reason = find_word(END_REASONS, w[5]);
    // An expired room had no second player and no result, so it cannot be a finished match. An
    // ended of 0 is accepted, as it stands for a moment not kept.
    if (!match || *match == 0 || !ended || !who || (w[4] != "won" && w[4] != "lost") || !reason ||
        *reason == end_reason::expired || (w[6] != "rated" && w[6] != "friend"))
        return std::nullopt;
    notice n;
    n.kind = notice_kind::past;
    n.match = *match;
    n.ended = *ended;
    n.who = *who;
    n.won = w[4] == "won";
    n.reason = *reason;
    n.rated_match = w[6] == "rated";
    // Entered when either field is something other than "-", and then both must parse. "1512 -" is
    // therefore refused, while "- -" leaves rating_known false even for a rated match.
    if (w[7] != "-" || w[8] != "-") {
        auto rating = count_of(w[7], MAX_RATING);
        auto change = change_of(w[8]);
        if (!n.rated_match || !rating || !change) return std::nullopt;
        n.rating_known = true;
        n.rating = static_cast<int>(*rating);
        n.change = *change;
    }
    // The name stays empty for "-", which format_notice turns back into "-".
    if (parts->second != "-") n.name = parts->second;
    return n;
}

}  // namespace

std::optional<notice> parse_notice(std::string_view text) {
    if (starts_with_word(text, "past")) return parse_past(text);
    // The notices that end in a name: their other fields are words as everywhere else.
    if (starts_with_word(text, "paired-on")) {
        // As "paired", after the letter of the instance that hosts the match.
        auto parts = split_at_name(text, 5);
        // The name is checked here, apart from the five words before it, because it alone may hold
        // spaces and punctuation.
        if (!parts || !is_player_name(parts->second)) return std::nullopt;
        auto head = words_of(parts->first);
        if (!head || head->size() != 5) return std::nullopt;
        const auto& w = *head;
        auto who = side_of(w[2]);
        auto rating = count_of(w[4], MAX_RATING);
        // The size test must come before w[1][0] is read. The instance's letter is held to the
        // alphabet of room codes, so "I" or a lower-case letter is refused.
        if (w[1].size() != 1 || ROOM_CODE_LETTERS.find(w[1][0]) == std::string_view::npos || !who ||
            !is_token(w[3]) || !rating)
            return std::nullopt;
        notice n;
        n.kind = notice_kind::paired_on;
        n.shard = w[1][0];
        n.who = *who;
        n.token = w[3];
        n.rating = static_cast<int>(*rating);
        n.name = parts->second;
        return n;
    }
    if (starts_with_word(text, "paired") || starts_with_word(text, "leader")) {
        // Both notices have four words before the name, so they share the split and the name
        // check; the fields in between are read differently below.
        auto parts = split_at_name(text, 4);
        if (!parts || !is_player_name(parts->second)) return std::nullopt;
        auto head = words_of(parts->first);
        if (!head || head->size() != 4) return std::nullopt;
        const auto& w = *head;
        notice n;
        n.name = parts->second;
        if (w[0] == "paired") {
            auto who = side_of(w[1]);
            auto rating = count_of(w[3], MAX_RATING);
            if (!who || !is_token(w[2]) || !rating) return std::nullopt;
            n.kind = notice_kind::paired;
            n.who = *who;
            n.token = w[2];
            n.rating = static_cast<int>(*rating);
        } else {
            auto place = count_of(w[1], MAX_COUNT);
            auto rating = count_of(w[2], MAX_RATING);
            auto games = count_of(w[3], MAX_COUNT);
            // A listed leader has a place from 1 up. The "place" notice further down accepts 0,
            // for a player without a rated match.
            if (!place || *place == 0 || !rating || !games) return std::nullopt;
            n.kind = notice_kind::leader;
            n.place = *place;
            n.rating = static_cast<int>(*rating);
            n.games = *games;
        }
        return n;
    }
    // From here on the whole message must be plain words. A "paired" or "leader" without a
    // following space also lands here, and no branch below takes it.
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
    } else if ((head == "state" || head == "turns") && w.size() >= 2 && w.size() - 2 <= MAX_TURN_STEPS) {
        // A side and the turns so far, or a past match's number and all its turns.
        if (head == "state") {
            auto who = side_of(w[1]);
            if (!who) return std::nullopt;
            n.kind = notice_kind::state;
            n.who = *who;
        } else {
            auto match = count_of(w[1], MAX_COUNT);
            if (!match || *match == 0) return std::nullopt;
            n.kind = notice_kind::turns;
            n.match = *match;
        }
        // parse_turn_steps bounds each turn alone, so the sum over all turns needs its own limit:
        // two turns of 300 steps each pass singly but make 600, above 584. With no turns at all
        // the loop is skipped and the list stays empty, which is valid.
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
        // Reason and side must agree: "end - expired" is read with NO_SIDE, "end top expired"
        // fails the test for "-", and "end - goal" fails in side_of.
        const bool no_result = *reason == end_reason::expired;
        auto who = no_result ? std::optional<side>(NO_SIDE) : side_of(w[1]);
        if (!who || (no_result && w[1] != "-")) return std::nullopt;
        n.kind = notice_kind::end;
        n.who = *who;
        n.reason = *reason;
    } else if ((head == "rating" || head == "waiting" || head == "place") && w.size() == 3) {
        // Two counts: a rating and games, players online and waiting, a place and a rating.
        auto first = count_of(w[1], head == "rating" ? MAX_RATING : MAX_COUNT);
        // Only "place" has a rating as its second number, so it alone gets the lower limit there;
        // for "rating" the rating comes first.
        auto second = count_of(w[2], head == "place" ? MAX_RATING : MAX_COUNT);
        if (!first || !second) return std::nullopt;
        if (head == "rating") {
            n.kind = notice_kind::rating;
            n.rating = static_cast<int>(*first);
            n.games = *second;
        } else if (head == "waiting") {
            n.kind = notice_kind::waiting;
            n.online = *first;
            n.waiting = *second;
        } else {
            n.kind = notice_kind::place;
            n.place = *first;
            n.rating = static_cast<int>(*second);
        }
    } else if (head == "rated" && w.size() == 3) {
        auto rating = count_of(w[1], MAX_RATING);
        auto change = change_of(w[2]);
        if (!rating || !change) return std::nullopt;
        n.kind = notice_kind::rated;
        n.rating = static_cast<int>(*rating);
        n.change = *change;
    } else if (head == "waiting-long" && w.size() == 1) {
        n.kind = notice_kind::waiting_long;
    } else if (head == "unqueued" && w.size() == 1) {
        n.kind = notice_kind::unqueued;
    } else if (head == "leaders-end" && w.size() == 1) {
        n.kind = notice_kind::leaders_end;
    } else if (head == "history-end" && w.size() == 1) {
        n.kind = notice_kind::history_end;
    } else if (head == "refused" && w.size() == 2) {
        auto why = find_word(REFUSALS, w[1]);
        if (!why) return std::nullopt;
        n.kind = notice_kind::refused;
        n.why = *why;
    } else {
        return std::nullopt;
    }
    // Only the fields of the notice's own kind have been set. The others keep their defaults, so
    // read n.kind before using them.
    return n;
}

// The fields are trusted to be in range for the kind. A new kind needs a case here and a branch in
// parse_notice that agree on the order of the words.
std::string format_notice(const notice& n) {
    switch (n.kind) {
    case notice_kind::created: return "created " + n.code + " " + n.token;
    case notice_kind::joined: return "joined " + n.token;
    case notice_kind::start: return "start";
    case notice_kind::state: {
        std::string s = "state ";
        s += side_word(n.who);
        // The space goes before each turn, so a list without turns leaves no trailing space for
        // words_of to refuse. An empty turn inside the list would leave two spaces in a row, or
        // one at the end, and make the message unreadable.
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
        // Must come before the line that writes the side: side_word would turn NO_SIDE into
        // "bottom", which parse_notice refuses beside "expired".
        if (n.reason == end_reason::expired) return "end - expired";
        return "end " + std::string(side_word(n.who)) + " " + std::string(end_reason_word(n.reason));
    case notice_kind::refused: return "refused " + std::string(refusal_word(n.why));
    case notice_kind::rating: return "rating " + std::to_string(n.rating) + " " + std::to_string(n.games);
    case notice_kind::waiting: return "waiting " + std::to_string(n.online) + " " + std::to_string(n.waiting);
    case notice_kind::waiting_long: return "waiting-long";
    case notice_kind::unqueued: return "unqueued";
    case notice_kind::paired:
        return "paired " + std::string(side_word(n.who)) + " " + n.token + " " + std::to_string(n.rating) +
               " " + n.name;
    case notice_kind::paired_on:
        // The letter is made into a string of one character first, because adding a char to the
        // literal would move its pointer instead of joining text.
        return "paired-on " + std::string(1, n.shard) + " " + std::string(side_word(n.who)) + " " + n.token +
               " " + std::to_string(n.rating) + " " + n.name;
    case notice_kind::rated: return "rated " + std::to_string(n.rating) + " " + change_word(n.change);
    case notice_kind::leader:
        return "leader " + std::to_string(n.place) + " " + std::to_string(n.rating) + " " +
               std::to_string(n.games) + " " + n.name;
    case notice_kind::place: return "place " + std::to_string(n.place) + " " + std::to_string(n.rating);
    case notice_kind::leaders_end: return "leaders-end";
    case notice_kind::past:
        // Rating and change are written together or as "- -", the two forms parse_past accepts. It
        // refuses numbers after "friend", so rating_known must be false when rated_match is.
        return "past " + std::to_string(n.match) + " " + std::to_string(n.ended) + " " +
               std::string(side_word(n.who)) + (n.won ? " won " : " lost ") +
               std::string(end_reason_word(n.reason)) + (n.rated_match ? " rated " : " friend ") +
               (n.rating_known ? std::to_string(n.rating) + " " + change_word(n.change) : "- -") + " " +
               (n.name.empty() ? "-" : n.name);
    case notice_kind::history_end: return "history-end";
    case notice_kind::turns: {
        std::string s = "turns " + std::to_string(n.match);
        for (const auto& t : n.turns) {
            s += ' ';
            s += format_turn_steps(t);
        }
        return s;
    }
    }
    // Reached only when kind holds a value outside the enumeration, since each notice_kind has its
    // case above.
    return "start";
}

}  // namespace net
