#include "documents/backup_manager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sqlite3.h>
#include <system_error>
#include <unistd.h>

#include "platform/launch.h"
#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/db_manager.h"
#include "storage/db_vfs.h"
#include "storage/paths.h"
#include "storage/time_utils.h"

namespace tallyrook::core::backup {

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "utils.backup_manager";

// A failure of the file system that the user can fix by granting access.
class PermissionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The live file is not a database at all (its header is gone), so SQLite
// cannot lock or copy it page by page.
class NotADatabase : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool is_permission_code(int sqlite_code, int sys_errno) {
    return sqlite_code == SQLITE_PERM || sqlite_code == SQLITE_READONLY || sys_errno == EACCES || sys_errno == EPERM;
}

struct SqliteHandle {
    sqlite3* db = nullptr;
    SqliteHandle() = default;
    SqliteHandle(const SqliteHandle&) = delete;
    SqliteHandle& operator=(const SqliteHandle&) = delete;
    ~SqliteHandle() { close(); }
    void close() {
        sqlite3_close_v2(db);
        db = nullptr;
    }
};

[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what) {
    const int sys = db ? sqlite3_system_errno(db) : 0;
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
        throw std::runtime_error(db::BUSY_MESSAGE);
    }
    std::string message = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (primary == SQLITE_NOTADB) {
        throw NotADatabase(message);
    }
    if (primary == SQLITE_CORRUPT) {
        throw std::runtime_error(db::damaged_message(message));
    }
    if (is_permission_code(primary, sys)) {
        throw PermissionError(message);
    }
    throw std::runtime_error(message);
}

void open(SqliteHandle& handle, const fs::path& path, int flags) {
    db::install_file_layer();
    const int rc = sqlite3_open_v2(path.c_str(), &handle.db, flags, nullptr);
    if (rc != SQLITE_OK) {
        fail(handle.db, rc, "cannot open " + path.string());
    }
    sqlite3_busy_timeout(handle.db, db::BUSY_TIMEOUT_MS);
}

// A restore needs the whole database to itself while programs that sell keep
// taking short write locks. SQLite's own busy wait backs off to 100 ms between
// tries and keeps missing the short gaps between their transactions, so the
// restore polls every millisecond instead, and, being rare and asked for by
// the user, waits up to thirty seconds before it says "busy".
constexpr int RESTORE_LOCK_WAIT_MS = 30000;

int poll_every_millisecond(void*, int tries) {
    if (tries >= RESTORE_LOCK_WAIT_MS) {
        return 0;
    }
    ::usleep(1000);
    return 1;
}

void wait_longer_for_the_lock(sqlite3* handle) {
    sqlite3_busy_handler(handle, poll_every_millisecond, nullptr);
}

void exec(sqlite3* handle, const char* sql, const std::string& what) {
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fail(handle, sqlite3_extended_errcode(handle), what);
    }
}

// Copies the whole source database into the destination with SQLite's online
// backup, which writes the destination in one transaction: a copy that fails
// midway leaves the destination as it was.
void copy_database(sqlite3* source, sqlite3* destination, const std::string& what) {
    sqlite3_backup* backup = sqlite3_backup_init(destination, "main", source, "main");
    if (backup == nullptr) {
        fail(destination, sqlite3_extended_errcode(destination), what);
    }
    const int rc = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        // The step's error is the source's or the destination's; both are read.
        const int src_code = sqlite3_extended_errcode(source);
        fail(src_code != SQLITE_OK ? source : destination, rc, what);
    }
    if (finish != SQLITE_OK) {
        fail(destination, finish, what);
    }
}

// SQLite's quick check: "ok", or the first problems it found.
std::string quick_check(sqlite3* handle) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle, "PRAGMA quick_check(5)", -1, &stmt, nullptr) != SQLITE_OK) {
        return sqlite3_errmsg(handle);
    }
    std::string result;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        result += (result.empty() ? "" : "; ") + std::string(text != nullptr ? text : "");
    }
    if (rc != SQLITE_DONE) {
        result += (result.empty() ? "" : "; ") + std::string(sqlite3_errmsg(handle));
    }
    sqlite3_finalize(stmt);
    return result;
}

