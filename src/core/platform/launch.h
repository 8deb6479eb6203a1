#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Starting other programs: always with an argument vector, never through a
// shell, so no file name can change what runs.
namespace tallyrook::core::platform {

// Starts argv[0] (searched in PATH) with the given arguments and does not wait
// for it; the child is reaped in the background. Throws std::runtime_error
// with the system's reason when it cannot be started.
void spawn_detached(const std::vector<std::string>& argv);

// Opens a folder in the desktop's file browser without waiting.
void open_folder(const std::filesystem::path& folder);

// Tests replace what open_folder runs (absent restores the real launcher).
using FolderOpener = void (*)(const std::filesystem::path&);
void set_folder_opener_for_testing(FolderOpener opener);

} // namespace tallyrook::core::platform
