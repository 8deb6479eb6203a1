/*
 * Reads product files into a header and compact rows, and writes the import's error report and
 * template. read_file picks the CSV or XLSX reader by extension; both trim and normalise the
 * header with nfc_trimmed and pass data rows through append_row into TextRows, which keeps all
 * text in one buffer addressed by offsets. read_excel and read_excel_blocks share read_excel_rows,
 * the second handing rows on in blocks instead of holding the whole sheet. Failures while reading
 * are turned into ImportReadError with a text for the user. The template is built in a temporary
 * file and renamed into place.
 */
#include "documents/import_manager.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include <xlsxwriter.h>

#include "documents/csv.h"
#include "documents/import_read.h"
#include "documents/import_text.h"
#include "documents/xlsx.h"
#include "platform/late_library.h"
#include "storage/applog.h"
#include "storage/currency.h"
#include "storage/output_guard.h"
#include "storage/text.h"

// Reading product files into compact rows, and the two files the import
// writes: the error report and the template.
namespace tallyrook::core::import_manager {

namespace fs = std::filesystem;
using namespace detail;

namespace {

const std::string LOGGER = "utils.import_manager";

// ---- Reading ----

std::vector<std::string> nfc_trimmed(std::vector<std::string>&& cells) {
    for (std::string& cell : cells) {
        // Names typed in the program are NFC; imported ones must compare equal to them.
        cell = text::nfc(text::trim(cell));
    }
    return std::move(cells);
}

bool blank(std::string_view cell) {
    // Any visible ASCII byte settles it without decoding.
    if (std::any_of(cell.begin(), cell.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80 && !ascii_space(c); })) {
        return false;
    }
    // What is left is empty, ASCII white space or has bytes above 0x7F, which may be white space
    // outside ASCII, so the full trim decides.
    return text::trim(cell).empty();
}

// True for a row without cells too, so append_row drops such a row.
bool all_blank(const std::vector<std::string>& cells) {
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) { return blank(cell); });
}

// Keeps a data row unless all its cells are blank, trimmed and in NFC.
void append_row(TextRows& rows, const std::vector<std::string>& cells) {
    // Tested before start_row, so a dropped row leaves no trace in the rows and later ones close
    // up.
    if (all_blank(cells)) {
        return;
    }
    rows.start_row();
    std::string trimmed;
    for (const std::string& cell : cells) {
        std::string_view kept = cell;
        // Most of the work is avoided where it can be: trimming copies only a cell that may need
        // it. `trimmed` is declared outside the loop because `kept` may point into it until the
        // cell is added.
        if (may_need_trim(kept)) {
            trimmed = text::trim(kept);
            kept = trimmed;
        }
        // Pure ASCII is already in NFC, so it is stored without the normalising copy.
        if (ascii_only(kept)) {
            rows.add_cell(kept);
        } else {
            rows.add_cell(text::nfc(kept));
        }
    }
}

// A sheet beyond a spreadsheet's own limits.
class SheetTooLarge : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Shared by the CSV and XLSX readers, so the same limit gives the same message for either kind of
// file.
std::string too_many_rows_message() {
    return "The file has more than " + currency::format_thousands(static_cast<long long>(MAX_SHEET_ROWS)) +
           " rows, the most a spreadsheet can hold.\nPlease split it into smaller files and import them one by one.";
}

std::string too_many_columns_message() {
    return "The file has more than " + currency::format_thousands(static_cast<long long>(MAX_SHEET_COLUMNS)) +
           " columns, the most a spreadsheet can hold.\nPlease keep only the product columns and import it again.";
}

const char* const OUT_OF_MEMORY = "There is not enough memory to read the whole file.";

// ---- Template ----

