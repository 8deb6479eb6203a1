#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "documents/csv.h"
#include "records/history_db.h"

// The inventory history as files: the CSV and the landscape PDF of the rows a
// caller listed, in their order. The Inventory history page and
// `tallyrook-cli history` both write through these.
namespace tallyrook::core::history_export {

using history_db::InventoryChange;

// "Tallyrook_InventoryHistory_{YYYYMMDD_HHMMSS}.{extension}" from the local time now.
std::string proposed_file_name(std::string_view extension);

// The header line and one line per row: local time, full name, quantities,
// change ("+3"), type label, full reference and notes (empty when null).
std::vector<csv::Record> history_csv_records(const std::vector<InventoryChange>& rows);

// UTF-8 with a byte-order mark, CR LF, written atomically. Throws with the
// system's reason.
void write_history_csv(const std::filesystem::path& path, const std::vector<InventoryChange>& rows);

// The PDF of the rows: header band with the count and the time, one table,
// no closing line. Throws on a drawing or writing failure.
void generate_history_pdf(const std::vector<InventoryChange>& rows, const std::filesystem::path& output_path);

} // namespace tallyrook::core::history_export
