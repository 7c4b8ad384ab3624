// The failing VFS loaded into the server program under test (LD_PRELOAD): registered before
// main, following the control file named by KALVORA_FAILING_VFS_CONTROL. The server is
// given a database URI with "vfs=failing"; nothing in the server knows of it.
#include <cstdlib>

#include "tests/failing_vfs.h"

namespace {

// Runs when the library is loaded, before the program's main.
[[gnu::constructor]] void install_from_environment() {
    const char* control = std::getenv("KALVORA_FAILING_VFS_CONTROL");
    if (!control) return;
    failing_vfs::follow_file(control);
    failing_vfs::install();
}

}  // namespace
