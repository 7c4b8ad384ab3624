// Fuzz target for the messages of an online match: any bytes, read both as a request (what
// the server reads from a player's game) and as a notice (what a game reads from the
// server). Whatever is read must be written back as exactly the same text, which reads
// back to the same message: the parsers accept one spelling of each message and keep
// every field. Nothing longer than MAX_MESSAGE is ever read. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/protocol.h"

namespace {

bool same_request(const net::request& a, const net::request& b) {
    return a.kind == b.kind && a.code == b.code && a.token == b.token && a.steps == b.steps &&
           a.key == b.key && a.name == b.name && a.match == b.match;
}

bool same_notice(const net::notice& a, const net::notice& b) {
    return a.kind == b.kind && a.code == b.code && a.token == b.token && a.who == b.who &&
           a.turns == b.turns && a.steps == b.steps && a.reason == b.reason && a.why == b.why &&
           a.seconds == b.seconds && a.rating == b.rating && a.games == b.games && a.online == b.online &&
           a.waiting == b.waiting && a.place == b.place && a.change == b.change && a.name == b.name &&
           a.match == b.match && a.ended == b.ended && a.won == b.won && a.rated_match == b.rated_match &&
           a.rating_known == b.rating_known;
}

[[noreturn]] void breach(const char* what, std::string_view text) {
    std::fprintf(stderr, "protocol_fuzz: %s (%zu bytes)\n", what, text.size());
    std::abort();
}

// A turn's steps are directions 1..8, at most one per segment of the grid.
void check_steps(const net::turn_steps& steps, std::string_view text) {
    if (steps.empty() || steps.size() > net::MAX_TURN_STEPS)
        breach("a turn of a wrong length was read", text);
    for (int d : steps)
        if (d < 1 || d > 8) breach("a step that is no direction was read", text);
}

void check_request(std::string_view text) {
    auto r = net::parse_request(text);
    if (!r) return;
    if (text.size() > net::MAX_MESSAGE) breach("a request over MAX_MESSAGE was read", text);
    if (r->kind == net::request_kind::join && !net::is_room_code(r->code))
        breach("a join without a code", text);
    if (r->kind == net::request_kind::rejoin && !net::is_token(r->token))
        breach("a rejoin without a token", text);
    if (r->kind == net::request_kind::turn) check_steps(r->steps, text);
    if (r->kind == net::request_kind::replay && (r->match < 1 || r->match > net::MAX_COUNT))
        breach("a replay of a match number out of its range", text);
    std::string written = net::format_request(*r);
    if (written != text) breach("a request was written back differently", text);
    auto again = net::parse_request(written);
    if (!again || !same_request(*r, *again)) breach("a written request did not read back the same", text);
}

void check_notice(std::string_view text) {
    auto n = net::parse_notice(text);
    if (!n) return;
    if (text.size() > net::MAX_MESSAGE) breach("a notice over MAX_MESSAGE was read", text);
    using net::notice_kind;
    // These notices name a side; an end names none only for a room that expired.
    const bool expired = n->kind == notice_kind::end && n->reason == net::end_reason::expired;
    const bool names_a_side = n->kind == notice_kind::state || n->kind == notice_kind::played ||
                              n->kind == notice_kind::away || n->kind == notice_kind::back ||
                              n->kind == notice_kind::countdown || n->kind == notice_kind::paired ||
                              n->kind == notice_kind::past || n->kind == notice_kind::paired_on ||
                              (n->kind == notice_kind::end && !expired);
    if (names_a_side && n->who != TOP_SIDE && n->who != BOTTOM_SIDE)
        breach("a notice naming no side was read", text);
    if (!names_a_side && !expired && n->who != NO_SIDE) breach("a notice without a side named one", text);
    if (expired && n->who != NO_SIDE) breach("an expired room's end named a winner", text);
    if (n->kind == notice_kind::played) check_steps(n->steps, text);
    if (n->kind == notice_kind::countdown && (n->seconds < 1 || n->seconds > net::MAX_COUNTDOWN_SECONDS))
        breach("a countdown out of its range was read", text);
    if ((n->kind == notice_kind::past || n->kind == notice_kind::turns) &&
        (n->match < 1 || n->match > net::MAX_COUNT))
        breach("a match number out of its range was read", text);
    if (n->kind == notice_kind::past &&
        (n->reason == net::end_reason::expired || (n->rating_known && !n->rated_match)))
        breach("a past match that cannot be was read", text);
    if (n->kind == notice_kind::state || n->kind == notice_kind::turns) {
        std::size_t total = 0;
        for (const auto& t : n->turns) {
            check_steps(t, text);
            total += t.size();
        }
        if (total > net::MAX_TURN_STEPS) breach("a state with more steps than segments was read", text);
    }
    std::string written = net::format_notice(*n);
    if (written != text) breach("a notice was written back differently", text);
    auto again = net::parse_notice(written);
    if (!again || !same_notice(*n, *again)) breach("a written notice did not read back the same", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_request(text);
    check_notice(text);
    return 0;
}
