// Writes that fail (a full disk, an I/O error, a file gone read-only) against the lobby over
// its store, the way the network loop runs them (one batch a pass, committed before anyone
// hears of it) and one write at a time: what needs a write is refused "unavailable" and
// changes nothing, what needs none goes on, the failure is logged once, and writes resume
// by themselves. The store is on the failing VFS (tests/failing_vfs.h); time is given.
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "server/guard.h"
#include "server/lobby.h"
#include "server/requests.h"
#include "server/store.h"
#include "tests/failing_vfs.h"
#include "tests/scratch_folder.h"

using namespace std::chrono_literals;
using failing_vfs::failure;
using server::conn_id;
using server::outgoing;
using time_point = server::clock::time_point;

namespace {

const time_point T0 = time_point{} + 1000h;
using lines = std::vector<std::string>;

// A lobby over a store on the failing VFS, its log, and what each connection was sent.
// Batched, each event is one pass of the network loop.
struct failing_lobby {
    failing_lobby(const std::string& path, bool in_batches)
        : store(("file:" + path + "?vfs=failing").c_str()), batched(in_batches) {}
    server::match_store store;
    bool batched;
    std::vector<std::string> log;
    server::lobby lobby{{.max_rooms = 100, .rejoin_window = 120s, .room_window = 120s},
                        &store,
                        [this](const std::string& l) { log.push_back(l); }};
    std::vector<outgoing> out;

