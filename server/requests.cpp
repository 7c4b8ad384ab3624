// The path of one request through the guard and the lobby, shared by the network loop and
// the tests that step its clock.
#include "server/requests.h"

#include <optional>

namespace server {

after_message take_message(guard& limits, lobby& matches, connection_record& record,
                           const std::string& address, conn_id c, std::string_view text,
                           clock::time_point now, std::vector<outgoing>& out) {
    const std::optional<net::request> r = net::parse_request(text);
    switch (limits.request(record, address, rate_of(r), now)) {
    case guard::verdict::pass: break;
    case guard::verdict::slow_down: {
        matches.count_refused(net::refusal_word(net::refusal::slow_down), now);
        net::notice n;
        n.kind = net::notice_kind::refused;
        n.why = net::refusal::slow_down;
        out.push_back({c, net::format_notice(n)});
        return after_message::read_on;
    }
    case guard::verdict::close: return after_message::close_for_flooding;
    }
    const request_verdict v =
        r ? matches.on_request(c, *r, now, out) : matches.on_unreadable(c, now, out, net::why_unparsed(text));
    return limits.answered(record, v) ? after_message::close_for_refusals : after_message::read_on;
}

}  // namespace server
