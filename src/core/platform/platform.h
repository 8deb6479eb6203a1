#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Operating-system services, kept in one small layer so the rest of the core
// stays portable.
namespace tallyrook::core::platform {

// The per-user folder under which applications keep their data: APPDATA when
// set and not empty, else $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path user_app_data_base();

// Full path of the running program, when the system can tell.
std::optional<std::filesystem::path> executable_path();

// Value of an environment variable; absent when unset (an empty value is returned as empty).
std::optional<std::string> env(const char* name);

// Writes `data` to `target` through a temporary file in the same folder and a
// rename, so a crash mid-write leaves either the old file or the new one.
// Throws std::runtime_error with the system's reason on failure.
void write_file_atomic(const std::filesystem::path& target, std::string_view data);

} // namespace tallyrook::core::platform
