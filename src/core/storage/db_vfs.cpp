#include "storage/db_vfs.h"

#include <cstring>
#include <mutex>

#include <sqlite3.h>
#include <sys/mman.h>

namespace tallyrook::core::db {

namespace {

// Sixteen pages of the default size: a system call per 64 KB costs little
// beside the copy. The Unix layer beneath takes at most 128 KB less a byte
// per write (it masks the length to 17 bits), so a run must stay below that.
constexpr int RUN_BYTES = 64 * 1024;

// The system layer beneath, found once.
sqlite3_vfs* system_vfs = nullptr;

// SQLite allocates `szOsFile` bytes per open file: ours first, the system
// layer's file right after it.
struct File {
    sqlite3_file base;
    sqlite3_file* inner;
    // Consecutive writes not yet handed down: `held` bytes for the file from
    // `start`. Only a main database file holds any.
    char* run;
    sqlite3_int64 start;
    int held;
    bool coalesce;
};

File* file_of(sqlite3_file* file) {
    return reinterpret_cast<File*>(file);
}

// Hands the held run down. What it returns is what the system layer said.
int flush(File* file) {
    if (file->held == 0) {
        return SQLITE_OK;
    }
    const int held = file->held;
    file->held = 0;
    return file->inner->pMethods->xWrite(file->inner, file->run, held, file->start);
}

// Makes the call on the system layer's file, the held run handed down first.
template <auto Method, typename... Args> int after_flush(sqlite3_file* f, Args... args) {
    File* file = file_of(f);
    if (const int rc = flush(file); rc != SQLITE_OK) {
        return rc;
    }
    return (file->inner->pMethods->*Method)(file->inner, args...);
}

int do_close(sqlite3_file* f) {
    File* file = file_of(f);
    const int flushed = flush(file);
    const int closed = file->inner->pMethods->xClose(file->inner);
    if (file->run != nullptr) {
        ::munmap(file->run, RUN_BYTES);
        file->run = nullptr;
    }
    return flushed != SQLITE_OK ? flushed : closed;
}

int do_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
    return after_flush<&sqlite3_io_methods::xRead>(f, out, amount, offset);
}

int do_write(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
    File* file = file_of(f);
    if (file->coalesce && amount > 0 && amount <= RUN_BYTES) {
        const bool continues = file->held > 0 && file->start + file->held == offset;
        if (continues && file->held + amount <= RUN_BYTES) {
            std::memcpy(file->run + file->held, data, static_cast<size_t>(amount));
            file->held += amount;
            return SQLITE_OK;
        }
        if (const int rc = flush(file); rc != SQLITE_OK) {
            return rc;
        }
        if (file->run == nullptr) {
            // Mapped, not taken from the heap: a connection lives for one
            // operation, and its run buffer should not be left in the heap
            // among the operation's other freed memory.
            void* mapped = ::mmap(nullptr, RUN_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            file->run = mapped != MAP_FAILED ? static_cast<char*>(mapped) : nullptr;
        }
        if (file->run != nullptr) {
            std::memcpy(file->run, data, static_cast<size_t>(amount));
            file->start = offset;
            file->held = amount;
            return SQLITE_OK;
        }
        // No memory for a run: written straight through, as below.
    } else if (const int rc = flush(file); rc != SQLITE_OK) {
        return rc;
    }
    return file->inner->pMethods->xWrite(file->inner, data, amount, offset);
}

int do_truncate(sqlite3_file* f, sqlite3_int64 size) {
    return after_flush<&sqlite3_io_methods::xTruncate>(f, size);
}

int do_sync(sqlite3_file* f, int flags) {
    return after_flush<&sqlite3_io_methods::xSync>(f, flags);
}

int do_file_size(sqlite3_file* f, sqlite3_int64* size) {
    return after_flush<&sqlite3_io_methods::xFileSize>(f, size);
}

// A lock is never given up, nor taken further, with writes still held: the
// next holder of the lock reads the file.
int do_lock(sqlite3_file* f, int level) {
    return after_flush<&sqlite3_io_methods::xLock>(f, level);
}

int do_unlock(sqlite3_file* f, int level) {
    return after_flush<&sqlite3_io_methods::xUnlock>(f, level);
}

int do_check_reserved_lock(sqlite3_file* f, int* out) {
    File* file = file_of(f);
    return file->inner->pMethods->xCheckReservedLock(file->inner, out);
}

int do_file_control(sqlite3_file* f, int op, void* arg) {
    return after_flush<&sqlite3_io_methods::xFileControl>(f, op, arg);
}

int do_sector_size(sqlite3_file* f) {
    File* file = file_of(f);
    return file->inner->pMethods->xSectorSize(file->inner);
}

int do_device_characteristics(sqlite3_file* f) {
    File* file = file_of(f);
    return file->inner->pMethods->xDeviceCharacteristics(file->inner);
}

int do_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    File* file = file_of(f);
    if (file->inner->pMethods->iVersion < 2) {
        return SQLITE_IOERR_SHMMAP;
    }
    return file->inner->pMethods->xShmMap(file->inner, region, size, extend, out);
}

int do_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    File* file = file_of(f);
    if (file->inner->pMethods->iVersion < 2) {
        return SQLITE_IOERR_SHMLOCK;
    }
    return after_flush<&sqlite3_io_methods::xShmLock>(f, offset, n, flags);
}

