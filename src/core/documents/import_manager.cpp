#include "documents/import_manager.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <xlsxwriter.h>

#include "documents/csv.h"
#include "documents/import_insert.h"
#include "documents/import_read.h"
#include "documents/import_text.h"
#include "documents/xlsx.h"
#include "records/inventory_logger.h"
#include "records/products.h"
#include "records/testing_hooks.h"
#include "storage/applog.h"
#include "storage/currency.h"
#include "storage/db_manager.h"
#include "storage/numbers.h"
#include "storage/output_guard.h"
#include "storage/paths.h"
#include "storage/text.h"

namespace tallyrook::core::import_manager {

namespace fs = std::filesystem;

using namespace detail;

namespace {

const std::string LOGGER = "utils.import_manager";

constexpr std::size_t MAX_NAME_LEN = 200;
constexpr std::size_t MAX_CAT_LEN = 100;
constexpr double MAX_PRICE = currency::MAX_PRICE;
constexpr long long MAX_QUANTITY = currency::MAX_QUANTITY;

constexpr const char* UNCATEGORIZED = "Uncategorized";
constexpr const char* CREATED_NOTE = "Product imported via Import Products dialog";
constexpr const char* UPDATED_NOTE = "Stock updated via Import Products dialog";

// Header names that identify each field, compared after lower-casing and
// trimming. No name belongs to two fields.
const std::array<std::pair<std::string_view, std::vector<std::string_view>>, 5> ALIASES{{
    {"product_name",
     {"product name", "name", "item name", "item", "product", "description", "product_name", "productname", "title",
      "item description", "product title"}},
    {"category",
     {"category", "cat", "type", "group", "department", "section", "class", "product type", "product category"}},
    {"buying_price",
     {"buying price", "cost price", "purchase price", "cost", "buy price", "buying", "cost_price", "buying_price",
      "purchase", "wholesale price", "wholesale", "unit cost"}},
    {"selling_price",
     {"selling price", "sale price", "retail price", "price", "sell price", "selling", "selling_price", "sale_price",
      "retail", "mrp", "unit price", "list price", "msrp"}},
    {"quantity",
     {"quantity", "qty", "stock", "in stock", "units", "count", "inventory", "available", "on hand", "stock quantity",
      "qty in stock", "current stock"}},
}};

// ---- Text helpers ----

template <typename Fn> void for_each_code_point(std::string_view text, Fn&& fn) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t index = 0;
    while (index < length) {
        const std::int32_t start = index;
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        fn(c, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
    }
}

bool is_space(UChar32 c) {
    return c >= 0 && u_isUWhiteSpace(c);
}

// White-space runs made one space, the ends trimmed.
std::string collapse_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pending_space = false;
    // Plain ASCII needs no decoding: its only white space is the space and
    // the controls from tab to carriage return.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        for (const char c : text) {
            if (c == ' ' || (c >= '\t' && c <= '\r')) {
                pending_space = !out.empty();
                continue;
            }
            if (pending_space) {
                out.push_back(' ');
                pending_space = false;
            }
            out.push_back(c);
        }
        return out;
    }
    for_each_code_point(text, [&](UChar32 c, std::string_view bytes) {
        if (is_space(c)) {
            pending_space = !out.empty();
            return;
        }
        if (pending_space) {
            out.push_back(' ');
            pending_space = false;
        }
        out += bytes;
    });
    return out;
}

// A cell's number with currency signs, thousands commas and spaces removed. A
// comma is always a thousands separator (12,50 reads as 1250), and
// scientific notation is refused.
std::optional<double> clean_number(std::string_view raw) {
    // The common cell, digits and a point, has nothing to remove.
    const bool plain = !raw.empty() && std::all_of(raw.begin(), raw.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
    });
    if (plain) {
        return numbers::parse_decimal(raw);
    }
    std::string kept;
    kept.reserve(raw.size());
    for_each_code_point(raw, [&](UChar32 c, std::string_view bytes) {
        switch (c) {
        case '$':
        case ',':
        case 0x00A3: // £
        case 0x20AC: // €
        case 0x09F3: // ৳
        case 0x20B9: // ₹
        case 0x00A5: // ¥
            return;
        default:
            if (!is_space(c)) {
                kept += bytes;
            }
        }
    });
    if (kept.empty() || kept.find_first_of("eE") != std::string::npos) {
        return std::nullopt;
    }
    return numbers::parse_decimal(kept);
}

using currency::round_cents;
using currency::two_decimals;

// 10,000,000.00
std::string price_limit_text() {
    return currency::format_thousands(static_cast<long long>(MAX_PRICE)) + ".00";
}

