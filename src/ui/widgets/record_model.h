#pragma once

#include <algorithm>
#include <functional>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QVariant>

#include "widgets/row_table.h"

// The model behind every table of the pages: a list of records of one type
// and a list of column descriptors that say how a record shows in each
// column. A page describes its columns once; headers, widths, texts, the
// values behind them and their alignment all come from that description.
namespace tallyrook::ui::widgets {

// On a cell: the value behind its text (a number, a date, a key), which
// sorting compares and tests check without parsing the text back.
inline constexpr int RAW_VALUE_ROLE = Qt::UserRole + 102;

template <typename Record> struct RecordColumn {
    QString header;
    // In pixels; 0 makes the column take the remaining width.
    int width = 0;
    // The cell text. Made only for the cells being painted, so a long list
    // costs its records, not a string per cell.
    std::function<QString(const Record&)> text;
    // The value behind the text; absent: the text itself.
    std::function<QVariant(const Record&)> value{};
    Qt::Alignment alignment = Qt::AlignLeft;
    // The text colour of the cell; absent: the table's text colour.
    std::function<QColor(const Record&)> color{};
    // The narrowest the column gives way to in a narrow table (see Column).
    int min_width = 0;
};

template <typename Record> using RecordColumns = std::vector<RecordColumn<Record>>;

// What a RowTableView and its HeaderBar need of the columns.
template <typename Record> std::vector<Column> view_columns(const RecordColumns<Record>& columns) {
    std::vector<Column> out;
    out.reserve(columns.size());
    for (const RecordColumn<Record>& column : columns) {
        out.push_back({column.header, column.width, column.min_width});
    }
    return out;
}

template <typename Record> class RecordModel : public QAbstractTableModel {
public:
    explicit RecordModel(RecordColumns<Record> columns, QObject* parent = nullptr)
        : QAbstractTableModel(parent), columns_(std::move(columns)) {}

    const RecordColumns<Record>& columns() const { return columns_; }
    std::vector<Column> view_columns() const { return widgets::view_columns(columns_); }

    void set_records(std::vector<Record> records) {
        beginResetModel();
        records_ = std::move(records);
        shown_.reset();
        endResetModel();
    }
    // The records read, of which only those at `positions` are rows, in that
    // order (absent: all of them). A search then narrows what was read with
    // `show_only`, without reading or copying a record again.
    void set_records(std::vector<Record> records, std::optional<std::vector<int>> positions) {
        beginResetModel();
        records_ = std::move(records);
        shown_ = std::move(positions);
        endResetModel();
    }
    void show_only(std::optional<std::vector<int>> positions) {
        beginResetModel();
        shown_ = std::move(positions);
        endResetModel();
    }
    // Every record read, shown or not.
    const std::vector<Record>& records() const { return records_; }
    const Record& record(int row) const { return records_.at(position(row)); }

    // The first row whose record satisfies `match`.
    template <typename Match> std::optional<int> find_row(Match match) const {
        for (int row = 0, rows = rowCount(); row < rows; ++row) {
            if (match(records_[position(row)])) {
                return row;
            }
        }
        return std::nullopt;
    }

    // A whole-row background in place of the stripes (an invalid colour keeps them).
    void set_row_background(std::function<QColor(const Record&)> background) { background_ = std::move(background); }

    // An icon at the right of one column's cell for the records that get one
    // (an empty name: none), with its tooltip; RowTableView reports clicks on it.
    void set_action(int column, std::function<QString(const Record&)> icon, QString tooltip) {
        action_column_ = column;
        action_icon_ = std::move(icon);
        action_tooltip_ = std::move(tooltip);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        if (parent.isValid()) {
            return 0;
        }
        return static_cast<int>(shown_ ? shown_->size() : records_.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
            return {};
        }
        const Record* found = record_at(index.row());
        if (found == nullptr) {
            return {};
        }
        const Record& record = *found;
        const RecordColumn<Record>& column = columns_[static_cast<std::size_t>(index.column())];
        switch (role) {
        case Qt::DisplayRole:
            return column.text ? column.text(record) : QString();
        case RAW_VALUE_ROLE:
            return raw_value(column, record);
        case Qt::TextAlignmentRole:
            return static_cast<int>(column.alignment | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            return column.color ? QVariant(column.color(record)) : QVariant();
        case ROW_BACKGROUND_ROLE: {
            if (!background_) {
                return {};
            }
            const QColor colour = background_(record);
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        case ACTION_ICON_ROLE:
        case Qt::ToolTipRole: {
            if (index.column() != action_column_ || !action_icon_) {
                return {};
            }
            const QString icon = action_icon_(record);
            if (icon.isEmpty()) {
                return {};
            }
            return role == ACTION_ICON_ROLE ? icon : action_tooltip_;
        }
        default:
            return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
            return {};
        }
        if (role == Qt::DisplayRole) {
            return columns_[static_cast<std::size_t>(section)].header;
        }
        if (role == Qt::TextAlignmentRole) {
            return static_cast<int>(columns_[static_cast<std::size_t>(section)].alignment | Qt::AlignVCenter);
        }
        return {};
    }

    // Orders the rows by the column's values; equal values keep their order.
    // A narrowed list reorders its positions; the records read stay put.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override {
        if (column < 0 || column >= columnCount()) {
            return;
        }
        Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const RecordColumn<Record>& spec = columns_[static_cast<std::size_t>(column)];
        const int rows = rowCount();
        std::vector<QVariant> keys;
        keys.reserve(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            keys.push_back(raw_value(spec, records_[position(row)]));
        }
        std::vector<int> from(static_cast<std::size_t>(rows));
        std::iota(from.begin(), from.end(), 0);
        std::stable_sort(from.begin(), from.end(), [&](int a, int b) {
            const QPartialOrdering c = QVariant::compare(keys[static_cast<std::size_t>(a)],
                                                         keys[static_cast<std::size_t>(b)]);
            return order == Qt::AscendingOrder ? c == QPartialOrdering::Less : c == QPartialOrdering::Greater;
        });
        std::vector<int> new_row(from.size());
        for (std::size_t i = 0; i < from.size(); ++i) {
            new_row[static_cast<std::size_t>(from[i])] = static_cast<int>(i);
        }
        if (shown_) {
            std::vector<int> sorted(from.size());
            for (std::size_t i = 0; i < from.size(); ++i) {
                sorted[i] = (*shown_)[static_cast<std::size_t>(from[i])];
            }
            shown_ = std::move(sorted);
        } else {
            std::vector<Record> sorted;
            sorted.reserve(records_.size());
            for (const int at : from) {
                sorted.push_back(std::move(records_[static_cast<std::size_t>(at)]));
            }
            records_ = std::move(sorted);
        }
        const QModelIndexList before = persistentIndexList();
        QModelIndexList after;
        after.reserve(before.size());
        for (const QModelIndex& index : before) {
            after << this->index(new_row[static_cast<std::size_t>(index.row())], index.column());
        }
        changePersistentIndexList(before, after);
        Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

protected:
    // The record shown at a valid row; null when it cannot be had (a model
    // that reads its records lazily may find one gone).
    virtual const Record* record_at(int row) const { return &records_[position(row)]; }

private:
    std::size_t position(int row) const {
        return shown_ ? static_cast<std::size_t>(shown_->at(static_cast<std::size_t>(row)))
                      : static_cast<std::size_t>(row);
    }

    static QVariant raw_value(const RecordColumn<Record>& column, const Record& record) {
        if (column.value) {
            return column.value(record);
        }
        return column.text ? QVariant(column.text(record)) : QVariant();
    }

    RecordColumns<Record> columns_;
    std::vector<Record> records_;
    // The positions in records_ that are rows, when not all of them are.
    std::optional<std::vector<int>> shown_;
    std::function<QColor(const Record&)> background_;
    int action_column_ = -1;
    std::function<QString(const Record&)> action_icon_;
    QString action_tooltip_;
};

} // namespace tallyrook::ui::widgets
