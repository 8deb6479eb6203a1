#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// Copies of the live database in the backups folder, and restoring one. A
// restore first saves a safety copy of the current database and gives up when
// it cannot. Every operation answers (success, message); the message is shown
// to the user unchanged. Nothing here throws to the caller.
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

} // namespace tallyrook::core::backup