// ---- Database ----

// The names of active (archived) products on an open connection; throws.
NameMap names_on(sqlite3* handle, bool archived) {
    db::Statement statement(handle, "SELECT id, product_name FROM products WHERE is_archived = ?");
    statement.bind(db::Params{archived ? 1 : 0});
    NameMap names;
    while (statement.step()) {
        const db::Row row = statement.row();
        const std::optional<std::string> name = row.opt_text(1);
        if (!name) {
            continue;
        }
        std::string key = text::fold(text::trim(*name));
        if (!key.empty()) {
            names.emplace(std::move(key), row.integer(0));
        }
    }
    return names;
}

NameMap read_names_or_throw(bool archived) {
    std::error_code ec;
    if (!fs::exists(paths::db_path(), ec)) {
        // A new data folder: no product exists yet, which is no failure.
        return {};
    }
    db::NFCOptions options;
    options.read_only = true;
    db::NFCConnection connection = db::connect_nfc(paths::db_path(), options);
    return names_on(connection.handle(), archived);
}

NameMap read_names(bool archived, const char* function) {
    try {
        return read_names_or_throw(archived);
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[Import] ERROR in ") + function + ": " + e.what());
        return {};
    }
}

// The row's database flags as the database stands inside the import's write
// transaction, which another import or program may have changed since the
// preview: the check and the insert are then one step no one can come between.
struct DbMatch {
    bool is_db_duplicate = false;
    bool is_archived_in_db = false;
    std::optional<long long> existing_id;
};

DbMatch recheck(const ValidatedRow& row, const NameMap& active, const NameMap& archived) {
    DbMatch match;
    // An empty catalogue (a first import) matches nothing: no key to build.
    if (row.product_name.empty() || (active.empty() && archived.empty())) {
        return match;
    }
    const std::string key = text::fold(row.product_name);
    if (const auto found = active.find(key); found != active.end()) {
        match.is_db_duplicate = true;
        match.existing_id = found->second;
    } else if (const auto found_archived = archived.find(key); found_archived != archived.end()) {
        match.is_archived_in_db = true;
        match.existing_id = found_archived->second;
    }
    return match;
}

std::string name_or_blank(const std::string& name) {
    return name.empty() ? "(blank)" : name;
}

std::optional<std::string> null_if_empty(const std::string& value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(value);
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += parts[i];
    }
    return out;
}

bool has_any_duplicate_flag(const ValidatedRow& row) {
    return row.is_file_duplicate || row.is_db_duplicate || row.is_archived_in_db;
}

} // namespace

std::string_view field_label(std::string_view field) {
    for (const auto& [name, label] : FIELD_LABELS) {
        if (name == field) {
            return label;
        }
    }
    return {};
}

std::string_view mode_name(DuplicateMode mode) {
    switch (mode) {
    case DuplicateMode::Skip:
        return "skip";
    case DuplicateMode::Update:
        return "update";
    case DuplicateMode::Create:
        return "create";
    }
    return "";
}

std::optional<DuplicateMode> parse_duplicate_mode(std::string_view name) {
    for (DuplicateMode mode : {DuplicateMode::Skip, DuplicateMode::Update, DuplicateMode::Create}) {
        if (mode_name(mode) == name) {
            return mode;
        }
    }
    return std::nullopt;
}

std::string_view status_name(RowStatus status) {
    switch (status) {
    case RowStatus::Ok:
        return "ok";
    case RowStatus::Warning:
        return "warning";
    case RowStatus::Error:
        return "error";
    }
    return "";
}

// ---- Columns and validation ----

DetectedColumns detect_column_mapping(const std::vector<std::string>& headers) {
    std::vector<std::string> keys;
    keys.reserve(headers.size());
    for (const std::string& header : headers) {
        keys.push_back(text::fold(text::trim(header)));
    }
    DetectedColumns detected;
    for (const auto& [field, aliases] : ALIASES) {
        for (std::size_t column = 0; column < keys.size(); ++column) {
            if (std::find(aliases.begin(), aliases.end(), keys[column]) != aliases.end()) {
                detected.mapping.emplace(std::string(field), column);
                break;
            }
        }
    }
    for (std::string_view field : REQUIRED_FIELDS) {
        if (detected.mapping.find(field) == detected.mapping.end()) {
            detected.missing_required.emplace_back(field);
        }
    }
    return detected;
}

