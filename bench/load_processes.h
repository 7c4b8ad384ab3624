// The processes a load benchmark runs beside itself: kalvora-server instances on port 0 with
// their log on a pipe, and HAProxy processes in front of three of them; and what /proc says
// of a process's CPU time and memory. Shared by server_load and queue_load.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace load {

// A server started by start_server: its pid, the port it listens on, and a thread that keeps
// reading its log (so it never blocks on it), keeping the last lines for a failure's report.
struct server_process {
    pid_t pid = -1;
    int port = 0;
    std::thread reader;
    std::mutex mutex;
    std::deque<std::string> last_lines;
    std::uint64_t lines = 0;
    std::string counted;  // set before start_server: its log lines holding it are counted
    std::uint64_t counted_lines = 0;
};

// Starts the command `words` (the program first; it must listen on 127.0.0.1 port 0) with
// its standard error on a pipe, and waits up to 30 s for its "listening on 127.0.0.1:PORT"
// line. False when it did not start listening.
bool start_server(server_process& s, const std::vector<std::string>& words);
// SIGTERM, then the exit status within 30 s (-1 when it had to be killed or was signalled);
// `seconds_taken` is how long it took to end.
int stop_server(server_process& s, double& seconds_taken);
// SIGKILL and reap: for a measure given up before it began.
void kill_server(server_process& s);

// CPU seconds (user and system) process `pid` has used, from /proc/PID/stat; 0 when gone.
double process_cpu_seconds(pid_t pid);
// The process's resident memory in kB from /proc/PID/status (field "VmRSS:"), or its peak
// ("VmHWM:"); -1 when unknown.
long memory_kb(pid_t pid, const char* field);
// A port of 127.0.0.1 free a moment ago.
int free_port();
// Has the socket `fd`, about to be bound to an address of its own with port 0, take its
// port only when it connects (IP_BIND_ADDRESS_NO_PORT). A bind with port 0 otherwise
// takes a port number from the ephemeral range for itself, which Linux's connect() then
// never shares: thousands of players bound so leave HAProxy too few ports of 127.0.0.1
// for its connections to the servers. False when the option is refused.
bool bind_address_only(int fd);

// One HAProxy process started by start_balancers: its pid, its front's port on 127.0.0.1,
// its stats socket (a Unix socket, for "show info").
struct balancer_process {
    pid_t pid = -1;
    int port = 0;
    std::string stats_socket;
};

// Starts `count` HAProxy processes from the configuration of shards in `file`
// (data/server/haproxy-shards.cfg), each with its front in plain HTTP on a free port of
// 127.0.0.1, shard A's, B's and C's servers at `ports`, no request log (its notices in
// haproxy-N.log in `dir`), no change of user, a stats socket in `dir`, and `maxconn` in its
// global section unless 0 (HAProxy then takes it from its open files' limit). Waits until
// each accepts on its front. Empty when a line to change is missing or one did not start
// (those started are stopped again).
std::vector<balancer_process> start_balancers(const std::string& file, const std::vector<int>& ports,
                                              int count, int maxconn, const std::filesystem::path& dir);
// SIGTERM to each, and reaped.
void stop_balancers(std::vector<balancer_process>& balancers);
// The fields of HAProxy's "show info" ("Maxconn", "CurrConns", "Ulimit-n"...) read from its
// stats socket; empty when it does not answer.
std::map<std::string, std::string> balancer_info(const balancer_process& b);

}  // namespace load
