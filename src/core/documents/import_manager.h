#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// Bringing a product list from a spreadsheet into the catalogue: reading a CSV
// or XLSX file into a header row and text rows, finding the product columns by
// their header names, validating every row, counting what an import would do,
// and importing all usable rows in one transaction. Also writes the CSV error
// report and the XLSX template the import dialog offers.
namespace tallyrook::core::import_manager {

// Canonical field names, in the order of ALL_FIELDS.
inline constexpr std::array<std::string_view, 3> REQUIRED_FIELDS{"product_name", "selling_price", "quantity"};
inline constexpr std::array<std::string_view, 2> OPTIONAL_FIELDS{"buying_price", "category"};
inline constexpr std::array<std::string_view, 5> ALL_FIELDS{"product_name", "selling_price", "quantity", "buying_price",
                                                            "category"};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> FIELD_LABELS{{
    {"product_name", "Product Name"},
    {"selling_price", "Selling Price"},
    {"quantity", "Quantity"},
    {"buying_price", "Buying Price"},
    {"category", "Category"},
}};

// The label of a field ("Product Name"); empty for an unknown name.
std::string_view field_label(std::string_view field);

// A file that cannot be read as a product list; the message is shown to the
// user unchanged.
class ImportReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The import transaction failed and was rolled back; the message is shown to
// the user unchanged.
class ImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What to do with rows whose name repeats in the file or exists already.
enum class DuplicateMode { Skip, Update, Create };

// "skip", "update", "create".
std::string_view mode_name(DuplicateMode mode);
// The mode of a name above; absent for anything else.
std::optional<DuplicateMode> parse_duplicate_mode(std::string_view name);

enum class RowStatus { Ok, Warning, Error };

// "ok", "warning", "error".
std::string_view status_name(RowStatus status);

// The most rows and columns a sheet may have: a spreadsheet's own limits. A
// larger file is refused while it is read, before it is held whole.
inline constexpr std::size_t MAX_SHEET_ROWS = 1048576;
inline constexpr std::size_t MAX_SHEET_COLUMNS = 16384;

// Rows of texts kept compactly: every cell's bytes in one buffer and one
// offset per cell, instead of a string object (and often an allocation) per
// cell. A million-row file then costs little more than its text.
class TextRows {
public:
    using Row = std::vector<std::string>;

    std::size_t size() const { return row_start_.size(); }
    bool empty() const { return row_start_.empty(); }

    std::size_t cell_count(std::size_t row) const;
    // The cell's text; empty beyond the row's last cell.
    std::string_view cell(std::size_t row, std::size_t column) const;
    // A copy of one row.
    Row operator[](std::size_t row) const;

    void push_back(const Row& row);
    // Builds a row cell by cell: start_row, then add_cell for each cell.
    void start_row();
    void add_cell(std::string_view text);
    // Drops the last row (the one being built).
    void pop_back();
    void reserve_text(std::size_t bytes) { text_.reserve(bytes); }
    // Bytes held, for the memory figures.
    std::size_t memory_bytes() const;