namespace {

// The folded names met so far in a file, each with the row that brought it.
// Open addressing over one array, the names packed in one text: a map with a
// node per name spent more time allocating and chasing nodes than the rest
// of the validation did. Row numbers and counts fit 32 bits: a file of four
// billion rows could not be held in memory to get here.
class FirstSeen {
public:
    explicit FirstSeen(std::size_t expected) {
        std::size_t capacity = 16;
        while (capacity < expected * 2) {
            capacity *= 2;
        }
        slots_.assign(capacity, Slot{});
        entries_.reserve(expected);
    }

    // The row that first had this key; none when the key is new, which
    // records it with this row.
    std::optional<long long> find_or_add(std::string_view key, long long row_number) {
        if (entries_.size() * 2 >= slots_.size()) {
            grow();
        }
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
        for (std::size_t i = hash & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.entry == 0) {
                entries_.push_back({keys_.size(), static_cast<std::uint32_t>(key.size()),
                                    static_cast<std::uint32_t>(row_number)});
                keys_.append(key);
                slot = {hash, static_cast<std::uint32_t>(entries_.size())};
                return std::nullopt;
            }
            if (slot.hash == hash) {
                const Entry& entry = entries_[slot.entry - 1];
                if (std::string_view(keys_).substr(entry.offset, entry.length) == key) {
                    return entry.row_number;
                }
            }
        }
    }

private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0; // from 1; 0 is an empty slot
    };
    struct Entry {
        std::size_t offset;
        std::uint32_t length;
        std::uint32_t row_number;
    };

    void grow() {
        std::vector<Slot> old(slots_.size() * 2, Slot{});
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.entry == 0) {
                continue;
            }
            std::size_t i = slot.hash & (slots_.size() - 1);
            while (slots_[i].entry != 0) {
                i = (i + 1) & (slots_.size() - 1);
            }
            slots_[i] = slot;
        }
    }

    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    std::string keys_;
};

// The columns that hold each field, looked up once, not per row and field.
class FieldColumns {
public:
    explicit FieldColumns(const ColumnMapping& mapping) {
        const auto column_of = [&](std::string_view field) -> std::optional<std::size_t> {
            const auto column = mapping.find(field);
            return column == mapping.end() ? std::nullopt : std::optional<std::size_t>(column->second);
        };
        columns_ = {{
            {"product_name", column_of("product_name")},
            {"category", column_of("category")},
            {"buying_price", column_of("buying_price")},
            {"selling_price", column_of("selling_price")},
            {"quantity", column_of("quantity")},
        }};
    }

    const auto& columns() const { return columns_; }

private:
    std::array<std::pair<std::string_view, std::optional<std::size_t>>, 5> columns_;
};

