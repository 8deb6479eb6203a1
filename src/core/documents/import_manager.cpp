#include "documents/import_manager.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <sqlite3.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <xlsxwriter.h>

#include "documents/csv.h"
#include "documents/xlsx.h"
#include "records/inventory_logger.h"
#include "records/products.h"
#include "records/testing_hooks.h"
#include "storage/applog.h"
#include "storage/currency.h"
#include "storage/db_manager.h"
#include "storage/numbers.h"
#include "storage/paths.h"
#include "storage/text.h"

namespace tallyrook::core::import_manager {

namespace fs = std::filesystem;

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

// ---- Reading ----

std::vector<std::string> trimmed(std::vector<std::string>&& cells) {
    for (std::string& cell : cells) {
        cell = text::trim(cell);
    }
    return std::move(cells);
}

bool all_blank(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) { return cell.empty(); });
}

// ---- Database ----

NameMap read_names(bool archived, const char* function) {
    try {
        db::NFCOptions options;
        options.read_only = true;
        db::NFCConnection connection = db::connect_nfc(paths::db_path(), options);
        db::Statement statement = connection.prepare("SELECT id, product_name FROM products WHERE is_archived = ?");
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
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[Import] ERROR in ") + function + ": " + e.what());
        return {};
    }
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

// SQLite rolls a whole transaction back on some failures (a full disk, an
// I/O error, a trigger's RAISE(ROLLBACK)). Rows written after that would
// commit one by one, so the batch stops here instead.
void require_transaction(sqlite3* connection, const std::string& error) {
    if (sqlite3_get_autocommit(connection) != 0) {
        throw db::DbError(error);
    }
}

bool has_any_duplicate_flag(const ValidatedRow& row) {
    return row.is_file_duplicate || row.is_db_duplicate || row.is_archived_in_db;
}

// ---- Template ----

struct WorkbookGuard {
    lxw_workbook* workbook = nullptr;
    ~WorkbookGuard() {
        if (workbook != nullptr) {
            // Closing writes the file; the caller removes what a failed build left.
            workbook_close(workbook);
        }
    }
};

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

// ---- Reading files ----

SheetData read_file(const fs::path& path) {
    const std::string extension = text::fold(path.extension().string());
    SheetData data;
    if (extension == ".csv") {
        data = read_csv(path);
    } else if (extension == ".xlsx") {
        data = read_excel(path);
    } else {
        throw ImportReadError("Unsupported file type: '" + extension + "'.\nPlease use .xlsx (Excel) or .csv files.");
    }
    // Names typed in the program are NFC; imported ones must compare equal to them.
    for (std::string& header : data.headers) {
        header = text::nfc(header);
    }
    for (auto& row : data.rows) {
        for (std::string& cell : row) {
            cell = text::nfc(cell);
        }
    }
    return data;
}

SheetData read_csv(const fs::path& path) {
    SheetData data;
    bool any_record = false;
    std::optional<csv::Encoding> encoding;
    try {
        encoding = csv::read_file_any_encoding(
            path,
            [&](csv::Encoding) {
                data = SheetData{};
                any_record = false;
            },
            [&](csv::Record&& record) {
                if (!any_record) {
                    any_record = true;
                    data.headers = trimmed(std::move(record));
                    return;
                }
                std::vector<std::string> cells = trimmed(std::move(record));
                if (!all_blank(cells)) {
                    data.rows.push_back(std::move(cells));
                }
            });
    } catch (const csv::OpenError& e) {
        throw ImportReadError(std::string("Cannot open file:\n") + e.what());
    }
    if (!encoding) {
        throw ImportReadError("Could not decode the CSV file.\nTry saving it as UTF-8 and importing again.");
    }
    if (!any_record) {
        throw ImportReadError("The CSV file is empty.");
    }
    return data;
}

SheetData read_excel(const fs::path& path) {
    SheetData data;
    bool have_header = false;
    try {
        xlsx::read_active_sheet(path, [&](xlsx::Row&& row) {
            std::vector<std::string> cells = trimmed(std::move(row));
            if (all_blank(cells)) {
                return;
            }
            if (!have_header) {
                have_header = true;
                data.headers = std::move(cells);
            } else {
                data.rows.push_back(std::move(cells));
            }
        });
    } catch (const xlsx::OpenError& e) {
        throw ImportReadError(std::string("Cannot open file:\n") + e.what());
    } catch (const std::exception& e) {
        throw ImportReadError(std::string("Could not read Excel file:\n") + e.what());
    }
    if (!have_header) {
        throw ImportReadError("The Excel file contains no data.");
    }
    return data;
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

std::vector<ValidatedRow> parse_and_validate(const std::vector<std::vector<std::string>>& rows,
                                             const ColumnMapping& mapping, const NameMap& existing_names,
                                             const NameMap& archived_names) {
    std::vector<ValidatedRow> result;
    result.reserve(rows.size());
    std::unordered_map<std::string, long long> first_seen; // lower-cased name → row number

    for (std::size_t index = 0; index < rows.size(); ++index) {
        const std::vector<std::string>& cells = rows[index];
        const auto get = [&](std::string_view field) -> std::string {
            const auto column = mapping.find(field);
            if (column == mapping.end() || column->second >= cells.size()) {
                return {};
            }
            return text::trim(text::single_line(cells[column->second]));
        };

        ValidatedRow row;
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
        row.product_name = name;

        // Category.
        const std::string raw_category = get("category");
        if (raw_category.empty()) {
            row.category = UNCATEGORIZED;
            row.warnings.push_back("No category \u2014 assigned 'Uncategorized'.");
        } else {
            row.category = products::normalize_category(raw_category);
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
                row.errors.push_back("Quantity exceeds maximum (" + currency::format_thousands(MAX_QUANTITY) + ").");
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

        // Duplicates, by name alone.
        if (!row.product_name.empty()) {
            const std::string key = text::fold(row.product_name);
            const auto [seen, inserted] = first_seen.emplace(key, row.row_number);
            if (!inserted) {
                row.is_file_duplicate = true;
                row.warnings.push_back("Duplicate within file (first seen on row " + std::to_string(seen->second) +
                                       ").");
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
        result.push_back(std::move(row));
    }
    return result;
}

NameMap get_existing_names() {
    return read_names(false, "get_existing_names");
}

NameMap get_archived_names() {
    return read_names(true, "get_archived_names");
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
    std::vector<inventory_logger::HistoryEntry> history;
    history.reserve(rows.size());
    try {
        // A first import into a new data folder must find the tables: one
        // short manager brings the file up to date (a no-op once it is).
        { db::DatabaseManager ensure_schema; }
        db::NFCOptions options;
        options.create = false;
        db::NFCConnection connection = db::connect_nfc(paths::db_path(), options);
        connection.execute("PRAGMA foreign_keys = ON");
        sqlite3* handle = connection.handle();
        // The write lock is taken at the start: the batch is one write
        // transaction anyway, and a busy database then fails once, not per row.
        db::Transaction transaction(handle, db::Transaction::Mode::Immediate);
        db::Statement insert(handle,
                             "INSERT INTO products (product_name, category, buying_price, selling_price, quantity) "
                             "VALUES (?, ?, ?, ?, ?)");
        db::Statement read_quantity(handle, "SELECT quantity FROM products WHERE id = ?");
        db::Statement update(handle,
                             "UPDATE products SET category = ?, buying_price = ?, selling_price = ?, quantity = ? "
                             "WHERE id = ?");
        db::Statement restore(handle,
                              "UPDATE products SET category = ?, buying_price = ?, selling_price = ?, quantity = ?, "
                              "is_archived = 0 WHERE id = ?");

        for (const ValidatedRow& row : rows) {
            if (row.status == RowStatus::Error) {
                ++summary.failed;
                summary.error_rows.push_back({row.row_number, name_or_blank(row.product_name), join(row.errors, "; ")});
                continue;
            }
            if (mode == DuplicateMode::Skip && has_any_duplicate_flag(row)) {
                ++summary.skipped;
                continue;
            }
            if (mode == DuplicateMode::Update && row.is_file_duplicate) {
                // The first occurrence already handled the name.
                ++summary.skipped;
                continue;
            }
            const bool overwrite =
                mode == DuplicateMode::Update && row.existing_id && (row.is_db_duplicate || row.is_archived_in_db);
            if (overwrite) {
                const bool restoring = !row.is_db_duplicate;
                try {
                    const std::optional<db::Row> stored = read_quantity.fetch_one({*row.existing_id});
                    read_quantity.reset();
                    const long long old_quantity = stored ? stored->opt_integer(0).value_or(0) : 0;
                    (restoring ? restore : update)
                        .execute({null_if_empty(row.category), row.buying_price, row.selling_price, row.quantity,
                                  *row.existing_id});
                    ++summary.updated;
                    history.push_back({*row.existing_id, row.product_name, old_quantity, row.quantity,
                                       restoring ? "RESTORE" : "IMPORT", std::nullopt, UPDATED_NOTE});
                } catch (const db::DbError& e) {
                    const std::string error =
                        std::string(restoring ? "Restore failed: " : "Update failed: ") + e.what();
                    ++summary.failed;
                    summary.error_rows.push_back({row.row_number, name_or_blank(row.product_name), error});
                    require_transaction(handle, e.what());
                }
                continue;
            }
            try {
                insert.execute(
                    {row.product_name, null_if_empty(row.category), row.buying_price, row.selling_price, row.quantity});
                const long long id = sqlite3_last_insert_rowid(handle);
                ++summary.imported;
                history.push_back(
                    {id, row.product_name, 0, row.quantity, "PRODUCT_CREATED", std::nullopt, CREATED_NOTE});
            } catch (const db::DbError& e) {
                ++summary.failed;
                summary.error_rows.push_back({row.row_number, name_or_blank(row.product_name), e.what()});
                require_transaction(handle, e.what());
            }
        }
        testing_hooks::run_before_commit("import_products");
        transaction.commit();
    } catch (const std::exception& e) {
        // Leaving the block rolled the transaction back and closed the connection.
        throw ImportError(std::string("Import transaction failed and was rolled back.\n"
                                      "The database has not been changed.\n\nDetail: ") +
                          e.what());
    }

    // Only now, with the import's connection closed: the history is written on
    // a connection of its own and can never undo the import.
    try {
        inventory_logger::log_inventory_changes(history);
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[Import] ERROR writing inventory history: ") + e.what());
    }
    return summary;
}

// ---- Output files ----

bool generate_error_csv(const std::vector<ErrorRow>& error_rows, const fs::path& path) {
    try {
        std::vector<csv::Record> records;
        records.reserve(error_rows.size() + 1);
        records.push_back({"Row Number", "Product Name", "Error"});
        for (const ErrorRow& row : error_rows) {
            records.push_back({std::to_string(row.row_number), row.product_name, row.error});
        }
        csv::write_file(path, records, true);
        return true;
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[Import] ERROR writing error CSV: ") + e.what());
        return false;
    }
}

bool generate_template(const fs::path& path) {
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw std::runtime_error(std::string(std::strerror(errno)) + ": '" + path.string() + "'");
    }
    ::close(fd);
    const fs::path temp_path = temp;
    try {
        WorkbookGuard guard;
        guard.workbook = workbook_new(temp.c_str());
        if (guard.workbook == nullptr) {
            throw std::runtime_error("Cannot create workbook: '" + path.string() + "'");
        }
        lxw_workbook* workbook = guard.workbook;
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Product Import");

        lxw_format* header = workbook_add_format(workbook);
        format_set_font_name(header, "Segoe UI");
        format_set_font_size(header, 11);
        format_set_bold(header);
        format_set_font_color(header, 0xFFFFFF);
        format_set_pattern(header, LXW_PATTERN_SOLID);
        format_set_bg_color(header, 0x1F6AA5);
        format_set_align(header, LXW_ALIGN_CENTER);
        format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);

        lxw_format* example = workbook_add_format(workbook);
        format_set_font_name(example, "Segoe UI");
        format_set_font_size(example, 10);

        const char* const headers[] = {"Product Name", "Category", "Buying Price", "Selling Price", "Quantity"};
        for (lxw_col_t column = 0; column < 5; ++column) {
            worksheet_write_string(sheet, 0, column, headers[column], header);
        }
        worksheet_write_string(sheet, 1, 0, "Wireless Mouse", example);
        worksheet_write_string(sheet, 1, 1, "Electronics", example);
        worksheet_write_number(sheet, 1, 2, 10.0, example);
        worksheet_write_number(sheet, 1, 3, 24.99, example);
        worksheet_write_number(sheet, 1, 4, 50, example);

        worksheet_set_row(sheet, 0, 22, nullptr);
        const double widths[] = {32, 20, 15, 15, 12};
        for (lxw_col_t column = 0; column < 5; ++column) {
            worksheet_set_column(sheet, column, column, widths[column], nullptr);
        }
        worksheet_freeze_panes(sheet, 1, 0);

        guard.workbook = nullptr;
        const lxw_error error = workbook_close(workbook);
        if (error != LXW_NO_ERROR) {
            throw std::runtime_error(std::string(lxw_strerror(error)) + ": '" + path.string() + "'");
        }
        std::error_code ec;
        fs::rename(temp_path, path, ec);
        if (ec) {
            throw std::runtime_error(ec.message() + ": '" + path.string() + "'");
        }
    } catch (...) {
        std::error_code ignored;
        fs::remove(temp_path, ignored);
        throw;
    }
    return true;
}

} // namespace tallyrook::core::import_manager
