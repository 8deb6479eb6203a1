#include "storage/resources.h"

#include "platform/platform.h"

namespace tallyrook::core::resources {

namespace fs = std::filesystem;

fs::path resource_root() {
    if (auto env = platform::env("TALLYROOK_RESOURCE_DIR"); env && !env->empty()) {
        return fs::path(*env);
    }
    std::error_code ec;
    if (auto exe = platform::executable_path()) {
        const fs::path bin = exe->parent_path();
        // Build tree and portable copies: resources beside the program.
        if (fs::exists(bin / "database" / "schema.sql", ec)) {
            return bin;
        }
        // Installed under a prefix: <prefix>/bin/tallyrook, <prefix>/share/tallyrook.
        const fs::path shared = bin.parent_path() / "share" / "tallyrook";
        if (fs::exists(shared / "database" / "schema.sql", ec)) {
            return shared;
        }
    }
    // Programs outside the build's bin folder (test runners elsewhere) still
    // find the resources of the build they came from.
    return fs::path(TALLYROOK_BUILD_DIR) / "bin";
}

fs::path resource_path(std::initializer_list<std::string_view> parts) {
    fs::path result = resource_root();
    for (auto part : parts) {
        result /= fs::path(part);
    }
    return result;
}

} // namespace tallyrook::core::resources
