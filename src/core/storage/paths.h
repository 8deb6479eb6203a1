#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Where the program keeps its mutable files. All of them live in one per-user
// data folder, outside the program's own folder, so they survive upgrades.
namespace tallyrook::core::paths {

inline constexpr const char* APP_DIR_NAME = "Tallyrook";
inline constexpr const char* DB_FILE_NAME = "inventory.db";
inline constexpr const char* CONFIG_FILE_NAME = "config.json";
inline constexpr const char* LOGO_FILE_NAME = "company_logo.png";
inline constexpr const char* BACKUPS_DIR_NAME = "Backups";
inline constexpr const char* LOGS_DIR_NAME = "logs";

// The data folder, created (with missing parents) on every call: the override
// of set_data_dir, else TALLYROOK_DATA_DIR when set and not empty, else
// "Tallyrook" in the per-user application data folder.
std::filesystem::path data_dir();

std::filesystem::path db_path();
std::filesystem::path config_path();
std::filesystem::path logo_path();
std::filesystem::path backups_dir(); // created on every call
std::filesystem::path logs_dir();    // created on every call

// Overrides the data folder for later look-ups; absent removes the override.
void set_data_dir(std::optional<std::filesystem::path> path);

// True when the program runs from an installed package, false when it runs
// from the build tree of a source checkout that still exists (a development
// run: its resource folder names the checkout).
bool is_packaged();

// The source tree this program was built from, in a development run; absent
// for an installed program.
std::optional<std::filesystem::path> project_root();

// Copies data a development run kept in the source tree into the data folder,
// never overwriting; returns "{src} -> {dest}" for each copy made.
std::vector<std::string> migrate_legacy_data();

// The same copies from the given legacy root (the project root in a development run).
std::vector<std::string> migrate_legacy_data_from(const std::filesystem::path& root);

} // namespace tallyrook::core::paths