// libxlsxwriter is opened when a template is first written rather than at
// every start of the programs.
struct XlsxWriterApi {
    // Types are taken from the library's header, so a changed signature shows up at compile time.
    // The order must match the initialiser in libxlsxwriter(): format_set_font_color and
    // format_set_bg_color have the same type, and swapping them would compile silently.
    decltype(&::workbook_new) workbook_new;
    decltype(&::workbook_add_worksheet) workbook_add_worksheet;
    decltype(&::workbook_add_format) workbook_add_format;
    decltype(&::workbook_close) workbook_close;
    decltype(&::format_set_font_name) format_set_font_name;
    decltype(&::format_set_font_size) format_set_font_size;
    decltype(&::format_set_bold) format_set_bold;
    decltype(&::format_set_font_color) format_set_font_color;
    decltype(&::format_set_pattern) format_set_pattern;
    decltype(&::format_set_bg_color) format_set_bg_color;
    decltype(&::format_set_align) format_set_align;
    decltype(&::worksheet_write_string) worksheet_write_string;
    decltype(&::worksheet_write_number) worksheet_write_number;
    decltype(&::worksheet_set_row) worksheet_set_row;
    decltype(&::worksheet_set_column) worksheet_set_column;
    decltype(&::worksheet_freeze_panes) worksheet_freeze_panes;
    decltype(&::lxw_strerror) lxw_strerror;
};

// Both statics are set up once, on the first call, and last until the program ends, so the
// pointers stay usable. The library comes first because the functions are looked up in it. If
// setting up throws, the next call tries again.
const XlsxWriterApi& libxlsxwriter() {
    static const platform::LateLibrary library(TALLYROOK_XLSXWRITER_NAME, "writing XLSX files");
    static const XlsxWriterApi api{
        TALLYROOK_LATE_FUNCTION(library, workbook_new),
        TALLYROOK_LATE_FUNCTION(library, workbook_add_worksheet),
        TALLYROOK_LATE_FUNCTION(library, workbook_add_format),
        TALLYROOK_LATE_FUNCTION(library, workbook_close),
        TALLYROOK_LATE_FUNCTION(library, format_set_font_name),
        TALLYROOK_LATE_FUNCTION(library, format_set_font_size),
        TALLYROOK_LATE_FUNCTION(library, format_set_bold),
        TALLYROOK_LATE_FUNCTION(library, format_set_font_color),
        TALLYROOK_LATE_FUNCTION(library, format_set_pattern),
        TALLYROOK_LATE_FUNCTION(library, format_set_bg_color),
        TALLYROOK_LATE_FUNCTION(library, format_set_align),
        TALLYROOK_LATE_FUNCTION(library, worksheet_write_string),
        TALLYROOK_LATE_FUNCTION(library, worksheet_write_number),
        TALLYROOK_LATE_FUNCTION(library, worksheet_set_row),
        TALLYROOK_LATE_FUNCTION(library, worksheet_set_column),
        TALLYROOK_LATE_FUNCTION(library, worksheet_freeze_panes),
        TALLYROOK_LATE_FUNCTION(library, lxw_strerror),
    };
    return api;
}

// Closes the workbook when an exception leaves the build early, which also frees its memory. The
// normal path sets the pointer to null and closes by itself, since it needs the error code and a
// second close would touch freed memory.
struct WorkbookGuard {
    lxw_workbook* workbook = nullptr;
    ~WorkbookGuard() {
        if (workbook != nullptr) {
            // Closing writes the file; the caller removes what a failed build left.
            libxlsxwriter().workbook_close(workbook);
        }
    }
};

} // namespace

// ---- Reading files ----

SheetData read_file(const fs::path& path) {
    const std::string extension = text::fold(path.extension().string());
    if (extension == ".csv") {
        return read_csv(path);
    }
    if (extension == ".xlsx") {
        return read_excel(path);
    }
    throw ImportReadError("Unsupported file type: '" + extension + "'.\nPlease use .xlsx (Excel) or .csv files.");
}

