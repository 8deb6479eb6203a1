#pragma once

#include <array>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include "documents/import_manager.h"
#include "widgets/row_table.h"

// The preview table of the import dialog: one line per validated row, in the
// colours of its status.
namespace tallyrook::ui::import_preview {

enum PreviewColumn { STATUS, ROW, NAME, CATEGORY, BUYING, SELLING, QTY, NOTES, COLUMN_COUNT };

// Header and width in pixels of each column; Notes takes the remaining width.
const std::vector<widgets::Column>& preview_columns();

struct PreviewLine {
    std::array<QString, COLUMN_COUNT> cells;
    QColor status_color;
    QColor background; // invalid: the ordinary stripes
};

// The cells and colours of one validated row (name, category and notes cut at
// a letter boundary, "—" for an empty name or category).
PreviewLine preview_line(const core::import_manager::ValidatedRow& row);

class PreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    PreviewModel(std::vector<PreviewLine> lines, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<PreviewLine> lines_;
    QColor text_;
};

} // namespace tallyrook::ui::import_preview
