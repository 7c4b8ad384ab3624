// The openssl program run with its arguments, no shell between: the folder's path goes to it
// as it is.
#include "tests/test_certificate.h"

#include <fcntl.h>
#include <spawn.h>

#include <stdexcept>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace online_test {

test_certificate make_certificate(const std::filesystem::path& folder, const std::string& name,
                                  const std::string& alt_names) {
    const test_certificate made{folder / (name + ".pem"), folder / (name + ".key")};
    std::vector<std::string> args{"openssl",  "req",
                                  "-x509",    "-newkey",
                                  "rsa:2048", "-nodes",
                                  "-days",    "2",
                                  "-subj",    "/CN=" + name,
                                  "-addext",  "subjectAltName=" + alt_names,
                                  "-keyout",  made.key.string(),
                                  "-out",     made.cert.string()};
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
        throw std::runtime_error("openssl could not make the certificate " + made.cert.string());
    return made;
}

}  // namespace online_test