// Each row on its own: its fields with their errors and warnings. Rows share
// nothing here, so any range of them can be checked apart from the others.
// `cell(index, column)` gives a cell's text, empty beyond the row's end; the
// rows [begin, end) of the store go to out[0 ..] with row numbers from
// `first_number`.
template <typename CellFn>
void check_rows(std::size_t begin, std::size_t end, CellFn&& cell, const FieldColumns& fields, ValidatedRow* out,
                long long first_number) {
    const auto& columns = fields.columns();
    // A list repeats a handful of categories: each is normalised once.
    std::unordered_map<std::string, std::string> normalized_categories;
    for (std::size_t index = begin; index < end; ++index) {
        const auto get = [&](std::string_view field) -> std::string {
            for (const auto& [name, column] : columns) {
                if (name == field) {
                    if (!column) {
                        return {};
                    }
                    const std::string_view raw = cell(index, *column);
                    if (has_control_characters(raw)) {
                        return text::trim(text::single_line(raw));
                    }
                    return may_need_trim(raw) ? text::trim(raw) : std::string(raw);
                }
            }
            return {};
        };

        ValidatedRow& row = out[index - begin];
        row.row_number = first_number + static_cast<long long>(index - begin);

        // Name.
        std::string name = collapse_spaces(get("product_name"));
        if (name.empty()) {
            row.errors.push_back("Product name is required.");
        } else if (const std::size_t length = text::code_point_count(name); length > MAX_NAME_LEN) {
            row.errors.push_back("Product name exceeds " + std::to_string(MAX_NAME_LEN) + " characters (got " +
                                 std::to_string(length) + ").");
            name.clear();
        }
        row.product_name = std::move(name);

        // Category.
        const std::string raw_category = get("category");
        if (raw_category.empty()) {
            row.category = UNCATEGORIZED;
            row.warnings.push_back("No category \u2014 assigned 'Uncategorized'.");
        } else {
            auto cached = normalized_categories.find(raw_category);
            if (cached == normalized_categories.end()) {
                if (normalized_categories.size() > 4096) {
                    normalized_categories.clear();
                }
                cached =
                    normalized_categories.emplace(raw_category, products::normalize_category(raw_category)).first;
            }
            row.category = cached->second;
            if (const std::size_t length = text::code_point_count(row.category); length > MAX_CAT_LEN) {
                row.errors.push_back("Category exceeds " + std::to_string(MAX_CAT_LEN) + " characters (got " +
                                     std::to_string(length) + ").");
                row.category = UNCATEGORIZED;
            }
        }

        // Prices.
        const auto price = [&](std::string_view field, std::string_view label) -> double {
            const std::string raw = get(field);
            const std::optional<double> value = clean_number(raw);
            if (!value) {
                row.errors.push_back(std::string(label) + " '" + raw + "' is not a valid number.");
            } else if (*value < 0) {
                row.errors.push_back(std::string(label) + " cannot be negative.");
            } else if (*value > MAX_PRICE) {
                row.errors.push_back(std::string(label) + " exceeds maximum (" + price_limit_text() + ").");
            } else {
                return round_cents(*value);
            }
            return 0.0;
        };
        if (get("buying_price").empty()) {
            row.buying_price = 0.0;
            row.warnings.push_back("Buying price empty \u2014 defaulted to 0.00.");
        } else {
            row.buying_price = price("buying_price", "Buying price");
        }
        if (get("selling_price").empty()) {
            row.errors.push_back("Selling price is required.");
        } else {
            row.selling_price = price("selling_price", "Selling price");
        }

        // Quantity.
        const std::string raw_quantity = get("quantity");
        if (raw_quantity.empty()) {
            row.errors.push_back("Quantity is required.");
        } else {
            const std::optional<double> value = clean_number(raw_quantity);
            if (!value) {
                row.errors.push_back("Quantity '" + raw_quantity + "' is not a valid number.");
            } else if (*value < 0) {
                row.errors.push_back("Quantity cannot be negative.");
            } else if (*value > static_cast<double>(MAX_QUANTITY)) {
                row.errors.push_back("Quantity exceeds maximum (" + currency::format_thousands(MAX_QUANTITY) +
                                     ").");
            } else if (std::floor(*value) != *value) {
                row.errors.push_back("Quantity must be a whole number (got '" + raw_quantity + "').");
            } else {
                row.quantity = static_cast<long long>(*value);
            }
        }

        if (row.errors.empty() && row.selling_price < row.buying_price) {
            row.warnings.push_back("Selling price (" + two_decimals(row.selling_price) +
                                   ") is less than buying price (" + two_decimals(row.buying_price) + ").");
        }
    }
}

// Duplicates, by name alone: each row against the rows before it, and
// against the database's names. Rows must come in file order.
class DuplicateCheck {
public:
    DuplicateCheck(std::size_t expected, const NameMap& existing_names, const NameMap& archived_names)
        : first_seen_(expected), existing_names_(existing_names), archived_names_(archived_names) {}

    // Sets the row's duplicate flags and its status.
    void mark(ValidatedRow& row) {
        if (!row.product_name.empty()) {
            const std::string key = text::fold(row.product_name);
            if (const std::optional<long long> seen = first_seen_.find_or_add(key, row.row_number)) {
                row.is_file_duplicate = true;
                row.warnings.push_back("Duplicate within file (first seen on row " + std::to_string(*seen) + ").");
            }
            if (const auto active = existing_names_.find(key); active != existing_names_.end()) {
                row.is_db_duplicate = true;
                row.existing_id = active->second;
                row.warnings.push_back("Product already exists in the database.");
            } else if (const auto archived = archived_names_.find(key); archived != archived_names_.end()) {
                row.is_archived_in_db = true;
                row.existing_id = archived->second;
                row.warnings.push_back("Archived product \u2014 will be restored with new values on import.");
            }
        }

        row.status = !row.errors.empty()     ? RowStatus::Error
                     : !row.warnings.empty() ? RowStatus::Warning
                                             : RowStatus::Ok;
    }

private:
    FirstSeen first_seen_;
    const NameMap& existing_names_;
    const NameMap& archived_names_;
};

