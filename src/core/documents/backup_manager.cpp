#include "documents/backup_manager.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <system_error>

#include "platform/launch.h"
#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/db_manager.h"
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

bool is_permission_code(int sqlite_code, int sys_errno) {
    return sqlite_code == SQLITE_PERM || sqlite_code == SQLITE_READONLY || sys_errno == EACCES || sys_errno == EPERM;
}

struct SqliteHandle {
    sqlite3* db = nullptr;
    ~SqliteHandle() { sqlite3_close_v2(db); }
};

[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what) {
    const int sys = db ? sqlite3_system_errno(db) : 0;
    std::string message = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    if (is_permission_code(rc & 0xff, sys)) {
        throw PermissionError(message);
    }
    throw std::runtime_error(message);
}

// Copies a whole database with SQLite's online backup, which writes the
// destination in one transaction: a copy that fails midway leaves the
// destination as it was.
void sqlite_copy(const fs::path& source, const fs::path& destination) {
    SqliteHandle src;
    SqliteHandle dst;
    int rc = sqlite3_open_v2(source.c_str(), &src.db, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        fail(src.db, rc, "cannot open " + source.string());
    }
    rc = sqlite3_open_v2(destination.c_str(), &dst.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        fail(dst.db, rc, "cannot open " + destination.string());
    }
    sqlite3_busy_timeout(src.db, db::BUSY_TIMEOUT_MS);
    sqlite3_busy_timeout(dst.db, db::BUSY_TIMEOUT_MS);
    sqlite3_backup* backup = sqlite3_backup_init(dst.db, "main", src.db, "main");
    if (backup == nullptr) {
        fail(dst.db, sqlite3_errcode(dst.db), "cannot copy to " + destination.string());
    }
    rc = sqlite3_backup_step(backup, -1);
    const int finish = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        fail(dst.db, rc, "copy to " + destination.string() + " failed");
    }
    if (finish != SQLITE_OK) {
        fail(dst.db, finish, "copy to " + destination.string() + " failed");
    }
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

Result create_safety_backup() {
    try {
        const fs::path name = "auto_backup_before_restore_" + stamp() + ".db";
        sqlite_copy(paths::db_path(), paths::backups_dir() / name);
        return {true, name.string()};
    } catch (const PermissionError& exc) {
        return {false, std::string("Permission denied while creating safety backup:\n") + exc.what()};
    } catch (const std::filesystem::filesystem_error& exc) {
        if (exc.code() == std::errc::permission_denied) {
            return {false, std::string("Permission denied while creating safety backup:\n") + exc.what()};
        }
        return {false, std::string("Safety backup failed:\n") + exc.what()};
    } catch (const std::exception& exc) {
        return {false, std::string("Safety backup failed:\n") + exc.what()};
    }
}

bool is_valid_database(const fs::path& path) {
    SqliteHandle handle;
    if (sqlite3_open_v2(path.c_str(), &handle.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        return false;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(handle.db, "SELECT name FROM sqlite_master LIMIT 1", -1, &stmt, nullptr) != SQLITE_OK) {
        return false;
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_ROW || rc == SQLITE_DONE;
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

Result create_backup() {
    const fs::path db_path = paths::db_path();
    std::error_code ec;
    if (!fs::exists(db_path, ec)) {
        return {false, "Database file not found.\nExpected: " + db_path.string()};
    }
    try {
        const std::string filename = "inventory_backup_" + stamp() + ".db";
        sqlite_copy(db_path, paths::backups_dir() / filename);
        applog::info(LOGGER, "[Backup] Created " + filename);
        return {true, "Backup created successfully:\n" + filename};
    } catch (const PermissionError& exc) {
        return {false, std::string("Permission denied:\n") + exc.what()};
    } catch (const fs::filesystem_error& exc) {
        if (exc.code() == std::errc::permission_denied) {
            return {false, std::string("Permission denied:\n") + exc.what()};
        }
        return {false, std::string("Backup failed:\n") + exc.what()};
    } catch (const std::exception& exc) {
        return {false, std::string("Backup failed:\n") + exc.what()};
    }
}

Result restore_backup(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return {false, "Backup file not found:\n" + path.string()};
    }
    if (!is_valid_database(path)) {
        return {false, "Invalid backup file.\nThe selected file is not a valid SQLite database."};
    }
    try {
        const fs::path db_path = paths::db_path();
        std::string safety_name;
        if (fs::exists(db_path, ec)) {
            auto [ok, result] = create_safety_backup();
            if (!ok) {
                return {false, "Restore aborted \u2014 could not create a safety backup of the current database.\n\n" +
                                   result + "\n\nNo changes have been made."};
            }
            safety_name = result;
        }
        fs::create_directories(db_path.parent_path());
        sqlite_copy(path, db_path);
        // The restored file may be of an older level: the next connection of
        // this process must bring it up to date again.
        db::reset_schema_cache();
        applog::info(LOGGER, "[Backup] Restored " + path.string());
        std::string message = "Restore successful.";
        if (!safety_name.empty()) {
            message += "\n\nA safety backup of the previous database was saved as:\n" + safety_name;
        }
        return {true, message};
    } catch (const PermissionError& exc) {
        return {false, std::string("Permission denied:\n") + exc.what()};
    } catch (const fs::filesystem_error& exc) {
        if (exc.code() == std::errc::permission_denied) {
            return {false, std::string("Permission denied:\n") + exc.what()};
        }
        return {false, std::string("Restore failed:\n") + exc.what()};
    } catch (const std::exception& exc) {
        return {false, std::string("Restore failed:\n") + exc.what()};
    }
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
            if (!entry.is_regular_file(item_ec) || entry.path().extension() != ".db") {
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
            found.push_back({mtime, BackupEntry{entry.path().filename().string(), local_mtime_text(mtime),
                                                format_size(size), entry.path()}});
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
