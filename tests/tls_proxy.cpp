// Starting the shipped nginx and HAProxy configurations for a test, in the foreground, as
// this user, with every file they write inside the test's folder.
#include "tests/tls_proxy.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#ifndef KALVORA_SOURCE_DIR
#error "KALVORA_SOURCE_DIR names the source tree, whose data/server/ holds the configurations"
#endif

// POSIX leaves this declaration to the program. It is handed to posix_spawn so the proxy starts
// with the test's own environment.
extern char** environ;

namespace online_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Serves two waits: the constructor's for the port to accept, and wait_for_log's for a line to
// appear.
constexpr auto PROXY_PATIENCE = 10s;  // for the proxy to accept; reaching it is a failure

// Every kind but nginx maps to HAProxy, so the shards kind runs the same program with another
// file.
const char* program(proxy_kind kind) {
    return kind == proxy_kind::nginx ? "/usr/sbin/nginx" : "/usr/sbin/haproxy";
}

// A file that cannot be opened reads as an empty string, not an error. The constructor's failure
// message counts on this, since HAProxy's configuration here names no error.log, and so does
// polling a log that does not exist yet.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The text with `from` replaced by `to`; throws when the shipped file no longer has `from`,
// so a changed configuration fails the test instead of running untested.
void replace(std::string& text, const std::string& from, const std::string& to) {
    // Only the first match is changed, so text that stands twice in a file needs two calls.
    const std::size_t at = text.find(from);
    if (at == std::string::npos)
        throw std::runtime_error("the shipped configuration has no \"" + from + "\"");
    text.replace(at, from.size(), to);
}

// A port of 127.0.0.1 free a moment ago (the proxies cannot be told to pick one and say it).
unsigned short free_port() {
    // The address keeps port 0, which makes bind pick an unused port; getsockname then reads back
    // which one. The socket is closed before returning so that the proxy can bind the port itself.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(a.sin_port);
}

