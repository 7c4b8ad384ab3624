// The shipped proxy configurations (data/server/) run by a test: nginx or HAProxy on a free
// port of 127.0.0.1, terminating TLS with the test's certificate and passing everything on
// to the server under test. Only what must differ for a test is changed in the shipped text
// (ports, files, the logs' places, the users they switch to), each change checked to apply.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/test_certificate.h"

namespace online_test {

// Which proxy: nginx or HAProxy in front of one server, or HAProxy in front of three
// instances of shards A, B and C (data/server/haproxy-shards.cfg).
enum class proxy_kind { nginx, haproxy, haproxy_shards };

// The proxy's name for messages ("nginx", "HAProxy").
const char* proxy_name(proxy_kind kind);

// True when the proxy's program is installed (scripts/install_deps.sh installs both).
bool proxy_installed(proxy_kind kind);

// One proxy process, running until the object goes.
class proxy_process {
public:
    // Writes its configuration in `folder`, starts it, and waits until it accepts
    // connections; throws when it does not.
    proxy_process(proxy_kind kind, const std::filesystem::path& folder, unsigned short server_port,
                  const test_certificate& certificate);
    // The same in front of several servers: for haproxy_shards, the ports of shards A, B, C.
    proxy_process(proxy_kind kind, const std::filesystem::path& folder,
                  const std::vector<unsigned short>& server_ports, const test_certificate& certificate);
    ~proxy_process();
    proxy_process(const proxy_process&) = delete;
    proxy_process& operator=(const proxy_process&) = delete;

    unsigned short port() const { return port_; }
    // Everything the proxy has logged of the requests so far.
    std::string access_log() const;
    // Waits until its log holds `text`; false when it did not come in time.
    bool wait_for_log(const std::string& text) const;

private:
    proxy_kind kind_;
    std::filesystem::path folder_;
    unsigned short port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace online_test
