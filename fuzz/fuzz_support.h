#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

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

} // namespace tallyrook::fuzz
