#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

// Read-only files that ship with the program: icons, PDF fonts, the schema script.
namespace tallyrook::core::resources {

// The folder beside the programs that holds assets/ and database/ (in the build
// tree, the build's resource folder; installed, <prefix>/share/tallyrook).
// TALLYROOK_RESOURCE_DIR overrides it.
std::filesystem::path resource_root();

std::filesystem::path resource_path(std::initializer_list<std::string_view> parts);

} // namespace tallyrook::core::resources
