/*
 * Decides whether a path named by the user may be written, by comparing its resolved form with the
 * resolved database files and backups folder. refusal gives the reason as text, and
 * require_writable turns a non-empty reason into an exception.
 */
#include "storage/output_guard.h"

#include <system_error>

#include "storage/paths.h"

namespace tallyrook::core::output_guard {

namespace fs = std::filesystem;

namespace {

// weakly_canonical accepts a path whose last parts do not exist yet, as with a new output file. If
// it fails, the absolute path is tidied as text, without following links.
fs::path resolved(const fs::path& path) {
    std::error_code ec;
    fs::path out = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? fs::absolute(path, ec).lexically_normal() : out;
}

} // namespace

std::string refusal(const fs::path& path) {
    const std::string prefix = "Cannot write to " + path.string() + ":\n";
    if (path.empty()) {
        return "No output file was given.";
    }
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        return prefix + "it is not a regular file.";
    }
    const fs::path target = resolved(path);
    const fs::path database = resolved(paths::db_path());
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        if (target == fs::path(database.string() + suffix)) {
            return prefix + "it is the shop's database" + (suffix[0] != '\0' ? " journal." : ".");
        }
    }
    // Joined by hand because backups_dir() would create the folder just to compare against it.
    const fs::path backups = resolved(paths::data_dir() / paths::BACKUPS_DIR_NAME);
    if (target.parent_path() == backups) {
        return prefix + "the backups folder holds only the shop's backups.";
    }
    return {};
}

void require_writable(const fs::path& path) {
    if (std::string reason = refusal(path); !reason.empty()) {
        throw OutputRefused(reason);
    }
}

} // namespace tallyrook::core::output_guard
