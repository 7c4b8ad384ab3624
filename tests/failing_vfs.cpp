// The failing VFS: each file wraps the system VFS's file, and its writes, syncs and
// truncations ask first whether they should fail. The other calls go straight through.
#include "tests/failing_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace failing_vfs {
namespace {

std::atomic<failure> fixed{failure::none};
// The control file's path, "" while `fixed` decides. A function's own static, so that it is
// there for the preloaded library's constructor, which may run before this file's globals.
std::string& control_file() {
    static std::string path;
    return path;
}
sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs vfs{};

// A file of ours: the real file's state lies right after it.
struct wrapped {
    sqlite3_file base;
};
sqlite3_file* real(sqlite3_file* f) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<wrapped*>(f) + 1);
}

failure now() {
    if (control_file().empty()) return fixed.load();
    std::FILE* f = std::fopen(control_file().c_str(), "r");
    if (!f) return failure::none;
    char text[16] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = 0;
    for (failure w : {failure::full, failure::io, failure::read_only})
        if (std::strncmp(text, word(w), std::strlen(word(w))) == 0) return w;
    return failure::none;
}

// SQLite's code for a write that fails in this way, as the unix VFS reports each.
int write_error(int io_code) {
    switch (now()) {
    case failure::none: return SQLITE_OK;
    case failure::full: return SQLITE_FULL;
    case failure::io: return io_code;
    case failure::read_only: return SQLITE_READONLY;
    }
    return SQLITE_OK;
}

int do_close(sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); }
int do_read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) {
    return real(f)->pMethods->xRead(real(f), buf, n, at);
}
int do_write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    if (const int e = write_error(SQLITE_IOERR_WRITE)) return e;
    return real(f)->pMethods->xWrite(real(f), buf, n, at);
}
int do_truncate(sqlite3_file* f, sqlite3_int64 size) {
    if (const int e = write_error(SQLITE_IOERR_TRUNCATE)) return e;
    return real(f)->pMethods->xTruncate(real(f), size);
}
int do_sync(sqlite3_file* f, int flags) {
    if (const int e = write_error(SQLITE_IOERR_FSYNC)) return e;
    return real(f)->pMethods->xSync(real(f), flags);
}
int do_file_size(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
int do_lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
int do_unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
int do_check_lock(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
int do_control(sqlite3_file* f, int op, void* arg) {
    return real(f)->pMethods->xFileControl(real(f), op, arg);
}
int do_sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
int do_device(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int do_shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return real(f)->pMethods->xShmMap(real(f), page, size, extend, p);
}
int do_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return real(f)->pMethods->xShmLock(real(f), offset, n, flags);
}
void do_shm_barrier(sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); }
int do_shm_unmap(sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); }
int do_fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** p) {
    return real(f)->pMethods->xFetch(real(f), at, n, p);
}
int do_unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) {
    return real(f)->pMethods->xUnfetch(real(f), at, p);
}

// Version 3 methods: the unix VFS has shared memory (for WAL) and memory-mapped reads.
const sqlite3_io_methods METHODS = {
    3,           do_close,       do_read,       do_write,   do_truncate,    do_sync,   do_file_size,
    do_lock,     do_unlock,      do_check_lock, do_control, do_sector_size, do_device, do_shm_map,
    do_shm_lock, do_shm_barrier, do_shm_unmap,  do_fetch,   do_unfetch,
};

int do_open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
    f->pMethods = nullptr;
    const int rc = real_vfs->xOpen(real_vfs, name, real(f), flags, out_flags);
    if (rc == SQLITE_OK && real(f)->pMethods) f->pMethods = &METHODS;
    return rc;
}

}  // namespace

const char* word(failure f) {
    switch (f) {
    case failure::none: return "";
    case failure::full: return "full";
    case failure::io: return "io";
    case failure::read_only: return "read-only";
    }
    return "";
}

void install() {
    if (real_vfs) return;
    real_vfs = sqlite3_vfs_find(nullptr);
    vfs = *real_vfs;
    vfs.zName = "failing";
    vfs.szOsFile = static_cast<int>(sizeof(wrapped)) + real_vfs->szOsFile;
    vfs.xOpen = do_open;
    vfs.pNext = nullptr;
    sqlite3_vfs_register(&vfs, 0);
}

void set(failure f) { fixed = f; }

void follow_file(const std::string& path) { control_file() = path; }

}  // namespace failing_vfs