    bool operator==(const TextRows& other) const = default;
    friend bool operator==(const TextRows& rows, const std::vector<Row>& plain);

private:
    std::string text_;
    std::vector<std::uint32_t> cell_end_;  // end of each cell in text_
    std::vector<std::uint32_t> row_start_; // first cell of each row in cell_end_
};

// A file read into texts: the header row and the data rows, cells trimmed.
struct SheetData {
    std::vector<std::string> headers;
    TextRows rows;
};

// Field name → 0-based column; unmapped fields are absent.
using ColumnMapping = std::map<std::string, std::size_t, std::less<>>;

struct DetectedColumns {
    ColumnMapping mapping;
    std::vector<std::string> missing_required; // in the order of REQUIRED_FIELDS
};

// Lower-cased name → product id.
using NameMap = std::unordered_map<std::string, long long>;

// One data row after validation.
struct ValidatedRow {
    long long row_number = 0; // 1-based among the data rows kept
    RowStatus status = RowStatus::Ok;
    std::string product_name; // cleaned; empty when missing or too long
    std::string category;     // normalised, or "Uncategorized"
    double buying_price = 0.0;
    double selling_price = 0.0;
    long long quantity = 0;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    bool is_file_duplicate = false;
    bool is_db_duplicate = false;
    bool is_archived_in_db = false;
    std::optional<long long> existing_id;
};

struct PreviewStats {
    long long total = 0;
    long long ok = 0;
    long long warnings = 0;
    long long errors = 0;
    long long file_dupes = 0;
    long long db_dupes = 0;
    long long importable = 0;
};

struct ErrorRow {
    long long row_number = 0;
    std::string product_name; // "(blank)" when the row had none
    std::string error;
};

struct ImportSummary {
    long long imported = 0;
    long long updated = 0;
    long long skipped = 0;
    long long failed = 0;
    std::vector<ErrorRow> error_rows;
};

// Reads a ".csv" or ".xlsx" file (extension in any case) and brings every
// header and cell into NFC. Throws ImportReadError.
SheetData read_file(const std::filesystem::path& path);

// A CSV file in UTF-8, Windows-1252 or Latin-1; blank data rows dropped.
// Throws ImportReadError.
SheetData read_csv(const std::filesystem::path& path);

// The active sheet of a workbook; blank rows dropped wherever they stand, the
// first row left is the header. Throws ImportReadError.
SheetData read_excel(const std::filesystem::path& path);

// Which column holds each field, by exact (lower-cased, trimmed) header names.
DetectedColumns detect_column_mapping(const std::vector<std::string>& headers);

// Validates every data row in file order. Never throws for bad data: every
// problem becomes an error or a warning of its row.
std::vector<ValidatedRow> parse_and_validate(const std::vector<std::vector<std::string>>& rows,
                                             const ColumnMapping& mapping, const NameMap& existing_names = {},
                                             const NameMap& archived_names = {});
std::vector<ValidatedRow> parse_and_validate(const TextRows& rows, const ColumnMapping& mapping,
                                             const NameMap& existing_names = {}, const NameMap& archived_names = {});

// Names of active (archived) products, lower-cased and trimmed, to their ids.
// On failure the error is logged and the map is empty, so every row looks new.
NameMap get_existing_names();
NameMap get_archived_names();

struct NameMaps {
    NameMap active;
    NameMap archived;
};

// Both maps, or ImportError when they cannot be read: for a caller that must
// not take an unreadable database for one without products. A data folder
// without a database yet has no products and gives empty maps.
NameMaps load_name_maps();

PreviewStats generate_preview_stats(const std::vector<ValidatedRow>& rows, DuplicateMode mode = DuplicateMode::Skip);

// Imports the rows in one write transaction, which first finds again which
// names exist (the flags of `rows` are those of the preview; another program
// may have added or archived products since). A row whose write fails counts as
// failed and the rest go on; a failure of the transaction itself leaves the
// database unchanged and throws ImportError. The history rows are written
// after the commit; a failure there is logged and never undoes the import.
// The database must exist (the program creates it at start-up).
ImportSummary import_products(const std::vector<ValidatedRow>& rows, DuplicateMode mode);

// What import_file did.
struct FileImport {
    DetectedColumns columns;  // when a required column is missing, nothing else was done
    std::size_t rows = 0;     // the data rows read
    PreviewStats preview;     // the rows' figures, as the preview gives them
    ImportSummary summary;
};

// Reads, validates and imports a file in one go, with the outcome of
// read_file, detect_column_mapping, parse_and_validate and import_products one
// after the other, except that the rows are checked against the names as
// they stand under the import's write lock. The rows are checked while the
// file is still being read and go into the database as they come. Nothing is
// imported when a required column is missing or the file cannot be read to
// its end. Throws ImportReadError (reading) or ImportError (the transaction).
FileImport import_file(const std::filesystem::path& path, DuplicateMode mode);

// Writes the error report (UTF-8 with byte-order mark, CR LF records). False on
// failure, which is logged.
bool generate_error_csv(const std::vector<ErrorRow>& error_rows, const std::filesystem::path& path);

// Writes the import template workbook. Returns true; throws std::runtime_error
// when it cannot be written, leaving any earlier file at `path` untouched.
bool generate_template(const std::filesystem::path& path);

} // namespace tallyrook::core::import_manager
