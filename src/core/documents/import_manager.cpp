#include "documents/import_manager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <unistd.h>

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <xlsxwriter.h>

#include "documents/csv.h"
#include "documents/import_insert.h"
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

// Validation over any row store: `cell(index, column)` gives a cell's text,
// empty beyond the row's end.
template <typename CellFn>
std::vector<ValidatedRow> validate_rows(std::size_t count, CellFn&& cell, const ColumnMapping& mapping,
                                        const NameMap& existing_names, const NameMap& archived_names) {
    std::vector<ValidatedRow> result(count);

    // Looked up once, not per row and field.
    const auto column_of = [&](std::string_view field) -> std::optional<std::size_t> {
        const auto column = mapping.find(field);
        return column == mapping.end() ? std::nullopt : std::optional<std::size_t>(column->second);
    };
    const std::array<std::pair<std::string_view, std::optional<std::size_t>>, 5> columns{{
        {"product_name", column_of("product_name")},
        {"category", column_of("category")},
        {"buying_price", column_of("buying_price")},
        {"selling_price", column_of("selling_price")},
        {"quantity", column_of("quantity")},
    }};

    // Each row on its own: its fields with their errors and warnings. The
    // rows share nothing here, so a large file is checked in two halves at once.
    const auto check_rows = [&](std::size_t begin, std::size_t end) {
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

            ValidatedRow& row = result[index];
            row.row_number = static_cast<long long>(index) + 1;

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
    };
    constexpr std::size_t TWO_HALVES_FROM = 8192;
    if (count < TWO_HALVES_FROM) {
        check_rows(0, count);
    } else {
        const std::size_t half = count / 2;
        std::exception_ptr failure;
        std::optional<std::thread> second;
        try {
            second.emplace([&] {
                try {
                    check_rows(half, count);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread to be had: the second half waits its turn.
        }
        try {
            check_rows(0, half);
        } catch (...) {
            if (second) {
                second->join();
            }
            throw;
        }
        if (second) {
            second->join();
        } else {
            check_rows(half, count);
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }

    // Duplicates, by name alone: each row against the rows before it.
    FirstSeen first_seen(count);
    for (ValidatedRow& row : result) {
        if (!row.product_name.empty()) {
            const std::string key = text::fold(row.product_name);
            if (const std::optional<long long> seen = first_seen.find_or_add(key, row.row_number)) {
                row.is_file_duplicate = true;
                row.warnings.push_back("Duplicate within file (first seen on row " + std::to_string(*seen) + ").");
            }
            if (const auto active = existing_names.find(key); active != existing_names.end()) {
                row.is_db_duplicate = true;
                row.existing_id = active->second;
                row.warnings.push_back("Product already exists in the database.");
            } else if (const auto archived = archived_names.find(key); archived != archived_names.end()) {
                row.is_archived_in_db = true;
                row.existing_id = archived->second;
                row.warnings.push_back("Archived product \u2014 will be restored with new values on import.");
            }
        }

        row.status = !row.errors.empty()     ? RowStatus::Error
                     : !row.warnings.empty() ? RowStatus::Warning
                                             : RowStatus::Ok;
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

PreviewStats generate_preview_stats(const std::vector<ValidatedRow>& rows, DuplicateMode mode) {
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

// ---- Import ----

ImportSummary import_products(const std::vector<ValidatedRow>& rows, DuplicateMode mode) {
    ImportSummary summary;
    // What the history will record, kept small: the row gives the name.
    enum class Change : std::uint8_t { Created, Imported, Restored };
    struct PendingHistory {
        long long product_id;
        long long old_quantity;
        std::uint32_t row;
        Change change;
    };
    std::vector<PendingHistory> history;
    // Error rows and new products by their position among the rows, so both
    // can be reported in row order.
    std::vector<std::pair<std::uint32_t, ErrorRow>> error_rows;
    constexpr std::size_t NEW_PRODUCTS_AT_ONCE = 16384;
    std::vector<std::uint32_t> new_rows;
    std::vector<NewProduct> new_products;
    try {
        // A first import into a new data folder must find the tables: one
        // short manager brings the file up to date (a no-op once it is).
        { db::DatabaseManager ensure_schema; }
        db::NFCOptions options;
        options.create = false;
        db::NFCConnection connection = db::connect_nfc(paths::db_path(), options);
        connection.execute("PRAGMA foreign_keys = ON");
        // A large import changes more pages than the default cache holds;
        // spilling them to the file mid-transaction costs writes twice.
        connection.execute("PRAGMA cache_size = -32768");
        // A batch statement keeps a journal of its own so that it can fail
        // without a trace; in memory rather than in a temporary file.
        connection.execute("PRAGMA temp_store = MEMORY");
        sqlite3* handle = connection.handle();
        // The write lock is taken at the start: the batch is one write
        // transaction anyway, and a busy database then fails once, not per row.
        db::Transaction transaction(handle, db::Transaction::Mode::Immediate);
        db::Statement read_quantity(handle, "SELECT quantity FROM products WHERE id = ?");
        db::Statement update(handle,
                             "UPDATE products SET category = ?, buying_price = ?, selling_price = ?, quantity = ? "
                             "WHERE id = ?");
        db::Statement restore(handle,
                              "UPDATE products SET category = ?, buying_price = ?, selling_price = ?, quantity = ?, "
                              "is_archived = 0 WHERE id = ?");
        // Read under the write lock; a failure here fails the whole import
        // rather than letting every row look new.
        const NameMap active_names = names_on(handle, false);
        const NameMap archived_names = names_on(handle, true);

        // New products go in a few thousand at a time, after the updates
        // among their rows: neither touches the other's rows, and the new ids
        // come out as they would one by one. Only a batch is held at once.
        const auto insert_new = [&] {
            const InsertOutcome inserted = insert_products(handle, new_products);
            for (std::size_t i = 0; i < new_rows.size(); ++i) {
                if (inserted.ids[i] != 0) {
                    ++summary.imported;
                    history.push_back({inserted.ids[i], 0, new_rows[i], Change::Created});
                }
            }
            for (const auto& [i, error] : inserted.failures) {
                const ValidatedRow& row = rows[new_rows[i]];
                ++summary.failed;
                error_rows.push_back({new_rows[i], {row.row_number, name_or_blank(row.product_name), error}});
            }
            new_rows.clear();
            new_products.clear();
        };

        for (std::uint32_t row_index = 0; row_index < rows.size(); ++row_index) {
            const ValidatedRow& row = rows[row_index];
            const DbMatch match = recheck(row, active_names, archived_names);
            if (row.status == RowStatus::Error) {
                ++summary.failed;
                error_rows.push_back({row_index, {row.row_number, name_or_blank(row.product_name), join(row.errors, "; ")}});
                continue;
            }
            if (mode == DuplicateMode::Skip &&
                (row.is_file_duplicate || match.is_db_duplicate || match.is_archived_in_db)) {
                ++summary.skipped;
                continue;
            }
            if (mode == DuplicateMode::Update && row.is_file_duplicate) {
                // The first occurrence already handled the name.
                ++summary.skipped;
                continue;
            }
            const bool overwrite =
                mode == DuplicateMode::Update && match.existing_id && (match.is_db_duplicate || match.is_archived_in_db);
            if (overwrite) {
                const bool restoring = !match.is_db_duplicate;
                try {
                    const std::optional<db::Row> stored = read_quantity.fetch_one({*match.existing_id});
                    read_quantity.reset();
                    const long long old_quantity = stored ? stored->opt_integer(0).value_or(0) : 0;
                    (restoring ? restore : update)
                        .execute({null_if_empty(row.category), row.buying_price, row.selling_price, row.quantity,
                                  *match.existing_id});
                    ++summary.updated;
                    history.push_back({*match.existing_id, old_quantity, row_index,
                                       restoring ? Change::Restored : Change::Imported});
                } catch (const db::DbError& e) {
                    const std::string error =
                        std::string(restoring ? "Restore failed: " : "Update failed: ") + e.what();
                    ++summary.failed;
                    error_rows.push_back({row_index, {row.row_number, name_or_blank(row.product_name), error}});
                    require_transaction(handle, e.what());
                }
                continue;
            }
            new_rows.push_back(row_index);
            new_products.push_back(
                {row.product_name, row.category, row.buying_price, row.selling_price, row.quantity});
            if (new_products.size() == NEW_PRODUCTS_AT_ONCE) {
                insert_new();
            }
        }
        insert_new();
        testing_hooks::run_before_commit("import_products");
        transaction.commit();
    } catch (const std::exception& e) {
        // Leaving the block rolled the transaction back and closed the connection.
        throw ImportError(std::string("Import transaction failed and was rolled back.\n"
                                      "The database has not been changed.\n\nDetail: ") +
                          e.what());
    }

    const auto by_row = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::stable_sort(error_rows.begin(), error_rows.end(), by_row);
    summary.error_rows.reserve(error_rows.size());
    for (auto& [row_index, error] : error_rows) {
        summary.error_rows.push_back(std::move(error));
    }
    std::stable_sort(history.begin(), history.end(),
                     [](const PendingHistory& a, const PendingHistory& b) { return a.row < b.row; });

    // Only now, with the import's connection closed: the history is written on
    // a connection of its own and can never undo the import. The full entries
    // are made a block at a time, so those of a large import are never all held.
    try {
        inventory_logger::log_inventory_changes(history.size(), [&](std::size_t first, std::size_t count,
                                                                    std::vector<inventory_logger::HistoryEntry>& out) {
            out.reserve(count);
            for (std::size_t i = first; i < first + count; ++i) {
                const PendingHistory& pending = history[i];
                const ValidatedRow& row = rows[pending.row];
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
    return summary;
}


} // namespace tallyrook::core::import_manager