bool accepts(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    // Connecting proves only that something listens on the port. No TLS handshake is made, so the
    // certificate is not tested here.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// nginx's main file around the shipped site, which is included as it would be from
// /etc/nginx/sites-enabled/.
fs::path write_nginx(const fs::path& folder, unsigned short port, unsigned short server_port,
                     const test_certificate& c) {
    std::string site = read_file(fs::path(KALVORA_SOURCE_DIR) / "data" / "server" / "nginx-kalvora.conf");
    replace(site, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(port) + " ssl;");
    // The IPv6 listener is dropped, not moved, leaving the test's loopback port as the one the
    // site listens on.
    replace(site, "listen [::]:443 ssl;", "");
    replace(site, "/etc/letsencrypt/live/kalvora.example.org/fullchain.pem", c.cert.string());
    replace(site, "/etc/letsencrypt/live/kalvora.example.org/privkey.pem", c.key.string());
    // access_log() reads this very name for nginx, so the two must change together.
    replace(site, "/var/log/nginx/kalvora.access.log", (folder / "access.log").string());
    replace(site, "proxy_pass http://127.0.0.1:7613;",
            "proxy_pass http://127.0.0.1:" + std::to_string(server_port) + ";");
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // nginx is started on it.
    std::ofstream(folder / "kalvora.conf") << site;
    const std::string f = folder.string();
    // With no daemon and no master, the spawned process is the one that serves, so pid_ is the
    // right one to signal and wait for. The temp paths are all named because nginx's built-in ones
    // may lie where an ordinary user cannot write.
    std::ofstream(folder / "nginx.conf") << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                                         << "pid " << f << "/nginx.pid;\nerror_log " << f << "/error.log;\n"
                                         << "events { worker_connections 256; }\nhttp {\n"
                                         << "  access_log " << f << "/other.log;\n"
                                         << "  client_body_temp_path " << f << "/body;\n"
                                         << "  proxy_temp_path " << f << "/proxy;\n"
                                         << "  fastcgi_temp_path " << f << "/fastcgi;\n"
                                         << "  uwsgi_temp_path " << f << "/uwsgi;\n"
                                         << "  scgi_temp_path " << f << "/scgi;\n"
                                         << "  include " << f << "/kalvora.conf;\n}\n";
    return folder / "nginx.conf";
}

// The shipped HAProxy file with the test's port, certificate (with its key, in one file as
// HAProxy takes it) and server, its log on standard output and no change of user.
fs::path write_haproxy(const fs::path& folder, unsigned short port, unsigned short server_port,
                       const test_certificate& c) {
    std::string cfg = read_file(fs::path(KALVORA_SOURCE_DIR) / "data" / "server" / "haproxy-kalvora.cfg");
    std::ofstream(folder / "both.pem") << read_file(c.cert) << read_file(c.key);
    replace(cfg, "bind :443 ssl crt /etc/haproxy/certs/kalvora.pem",
            "bind 127.0.0.1:" + std::to_string(port) + " ssl crt " + (folder / "both.pem").string());
    // Standard output is sent to output.log by the constructor, which is where access_log() looks
    // for HAProxy's lines.
    replace(cfg, "log /dev/log local0", "log stdout format raw local0");
    // Changing user or group needs root, which a test run need not have.
    replace(cfg, "user haproxy\n", "");
    replace(cfg, "group haproxy\n", "");
    replace(cfg, "server game 127.0.0.1:7613", "server game 127.0.0.1:" + std::to_string(server_port));
    std::ofstream(folder / "haproxy.cfg") << cfg;
    return folder / "haproxy.cfg";
}

// The shipped file of shards with the test's port and certificate, as write_haproxy's, and
// each shard's instance (A, B, C) at its test port, in its own backend and in the any one.
fs::path write_haproxy_shards(const fs::path& folder, unsigned short port,
                              const std::vector<unsigned short>& server_ports, const test_certificate& c) {
    std::string cfg = read_file(fs::path(KALVORA_SOURCE_DIR) / "data" / "server" / "haproxy-shards.cfg");
    std::ofstream(folder / "both.pem") << read_file(c.cert) << read_file(c.key);
    replace(cfg, "bind :443 ssl crt /etc/haproxy/certs/kalvora.pem",
            "bind 127.0.0.1:" + std::to_string(port) + " ssl crt " + (folder / "both.pem").string());
    replace(cfg, "log /dev/log local0", "log stdout format raw local0");
    replace(cfg, "user haproxy\n", "");
    replace(cfg, "group haproxy\n", "");
    // Checked before the loop below, which indexes the ports without a bounds check.
    if (server_ports.size() != 3) throw std::runtime_error("the shipped shards are A, B and C: three ports");
    const char* names[] = {"a", "b", "c"};
    for (std::size_t i = 0; i < 3; ++i) {
        // The shipped ports run on from 7621: a is 7621, b is 7622 and c is 7623.
        const std::string shipped =
            std::string("server ") + names[i] + " 127.0.0.1:" + std::to_string(7621 + i);
        const std::string tested =
            std::string("server ") + names[i] + " 127.0.0.1:" + std::to_string(server_ports[i]);
        // The first call rewrites the earlier line, so the same search then finds the later one.
        // The newline in the pattern limits the match to lines that end right after the port.
        replace(cfg, shipped + "\n", tested + "\n");  // in kalvora_any
        replace(cfg, shipped + "\n", tested + "\n");  // in its shard's backend
    }
    std::ofstream(folder / "haproxy.cfg") << cfg;
    return folder / "haproxy.cfg";
}

}  // namespace

const char* proxy_name(proxy_kind kind) { return kind == proxy_kind::nginx ? "nginx" : "HAProxy"; }

// Tests the same path the constructor starts, so true means that this user may execute that file.
bool proxy_installed(proxy_kind kind) { return ::access(program(kind), X_OK) == 0; }

