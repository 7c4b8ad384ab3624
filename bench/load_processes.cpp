// The servers and balancers a load benchmark starts, and the figures /proc gives of them.
// Plain POSIX calls: each is started with fork and exec, and watched through /proc.

#include "bench/load_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace load {

namespace {

using steady = std::chrono::steady_clock;

// Keeps reading the server's log from `log`, telling `port` the port of its "listening on"
// line (0 when the log ends without one).
void read_log(server_process& s, std::FILE* log, std::promise<int> port) {
    // A promise takes one value and a second set_value would throw, so this remembers that the
    // port has been passed on.
    bool told = false;
    char line[4096];
    while (std::fgets(line, sizeof line, log)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        const std::string mark = "listening on 127.0.0.1:";
        const auto at = text.find(mark);
        if (!told && at != std::string::npos) {
            // Stays 0 when no number follows the mark, which start_server then reports as a failed
            // start.
            int p = 0;
            const char* digits = text.c_str() + at + mark.size();
            std::from_chars(digits, text.c_str() + text.size(), p);
            port.set_value(p);
            told = true;
        }
        // This runs on the reader thread, so the counters and the kept lines change under the
        // lock. The port is passed on before its line is counted, so start_server may return a
        // moment before that line shows here.
        std::lock_guard lock(s.mutex);
        ++s.lines;
        if (!s.counted.empty() && text.find(s.counted) != std::string::npos) ++s.counted_lines;
        s.last_lines.push_back(text);
        if (s.last_lines.size() > 8) s.last_lines.pop_front();
    }
    // Without this a server that dies early would leave the future without a value; the 0 lets
    // start_server return false as soon as the log ends.
    if (!told) port.set_value(0);
    std::fclose(log);
}

// True when something accepts a TCP connection on 127.0.0.1:`port` now.
bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    close(fd);
    return ok;
}

// The configuration of shards in `cfg` changed for one balancer process on this machine:
// the front on 127.0.0.1:`port` in plain HTTP, the servers at `ports`, no log but its own
// notices, no change of user, a stats socket, and maxconn when not 0. False when a line to
// change is missing.
bool adapt_configuration(std::string& cfg, const std::vector<int>& ports, int port, int maxconn,
                         const std::string& stats_socket) {
    // Changes the first match only and reports a missing one, so a configuration of another shape
    // is refused. On false, `cfg` may already be partly changed.
    auto replace = [&cfg](const std::string& from, const std::string& to) {
        const std::size_t at = cfg.find(from);
        if (at == std::string::npos) return false;
        cfg.replace(at, from.size(), to);
        return true;
    };
    std::string global = "global\n    stats socket " + stats_socket + "\n";
    if (maxconn > 0) global += "    maxconn " + std::to_string(maxconn) + "\n";
    // The order matters: "log global\n" also contains "global\n", so it is removed before the
    // section's own heading is looked for. The && chain stops at the first line that is missing.
    bool ok = replace("bind :443 ssl crt /etc/haproxy/certs/kalvora.pem alpn http/1.1",
                      "bind 127.0.0.1:" + std::to_string(port)) &&
              replace("log /dev/log local0\n", "") && replace("log global\n", "") &&
              replace("user haproxy\n", "") && replace("group haproxy\n", "") && replace("global\n", global);
    for (std::size_t i = 0; i < 3 && ok; ++i)
        for (int twice = 0; twice < 2; ++twice)  // in kalvora_any and in the shard's own backend
            ok = ok &&
                 replace(std::string("server ") + "abc"[i] + " 127.0.0.1:" + std::to_string(7621 + i) + "\n",
                         std::string("server ") + "abc"[i] + " 127.0.0.1:" + std::to_string(ports[i]) + "\n");
    return ok;
}

}  // namespace

// words[0] must be the program's path, since execv does not search PATH. False after the fork can
// leave a process and a joinable reader thread behind; kill_server ends both.
bool start_server(server_process& s, const std::vector<std::string>& words) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    s.pid = fork();
    if (s.pid < 0) return false;
    if (s.pid == 0) {
        // The server's stderr becomes the pipe that read_log reads, while its stdout is dropped.
        // The original ends are closed so that descriptor 2 alone holds the pipe open in the
        // child.
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        std::vector<std::string> copy = words;
        std::vector<char*> argv;
        for (auto& w : copy) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Goes into the pipe, so the reason for a failed exec ends up among the server's last
        // lines.
        std::perror(argv[0]);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(127);
    }
    // The parent must give up its write end, or the reader would never meet the end of the log and
    // joining it would hang.
    close(fds[1]);
    std::promise<int> port;
    auto port_known = port.get_future();
    // The thread holds a reference to `s`, so `s` must stay where it is until the reader is
    // joined.
    s.reader = std::thread(read_log, std::ref(s), fdopen(fds[0], "r"), std::move(port));
    if (port_known.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return false;
    s.port = port_known.get();
    return s.port > 0;
}

