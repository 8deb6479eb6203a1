/*
 * Finds the data folder afresh on each look-up and derives the other paths from it, so a changed
 * override or environment variable takes effect at the next call. The override is the only state
 * that changes, and a mutex guards it. Migration copies old files to those same paths one by one:
 * a failed copy is logged and the rest go on, and files already in place are left alone, so it can
 * be run again.
 */
#include "storage/paths.h"

#include <cstdlib>
#include <mutex>

#include "storage/applog.h"
#include "storage/resources.h"

namespace tallyrook::core::paths {

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "utils.paths";

std::mutex g_override_mutex;
// Read and written only under g_override_mutex; absent means that the environment decides.
std::optional<fs::path> g_override;

fs::path ensure_dir(const fs::path& dir) {
    fs::create_directories(dir);
    return dir;
}

// An empty variable counts as unset, so it cannot turn into an empty path that resolves against
// the working directory.
std::optional<fs::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return fs::path(value);
}

// The per-user folder under which applications keep their data: APPDATA when
// set (the name the program has always honoured), else the XDG data home.
fs::path user_app_data_base() {
    if (auto appdata = env_path("APPDATA")) {
        return *appdata;
    }
    if (auto xdg = env_path("XDG_DATA_HOME")) {
        return *xdg;
    }
    // With only HOME=/home/user set, data_dir() ends up as /home/user/.local/share/Tallyrook.
    if (auto home = env_path("HOME")) {
        return *home / ".local" / "share";
    }
    return fs::current_path() / ".local" / "share";
}

// Copies src to dest only when src is a regular file and dest does not exist;
// the modification time comes along so migrated backups keep their order.
bool copy_if_new(const fs::path& src, const fs::path& dest, std::vector<std::string>& made) {
    std::error_code ec;
    if (!fs::is_regular_file(src, ec) || fs::exists(dest, ec)) {
        return false;
    }
    try {
        fs::create_directories(dest.parent_path());
        // With copy_options::none an existing dest is an error, so a file that appears after the
        // check above is still not overwritten.
        fs::copy_file(src, dest, fs::copy_options::none);
        fs::last_write_time(dest, fs::last_write_time(src));
        made.push_back(src.string() + " -> " + dest.string());
        return true;
    } catch (const std::exception& exc) {
        // The failure is logged and not rethrown, so one unreadable file does not stop the copies
        // after it.
        applog::warning(LOGGER, "Legacy migration: could not copy " + src.string() + " -> " + dest.string() + ": " +
                                    exc.what());
        return false;
    }
}

} // namespace

fs::path data_dir() {
    std::optional<fs::path> override_dir;
    {
        // The lock covers only the copy of the override; the folder is created after it is
        // released, so slow disk work does not hold up other threads.
        std::lock_guard lock(g_override_mutex);
        override_dir = g_override;
    }
    if (override_dir) {
        return ensure_dir(*override_dir);
    }
    if (auto env = env_path("TALLYROOK_DATA_DIR")) {
        return ensure_dir(*env);
    }
    return ensure_dir(user_app_data_base() / APP_DIR_NAME);
}

fs::path db_path() { return data_dir() / DB_FILE_NAME; }
fs::path config_path() { return data_dir() / CONFIG_FILE_NAME; }
fs::path logo_path() { return data_dir() / LOGO_FILE_NAME; }
fs::path backups_dir() { return ensure_dir(data_dir() / BACKUPS_DIR_NAME); }
fs::path logs_dir() { return ensure_dir(data_dir() / LOGS_DIR_NAME); }

// Paths handed out earlier keep pointing into the old folder; callers must ask again after a
// change.
void set_data_dir(std::optional<fs::path> path) {
    std::lock_guard lock(g_override_mutex);
    g_override = std::move(path);
}

bool is_packaged() { return !project_root().has_value(); }

std::optional<fs::path> project_root() { return resources::source_tree(); }

std::vector<std::string> migrate_legacy_data() {
    auto root = project_root();
    if (!root) {
        return {};
    }
    return migrate_legacy_data_from(*root);
}

std::vector<std::string> migrate_legacy_data_from(const fs::path& legacy_root) {
    std::vector<std::string> made;
    const std::optional<fs::path> root = legacy_root;
    // The database sits in a subfolder of the legacy root but directly in the data folder, so
    // source and target are spelled out separately.
    copy_if_new(*root / "database" / DB_FILE_NAME, db_path(), made);
    copy_if_new(*root / CONFIG_FILE_NAME, config_path(), made);
    copy_if_new(*root / "assets" / LOGO_FILE_NAME, logo_path(), made);

    const fs::path legacy_backups = *root / BACKUPS_DIR_NAME;
    std::error_code ec;
    if (fs::is_directory(legacy_backups, ec)) {
        try {
            for (const auto& entry : fs::directory_iterator(legacy_backups)) {
                // The extension must be exactly ".db"; other files in the old folder stay behind.
                if (entry.path().extension() == ".db") {
                    copy_if_new(entry.path(), backups_dir() / entry.path().filename(), made);
                }
            }
        } catch (const std::exception& exc) {
            applog::warning(LOGGER, std::string("Legacy migration: backup folder scan failed: ") + exc.what());
        }
    }

    if (!made.empty()) {
        applog::info(LOGGER, "Legacy data migrated to " + data_dir().string() + " (" + std::to_string(made.size()) +
                                 " item(s)):");
        for (const auto& line : made) {
            applog::info(LOGGER, "  " + line);
        }
    }
    return made;
}

} // namespace tallyrook::core::paths