// Suits the kinds that take one server; the shards kind throws unless it gets three ports.
proxy_process::proxy_process(proxy_kind kind, const fs::path& folder, unsigned short server_port,
                             const test_certificate& certificate)
    : proxy_process(kind, folder, std::vector<unsigned short>{server_port}, certificate) {}

// Picks a port, writes the configuration, starts the proxy and returns only once the port accepts.
// nginx and plain HAProxy use just the first server port, and an empty list makes at(0) throw.
proxy_process::proxy_process(proxy_kind kind, const fs::path& folder,
                             const std::vector<unsigned short>& server_ports,
                             const test_certificate& certificate)
    : kind_(kind), folder_(folder), port_(free_port()) {
    // Must come before the write_ functions, because an ofstream does not create missing folders.
    fs::create_directories(folder);
    std::vector<std::string> args{program(kind)};
    // The -e option gives nginx its error log from the start, before it has read the
    // configuration. For HAProxy, -db keeps it in the foreground, so pid_ stays the serving
    // process.
    if (kind == proxy_kind::nginx)
        args.insert(args.end(), {"-e", (folder / "error.log").string(), "-c",
                                 write_nginx(folder, port_, server_ports.at(0), certificate).string()});
    else if (kind == proxy_kind::haproxy)
        args.insert(args.end(),
                    {"-db", "-f", write_haproxy(folder, port_, server_ports.at(0), certificate).string()});
    else
        args.insert(args.end(),
                    {"-db", "-f", write_haproxy_shards(folder, port_, server_ports, certificate).string()});
    // These pointers lead into the strings of args, which must not change from here until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Its standard output and error in a file: HAProxy's log lines, either one's complaints.
    posix_spawn_file_actions_t out;
    posix_spawn_file_actions_init(&out);
    const std::string out_file = (folder / "output.log").string();
    posix_spawn_file_actions_addopen(&out, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order added, so descriptor 1 is already the log file when 2 is made
    // a copy of it.
    posix_spawn_file_actions_adddup2(&out, 1, 2);
    const int started = posix_spawn(&pid_, argv[0], &out, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&out);
    if (started != 0) throw std::runtime_error(std::string("cannot start ") + proxy_name(kind));
    const auto until = std::chrono::steady_clock::now() + PROXY_PATIENCE;
    while (!accepts(port_)) {
        int status = 0;
        // A proxy that exits early, for instance over a bad configuration, is noticed here at once
        // instead of after the full ten seconds.
        if (waitpid(pid_, &status, WNOHANG) == pid_ || std::chrono::steady_clock::now() > until) {
            const std::string said = read_file(folder / "output.log") + read_file(folder / "error.log");
            // If the check above already reaped the process, this returns -1 and nothing is
            // signalled. A result of 0 means it still runs past the deadline; it must be killed
            // and reaped here, as the destructor does not run when this constructor throws.
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                ::kill(pid_, SIGKILL);
                (void)waitpid(pid_, &status, 0);
            }
            pid_ = -1;
            throw std::runtime_error(std::string(proxy_name(kind)) + " did not start: " + said);
        }
        std::this_thread::sleep_for(20ms);
    }
}

proxy_process::~proxy_process() {
    // A pid of 0 or -1 given to kill would signal a whole group of processes, not one.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waits without a time limit, so the proxy has ended and left no zombie when the destructor
    // returns.
    int status = 0;
    (void)waitpid(pid_, &status, 0);
}

std::string proxy_process::access_log() const {
    return read_file(folder_ / (kind_ == proxy_kind::nginx ? "access.log" : "output.log"));
}

// The log may be written a little after the client has its answer, hence the polling. The whole
// log is searched each time, so a line from before the call counts too; use a text unique to the
// request awaited.
bool proxy_process::wait_for_log(const std::string& text) const {
    const auto until = std::chrono::steady_clock::now() + PROXY_PATIENCE;
    while (access_log().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace online_test
