#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Reading Excel workbooks (.xlsx): the cells of the sheet that was active when
// the file was saved, as the texts a person sees in them. The sheet is parsed
// as it is unzipped, so memory grows with the rows the caller keeps and the
// workbook's shared strings, not with the size of the file.
//
// Workbooks come from many programs: strings may be shared or inline, tags
// may carry any namespace prefix, cells may lack their reference, formula
// cells carry their last value. All of these read alike.
namespace tallyrook::core::xlsx {

// The workbook cannot be opened: not a zip archive, or its workbook part,
// relationships, shared strings or styles are missing or broken.
class OpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sheet itself cannot be read.
class ReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sheet is larger than the reader's limits allow.
class LimitError : public ReadError {
public:
    LimitError(bool rows, const std::string& message) : ReadError(message), rows_(rows) {}
    // True for too many rows, false for too many columns.
    bool max_rows_exceeded() const { return rows_; }

private:
    bool rows_;
};

// The most rows and columns to accept. The sheet's stated size, the row
// numbers and the cell references are all checked as the sheet streams, so a
// sheet beyond them is refused before its rows are held.
struct ReadLimits {
    std::size_t max_rows = static_cast<std::size_t>(-1);
    std::size_t max_columns = 16384; // A to XFD, the format's own limit
};

// The cells of one sheet row by column (A is 0): empty text for an empty or
// missing cell, no trailing empty cells.
using Row = std::vector<std::string>;
using RowHandler = std::function<void(Row&& row)>;

// Hands over the rows of the active sheet in file order (rows the file does
// not hold are not reported). Texts are as stored, not trimmed:
// - strings (shared, inline or a formula's string result) as written, rich
//   text runs joined, OOXML's _xHHHH_ escapes resolved;
// - numbers through number_text, or, in a cell whose style is a date or
//   time format, as "YYYY-MM-DD HH:MM:SS" (a time of day alone as "HH:MM:SS");
// - booleans as "TRUE" or "FALSE", error values as written ("#DIV/0!");
// - formulas by their cached value; a formula without one is empty.
// Throws OpenError or ReadError (LimitError beyond `limits`).
void read_active_sheet(const std::filesystem::path& path, const RowHandler& on_row, const ReadLimits& limits = {});

// All rows of the active sheet at once.
std::vector<Row> read_active_sheet(const std::filesystem::path& path);

} // namespace tallyrook::core::xlsx

namespace tallyrook::core::xml {
enum class Reader;
} // namespace tallyrook::core::xml

namespace tallyrook::core::xlsx {

namespace detail {
// The reading above with the XML reader chosen, for tests that hold the fast
// scanner against expat; the program always reads with xml::Reader::Auto.
void read_active_sheet(const std::filesystem::path& path, const RowHandler& on_row, const ReadLimits& limits,
                       xml::Reader reader);
} // namespace detail

// A stored number as a spreadsheet shows it: at most 15 significant digits
// (which drops the binary noise some programs write, 24.990000000000002 shows
// as 24.99), no trailing zeros, no ".0" on whole numbers: 50 gives "50",
// 10.0 gives "10", 24.99 gives "24.99".
std::string number_text(double value);

// A date serial as the text of a date and time ("2024-01-15 00:00:00"; a
// value below 1 as a time of day "12:30:00"). Serials count days from
// 1899-12-30 (with the spreadsheet's leap day of 1900) or, for workbooks in
// the 1904 system, from 1904-01-01. Absent when out of the range of years 1 to 9999.
std::optional<std::string> date_text(double serial, bool date1904 = false);

// True when a number format code shows a date or time (d, m, y, h or s outside
// quoted text, escapes and bracketed colours or conditions).
bool is_date_format(std::string_view format_code);

// Column index of a cell reference's letters ("A1" gives 0, "AB7" gives 27);
// absent when the reference has no letters or lies beyond column XFD.
std::optional<std::size_t> column_index(std::string_view reference);

} // namespace tallyrook::core::xlsx
