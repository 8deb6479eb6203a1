/*
 * Locates the shipped files from the environment or the running program's own place, and reads
 * from among them the note that names a source checkout. Nothing is cached, so each call looks
 * again.
 */
#include "storage/resources.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace tallyrook::core::resources {

namespace fs = std::filesystem;

namespace {

// /proc/self/exe is Linux's link to the running executable, so the result does not depend on the
// working directory or on how the program was started.
std::optional<fs::path> running_program() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::nullopt;
    }
    return self;
}

} // namespace

fs::path resource_root() {
    if (const char* env = std::getenv("TALLYROOK_RESOURCE_DIR"); env != nullptr && *env != '\0') {
        return fs::path(env);
    }
    const fs::path step(TALLYROOK_RESOURCES_FROM_BIN);
    if (auto exe = running_program()) {
        return (exe->parent_path() / step).lexically_normal();
    }
    // Without the program's location, the step is used as it stands.
    return step;
}

fs::path resource_path(std::initializer_list<std::string_view> parts) {
    fs::path result = resource_root();
    for (auto part : parts) {
        result /= fs::path(part);
    }
    return result;
}

std::optional<fs::path> source_tree() {
    std::ifstream in(resource_root() / SOURCE_TREE_FILE);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty()) {
        return std::nullopt;
    }
    const fs::path root(line);
    std::error_code ec;
    // A relative path or a checkout since removed counts as no source tree.
    if (!root.is_absolute() || !fs::is_directory(root, ec)) {
        return std::nullopt;
    }
    return root;
}

} // namespace tallyrook::core::resources
