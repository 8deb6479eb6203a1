#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Where the PDF fonts come from. The TrueType files are the system's, from
// Debian's fonts-noto-core, never copies in the program's own folder: the
// system keeps them up to date and every program shares one set.
namespace tallyrook::core::pdf::detail {

inline constexpr const char* NOTO_PACKAGE = "fonts-noto-core";
inline constexpr const char* DEBIAN_NOTO_DIR = "/usr/share/fonts/truetype/noto";

// The first of `candidates` that holds every one of `files`.
std::optional<std::filesystem::path> folder_holding(const std::vector<std::filesystem::path>& candidates,
                                                    const std::vector<std::string>& files);

// The folders in which fontconfig knows a font file named like one of `files`,
// in fontconfig's order, each once.
std::vector<std::filesystem::path> fontconfig_folders(const std::vector<std::string>& files);

// The system folder holding all of `files`: Debian's folder when it has them,
// else one that fontconfig knows. When none does, logs an error naming the
// package to install (once per process for a set of files) and returns
// Debian's folder, so the caller's own check names the missing files and
// takes its degraded path.
std::filesystem::path system_font_dir(const std::vector<std::string>& files);

} // namespace tallyrook::core::pdf::detail
