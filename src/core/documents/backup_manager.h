#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Copies of the live database in the backups folder, and restoring one. A
// restore first saves a safety copy of the current database and gives up when
// it cannot. Every operation answers (success, message); the message is shown
// to the user unchanged. Nothing here throws to the caller.
//
// Other programs may use the database meanwhile: a restore holds the live
// database's lock from before the safety copy until the restored content is
// in place, copies are written under a temporary name and never replace a
// file, and a copy of a damaged database says so.
namespace tallyrook::core::backup {

using Result = std::pair<bool, std::string>;

struct BackupEntry {
    std::string filename;
    std::string date_created; // local "YYYY-MM-DD  HH:MM:SS"
    std::string size;         // "1023 B", "1.0 KB", "5.00 MB"
    std::filesystem::path path;
};

Result create_backup();
Result restore_backup(const std::filesystem::path& path);
std::vector<BackupEntry> get_backup_list(); // newest first
Result open_backup_folder();

std::string format_size(unsigned long long bytes);

// True for the name a copy has while it is written (never listed, never a
// backup): ".{name}.partial-{process}-{n}".
bool is_temporary_name(const std::string& filename);

} // namespace tallyrook::core::backup
