/*
 * Builds the table that shows validated import rows before anything is written. One column list
 * feeds both the view and the model, so headers and cells come from the same definition. Each
 * column turns a row into text and picks its colour through small functions, while the model adds
 * a background chosen by the row's status. The rows are moved from the panel builder into the
 * model, which then holds the data being shown.
 */
#include "pages/import_preview.h"

#include <string>
#include <utility>

#include <QScrollBar>

#include "pages/import_widgets.h"
#include "shell/style.h"
#include "shell/theme.h"
#include "storage/text.h"
#include "widgets/text_helpers.h"

namespace tallyrook::ui::import_preview {

namespace im = core::import_manager;

namespace {

using Row = im::ValidatedRow;

// Only an empty string becomes a dash; text made of spaces is not empty and goes through the
// truncation instead.
QString or_dash(const std::string& text, std::size_t max_chars) {
    return text.empty() ? QStringLiteral("\u2014") : qs(core::text::truncate(text, max_chars));
}

// Errors are joined before warnings, so the cut at 70 drops warnings first. One error "A" with
// warnings "B" and "C" gives "A; B; C"; a row with neither gives an empty cell, not a dash.
QString notes(const Row& row) {
    std::string out;
    for (const auto* list : {&row.errors, &row.warnings}) {
        for (const std::string& message : *list) {
            out += (out.empty() ? "" : "; ") + message;
        }
    }
    // A cut at a letter boundary: a Bengali vowel sign never loses its consonant.
    return qs(core::text::truncate(out, 70, ""));
}

QColor status_color(const Row& row) {
    switch (row.status) {
    case im::RowStatus::Error:
        return theme::color(theme::DANGER);
    case im::RowStatus::Warning:
        return theme::color(theme::WARNING);
    case im::RowStatus::Ok:
        break;
    }
    // Reached by Ok, and by a status value outside the three cases.
    return theme::color(theme::SUCCESS);
}

// Ignores the row, but takes one so that it fits the same column slot as status_color.
QColor text_color(const Row&) {
    return theme::color(theme::TEXT);
}

} // namespace

// Numeric columns supply the raw number as a QVariant beside the formatted text: a buying price of
// 12.5 reads "12.50" but its value stays 12.5.
widgets::RecordColumns<Row> preview_columns() {
    return {
        {QStringLiteral("Status"), 68, [](const Row& r) { return qs(im::status_name(r.status)).toUpper(); }, {},
         Qt::AlignLeft, status_color},
        {QStringLiteral("Row"), 44, [](const Row& r) { return QString::number(r.row_number); },
         [](const Row& r) { return QVariant(static_cast<qlonglong>(r.row_number)); }, Qt::AlignLeft, text_color},
        {QStringLiteral("Product Name"), 230, [](const Row& r) { return or_dash(r.product_name, 26); }, {},
         Qt::AlignLeft, text_color},
        {QStringLiteral("Category"), 120, [](const Row& r) { return or_dash(r.category, 16); }, {}, Qt::AlignLeft,
         text_color},
        {QStringLiteral("Buying"), 78, [](const Row& r) { return QString::number(r.buying_price, 'f', 2); },
         [](const Row& r) { return QVariant(r.buying_price); }, Qt::AlignLeft, text_color},
        {QStringLiteral("Selling"), 78, [](const Row& r) { return QString::number(r.selling_price, 'f', 2); },
         [](const Row& r) { return QVariant(r.selling_price); }, Qt::AlignLeft, text_color},
        {QStringLiteral("Qty"), 52, [](const Row& r) { return QString::number(r.quantity); },
         [](const Row& r) { return QVariant(static_cast<qlonglong>(r.quantity)); }, Qt::AlignLeft, text_color},
        {QStringLiteral("Notes"), 0, notes, {}, Qt::AlignLeft, status_color},
    };
}

PreviewModel* make_preview_model(std::vector<Row> rows, QObject* parent) {
    auto* model = new PreviewModel(preview_columns(), parent);
    model->set_row_background([](const Row& row) {
        switch (row.status) {
        case im::RowStatus::Error:
            return theme::color(theme::ERROR_ROW);
        case im::RowStatus::Warning:
            return theme::color(theme::WARN_ROW);
        case im::RowStatus::Ok:
            break;
        }
        // A default-constructed QColor is invalid, which marks an Ok row as having no tint of its
        // own.
        return QColor();
    });
    model->set_records(std::move(rows));
    return model;
}

widgets::TablePanel* make_preview_panel(std::vector<Row> rows, QWidget* parent) {
    widgets::TablePanelOptions options;
    options.panel_name = QStringLiteral("import_preview_panel");
    options.table_name = QStringLiteral("import_preview_table");
    options.framed = false;
    options.look.row_height = 28;
    options.look.row_gap = 1;
    options.look.radius = 0;
    options.look.spacing = 6;
    options.look.padding = 10;
    options.look.font = style::font(10);
    options.look.selectable = false;
    options.look.hover = false;
    options.look.accent_strip = false;
    options.header_height = 30;
    options.header_font = style::font(11, true);
    options.header_text = theme::color(theme::HEADER_GREY);
    options.header_radius = 0;
    auto* panel = new widgets::TablePanel(widgets::view_columns(preview_columns()), options, parent);
    // The panel is passed as the model's parent, so Qt's ownership ties the model's lifetime to
    // the panel and the caller has only the panel to manage.
    panel->set_model(make_preview_model(std::move(rows), panel));
    panel->table()->verticalScrollBar()->setStyleSheet(import_widgets::scrollbar_style());
    return panel;
}

} // namespace tallyrook::ui::import_preview
