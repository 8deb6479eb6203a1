#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "documents/import_manager.h"

namespace tallyrook::core::import_manager::detail {

// Reads a workbook as read_excel does, handing over its headers first and
// then its kept data rows in blocks of `block_rows`, so that they can be used
// while the rest is still being read. Throws ImportReadError; what a handler
// throws comes out as one, unless it is no std::exception.
void read_excel_blocks(const std::filesystem::path& path, std::size_t block_rows,
                       const std::function<void(const std::vector<std::string>&)>& on_headers,
                       const std::function<void(TextRows&&)>& on_rows);

} // namespace tallyrook::core::import_manager::detail
