#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "documents/csv.h"
#include "documents/pdf.h"
#include "records/reports_db.h"

// The sales and profit report as files: the multi-section CSV and the PDF.
// The Reports page and `tallyrook-cli report` both write through these, so a
// report saved from either is the same file.
namespace tallyrook::core::report_export {

using reports_db::FullReport;

// The period label as it goes into a file name: spaces become "_", colons go,
// slashes become "-" ("This_Week", "Custom_2025-01-01_to_2025-01-31").
std::string file_label(std::string_view period_label);

// "Tallyrook_Report_{label}_{YYYYMMDD}.{extension}" with today's local date.
std::string proposed_file_name(std::string_view period_label, std::string_view extension);

// The lines of the report CSV, section by section; a section without entries
// keeps its two heading lines. Statuses of the low-stock lines are taken
// against `threshold`. "Generated" is the local time now.
std::vector<csv::Record> report_csv_records(const FullReport& report, const std::string& period_label,
                                            long long threshold);

// UTF-8 with a byte-order mark, CR LF, written atomically. Throws with the
// system's reason.
void write_report_csv(const std::filesystem::path& path, const FullReport& report, const std::string& period_label,
                      long long threshold);

// The cells of the PDF's recent-sales table: number ("-" when there is none),
// customer, local sale time, total.
std::vector<std::vector<pdf::TableCell>> recent_sales_pdf_rows(const std::vector<reports_db::RecentSale>& rows);

// The report PDF (A4 portrait): header band, the sections with a table each
// (low stock and recent sales only when they have entries) and one closing
// line. Throws on a drawing or writing failure.
void generate_report_pdf(const FullReport& report, const std::string& period_label,
                         const std::filesystem::path& output_path, long long threshold);

} // namespace tallyrook::core::report_export
