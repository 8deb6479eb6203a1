#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "documents/import_manager.h"

namespace tallyrook::fuzz {

// A file of this process holding the input, for the readers that take a path.
inline std::filesystem::path input_file(const char* suffix, const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tallyrook-fuzz-" + std::to_string(::getpid()) + suffix);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) {
        if (size > 0) {
            std::fwrite(data, 1, size, f);
        }
        std::fclose(f);
    }
    return path;
}

// The import's whole reading of a product file (read, map the columns,
// validate), the way the Import Products dialog does it; the reader's own
// refusal is an accepted answer. The file is removed afterwards.
inline void import_file(const std::filesystem::path& path) {
    try {
        const auto sheet = core::import_manager::read_file(path);
        const auto columns = core::import_manager::detect_column_mapping(sheet.headers);
        core::import_manager::parse_and_validate(sheet.rows, columns.mapping);
    } catch (const core::import_manager::ImportReadError&) {
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace tallyrook::fuzz