SheetData read_csv(const fs::path& path) {
    SheetData data;
    bool any_record = false;
    std::size_t records = 0;
    std::optional<csv::Encoding> encoding;
    std::error_code ec;
    // Only a hint for reserving memory, so a failure is kept in ec and just skips the reservation.
    const auto file_size = fs::file_size(path, ec);
    try {
        encoding = csv::read_file_any_encoding(
            path,
            [&](csv::Encoding) {
                // Starts over whenever the reader begins with an encoding, so rows and counts
                // gathered under a rejected one do not mix with the next attempt's.
                data = SheetData{};
                any_record = false;
                records = 0;
                // The cells' text is about the file's size: one allocation,
                // not a doubling (and a copy) each time the buffer fills.
                if (!ec && file_size < UINT32_MAX) {
                    // TextRows addresses its text with 32-bit offsets, so reserving for a larger
                    // file would be wasted.
                    data.rows.reserve_text(static_cast<std::size_t>(file_size));
                }
            },
            [&](csv::Record&& record) {
                // Counts the header and blank records as well. Exactly MAX_SHEET_ROWS records pass
                // and the next one throws, which ends the reading there instead of after the whole
                // file.
                if (++records > MAX_SHEET_ROWS) {
                    throw SheetTooLarge(too_many_rows_message());
                }
                if (record.size() > MAX_SHEET_COLUMNS) {
                    throw SheetTooLarge(too_many_columns_message());
                }
                // The first record handed over becomes the header whatever it holds, while
                // read_excel_rows passes over blank rows to find one.
                if (!any_record) {
                    any_record = true;
                    data.headers = nfc_trimmed(std::move(record));
                    return;
                }
                append_row(data.rows, record);
            });
    } catch (const csv::OpenError& e) {
        throw ImportReadError(std::string("Cannot open file:\n") + e.what());
    } catch (const SheetTooLarge& e) {
        throw ImportReadError(e.what());
    } catch (const std::bad_alloc&) {
        throw ImportReadError(std::string("Cannot open file:\n") + OUT_OF_MEMORY);
    } catch (const std::length_error& e) {
        // Raised by TextRows::add_cell when the text outgrows its offsets.
        throw ImportReadError(std::string("Cannot open file:\n") + e.what());
    }
    // Comes before the test for an empty file, because a failed decoding can also leave any_record
    // false and needs its own message.
    if (!encoding) {
        throw ImportReadError("Could not decode the CSV file.\nTry saving it as UTF-8 and importing again.");
    }
    if (!any_record) {
        throw ImportReadError("The CSV file is empty.");
    }
    return data;
}

namespace {

// The workbook's header into `headers` and its kept data rows into `rows`;
// `after_row` (when given) runs after each data row, and may take the rows
// away.
void read_excel_rows(const fs::path& path, std::vector<std::string>& headers, TextRows& rows,
                     const std::function<void()>& after_header, const std::function<void()>& after_row) {
    bool have_header = false;
    try {
        xlsx::ReadLimits limits;
        // Given to the reader itself, so an oversized sheet stops it on the way, and LimitError
        // tells which of the two bounds was passed.
        limits.max_rows = MAX_SHEET_ROWS;
        limits.max_columns = MAX_SHEET_COLUMNS;
        xlsx::read_active_sheet(
            path,
            [&](xlsx::Row&& row) {
                if (!have_header) {
                    std::vector<std::string> cells = nfc_trimmed(std::move(row));
                    // Blank rows above the header are skipped, so a sheet whose table starts
                    // further down still finds its titles. Once a header is found, each later row
                    // is data.
                    if (!all_blank(cells)) {
                        have_header = true;
                        headers = std::move(cells);
                        if (after_header) {
                            after_header();
                        }
                    }
                    return;
                }
                append_row(rows, row);
                // Runs for blank rows too, which append_row did not keep, so a callback cannot
                // take each call as one new row.
                if (after_row) {
                    after_row();
                }
            },
            limits);
    } catch (const xlsx::OpenError& e) {
        throw ImportReadError(std::string("Cannot open file:\n") + e.what());
    } catch (const xlsx::LimitError& e) {
        // The specific handlers must stand before the one for std::exception, which would
        // otherwise take the memory error and lose its plain text.
        throw ImportReadError(e.max_rows_exceeded() ? too_many_rows_message() : too_many_columns_message());
    } catch (const std::bad_alloc&) {
        throw ImportReadError(std::string("Could not read Excel file:\n") + OUT_OF_MEMORY);
    } catch (const std::exception& e) {
        throw ImportReadError(std::string("Could not read Excel file:\n") + e.what());
    }
    if (!have_header) {
        throw ImportReadError("The Excel file contains no data.");
    }
}

} // namespace

SheetData read_excel(const fs::path& path) {
    SheetData data;
    read_excel_rows(path, data.headers, data.rows, {}, {});
    return data;
}