// A name beside the final one that the list never shows and no later backup
// takes: a copy lives under it until it is complete.
fs::path temporary_name(const fs::path& dir, const std::string& stem) {
    static std::atomic<unsigned> counter{0};
    return dir / ("." + stem + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
    fs::remove(fs::path(path.string() + "-journal"), ec);
}

// Moves a finished copy to "{stem}.db", or "{stem}_2.db", "{stem}_3.db"… when
// the name is taken: a backup never replaces a file, however quickly two
// copies follow each other.
std::string publish(const fs::path& temp, const fs::path& dir, const std::string& stem) {
    for (int n = 1;; ++n) {
        const std::string name = stem + (n == 1 ? "" : "_" + std::to_string(n)) + ".db";
        const fs::path target = dir / name;
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return name;
        }
        int error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without the no-replace rename: a hard link refuses
            // an existing name just the same.
            if (::link(temp.c_str(), target.c_str()) == 0) {
                ::unlink(temp.c_str());
                return name;
            }
            error = errno;
        }
        if (error != EEXIST) {
            throw fs::filesystem_error("cannot save " + target.string(), temp, target,
                                       std::error_code(error, std::generic_category()));
        }
    }
}

// Writes a complete copy of an open database into the backups folder under a
// name of its own; nothing is left behind when it fails.
std::string copy_to_new_file(sqlite3* source, const std::string& stem) {
    const fs::path dir = paths::backups_dir();
    const fs::path temp = temporary_name(dir, stem);
    try {
        {
            SqliteHandle destination;
            open(destination, temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copy_database(source, destination.db, "copy to " + (dir / (stem + ".db")).string() + " failed");
        }
        return publish(temp, dir, stem);
    } catch (...) {
        remove_quietly(temp);
        throw;
    }
}

// The same for a file SQLite cannot read: its bytes, so nothing is lost.
std::string copy_bytes_to_new_file(const fs::path& source, const std::string& stem) {
    const fs::path dir = paths::backups_dir();
    const fs::path temp = temporary_name(dir, stem);
    try {
        fs::copy_file(source, temp);
        return publish(temp, dir, stem);
    } catch (...) {
        remove_quietly(temp);
        throw;
    }
}

// Opens the live database for writing, so that a journal a crash left behind
// is rolled back before anything reads the file (a read-only connection
// cannot, and fails instead).
void open_live(SqliteHandle& handle, bool create) {
    open(handle, paths::db_path(), SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
}

std::string stamp() { return time_utils::local_compact_datetime(clock::now()); }

std::string local_mtime_text(fs::file_time_type mtime) {
    const auto sys = std::chrono::file_clock::to_sys(mtime);
    std::time_t t = std::chrono::system_clock::to_time_t(sys);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d  %H:%M:%S", &tm);
    return buf;
}

template <typename F> Result guarded(const std::string& denied, const std::string& failed, F&& body) {
    try {
        return body();
    } catch (const PermissionError& exc) {
        return {false, denied + exc.what()};
    } catch (const fs::filesystem_error& exc) {
        if (exc.code() == std::errc::permission_denied || exc.code() == std::errc::operation_not_permitted) {
            return {false, denied + exc.what()};
        }
        return {false, failed + exc.what()};
    } catch (const std::exception& exc) {
        return {false, failed + exc.what()};
    }
}

// The tables without which a file is not a copy of this shop.
constexpr const char* SHOP_TABLES[] = {"products", "invoices", "invoice_items", "sales"};

enum class Validity { Valid, NotSqlite, NotTheShop, Damaged };

std::pair<Validity, std::string> validate(const fs::path& path) {
    SqliteHandle handle;
    if (sqlite3_open_v2(path.c_str(), &handle.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return {Validity::NotSqlite, {}};
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle.db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &stmt, nullptr) !=
        SQLITE_OK) {
        return {Validity::NotSqlite, {}};
    }
    std::vector<std::string> tables;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        tables.emplace_back(text != nullptr ? text : "");
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE) {
        return {Validity::NotSqlite, {}};
    }
    for (const char* table : SHOP_TABLES) {
        if (std::find(tables.begin(), tables.end(), table) == tables.end()) {
            return {Validity::NotTheShop, {}};
        }
    }
    std::string check = quick_check(handle.db);
    if (check != "ok") {
        return {Validity::Damaged, std::move(check)};
    }
    return {Validity::Valid, {}};
}

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

const std::string ABORTED_PREFIX = "Restore aborted \u2014 could not create a safety backup of the current database.\n\n";
const std::string ABORTED_SUFFIX = "\n\nNo changes have been made.";

// A live file SQLite cannot read at all: keep its bytes as the safety copy,
// then put a copy of the chosen file in its place with one rename.
Result replace_unreadable_live(const fs::path& chosen) {
    const fs::path db_path = paths::db_path();
    std::string safety_name;
    Result safety = guarded("Permission denied while creating safety backup:\n", "Safety backup failed:\n", [&] {
        safety_name = copy_bytes_to_new_file(db_path, "auto_backup_before_restore_" + stamp());
        return Result{true, safety_name};
    });
    if (!safety.first) {
        return {false, ABORTED_PREFIX + safety.second + ABORTED_SUFFIX};
    }
    return guarded("Permission denied:\n", "Restore failed:\n", [&] {
        const fs::path temp = temporary_name(db_path.parent_path(), paths::DB_FILE_NAME);
        try {
            fs::copy_file(chosen, temp);
            fs::rename(temp, db_path);
        } catch (...) {
            remove_quietly(temp);
            throw;
        }
        std::error_code ec;
        fs::remove(fs::path(db_path.string() + "-journal"), ec);
        return Result{true, safety_name};
    });
}

} // namespace

