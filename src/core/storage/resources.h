#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string_view>

// Read-only files that ship with the program: the icon and the schema script.
// The PDF fonts are the system's (documents/pdf_fonts.h).
namespace tallyrook::core::resources {

// Beside the build tree's resources, a file naming the checkout the build came
// from; an installed program has none.
inline constexpr const char* SOURCE_TREE_FILE = "source-tree.txt";

// The folder that holds assets/ and database/: share/tallyrook beside the
// program's bin folder, found from the running program's own location, so
// an installed program works under any prefix and a development run uses
// the build tree's copy by the same rule. TALLYROOK_RESOURCE_DIR, when set
// and not empty, overrides it.
std::filesystem::path resource_root();

std::filesystem::path resource_path(std::initializer_list<std::string_view> parts);

// The checkout named by the resource folder's SOURCE_TREE_FILE, when that
// folder is a build tree's and the checkout still exists; absent otherwise.
std::optional<std::filesystem::path> source_tree();

} // namespace tallyrook::core::resources
