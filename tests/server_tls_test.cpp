// The server over TLS on 127.0.0.1 with certificates made by the test: whole matches over
// wss://, a renewed certificate taken on SIGHUP while a match goes on, the files it refuses
// to start with; and the shipped nginx and HAProxy configurations terminating TLS in front
// of a plain server, the browser's Host passed with its port and no room code in their logs.
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// clang-format off
#include <utility>  // before Boost: Boost 1.74's Asio uses std::exchange without it
// clang-format on
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast.hpp>

#include "tests/online_peer.h"
#include "tests/scratch_folder.h"
#include "tests/server_process.h"
#include "tests/test_certificate.h"
#include "tests/tls_proxy.h"

using namespace online_test;
namespace fs = std::filesystem;

namespace {

// Two games in one match over TLS, made by `connect` (which opens one peer).
struct two_peers {
    std::unique_ptr<peer> top, bottom;
    std::string code;
};

template <class Connect>
two_peers open_match(Connect connect) {
    two_peers g{connect(), connect(), ""};
    g.top->send(create_request());
    const std::optional<net::notice> created = g.top->next();
    EXPECT_TRUE(created && created->kind == net::notice_kind::created);
    if (!created) return g;
    g.code = created->code;
    g.bottom->send(join_request(g.code));
    const std::optional<net::notice> joined = g.bottom->next();
    EXPECT_TRUE(joined && joined->kind == net::notice_kind::joined);
    EXPECT_EQ(g.bottom->next_text(), "start");
    EXPECT_EQ(g.top->next_text(), "start");
    return g;
}

// Plays random legal turns from `board` (`mover` to move) until the match ends or `turns`
// are played; each turn must reach both sides as "played", and an end as "end". True
// when the match ended.
bool play_on(two_peers& g, value_board& board, side& mover, std::mt19937& random, int turns = 1000) {
    for (int n = 0; n < turns; ++n, mover = other_side(mover)) {
        const std::vector<int> t = random_turn(board, random);
        const turn_result r = play_turn(board, mover, t);
        (mover == TOP_SIDE ? g.top : g.bottom)->send(turn_request(t));
        for (peer* p : {g.top.get(), g.bottom.get()}) {
            const std::optional<net::notice> n1 = p->next();
            EXPECT_TRUE(n1 && n1->kind == net::notice_kind::played && n1->steps == t);
            if (r.verdict != turn_verdict::goes_on) {
                const std::optional<net::notice> end = p->next();
                EXPECT_TRUE(end && end->kind == net::notice_kind::end);
            }
        }
        if (::testing::Test::HasFailure()) return false;
        if (r.verdict != turn_verdict::goes_on) return true;
    }
    return false;
}

// A whole match from the start, seeded.
void play_out(two_peers& g, unsigned seed) {
    std::mt19937 random(seed);
    value_board board = fresh_board();
    side mover = TOP_SIDE;
    EXPECT_TRUE(play_on(g, board, mover, random));
}

// One GET over TLS: the response's status line ("" when none came).
std::string https_status(unsigned short port, const fs::path& ca_file, const std::string& target) {
    namespace asio = boost::asio;
    namespace http = boost::beast::http;
    asio::io_context io;
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.load_verify_file(ca_file.string());
    asio::ssl::stream<asio::ip::tcp::socket> s(io, tls);
    s.next_layer().connect({asio::ip::make_address("127.0.0.1"), port});
    s.handshake(asio::ssl::stream_base::client);
    http::request<http::empty_body> req(http::verb::get, target, 11);
    req.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    http::write(s, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    boost::beast::error_code ec;
    http::read(s, buffer, res, ec);
    if (ec && ec != http::error::end_of_stream) return "";
    return std::to_string(res.result_int());
}

class server_tls : public ::testing::Test {
protected:
    scratch_folder folder_{"server_tls"};
    test_certificate cert_ = make_certificate(folder_.path(), "server", "IP:127.0.0.1");
    std::vector<std::string> tls_args() const {
        return {"--tls-cert", cert_.cert.string(), "--tls-key", cert_.key.string(), "--join-rate", "0"};
    }
};

// A page served over https asks with its https origin; plain ws:// to the TLS port gets
// nowhere, and neither does a client trusting another certificate.
TEST_F(server_tls, whole_matches_over_wss_and_nothing_without_tls) {
    server_process server(tls_args());
    EXPECT_TRUE(server.wait_for_log("serving https and wss"));
    const unsigned short port = server.port();
    const std::string page = "https://127.0.0.1:" + std::to_string(port);
    for (unsigned seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        two_peers g = open_match([&] { return std::make_unique<peer>(port, tls_trust{cert_.cert}, page); });
        play_out(g, seed);
    }
    EXPECT_THROW(peer plain(port), std::exception);
    const test_certificate other = make_certificate(folder_.path(), "other", "IP:127.0.0.1");
    EXPECT_THROW(peer untrusting(port, tls_trust{other.cert}), std::exception);
    EXPECT_THROW(peer other_page(port, tls_trust{cert_.cert}, "https://elsewhere.example"), std::exception);
    EXPECT_EQ(https_status(port, cert_.cert, "/kalvora.html"), "404") << "no --web-root: files are not found";
}

// A certificate renewed in place during a match: SIGHUP makes new connections get it, the
// match goes on to its end on the connections it had, and a key that is not the new
// certificate's is refused on the next SIGHUP while the one in use stays.
TEST_F(server_tls, sighup_takes_a_new_certificate_and_keeps_the_match) {
    server_process server(tls_args());
    const unsigned short port = server.port();
    two_peers g = open_match([&] { return std::make_unique<peer>(port, tls_trust{cert_.cert}); });
    std::mt19937 random(7);
    value_board board = fresh_board();
    side mover = TOP_SIDE;
    ASSERT_FALSE(play_on(g, board, mover, random, 2)) << "the match should still be on for this test";

    const scratch_folder renewed("server_tls_renewed");
    const test_certificate fresh = make_certificate(renewed.path(), "server", "IP:127.0.0.1");
    fs::copy_file(cert_.cert, renewed / "old.pem");
    fs::copy_file(fresh.cert, cert_.cert, fs::copy_options::overwrite_existing);
    fs::copy_file(fresh.key, cert_.key, fs::copy_options::overwrite_existing);
    server.kill(SIGHUP);
    ASSERT_TRUE(server.wait_for_log("certificate reloaded"));

    EXPECT_TRUE(play_on(g, board, mover, random)) << "the match goes on over the connections it had";
    EXPECT_NO_THROW(peer trusting_the_new(port, tls_trust{fresh.cert}));
    EXPECT_THROW(peer trusting_the_old_only(port, tls_trust{renewed / "old.pem"}), std::exception);

    // Half a renewal: the key of another certificate.
    const test_certificate another = make_certificate(renewed.path(), "another", "IP:127.0.0.1");
    fs::copy_file(another.key, cert_.key, fs::copy_options::overwrite_existing);
    server.kill(SIGHUP);
    ASSERT_TRUE(server.wait_for_log("certificate not reloaded"));
    EXPECT_NO_THROW(peer still_the_new(port, tls_trust{fresh.cert}));
}

// Without a certificate SIGHUP (a service manager's reload) is logged and the server goes on
// with its match, where the signal's default would end it.
TEST(server_tls_hangup, without_a_certificate_sighup_only_logs) {
    server_process server({"--join-rate", "0"});
    two_peers g = open_match([&] { return std::make_unique<peer>(server.port()); });
    server.kill(SIGHUP);
    ASSERT_TRUE(server.wait_for_log("SIGHUP: no certificate to read again"));
    play_out(g, 3);
}

// At start a certificate or key that cannot be used stops the server, saying which.
TEST_F(server_tls, a_certificate_it_cannot_use_stops_it_at_start) {
    const test_certificate other = make_certificate(folder_.path(), "other", "IP:127.0.0.1");
    struct refused {
        std::vector<std::string> args;
        const char* says;
    };
    const refused cases[] = {
        {{"--tls-cert", (folder_ / "missing.pem").string(), "--tls-key", cert_.key.string()},
         "cannot read the certificate"},
        {{"--tls-cert", cert_.cert.string(), "--tls-key", (folder_ / "missing.key").string()},
         "cannot read the key"},
        {{"--tls-cert", cert_.cert.string(), "--tls-key", other.key.string()},
         "is not the key of the certificate"},
        {{"--tls-cert", cert_.key.string(), "--tls-key", cert_.key.string()}, "cannot read the certificate"},
    };
    for (const refused& c : cases) {
        const finished_run run = run_server_to_end(c.args, folder_.path());
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("listening on"), std::string::npos) << run.out;
    }
}

// The shipped proxy configurations in front of a plain server on loopback: TLS ends at the
// proxy, the WebSocket passes through, a browser's page from the proxy's own origin (with
// its port) is let in, and the proxy's log has the page's path but not the code of a join
// link.
TEST_F(server_tls, the_shipped_proxies_terminate_tls_and_pass_the_match) {
    for (proxy_kind kind : {proxy_kind::nginx, proxy_kind::haproxy}) {
        SCOPED_TRACE(proxy_name(kind));
        if (!proxy_installed(kind)) {
            ADD_FAILURE() << proxy_name(kind) << " is not installed (scripts/install_deps.sh installs it)";
            continue;
        }
        server_process server({"--join-rate", "0", "--max-per-address", "0", "--connect-rate", "0"});
        const proxy_process proxy(kind, folder_ / proxy_name(kind), server.port(), cert_);
        const std::string page = "https://127.0.0.1:" + std::to_string(proxy.port());
        two_peers g =
            open_match([&] { return std::make_unique<peer>(proxy.port(), tls_trust{cert_.cert}, page); });
        play_out(g, 11);
        EXPECT_EQ(https_status(proxy.port(), cert_.cert, "/?join=" + g.code), "404");
        const std::string code = g.code;
        g = {};  // the WebSockets' requests are logged when they end
        EXPECT_TRUE(proxy.wait_for_log("GET /play"));
        const std::string log = proxy.access_log();
        EXPECT_NE(log.find("GET / "), std::string::npos) << log;
        EXPECT_EQ(log.find(code), std::string::npos) << log;
    }
}

}  // namespace