std::string format_size(unsigned long long bytes) {
    char buf[64];
    if (bytes < 1024) {
        std::snprintf(buf, sizeof buf, "%llu B", bytes);
    } else if (bytes < 1048576) {
        std::snprintf(buf, sizeof buf, "%.1f KB", static_cast<double>(bytes) / 1024.0);
    } else {
        std::snprintf(buf, sizeof buf, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
    }
    return buf;
}

bool is_temporary_name(const std::string& filename) {
    return filename.starts_with(".") && filename.find(".partial-") != std::string::npos;
}

Result create_backup() {
    const fs::path db_path = paths::db_path();
    std::error_code ec;
    if (!fs::exists(db_path, ec)) {
        return {false, "Database file not found.\nExpected: " + db_path.string()};
    }
    return guarded("Permission denied:\n", "Backup failed:\n", [&]() -> Result {
        SqliteHandle live;
        open_live(live, false);
        std::string filename;
        try {
            filename = copy_to_new_file(live.db, "inventory_backup_" + stamp());
        } catch (const NotADatabase& exc) {
            throw std::runtime_error(db::damaged_message(exc.what()));
        }
        live.close();
        // The online backup copies pages without reading them, so a damaged
        // database gives a damaged copy; the copy is kept (it may be all there
        // is) but the user must not take it for a good one.
        SqliteHandle copy;
        open(copy, paths::backups_dir() / filename, SQLITE_OPEN_READONLY);
        const std::string check = quick_check(copy.db);
        if (check != "ok") {
            applog::error(LOGGER, "[Backup] Database damaged, copy kept as " + filename + ": " + check);
            return {false, "Backup failed:\n" + db::damaged_message(check) +
                               "\n\nThe damaged copy was kept as:\n" + filename};
        }
        applog::info(LOGGER, "[Backup] Created " + filename);
        return {true, "Backup created successfully:\n" + filename};
    });
}

Result restore_backup(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return {false, "Backup file not found:\n" + path.string()};
    }
    const fs::path db_path = paths::db_path();
    if (same_file(path, db_path)) {
        return {false, "Invalid backup file.\nThe selected file is the live database itself."};
    }
    const auto [validity, detail] = validate(path);
    switch (validity) {
    case Validity::NotSqlite:
        return {false, "Invalid backup file.\nThe selected file is not a valid SQLite database."};
    case Validity::NotTheShop:
        return {false, "Invalid backup file.\nThe selected file is not a Tallyrook database (the shop's tables are "
                       "missing)."};
    case Validity::Damaged:
        return {false, "Invalid backup file.\nThe selected file is damaged:\n" + detail};
    case Validity::Valid:
        break;
    }

    const bool live_exists = fs::exists(db_path, ec);
    try {
        fs::create_directories(db_path.parent_path());
    } catch (const fs::filesystem_error& exc) {
        return {false, std::string("Restore failed:\n") + exc.what()};
    }

    // The live database is locked for writing from before the safety copy
    // until the restored content is in place, so another program's sale is
    // either committed before (and in the safety copy) or after (and in the
    // restored database). The connection keeps every lock it takes until it
    // closes; an empty exclusive transaction takes the strongest one.
    SqliteHandle live;
    std::string safety_name;
    bool unreadable = false;
    if (live_exists) {
        Result safety = guarded("Permission denied while creating safety backup:\n", "Safety backup failed:\n", [&] {
            try {
                open_live(live, false);
                wait_longer_for_the_lock(live.db);
                exec(live.db, "PRAGMA locking_mode = EXCLUSIVE", "cannot lock " + db_path.string());
                exec(live.db, "BEGIN EXCLUSIVE", "cannot lock " + db_path.string());
                exec(live.db, "COMMIT", "cannot lock " + db_path.string());
                safety_name = copy_to_new_file(live.db, "auto_backup_before_restore_" + stamp());
            } catch (const NotADatabase&) {
                unreadable = true;
            }
            return Result{true, safety_name};
        });
        if (!safety.first) {
            return {false, ABORTED_PREFIX + safety.second + ABORTED_SUFFIX};
        }
    }

    Result done;
    if (unreadable) {
        live.close();
        done = replace_unreadable_live(path);
        if (done.first) {
            safety_name = done.second;
        }
    } else {
        done = guarded("Permission denied:\n", "Restore failed:\n", [&] {
            if (live.db == nullptr) {
                open_live(live, true);
                wait_longer_for_the_lock(live.db);
                exec(live.db, "PRAGMA locking_mode = EXCLUSIVE", "cannot lock " + db_path.string());
            }
            SqliteHandle chosen;
            open(chosen, path, SQLITE_OPEN_READONLY);
            copy_database(chosen.db, live.db, "copy to " + db_path.string() + " failed");
            return Result{true, ""};
        });
        live.close();
    }
    if (!done.first) {
        return done;
    }
    // The restored file may be of an older level: the next connection of
    // this process must bring it up to date again.
    db::reset_schema_cache();
    applog::info(LOGGER, "[Backup] Restored " + path.string());
    std::string message = "Restore successful.";
    if (!safety_name.empty()) {
        message += "\n\nA safety backup of the previous database was saved as:\n" + safety_name;
    }
    return {true, message};
}

