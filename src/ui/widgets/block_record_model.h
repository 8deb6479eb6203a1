#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "widgets/record_model.h"

// A table over the ids a query found, in display order, which reads the
// records themselves a block at a time as rows are painted: a list of
// 300,000 shows as fast as one of 100, and memory holds what was looked at.
namespace tallyrook::ui::widgets {

template <typename Record> class BlockRecordModel : public RecordModel<Record> {
public:
    // The records of the ids asked, in that order, leaving out those gone
    // (a record's id is its `id`).
    using Reader = std::function<std::vector<Record>(const std::vector<long long>&)>;

    // Records read together when one of them is first needed.
    static constexpr int BLOCK = 32;

    BlockRecordModel(RecordColumns<Record> columns, Reader reader, QObject* parent = nullptr)
        : RecordModel<Record>(std::move(columns), parent), reader_(std::move(reader)) {}

    // A new list; records read before are forgotten.
    void set_ids(std::vector<long long> ids) {
        this->beginResetModel();
        ids_ = std::move(ids);
        blocks_.clear();
        this->endResetModel();
    }
    const std::vector<long long>& ids() const { return ids_; }
    long long id(int row) const { return ids_.at(static_cast<std::size_t>(row)); }

    std::optional<int> row_of(long long id) const {
        const auto it = std::find(ids_.begin(), ids_.end(), id);
        return it == ids_.end() ? std::nullopt : std::optional<int>(static_cast<int>(it - ids_.begin()));
    }

    // The record at the row, read now if it was not yet; null when it is gone
    // or the row is out of range.
    const Record* entry(int row) const {
        if (row < 0 || row >= rowCount()) {
            return nullptr;
        }
        const Block& records = block(row / BLOCK);
        const auto& slot = records[static_cast<std::size_t>(row % BLOCK)];
        return slot ? &*slot : nullptr;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(ids_.size());
    }

    // The rows are in the query's order; a header click does not reorder them.
    void sort(int, Qt::SortOrder = Qt::AscendingOrder) override {}

protected:
    const Record* record_at(int row) const override { return entry(row); }

private:
    // What the base keeps in memory is not this model's list.
    using RecordModel<Record>::set_records;
    using RecordModel<Record>::show_only;
    using RecordModel<Record>::records;
    using RecordModel<Record>::record;
    using RecordModel<Record>::find_row;

    using Block = std::vector<std::optional<Record>>;

    const Block& block(int number) const {
        if (const auto found = blocks_.find(number); found != blocks_.end()) {
            return found->second;
        }
        // Scrolling through a long list must not keep every record it passed.
        constexpr std::size_t KEPT_BLOCKS = 128;
        if (blocks_.size() >= KEPT_BLOCKS) {
            blocks_.clear();
        }
        const std::size_t first = static_cast<std::size_t>(number) * BLOCK;
        const std::size_t last = std::min(ids_.size(), first + BLOCK);
        const std::vector<long long> wanted(ids_.begin() + static_cast<std::ptrdiff_t>(first),
                                            ids_.begin() + static_cast<std::ptrdiff_t>(last));
        std::vector<Record> found = reader_(wanted);
        Block records(wanted.size());
        // Found records come in the order asked, without the ones gone since.
        std::size_t next = 0;
        for (std::size_t i = 0; i < wanted.size() && next < found.size(); ++i) {
            if (found[next].id == wanted[i]) {
                records[i] = std::move(found[next++]);
            }
        }
        return blocks_.emplace(number, std::move(records)).first->second;
    }

    Reader reader_;
    std::vector<long long> ids_;
    mutable std::unordered_map<int, Block> blocks_;
};

} // namespace tallyrook::ui::widgets
