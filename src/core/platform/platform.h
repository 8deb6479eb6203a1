#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Operating-system services, kept in one small layer so the rest of the core
// stays portable.
namespace tallyrook::core::platform {

// Writes `data` to `target` through a temporary file in the same folder and a
// rename, so a crash mid-write leaves either the old file or the new one.
// Throws std::runtime_error with the system's reason on failure.
void write_file_atomic(const std::filesystem::path& target, std::string_view data);

} // namespace tallyrook::core::platform