    // The events of one pass, then its commit as the network loop makes it: the notices
    // heard only once it is kept, the lobby's second answers when it is not.
    void pass(const std::function<void(std::vector<outgoing>&)>& events) {
        std::vector<outgoing> heard;
        if (!batched) {
            events(heard);
        } else {
            store.begin_batch();
            lobby.begin_batch();
            events(heard);
            try {
                store.commit_batch();
                lobby.batch_committed();
            } catch (const std::exception& e) {
                heard.clear();
                lobby.batch_failed(e.what(), heard);
            }
        }
        out.insert(out.end(), heard.begin(), heard.end());
    }
    // A message from c; say() also returns what c was sent.
    void tell(conn_id c, const std::string& text, time_point t) {
        pass([&](std::vector<outgoing>& o) { lobby.on_message(c, text, t, o); });
    }
    lines say(conn_id c, const std::string& text, time_point t = T0) {
        tell(c, text, t);
        return sent_to(c);
    }
    void expire(time_point t) {
        pass([&](std::vector<outgoing>& o) { lobby.expire(t, o); });
    }
    void closed(conn_id c, time_point t) {
        pass([&](std::vector<outgoing>& o) { lobby.on_closed(c, t, o); });
    }
    lines sent_to(conn_id c) {
        lines got;
        std::erase_if(out, [&](const outgoing& o) {
            if (o.to != c) return false;
            got.push_back(o.text.empty() ? "(closed)" : o.text);
            return true;
        });
        return got;
    }
    // Connection `top` creates a room, `bottom` (unless 0) joins it.
    void open_match(conn_id top, conn_id bottom) {
        const std::optional<net::notice> created = net::parse_notice(say(top, "create").at(0));
        code = created->code;
        token[top] = created->token;
        if (bottom == 0) return;
        token[bottom] = net::parse_notice(say(bottom, "join " + code).at(0))->token;
        sent_to(top);
    }
    std::string code;                      // of the last room opened
    std::map<conn_id, std::string> token;  // of each side, by the connection that opened it
    // The log's lines that begin with `start`.
    std::size_t logged(const std::string& start) const {
        std::size_t n = 0;
        for (const std::string& l : log) n += l.starts_with(start);
        return n;
    }
};

// One request (or wait) that needs a write: the state it comes in, what connection 1 (which
// makes it, or is told of it) and connection 2 see while writes fail, and what they see
// when it is made again once writes pass. It is made at AT, and again STORE_RETRY later (a
// forfeit that could not be stored is tried again then).
struct write_case {
    const char* name;
    std::function<void(failing_lobby&)> before;
    std::function<void(failing_lobby&, time_point at)> act;
    lines actor_after, other_after;  // while failing, both see nothing but the refusal below
    const char* refused;             // connection 1's answer while failing, if any
};

const time_point AT = T0 + 200s;
const char* const UNAVAILABLE = "refused unavailable";

auto says(conn_id c, std::string text) {
    return [c, text](failing_lobby& f, time_point at) { f.tell(c, text, at); };
}

const write_case WRITE_CASES[] = {
    {"create", [](failing_lobby&) {}, says(1, "create"), {"(created)"}, {}, UNAVAILABLE},
    {"join",
     [](failing_lobby& f) { f.open_match(2, 0); },
     [](failing_lobby& f, time_point at) { f.tell(1, "join " + f.code, at); },
     {"(joined)", "start"},
     {"start"},
     UNAVAILABLE},
    {"a turn",
     [](failing_lobby& f) { f.open_match(1, 2); },
     says(1, "turn 1"),
     {"played top 1"},
     {"played top 1"},
     UNAVAILABLE},
    {"the turn that ends the match",
     [](failing_lobby& f) {
         // Straight up the middle: the bottom side's third turn of one step scores.
         f.open_match(2, 1);
         for (int t = 0; t < 5; ++t) f.say(t % 2 == 0 ? 2 : 1, "turn 1");
         f.sent_to(1);
         f.sent_to(2);
     },
     says(1, "turn 1"),
     {"played bottom 1", "end bottom goal"},
     {"played bottom 1", "end bottom goal"},
     UNAVAILABLE},
    {"a resignation",
     [](failing_lobby& f) { f.open_match(1, 2); },
     says(1, "resign"),
     {"end bottom resign"},
     {"end bottom resign"},
     UNAVAILABLE},
    {"a forfeit",
     [](failing_lobby& f) {
         f.open_match(1, 2);
         f.closed(2, T0 + 10s);
         f.sent_to(1);
     },
     [](failing_lobby& f, time_point at) { f.expire(at); },
     {"end top forfeit"},
     {},
     nullptr},
    {"a room nobody joined",
     [](failing_lobby& f) { f.open_match(1, 0); },
     [](failing_lobby& f, time_point at) { f.expire(at); },
     {"end - expired"},
     {},
     nullptr},
};

// A created or joined notice stands for its kind: its code and token are drawn at random.
lines kinds(lines got) {
    for (std::string& l : got) {
        const std::optional<net::notice> n = net::parse_notice(l);
        if (n && n->kind == net::notice_kind::created) l = "(created)";
        if (n && n->kind == net::notice_kind::joined) l = "(joined)";
    }
    return got;
}

TEST(full_disk, each_write_refused_while_it_fails_and_made_once_it_passes) {
    failing_vfs::install();
    for (const bool batched : {true, false}) {
        for (const failure kind : {failure::full, failure::io, failure::read_only}) {
            for (const write_case& c : WRITE_CASES) {
                SCOPED_TRACE(std::string(c.name) + ", " + failing_vfs::word(kind) +
                             (batched ? ", in a batch" : ", alone"));
                scratch_folder dir("full_disk");
                failing_lobby f((dir / "m.db").string(), batched);
                c.before(f);
                ASSERT_TRUE(f.out.empty());
                const std::size_t rooms = f.lobby.rooms();
                const std::size_t events = f.logged("match ");
                // 1. Writes fail: the act twice (the second a retry's time later), answered
                // with the refusal at most, and nothing changes.
                failing_vfs::set(kind);
                c.act(f, AT);
                c.act(f, AT + server::lobby::STORE_RETRY);
                failing_vfs::set(failure::none);
                const lines refusals = c.refused ? lines{c.refused, c.refused} : lines{};
                EXPECT_EQ(f.sent_to(1), refusals);
                EXPECT_EQ(f.sent_to(2), lines{});
                EXPECT_EQ(f.lobby.rooms(), rooms);
                EXPECT_EQ(f.logged("database: "), 1u) << "logged once, not a line a failure";
                EXPECT_EQ(f.logged("match "), events) << "no event of what was taken back";
                // 2. Writes pass: the same act is made, and the log says so once.
                c.act(f, AT + 2 * server::lobby::STORE_RETRY);
                EXPECT_EQ(kinds(f.sent_to(1)), c.actor_after);
                EXPECT_EQ(kinds(f.sent_to(2)), c.other_after);
                EXPECT_EQ(f.logged("database: writing again"), 1u);
                EXPECT_EQ(f.logged("database: "), 2u);
                if (HasFailure()) return;
            }
        }
    }
}

// A pass whose commit fails holds other events too: they happen as they would have, and
// only the write is taken back. Match A is 1 (top) and 2; match B is 3 (top) and 4.
TEST(full_disk, a_failed_pass_takes_back_only_what_needed_a_write) {
    failing_vfs::install();
    scratch_folder dir("full_disk");
    failing_lobby f((dir / "m.db").string(), true);
    f.open_match(1, 2);
    const std::string a_code = f.code;
    f.open_match(3, 4);
    f.sent_to(3);
    failing_vfs::set(failure::full);
    f.pass([&](std::vector<outgoing>& o) {
        f.lobby.on_message(1, "turn 1", T0 + 1s, o);   // needs a write
        f.lobby.on_closed(2, T0 + 1s, o);              // A's bottom side goes
        f.lobby.on_message(3, "turn 11", T0 + 1s, o);  // an illegal turn in B
        f.lobby.on_closed(4, T0 + 1s, o);              // B's bottom side goes
        f.lobby.on_message(5, "join " + a_code, T0 + 1s, o);
    });
    failing_vfs::set(failure::none);
    EXPECT_EQ(f.sent_to(1), (lines{UNAVAILABLE, "away bottom"}));
    EXPECT_EQ(f.sent_to(3), (lines{"refused illegal-turn", "away bottom"}));
    EXPECT_EQ(f.sent_to(5), lines{"refused room-full"});
    EXPECT_TRUE(f.out.empty());
    // The log tells of the pass once, as it stands: two sides away, no turn.
    EXPECT_EQ(f.logged("match 1: bottom side away"), 1u);
    EXPECT_EQ(f.logged("match 2: bottom side away"), 1u);
    // A's bottom side comes back to a board without the turn, and the turn is made now.
    EXPECT_EQ(f.say(6, "rejoin " + f.token[2], T0 + 2s), lines{"state bottom"});
    EXPECT_EQ(f.sent_to(1), lines{"back bottom"});
    EXPECT_EQ(f.say(1, "turn 1", T0 + 2s), lines{"played top 1"});
    EXPECT_EQ(f.sent_to(6), lines{"played top 1"});
    // B's bottom side is away as it was told: it forfeits at its time, not before.
    f.expire(T0 + 120s);
    for (const std::string& l : f.sent_to(3))
        EXPECT_EQ(l.rfind("countdown bottom ", 0), 0u) << "only the time left, no end yet: " << l;
    f.expire(T0 + 121s);
    EXPECT_EQ(f.sent_to(3), lines{"end top forfeit"});
}

// A client that tries again while the disk is full is refused each time, but not closed for
// it as for refusals it earned: the failing is the server's.
TEST(full_disk, unavailable_refusals_do_not_close_the_connection) {
    failing_vfs::install();
    scratch_folder dir("full_disk");
    failing_lobby f((dir / "m.db").string(), false);
    server::guard_limits no_rates;
    no_rates.messages_per_second = 0;
    no_rates.creates_per_minute = 0;
    server::guard limits(no_rates);
    server::connection_record record;
    failing_vfs::set(failure::full);
    const int tries = no_rates.refused_before_close + 1;
    for (int i = 0; i < tries; ++i) {
        const server::after_message next = server::take_message(
            limits, f.lobby, record, "127.0.0.1", 1, "create", T0 + std::chrono::seconds(i), f.out);
        ASSERT_EQ(next, server::after_message::read_on) << "closed after " << i << " tries";
    }
    failing_vfs::set(failure::none);
    EXPECT_EQ(f.sent_to(1), lines(static_cast<std::size_t>(tries), UNAVAILABLE));
    // Refusals of its own still count: the connection is closed at the bound.
    server::after_message next = server::after_message::read_on;
    for (int i = 0; i < no_rates.refused_before_close && next == server::after_message::read_on; ++i)
        next = server::take_message(limits, f.lobby, record, "127.0.0.1", 1, "resign", T0 + 100s, f.out);
    EXPECT_EQ(next, server::after_message::close_for_refusals);
}

}  // namespace
