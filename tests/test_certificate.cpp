// The openssl program run with its arguments, no shell between: the folder's path goes to it
// as it is. A self-signed certificate is an authority too (openssl marks it CA:TRUE), so one
// signs another as a private authority would.
#include "tests/test_certificate.h"

#include <fcntl.h>
#include <spawn.h>

#include <cstdio>
#include <stdexcept>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace online_test {

namespace {

// Runs openssl with `args` (its progress dots silenced); throws, naming `made`, when it fails.
void run_openssl(std::vector<std::string> args, const std::filesystem::path& made) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);  // its progress dots
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, "openssl", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("openssl could not make " + made.string());
}

}  // namespace

test_certificate make_certificate(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& alt_names) {
    const test_certificate made{folder / (name + ".pem"), folder / (name + ".key")};
    run_openssl(
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + name,
         "-addext", "subjectAltName=" + alt_names, "-keyout", made.key.string(), "-out", made.cert.string()},
        made.cert);
    return made;
}

test_certificate make_signed_certificate(const std::filesystem::path& folder, const std::string& name,
                                         const std::string& alt_names, const test_certificate& authority) {
    const test_certificate made{folder / (name + ".pem"), folder / (name + ".key")};
    const std::filesystem::path request = folder / (name + ".csr"), names = folder / (name + ".ext");
    run_openssl({"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + name, "-keyout",
                 made.key.string(), "-out", request.string()},
                request);
    std::FILE* ext = std::fopen(names.c_str(), "w");
    if (ext == nullptr) throw std::runtime_error("cannot write " + names.string());
    std::fprintf(ext, "subjectAltName=%s\n", alt_names.c_str());
    std::fclose(ext);
    run_openssl({"openssl", "x509", "-req", "-in", request.string(), "-CA", authority.cert.string(), "-CAkey",
                 authority.key.string(), "-CAcreateserial", "-days", "2", "-extfile", names.string(), "-out",
                 made.cert.string()},
                made.cert);
    return made;
}

}  // namespace online_test
