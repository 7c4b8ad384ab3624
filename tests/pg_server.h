// A PostgreSQL 15 server of a test's own: its data directory in a scratch folder, listening
// only on a Unix socket in that folder (no TCP port, so parallel runs never meet), run as
// the unprivileged postgres user when the test runs as root (initdb refuses root), and
// stopped when the test is done with it, whatever became of the test.
#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace online_test {

class pg_server {
public:
    // Makes the cluster in `folder` and starts it; throws with initdb's or pg_ctl's log
    // when it cannot.
    explicit pg_server(const std::filesystem::path& folder);
    // Stops it (fast shutdown), unless it is down.
    ~pg_server();
    pg_server(const pg_server&) = delete;
    pg_server& operator=(const pg_server&) = delete;

    // True when the PostgreSQL 15 server programs are installed here.
    static bool installed();
    // The libpq URI of its database through its socket, as --players-db takes it.
    std::string uri() const;
    // Starts it again after a stop or a kill, and waits until it takes connections.
    void start();
    // Kills the postmaster and every server process under it with SIGKILL, as a crash does,
    // and waits until they are gone.
    void kill_all();
    // Runs one SQL statement through psql and returns its rows, one a line, fields split by
    // '|'; throws when psql fails.
    std::string query(const std::string& sql) const;

private:
    // Runs a shell command as the postgres user when this process is root; its status.
    int as_owner(const std::string& command) const;
    pid_t postmaster() const;

    std::filesystem::path folder_, data_;
    bool running_ = false;
};

}  // namespace online_test