// Validation over any row store (see check_rows for `cell`).
template <typename CellFn>
std::vector<ValidatedRow> validate_rows(std::size_t count, CellFn&& cell, const ColumnMapping& mapping,
                                        const NameMap& existing_names, const NameMap& archived_names) {
    std::vector<ValidatedRow> result(count);
    const FieldColumns fields(mapping);
    const auto check = [&](std::size_t begin, std::size_t end) {
        check_rows(begin, end, cell, fields, result.data() + begin, static_cast<long long>(begin) + 1);
    };
    // A large file is checked in two halves at once.
    constexpr std::size_t TWO_HALVES_FROM = 8192;
    if (count < TWO_HALVES_FROM) {
        check(0, count);
    } else {
        const std::size_t half = count / 2;
        std::exception_ptr failure;
        std::optional<std::thread> second;
        try {
            second.emplace([&] {
                try {
                    check(half, count);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: the second half waits its turn.
        }
        try {
            check(0, half);
        } catch (...) {
            if (second) {
                second->join();
            }
            throw;
        }
        if (second) {
            second->join();
        } else {
            check(half, count);
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    DuplicateCheck duplicates(count, existing_names, archived_names);
    for (ValidatedRow& row : result) {
        duplicates.mark(row);
    }
    return result;
}

} // namespace

std::vector<ValidatedRow> parse_and_validate(const std::vector<std::vector<std::string>>& rows,
                                             const ColumnMapping& mapping, const NameMap& existing_names,
                                             const NameMap& archived_names) {
    const auto cell = [&](std::size_t index, std::size_t column) -> std::string_view {
        const std::vector<std::string>& cells = rows[index];
        return column < cells.size() ? std::string_view(cells[column]) : std::string_view();
    };
    return validate_rows(rows.size(), cell, mapping, existing_names, archived_names);
}

std::vector<ValidatedRow> parse_and_validate(const TextRows& rows, const ColumnMapping& mapping,
                                             const NameMap& existing_names, const NameMap& archived_names) {
    const auto cell = [&](std::size_t index, std::size_t column) { return rows.cell(index, column); };
    return validate_rows(rows.size(), cell, mapping, existing_names, archived_names);
}

NameMap get_existing_names() {
    return read_names(false, "get_existing_names");
}

NameMap get_archived_names() {
    return read_names(true, "get_archived_names");
}

NameMaps load_name_maps() {
    try {
        return {read_names_or_throw(false), read_names_or_throw(true)};
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[Import] ERROR in load_name_maps: ") + e.what());
        throw ImportError(std::string("The product names in the database could not be read, so duplicates cannot "
                                      "be found. Nothing was imported.\n\nDetail: ") +
                          e.what());
    }
}

namespace {

template <typename Rows> PreviewStats preview_of(const Rows& rows, DuplicateMode mode) {
    PreviewStats stats;
    stats.total = static_cast<long long>(rows.size());
    for (const ValidatedRow& row : rows) {
        switch (row.status) {
        case RowStatus::Ok:
            ++stats.ok;
            break;
        case RowStatus::Warning:
            ++stats.warnings;
            break;
        case RowStatus::Error:
            ++stats.errors;
            break;
        }
        stats.file_dupes += row.is_file_duplicate ? 1 : 0;
        stats.db_dupes += row.is_db_duplicate ? 1 : 0;
        if (row.status == RowStatus::Error) {
            continue;
        }
        switch (mode) {
        case DuplicateMode::Skip:
            stats.importable += has_any_duplicate_flag(row) ? 0 : 1;
            break;
        case DuplicateMode::Update:
            stats.importable += row.is_file_duplicate ? 0 : 1;
            break;
        case DuplicateMode::Create:
            ++stats.importable;
            break;
        }
    }
    return stats;
}

} // namespace

PreviewStats generate_preview_stats(const std::vector<ValidatedRow>& rows, DuplicateMode mode) {
    return preview_of(rows, mode);
}

// ---- Import ----

namespace {

// One import's write transaction: rows go in one at a time, in file order,
// then `commit`, then `log_history`. The rows stay where the caller keeps
// them (by reference) until the history is written.
class Importer {
public:
    explicit Importer(DuplicateMode mode) : mode_(mode) {
        // A first import into a new data folder must find the tables: one
        // short manager brings the file up to date (a no-op once it is).
        { db::DatabaseManager ensure_schema; }
        db::NFCOptions options;
        options.create = false;
        connection_.emplace(db::connect_nfc(paths::db_path(), options));
        connection_->execute("PRAGMA foreign_keys = ON");
        // A large import changes more pages than the default cache holds;
        // spilling them to the file mid-transaction costs writes twice.
        connection_->execute("PRAGMA cache_size = -32768");
        // A batch statement keeps a journal of its own so that it can fail
        // without a trace; in memory rather than in a temporary file.
        connection_->execute("PRAGMA temp_store = MEMORY");
        handle_ = connection_->handle();
        // The write lock is taken at the start: the batch is one write
        // transaction anyway, and a busy database then fails once, not per row.
        transaction_.emplace(handle_, db::Transaction::Mode::Immediate);
        read_quantity_.emplace(handle_, "SELECT quantity FROM products WHERE id = ?");
        update_.emplace(handle_, "UPDATE products SET category = ?, buying_price = ?, selling_price = ?, quantity = ? "
                                 "WHERE id = ?");
        restore_.emplace(handle_,
                         "UPDATE products SET category = ?, buying_price = ?, selling_price = ?, quantity = ?, "
                         "is_archived = 0 WHERE id = ?");
        // Read under the write lock; a failure here fails the whole import
        // rather than letting every row look new.
        active_names_ = names_on(handle_, false);
        archived_names_ = names_on(handle_, true);
    }

    // The names as they stand under the import's write lock.
    const NameMap& active_names() const { return active_names_; }
    const NameMap& archived_names() const { return archived_names_; }

    // The row at `row_index` among the rows, which must outlive the import.
    void add(const ValidatedRow& row, std::uint32_t row_index) {
        const DbMatch match = recheck(row, active_names_, archived_names_);
        if (row.status == RowStatus::Error) {
            ++summary_.failed;
            error_rows_.push_back(
                {row_index, {row.row_number, name_or_blank(row.product_name), join(row.errors, "; ")}});
            return;
        }
        if (mode_ == DuplicateMode::Skip &&
            (row.is_file_duplicate || match.is_db_duplicate || match.is_archived_in_db)) {
            ++summary_.skipped;
            return;
        }
        if (mode_ == DuplicateMode::Update && row.is_file_duplicate) {
            // The first occurrence already handled the name.
            ++summary_.skipped;
            return;
        }
        const bool overwrite =
            mode_ == DuplicateMode::Update && match.existing_id && (match.is_db_duplicate || match.is_archived_in_db);
        if (overwrite) {
            const bool restoring = !match.is_db_duplicate;
            try {
                const std::optional<db::Row> stored = read_quantity_->fetch_one({*match.existing_id});
                read_quantity_->reset();
                const long long old_quantity = stored ? stored->opt_integer(0).value_or(0) : 0;
                (restoring ? *restore_ : *update_)
                    .execute({null_if_empty(row.category), row.buying_price, row.selling_price, row.quantity,
                              *match.existing_id});
                ++summary_.updated;
                history_.push_back(
                    {*match.existing_id, old_quantity, row_index, restoring ? Change::Restored : Change::Imported});
            } catch (const db::DbError& e) {
                const std::string error = std::string(restoring ? "Restore failed: " : "Update failed: ") + e.what();
                ++summary_.failed;
                error_rows_.push_back({row_index, {row.row_number, name_or_blank(row.product_name), error}});
                require_transaction(handle_, e.what());
            }
            return;
        }
        new_rows_.push_back({row_index, &row});
        new_products_.push_back({row.product_name, row.category, row.buying_price, row.selling_price, row.quantity});
        if (new_products_.size() == NEW_PRODUCTS_AT_ONCE) {
            insert_new();
        }
    }

    // New products waiting for their batch to fill.
    std::size_t pending() const { return new_products_.size(); }

    // Inserts the waiting new products now: while rows are still being read,
    // the time spent waiting for them goes to the inserts instead.
    void insert_pending() { insert_new(); }

    void commit() {
        insert_new();
        testing_hooks::run_before_commit("import_products");
        transaction_->commit();
        read_quantity_.reset();
        update_.reset();
        restore_.reset();
        transaction_.reset();
        connection_.reset();
    }

    // Only after the commit, with the import's connection closed: the history
    // is written on a connection of its own and can never undo the import.
    // The full entries are made a block at a time, so those of a large import
    // are never all held. `row_at(i)` gives the row added as `i`.
    template <typename RowAt> ImportSummary finish(RowAt&& row_at) {
        const auto by_row = [](const auto& a, const auto& b) { return a.first < b.first; };
        std::stable_sort(error_rows_.begin(), error_rows_.end(), by_row);
        summary_.error_rows.reserve(error_rows_.size());
        for (auto& [row_index, error] : error_rows_) {
            summary_.error_rows.push_back(std::move(error));
        }
        error_rows_.clear();
        std::stable_sort(history_.begin(), history_.end(),
                         [](const PendingHistory& a, const PendingHistory& b) { return a.row < b.row; });
        try {
            inventory_logger::log_inventory_changes(
                history_.size(),
                [&](std::size_t first, std::size_t count, std::vector<inventory_logger::HistoryEntry>& out) {
                    out.reserve(count);
                    for (std::size_t i = first; i < first + count; ++i) {
                        const PendingHistory& pending = history_[i];
                        const ValidatedRow& row = row_at(pending.row);
                        const bool created = pending.change == Change::Created;
                        out.push_back(
                            {pending.product_id, row.product_name, pending.old_quantity, row.quantity,
                             created ? "PRODUCT_CREATED" : (pending.change == Change::Restored ? "RESTORE" : "IMPORT"),
                             std::nullopt, created ? CREATED_NOTE : UPDATED_NOTE});
                    }
                });
        } catch (const std::exception& e) {
            applog::error(LOGGER, std::string("[Import] ERROR writing inventory history: ") + e.what());
        }
        return std::move(summary_);
    }

private:
    // What the history will record, kept small: the row gives the name.
    enum class Change : std::uint8_t { Created, Imported, Restored };
    struct PendingHistory {
        long long product_id;
        long long old_quantity;
        std::uint32_t row;
        Change change;
    };
    static constexpr std::size_t NEW_PRODUCTS_AT_ONCE = 16384;

    // New products go in a few thousand at a time, after the updates among
    // their rows: neither touches the other's rows, and the new ids come out
    // as they would one by one. Only a batch is held at once.
    void insert_new() {
        const InsertOutcome inserted = insert_products(handle_, new_products_);
        for (std::size_t i = 0; i < new_rows_.size(); ++i) {
            if (inserted.ids[i] != 0) {
                ++summary_.imported;
                history_.push_back({inserted.ids[i], 0, new_rows_[i].first, Change::Created});
            }
        }
        for (const auto& [i, error] : inserted.failures) {
            const ValidatedRow& row = *new_rows_[i].second;
            ++summary_.failed;
            error_rows_.push_back({new_rows_[i].first, {row.row_number, name_or_blank(row.product_name), error}});
        }
        new_rows_.clear();
        new_products_.clear();
    }

    DuplicateMode mode_;
    std::optional<db::NFCConnection> connection_;
    sqlite3* handle_ = nullptr;
    std::optional<db::Transaction> transaction_;
    std::optional<db::Statement> read_quantity_;
    std::optional<db::Statement> update_;
    std::optional<db::Statement> restore_;
    NameMap active_names_;
    NameMap archived_names_;
    ImportSummary summary_;
    std::vector<PendingHistory> history_;
    // Error rows and new products by their position among the rows, so both
    // can be reported in row order.
    std::vector<std::pair<std::uint32_t, ErrorRow>> error_rows_;
    std::vector<std::pair<std::uint32_t, const ValidatedRow*>> new_rows_;
    std::vector<NewProduct> new_products_;
};

ImportError transaction_failed(const std::exception& e) {
    return ImportError(std::string("Import transaction failed and was rolled back.\n"
                                   "The database has not been changed.\n\nDetail: ") +
                       e.what());
}

std::optional<Importer> begin_import(DuplicateMode mode) {
    try {
        return std::optional<Importer>(std::in_place, mode);
    } catch (const std::exception& e) {
        throw transaction_failed(e);
    }
}

// Every row into the open import, then the commit; a failure rolls it back.
void add_and_commit(std::optional<Importer>& importer, const std::vector<ValidatedRow>& rows) {
    try {
        for (std::uint32_t row_index = 0; row_index < rows.size(); ++row_index) {
            importer->add(rows[row_index], row_index);
        }
        importer->commit();
    } catch (const std::exception& e) {
        importer.reset(); // rolls the transaction back and closes the connection
        throw transaction_failed(e);
    }
}

} // namespace

ImportSummary import_products(const std::vector<ValidatedRow>& rows, DuplicateMode mode) {
    std::optional<Importer> importer = begin_import(mode);
    add_and_commit(importer, rows);
    return importer->finish([&](std::size_t i) -> const ValidatedRow& { return rows[i]; });
}

FileImport import_file(const fs::path& path, DuplicateMode mode) {
    // Rows read this many at a time: the first block is in the database's
    // hands soon after the reading starts.
    constexpr std::size_t BLOCK = 4096;
    // What the reading thread hands over.
    struct Handover {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<DetectedColumns> columns;
        std::deque<std::vector<ValidatedRow>> pieces;
        std::exception_ptr error;
        bool done = false;
        std::atomic<bool> stop{false};
    };
    // Not a std::exception, so no reader's translation of errors catches it.
    struct Stopped {};

    std::optional<Importer> importer = begin_import(mode);
    FileImport result;
    if (text::fold(path.extension().string()) != ".xlsx") {
        // A CSV file's encoding is known only once it has been read through,
        // and a wrong guess starts it again: it is read whole and checked, and
        // its texts let go before the import.
        std::vector<ValidatedRow> rows;
        {
            const SheetData sheet = read_file(path);
            result.columns = detect_column_mapping(sheet.headers);
            if (!result.columns.missing_required.empty()) {
                return result;
            }
            rows = parse_and_validate(sheet.rows, result.columns.mapping, importer->active_names(),
                                      importer->archived_names());
        }
        add_and_commit(importer, rows);
        result.rows = rows.size();
        result.preview = preview_of(rows, mode);
        result.summary = importer->finish([&](std::size_t i) -> const ValidatedRow& { return rows[i]; });
        return result;
    }

    Handover handover;
    const auto publish = [&](auto&& change) {
        {
            std::lock_guard lock(handover.mutex);
            change();
        }
        handover.changed.notify_one();
    };
    // The rows are checked against the names as they stand under the import's
    // write lock, which is also what the import itself goes by.
    const auto read = [&] {
        try {
            std::optional<FieldColumns> fields;
            std::optional<DuplicateCheck> duplicates;
            long long next_number = 1;
            detail::read_excel_blocks(
                path, BLOCK,
                [&](const std::vector<std::string>& headers) {
                    DetectedColumns detected = detect_column_mapping(headers);
                    const bool usable = detected.missing_required.empty();
                    fields.emplace(detected.mapping);
                    publish([&] { handover.columns = std::move(detected); });
                    if (!usable) {
                        throw Stopped{};
                    }
                    duplicates.emplace(BLOCK, importer->active_names(), importer->archived_names());
                },
                [&](TextRows&& rows) {
                    for (std::size_t begin = 0; begin < rows.size(); begin += BLOCK) {
                        if (handover.stop) {
                            throw Stopped{};
                        }
                        const std::size_t end = std::min(rows.size(), begin + BLOCK);
                        std::vector<ValidatedRow> piece(end - begin);
                        check_rows(
                            begin, end, [&](std::size_t index, std::size_t column) { return rows.cell(index, column); },
                            *fields, piece.data(), next_number);
                        next_number += static_cast<long long>(end - begin);
                        for (ValidatedRow& row : piece) {
                            duplicates->mark(row);
                        }
                        publish([&] { handover.pieces.push_back(std::move(piece)); });
                    }
                });
        } catch (const Stopped&) {
        } catch (...) {
            publish([&] { handover.error = std::current_exception(); });
        }
        publish([&] { handover.done = true; });
    };

    std::thread reader;
    try {
        reader = std::thread(read);
    } catch (const std::system_error&) {
        // No thread to be had: the workbook is read first, then imported.
        read();
    }
    // On every way out the reader is told to stop and waited for, before the
    // names it reads go with the importer.
    const auto stop_reader = [&] {
        handover.stop = true;
        if (reader.joinable()) {
            reader.join();
        }
    };
    struct Join {
        const decltype(stop_reader)& stop;
        ~Join() { stop(); }
    } join{stop_reader};

    {
        std::unique_lock lock(handover.mutex);
        handover.changed.wait(lock, [&] { return handover.columns || handover.done; });
        if (handover.columns) {
            result.columns = *handover.columns;
        }
    }
    if (!result.columns.missing_required.empty()) {
        return result;
    }
    // Kept until the history is written: the importer refers to them.
    std::deque<ValidatedRow> rows;
    try {
        for (;;) {
            std::vector<ValidatedRow> piece;
            {
                std::unique_lock lock(handover.mutex);
                if (handover.pieces.empty() && !handover.done && importer->pending() >= BLOCK) {
                    lock.unlock();
                    importer->insert_pending();
                    lock.lock();
                }
                handover.changed.wait(lock, [&] { return !handover.pieces.empty() || handover.done; });
                if (handover.pieces.empty()) {
                    break;
                }
                piece = std::move(handover.pieces.front());
                handover.pieces.pop_front();
            }
            for (ValidatedRow& row : piece) {
                rows.push_back(std::move(row));
                importer->add(rows.back(), static_cast<std::uint32_t>(rows.size() - 1));
            }
        }
        if (!handover.error) {
            importer->commit();
        }
    } catch (const std::exception& e) {
        stop_reader();
        importer.reset(); // rolls the transaction back and closes the connection
        throw transaction_failed(e);
    }
    if (handover.error) {
        // The file could not be read to its end: nothing of it stays.
        stop_reader();
        importer.reset();
        std::rethrow_exception(handover.error);
    }
    result.rows = rows.size();
    result.preview = preview_of(rows, mode);
    result.summary = importer->finish([&](std::size_t i) -> const ValidatedRow& { return rows[i]; });
    return result;
}

} // namespace tallyrook::core::import_manager