std::vector<BackupEntry> get_backup_list() {
    std::vector<std::pair<fs::file_time_type, BackupEntry>> found;
    try {
        const fs::path dir = paths::data_dir() / paths::BACKUPS_DIR_NAME;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) {
            return {};
        }
        for (const auto& entry : fs::directory_iterator(dir, ec)) {
            std::error_code item_ec;
            const std::string name = entry.path().filename().string();
            if (!entry.is_regular_file(item_ec) || entry.path().extension() != ".db" || is_temporary_name(name)) {
                continue;
            }
            const auto size = entry.file_size(item_ec);
            if (item_ec) {
                continue;
            }
            const auto mtime = entry.last_write_time(item_ec);
            if (item_ec) {
                continue;
            }
            found.push_back({mtime, BackupEntry{name, local_mtime_text(mtime), format_size(size), entry.path()}});
        }
    } catch (const std::exception& exc) {
        applog::error(LOGGER, std::string("[Backup] ERROR in get_backup_list: ") + exc.what());
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<BackupEntry> entries;
    entries.reserve(found.size());
    for (auto& item : found) {
        entries.push_back(std::move(item.second));
    }
    return entries;
}

Result open_backup_folder() {
    try {
        platform::open_folder(paths::backups_dir());
        return {true, ""};
    } catch (const std::exception& exc) {
        return {false, std::string("Could not open folder:\n") + exc.what()};
    }
}

} // namespace tallyrook::core::backup