// Calls on_headers once, before any rows. Since append_row adds at most one row at a time, a
// block_rows of 1000 and 2500 kept rows give blocks of 1000, 1000 and 500; without kept rows
// on_rows is not called. Only one block is gathered here at a time.
void detail::read_excel_blocks(const fs::path& path, std::size_t block_rows,
                               const std::function<void(const std::vector<std::string>&)>& on_headers,
                               const std::function<void(TextRows&&)>& on_rows) {
    std::vector<std::string> headers;
    TextRows rows;
    read_excel_rows(
        path, headers, rows, [&] { on_headers(headers); },
        [&] {
            if (rows.size() >= block_rows) {
                on_rows(std::move(rows));
                // A moved-from object has no promised content, so a fresh one makes sure the next
                // block starts empty.
                rows = TextRows{};
            }
        });
    if (!rows.empty()) {
        // The last block is handed over after the reading: its failures are
        // put as those of the blocks before it.
        try {
            on_rows(std::move(rows));
        } catch (const std::bad_alloc&) {
            throw ImportReadError(std::string("Could not read Excel file:\n") + OUT_OF_MEMORY);
        }
    }
}

// ---- Compact rows ----

std::size_t TextRows::cell_count(std::size_t row) const {
    const std::size_t end = row + 1 < row_start_.size() ? row_start_[row + 1] : cell_end_.size();
    return end - row_start_[row];
}

// Rows {"ab", "c"} and {"", "def"} are stored as text_ "abcdef", cell_end_ 2, 3, 3, 6 and
// row_start_ 0, 2. Cell (1, 1) has index 2 + 1 = 3 and runs from cell_end_[2] = 3 to 6, giving
// "def". The view points into text_, so it holds only until the rows change.
std::string_view TextRows::cell(std::size_t row, std::size_t column) const {
    // A short row reads as if padded with empty cells, so callers need not check each row's
    // length; cell_count tells a missing cell from an empty one.
    if (column >= cell_count(row)) {
        return {};
    }
    const std::size_t index = row_start_[row] + column;
    const std::size_t begin = index == 0 ? 0 : cell_end_[index - 1];
    return std::string_view(text_).substr(begin, cell_end_[index] - begin);
}

// Builds separate strings, which outlive changes to the rows but cost an allocation for longer
// cells; cell() reads without copying.
TextRows::Row TextRows::operator[](std::size_t row) const {
    Row out;
    const std::size_t count = cell_count(row);
    out.reserve(count);
    for (std::size_t column = 0; column < count; ++column) {
        out.emplace_back(cell(row, column));
    }
    return out;
}

void TextRows::push_back(const Row& row) {
    start_row();
    for (const std::string& text : row) {
        add_cell(text);
    }
}

// Records where the row's cells will begin. Cells added afterwards belong to it until the next
// start_row, so it must come before the first add_cell.
void TextRows::start_row() {
    row_start_.push_back(static_cast<std::uint32_t>(cell_end_.size()));
}

void TextRows::add_cell(std::string_view text) {
    // Offsets are 32-bit: a sheet within the row limit holds far less text.
    if (text_.size() + text.size() > UINT32_MAX || cell_end_.size() >= UINT32_MAX) {
        throw std::length_error("the file holds more text than can be imported at once");
    }
    text_.append(text);
    cell_end_.push_back(static_cast<std::uint32_t>(text_.size()));
}

// Undoes the last start_row and its cells. With the rows "ab", "c" and "", "def", first is 2, so
// the text is cut to cell_end_[1] = 3, leaving "abc" and two offsets. On empty rows it does
// nothing.
void TextRows::pop_back() {
    if (row_start_.empty()) {
        return;
    }
    const std::size_t first = row_start_.back();
    row_start_.pop_back();
    text_.resize(first == 0 ? 0 : cell_end_[first - 1]);
    cell_end_.resize(first);
}

// Counts capacity rather than use, so text reserved ahead by read_csv is included.
std::size_t TextRows::memory_bytes() const {
    return text_.capacity() + cell_end_.capacity() * sizeof(std::uint32_t) +
           row_start_.capacity() * sizeof(std::uint32_t);
}

bool operator==(const TextRows& rows, const std::vector<TextRows::Row>& plain) {
    if (rows.size() != plain.size()) {
        return false;
    }
    for (std::size_t r = 0; r < plain.size(); ++r) {
        // Lengths are compared first, because cell() gives an empty text past the end and a
        // missing cell would otherwise equal an empty one.
        if (rows.cell_count(r) != plain[r].size()) {
            return false;
        }
        for (std::size_t c = 0; c < plain[r].size(); ++c) {
            if (rows.cell(r, c) != plain[r][c]) {
                return false;
            }
        }
    }
    return true;
}

