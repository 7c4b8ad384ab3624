// A SQLite VFS over the system's own that fails every write on demand, as a full disk, an
// I/O error or a file gone read-only would: registered as "failing", chosen by a database
// URI's "vfs=failing". Reads always pass, so a store over it still opens and reads.
#pragma once

#include <string>

namespace failing_vfs {

// What a write (and a sync, and a truncation) answers.
enum class failure { none, full, io, read_only };

// Registers the VFS "failing" over the default one; once is enough, again does nothing.
void install();
// Every write from now on answers as `f` says.
void set(failure f);
// Every write from now on answers as the file at `path` says, read at each write: absent or
// empty passes, "full", "io" or "read-only" fail. For a server in another process.
void follow_file(const std::string& path);
// The control file's word for f ("" for none).
const char* word(failure f);

}  // namespace failing_vfs