void do_shm_barrier(sqlite3_file* f) {
    File* file = file_of(f);
    if (file->inner->pMethods->iVersion >= 2) {
        file->inner->pMethods->xShmBarrier(file->inner);
    }
}

int do_shm_unmap(sqlite3_file* f, int delete_flag) {
    File* file = file_of(f);
    if (file->inner->pMethods->iVersion < 2) {
        return SQLITE_OK;
    }
    return file->inner->pMethods->xShmUnmap(file->inner, delete_flag);
}

// A memory-mapped page must show what was written: the run goes down first.
int do_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    File* file = file_of(f);
    *out = nullptr;
    if (file->inner->pMethods->iVersion < 3) {
        return SQLITE_OK;
    }
    return after_flush<&sqlite3_io_methods::xFetch>(f, offset, amount, out);
}

int do_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    File* file = file_of(f);
    if (file->inner->pMethods->iVersion < 3) {
        return SQLITE_OK;
    }
    return file->inner->pMethods->xUnfetch(file->inner, offset, page);
}

const sqlite3_io_methods METHODS = {
    3,
    do_close,
    do_read,
    do_write,
    do_truncate,
    do_sync,
    do_file_size,
    do_lock,
    do_unlock,
    do_check_reserved_lock,
    do_file_control,
    do_sector_size,
    do_device_characteristics,
    do_shm_map,
    do_shm_lock,
    do_shm_barrier,
    do_shm_unmap,
    do_fetch,
    do_unfetch,
};

int do_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
    File* file = file_of(f);
    file->inner = reinterpret_cast<sqlite3_file*>(file + 1);
    file->run = nullptr;
    file->start = 0;
    file->held = 0;
    // Journals are written a page and its two small neighbours at a time,
    // and only the part of a commit that changes existing pages: the
    // database file is where the long runs are.
    file->coalesce = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    std::memset(file->inner, 0, static_cast<size_t>(system_vfs->szOsFile));
    const int rc = system_vfs->xOpen(system_vfs, name, file->inner, flags, out_flags);
    // SQLite calls xClose only when pMethods is set: a failed open leaves it
    // unset, as the system layer leaves its own.
    file->base.pMethods = file->inner->pMethods != nullptr ? &METHODS : nullptr;
    return rc;
}

int do_delete(sqlite3_vfs*, const char* name, int sync_dir) {
    return system_vfs->xDelete(system_vfs, name, sync_dir);
}

int do_access(sqlite3_vfs*, const char* name, int flags, int* out) {
    return system_vfs->xAccess(system_vfs, name, flags, out);
}

int do_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    return system_vfs->xFullPathname(system_vfs, name, size, out);
}

void* do_dl_open(sqlite3_vfs*, const char* name) {
    return system_vfs->xDlOpen(system_vfs, name);
}

void do_dl_error(sqlite3_vfs*, int size, char* out) {
    system_vfs->xDlError(system_vfs, size, out);
}

void (*do_dl_sym(sqlite3_vfs*, void* library, const char* symbol))(void) {
    return system_vfs->xDlSym(system_vfs, library, symbol);
}

void do_dl_close(sqlite3_vfs*, void* library) {
    system_vfs->xDlClose(system_vfs, library);
}

int do_randomness(sqlite3_vfs*, int size, char* out) {
    return system_vfs->xRandomness(system_vfs, size, out);
}

int do_sleep(sqlite3_vfs*, int microseconds) {
    return system_vfs->xSleep(system_vfs, microseconds);
}

int do_current_time(sqlite3_vfs*, double* out) {
    return system_vfs->xCurrentTime(system_vfs, out);
}

int do_get_last_error(sqlite3_vfs*, int size, char* out) {
    return system_vfs->xGetLastError(system_vfs, size, out);
}

int do_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
    return system_vfs->xCurrentTimeInt64(system_vfs, out);
}

sqlite3_vfs layer = {};

} // namespace

void install_file_layer() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_initialize();
        system_vfs = sqlite3_vfs_find(nullptr);
        // The layer relies on the system layer's time functions of version 2.
        if (system_vfs == nullptr || system_vfs->iVersion < 2) {
            return;
        }
        layer.iVersion = 2;
        layer.szOsFile = static_cast<int>(sizeof(File)) + system_vfs->szOsFile;
        layer.mxPathname = system_vfs->mxPathname;
        layer.zName = "tallyrook";
        layer.xOpen = do_open;
        layer.xDelete = do_delete;
        layer.xAccess = do_access;
        layer.xFullPathname = do_full_pathname;
        layer.xDlOpen = do_dl_open;
        layer.xDlError = do_dl_error;
        layer.xDlSym = do_dl_sym;
        layer.xDlClose = do_dl_close;
        layer.xRandomness = do_randomness;
        layer.xSleep = do_sleep;
        layer.xCurrentTime = do_current_time;
        layer.xGetLastError = do_get_last_error;
        layer.xCurrentTimeInt64 = do_current_time_int64;
        sqlite3_vfs_register(&layer, 1);
    });
}

} // namespace tallyrook::core::db
