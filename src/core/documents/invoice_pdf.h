#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/invoice_record.h"
#include "storage/config.h"

// The invoice as an A4 PDF: masthead with logo, company details and the amount
// due, bill-to block, item table with its totals, tagline, a footer with the
// generation time and "Page n of total" on every page, and an optional diagonal
// stamp (VOID) under the content.
namespace tallyrook::core::invoice_pdf {

inline constexpr const char* REG_NO_LABEL = "Trade License / BIN";
inline constexpr double TEMP_CLEANUP_DELAY_S = 90.0;

// The company record used when the caller passes none.
config::CompanyInfo default_company();

// Writes the invoice to `output` (through a temporary file beside it, so an
// existing file is replaced only by a complete one). Throws on failure.
// Without a company record the defaults are printed.
void generate_invoice_pdf(const records::InvoiceHeader& invoice, const std::vector<records::InvoiceLine>& items,
                          const std::filesystem::path& output,
                          const std::optional<config::CompanyInfo>& company = std::nullopt);

// Writes the invoice to a new file "tallyrook_{number}_{unique}.pdf" in the
// system's temporary folder (dashes and spaces of the number become "_"; no
// number gives "invoice") and returns its path; the caller owns the file. On
// failure the half-written file is deleted and the error rethrown.
std::filesystem::path generate_temp_invoice_pdf(const records::InvoiceHeader& invoice,
                                                const std::vector<records::InvoiceLine>& items,
                                                const std::optional<config::CompanyInfo>& company = std::nullopt);

// For the command line: the read-back invoice with the company profile,
// stamped VOID when `voided`. Throws on failure.
void render_invoice_pdf(const records::InvoicePreview& preview, config::CompanyInfo company,
                        const std::filesystem::path& output, bool voided = false);

// Asks the system to show the file in its PDF viewer; returns at once and never
// throws. False when no viewer (nor the program that finds one) could be started.
bool open_pdf_in_viewer(const std::filesystem::path& file);

// Deletes the file after `delay_seconds` on a background thread; returns at
// once and never throws.
void schedule_temp_cleanup(const std::filesystem::path& file, double delay_seconds = TEMP_CLEANUP_DELAY_S);

// The size in mm the masthead draws a logo of the given pixel size: a wide box
// of 46 × 17 for an aspect of 2.5 or more, else 34 × 22, filled as far as the
// aspect allows (small images are enlarged).
std::pair<double, double> logo_draw_size(int pixel_width, int pixel_height);

} // namespace tallyrook::core::invoice_pdf