// Returns the exit code, or -1 when a signal ended the server or it outlasted the 30 seconds. The
// wait polls every 10 ms, which bounds how finely seconds_taken can tell times apart.
int stop_server(server_process& s, double& seconds_taken) {
    const auto asked = steady::now();
    kill(s.pid, SIGTERM);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(s.pid, &status, WNOHANG);
        if (done == s.pid) break;
        if (steady::now() - asked > std::chrono::seconds(30)) {
            kill(s.pid, SIGKILL);
            waitpid(s.pid, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    seconds_taken = std::chrono::duration<double>(steady::now() - asked).count();
    // Joined after the process is gone, because the reader runs until the pipe's write end closes.
    if (s.reader.joinable()) s.reader.join();
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void kill_server(server_process& s) {
    // The test matters: after a failed fork pid is -1, and kill with -1 signals every process the
    // user may signal.
    if (s.pid > 0) {
        kill(s.pid, SIGKILL);
        waitpid(s.pid, nullptr, 0);
    }
    if (s.reader.joinable()) s.reader.join();
}

double process_cpu_seconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close_paren = all.rfind(')');  // the program's name may hold spaces
    if (close_paren == std::string::npos) return 0;
    // Skips ") ", so the first field read is number 3 in /proc's own numbering, and 14 and 15 are
    // user and system time in clock ticks. With 100 ticks a second, 250 and 50 give 3.0 seconds.
    std::istringstream fields(all.substr(close_paren + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// `field` must carry its colon, as in "VmRSS:", since the key is read up to the next space. Gives
// -1 when the process or the field is not there.
long memory_kb(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// Binding with port 0 left in the address makes the kernel pick a free one, which getsockname
// reads back. 0 means failure.
int free_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&at), &size) == 0)
        port = ntohs(at.sin_port);
    close(fd);
    return port;
}

// To be called before bind: the kernel then leaves the choice of source port to connect, where one
// port can serve connections to different destinations.
bool bind_address_only(int fd) {
    const int on = 1;
    return setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on) == 0;
}

// All or nothing: a failure at any balancer stops those already started and returns an empty list.
std::vector<balancer_process> start_balancers(const std::string& file, const std::vector<int>& ports,
                                              int count, int maxconn, const std::filesystem::path& dir) {
    std::ifstream in(file);
    const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<balancer_process> started;
    for (int n = 0; n < count; ++n) {
        balancer_process b;
        b.port = free_port();
        b.stats_socket = (dir / ("haproxy-" + std::to_string(n) + ".sock")).string();
        std::string cfg = shipped;
        if (!adapt_configuration(cfg, ports, b.port, maxconn, b.stats_socket)) {
            std::fprintf(stderr, "%s is not the shipped configuration of shards\n", file.c_str());
            stop_balancers(started);
            return {};
        }
        const std::string written = (dir / ("haproxy-" + std::to_string(n) + ".cfg")).string();
        const std::string log = (dir / ("haproxy-" + std::to_string(n) + ".log")).string();
        std::ofstream(written) << cfg;
        b.pid = fork();
        if (b.pid == 0) {
            const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0) {
                dup2(fd, 1);
                dup2(fd, 2);
            }
            // -db keeps HAProxy in the foreground, so the forked pid stays the one to signal and
            // wait for.
            execl("/usr/sbin/haproxy", "haproxy", "-db", "-f", written.c_str(), static_cast<char*>(nullptr));
            std::perror("/usr/sbin/haproxy");
            _exit(127);
        }
        if (b.pid < 0) {
            stop_balancers(started);
            return {};
        }
        // Listed before it is known to be ready, so that stop_balancers also ends this one if it
        // never accepts.
        started.push_back(b);
        // Ready once its front accepts (bounded); one that exited has said why in its log.
        bool ready = false;
        // 500 tries 20 ms apart give it about 10 seconds. The next balancer asks for its port
        // after this wait, when this one already holds its own.
        for (int tries = 0; tries < 500 && !ready; ++tries) {
            ready = accepts(b.port);
            if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(b.pid, nullptr, WNOHANG) == b.pid) {
                // waitpid has reaped it, so its pid may be reused; -1 makes stop_balancers pass it
                // over.
                started.back().pid = -1;
                break;
            }
        }
        if (!ready) {
            std::fprintf(stderr, "HAProxy did not start; its log, %s:\n", log.c_str());
            std::ifstream said(log);
            for (std::string line; std::getline(said, line);) std::fprintf(stderr, "  %s\n", line.c_str());
            stop_balancers(started);
            return {};
        }
    }
    return started;
}

void stop_balancers(std::vector<balancer_process>& balancers) {
    // All are signalled before the first wait, so they shut down side by side rather than one
    // after another.
    for (auto& b : balancers)
        if (b.pid > 0) kill(b.pid, SIGTERM);
    for (auto& b : balancers)
        if (b.pid > 0) waitpid(b.pid, nullptr, 0);
    balancers.clear();
}

// The map is empty when the socket cannot be reached.
std::map<std::string, std::string> balancer_info(const balancer_process& b) {
    std::map<std::string, std::string> info;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return info;
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    // `at` starts zeroed and the last byte is left alone, so the path stays terminated.
    std::strncpy(at.sun_path, b.stats_socket.c_str(), sizeof at.sun_path - 1);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && write(fd, "show info\n", 10) == 10) {
        // HAProxy answers and closes the socket (one command, not its interactive mode).
        char part[4096];
        for (ssize_t got; (got = read(fd, part, sizeof part)) > 0;)
            answer.append(part, static_cast<std::size_t>(got));
    }
    close(fd);
    std::istringstream lines(answer);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first ": ", so "Maxconn: 2000" gives key "Maxconn" and value "2000"; lines
        // without one are skipped.
        const auto colon = line.find(": ");
        if (colon != std::string::npos) info[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return info;
}

}  // namespace load