// ---- Output files ----

bool generate_error_csv(const std::vector<ErrorRow>& error_rows, const fs::path& path) {
    try {
        output_guard::require_writable(path);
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

// Every failure is thrown, so a return means the finished template is in place. Until the final
// rename an existing file at the path is left alone.
bool generate_template(const fs::path& path) {
    output_guard::require_writable(path);
    // The temporary file goes beside the target, because a rename cannot cross file systems. A
    // bare name has no parent path, so "." stands for the current folder.
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
    // Creates the file and writes the chosen name over the X's in `temp`, which is why temp_path
    // is taken afterwards. The descriptor is not needed, as libxlsxwriter opens the file by name.
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        throw std::runtime_error(std::string(std::strerror(errno)) + ": '" + path.string() + "'");
    }
    ::close(fd);
    const fs::path temp_path = temp;
    try {
        const XlsxWriterApi& lxw = libxlsxwriter();
        // Lives inside the try, so unwinding closes the workbook, which may write the temporary
        // file, before the handler below removes it.
        WorkbookGuard guard;
        guard.workbook = lxw.workbook_new(temp.c_str());
        if (guard.workbook == nullptr) {
            throw std::runtime_error("Cannot create workbook: '" + path.string() + "'");
        }
        lxw_workbook* workbook = guard.workbook;
        lxw_worksheet* sheet = lxw.workbook_add_worksheet(workbook, "Product Import");

        lxw_format* header = lxw.workbook_add_format(workbook);
        lxw.format_set_font_name(header, "Segoe UI");
        lxw.format_set_font_size(header, 11);
        lxw.format_set_bold(header);
        lxw.format_set_font_color(header, 0xFFFFFF);
        lxw.format_set_pattern(header, LXW_PATTERN_SOLID);
        lxw.format_set_bg_color(header, 0x1F6AA5);
        lxw.format_set_align(header, LXW_ALIGN_CENTER);
        lxw.format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);

        lxw_format* example = lxw.workbook_add_format(workbook);
        lxw.format_set_font_name(example, "Segoe UI");
        lxw.format_set_font_size(example, 10);

        // Titles and widths each have five entries, matching the loops' fixed bound and the
        // example row's columns.
        const char* const headers[] = {"Product Name", "Category", "Buying Price", "Selling Price", "Quantity"};
        for (lxw_col_t column = 0; column < 5; ++column) {
            lxw.worksheet_write_string(sheet, 0, column, headers[column], header);
        }
        lxw.worksheet_write_string(sheet, 1, 0, "Wireless Mouse", example);
        lxw.worksheet_write_string(sheet, 1, 1, "Electronics", example);
        // Prices and quantity are written as numbers, so a spreadsheet treats them as such and not
        // as text.
        lxw.worksheet_write_number(sheet, 1, 2, 10.0, example);
        lxw.worksheet_write_number(sheet, 1, 3, 24.99, example);
        lxw.worksheet_write_number(sheet, 1, 4, 50, example);

        lxw.worksheet_set_row(sheet, 0, 22, nullptr);
        const double widths[] = {32, 20, 15, 15, 12};
        for (lxw_col_t column = 0; column < 5; ++column) {
            lxw.worksheet_set_column(sheet, column, column, widths[column], nullptr);
        }
        // Keeps the header row in view while the rows below scroll.
        lxw.worksheet_freeze_panes(sheet, 1, 0);

        // Given up before the close, since workbook_close frees the workbook even when it returns
        // an error and the guard must not close it again.
        guard.workbook = nullptr;
        const lxw_error error = lxw.workbook_close(workbook);
        if (error != LXW_NO_ERROR) {
            throw std::runtime_error(std::string(lxw.lxw_strerror(error)) + ": '" + path.string() + "'");
        }
        std::error_code ec;
        // Takes the place of an existing file in one step, so a reader finds the old template or
        // the new one, never half of it.
        fs::rename(temp_path, path, ec);
        if (ec) {
            throw std::runtime_error(ec.message() + ": '" + path.string() + "'");
        }
    } catch (...) {
        // A separate error code keeps a failed removal from replacing the original exception,
        // which is passed on.
        std::error_code ignored;
        fs::remove(temp_path, ignored);
        throw;
    }
    return true;
}
} // namespace tallyrook::core::import_manager
