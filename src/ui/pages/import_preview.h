#pragma once

#include <vector>

#include "documents/import_manager.h"
#include "widgets/record_model.h"
#include "widgets/table_panel.h"

// The preview table of the import dialog: one line per validated row, in the
// colours of its status.
namespace tallyrook::ui::import_preview {

enum PreviewColumn { STATUS, ROW, NAME, CATEGORY, BUYING, SELLING, QTY, NOTES, COLUMN_COUNT };

using PreviewModel = widgets::RecordModel<core::import_manager::ValidatedRow>;

// Status, row number, name and category (cut at a letter boundary, "—" when
// empty), prices, quantity and the notes (errors, then warnings), with the
// status colour on the status and the notes; Notes takes the remaining width.
widgets::RecordColumns<core::import_manager::ValidatedRow> preview_columns();

// The model of the rows shown, with error and warning rows on their own background.
PreviewModel* make_preview_model(std::vector<core::import_manager::ValidatedRow> rows, QObject* parent);

// The table of those rows under its header bar, in the dialog's compact look:
// flat rows without hover or selection, the header text in HEADER_GREY.
widgets::TablePanel* make_preview_panel(std::vector<core::import_manager::ValidatedRow> rows, QWidget* parent);

} // namespace tallyrook::ui::import_preview
