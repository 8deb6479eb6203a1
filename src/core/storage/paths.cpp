#include "storage/paths.h"

#include <algorithm>
#include <mutex>

#include "platform/platform.h"
#include "storage/applog.h"

namespace tallyrook::core::paths {

namespace fs = std::filesystem;

namespace {

const std::string LOGGER = "utils.paths";

std::mutex g_override_mutex;
std::optional<fs::path> g_override;

fs::path ensure_dir(const fs::path& dir) {
    fs::create_directories(dir);
    return dir;
}

bool inside(const fs::path& child, const fs::path& parent) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(child, ec);
    fs::path p = fs::weakly_canonical(parent, ec);
    auto [pi, ci] = std::mismatch(p.begin(), p.end(), c.begin(), c.end());
    return pi == p.end();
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
        fs::copy_file(src, dest, fs::copy_options::none);
        fs::last_write_time(dest, fs::last_write_time(src));
        made.push_back(src.string() + " -> " + dest.string());
        return true;
    } catch (const std::exception& exc) {
        applog::warning(LOGGER, "Legacy migration: could not copy " + src.string() + " -> " + dest.string() + ": " +
                                    exc.what());
        return false;
    }
}

} // namespace

fs::path data_dir() {
    std::optional<fs::path> override_dir;
    {
        std::lock_guard lock(g_override_mutex);
        override_dir = g_override;
    }
    if (override_dir) {
        return ensure_dir(*override_dir);
    }
    if (auto env = platform::env("TALLYROOK_DATA_DIR"); env && !env->empty()) {
        return ensure_dir(fs::path(*env));
    }
    return ensure_dir(platform::user_app_data_base() / APP_DIR_NAME);
}

fs::path db_path() { return data_dir() / DB_FILE_NAME; }
fs::path config_path() { return data_dir() / CONFIG_FILE_NAME; }
fs::path logo_path() { return data_dir() / LOGO_FILE_NAME; }
fs::path backups_dir() { return ensure_dir(data_dir() / BACKUPS_DIR_NAME); }
fs::path logs_dir() { return ensure_dir(data_dir() / LOGS_DIR_NAME); }

void set_data_dir(std::optional<fs::path> path) {
    std::lock_guard lock(g_override_mutex);
    g_override = std::move(path);
}

bool is_packaged() {
    // A development run is a program started from the build tree of a source
    // checkout that still exists; anything else is an installed program.
    auto exe = platform::executable_path();
    if (!exe) {
        return true;
    }
    std::error_code ec;
    const fs::path build_dir = TALLYROOK_BUILD_DIR;
    const fs::path source_dir = TALLYROOK_SOURCE_DIR;
    return !(inside(*exe, build_dir) && fs::is_directory(source_dir, ec));
}

std::optional<fs::path> project_root() {
    if (is_packaged()) {
        return std::nullopt;
    }
    return fs::path(TALLYROOK_SOURCE_DIR);
}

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
    copy_if_new(*root / "database" / DB_FILE_NAME, db_path(), made);
    copy_if_new(*root / CONFIG_FILE_NAME, config_path(), made);
    copy_if_new(*root / "assets" / LOGO_FILE_NAME, logo_path(), made);

    const fs::path legacy_backups = *root / BACKUPS_DIR_NAME;
    std::error_code ec;
    if (fs::is_directory(legacy_backups, ec)) {
        try {
            for (const auto& entry : fs::directory_iterator(legacy_backups)) {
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
