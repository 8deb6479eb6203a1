/*
 * Turns a caller's list of inventory changes into export files: a CSV and a landscape PDF with the
 * same eight columns in the same order. Both paths format dates, quantities, type labels and
 * changes in the same way, so a row reads alike in either file, and a missing reference or note
 * becomes an empty cell. Nothing is filtered or sorted here, and nothing is kept between calls.
 */
#include "documents/history_export.h"

#include "documents/pdf.h"
#include "storage/clock.h"
#include "storage/time_utils.h"

namespace tallyrook::core::history_export {

namespace {

using pdf::Align;
using pdf::Rgb;

// Text colours of the Change column: GAIN where stock rose, LOSS where it fell.
constexpr Rgb GAIN{21, 128, 61};
constexpr Rgb LOSS{185, 28, 28};
constexpr Rgb STRIPE{232, 240, 254};

} // namespace

// The extension comes without its dot, which is added here. The clock is read on each call, so two
// calls may give different names.
std::string proposed_file_name(std::string_view extension) {
    return "Tallyrook_InventoryHistory_" + time_utils::local_compact_datetime(clock::now()) + "." +
           std::string(extension);
}

std::vector<csv::Record> history_csv_records(const std::vector<InventoryChange>& rows) {
    std::vector<csv::Record> lines;
    lines.reserve(rows.size() + 1);
    // Titles and the cells pushed below pair up by position, so a column is added or moved in
    // both.
    lines.push_back({"Date (Local)", "Product", "Old Qty", "New Qty", "Change", "Type", "Reference", "Notes"});
    for (const InventoryChange& row : rows) {
        lines.push_back({time_utils::format_local_datetime(row.created_at), row.product_name,
                         std::to_string(row.old_quantity), std::to_string(row.new_quantity),
                         history_db::change_text(row.change_amount), history_db::type_label(row.change_type),
                         row.reference_id.value_or(""), row.notes.value_or("")});
    }
    return lines;
}

void write_history_csv(const std::filesystem::path& path, const std::vector<InventoryChange>& rows) {
    csv::write_file(path, history_csv_records(rows));
}

void generate_history_pdf(const std::vector<InventoryChange>& rows, const std::filesystem::path& output_path) {
    pdf::UnicodePDF doc(pdf::Orientation::Landscape);
    doc.set_title("Tallyrook Inventory History");
    doc.set_author("Tallyrook");
    doc.add_page();
    pdf::draw_pdf_header_band(doc, "INVENTORY HISTORY",
                              {"Total records: " + std::to_string(rows.size()), pdf::fmt_generated_at()});

    std::vector<std::vector<pdf::TableCell>> cells;
    cells.reserve(rows.size());
    for (const InventoryChange& row : rows) {
        pdf::TableCell change = history_db::change_text(row.change_amount);
        // The sign picks the look: a change of 3 turns bold in GAIN, -2 bold in LOSS, and 0 keeps
        // the plain cell.
        if (row.change_amount > 0) {
            change = pdf::TableCell(change.text, GAIN, true);
        } else if (row.change_amount < 0) {
            change = pdf::TableCell(change.text, LOSS, true);
        }
        cells.push_back({time_utils::format_local_datetime(row.created_at), row.product_name,
                         std::to_string(row.old_quantity), std::to_string(row.new_quantity), std::move(change),
                         history_db::type_label(row.change_type), row.reference_id.value_or(""),
                         row.notes.value_or("")});
    }
    pdf::TableOptions options;
    // One entry per column, in the order of the titles, the cells and the width fractions below.
    options.aligns = {Align::Left, Align::Left, Align::Right, Align::Right,
                      Align::Left, Align::Left, Align::Left, Align::Left};
    options.font_size = 8;
    options.line_h = 4.4;
    options.stripe_fill = STRIPE;
    pdf::draw_pdf_table(doc, {"Date", "Product", "Old Qty", "New Qty", "Change", "Type", "Reference", "Notes"}, cells,
                        {0.135, 0.17, 0.07, 0.07, 0.07, 0.115, 0.13, 0.14}, options);
    doc.output(output_path);
}

} // namespace tallyrook::core::history_export
