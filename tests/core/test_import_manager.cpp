/*
 * Covers the product import from file to database. Most tests follow one chain: read_file turns a
 * CSV or Excel file into headers and rows, detect_column_mapping finds the field behind each
 * column, parse_and_validate cleans the values and attaches errors, warnings and duplicate flags,
 * and import_products writes the rows under a duplicate mode. The database tests work in a
 * temporary data folder and compare the products and inventory_history tables afterwards, also
 * when rows are refused or the transaction is rolled back. import_file, which runs the whole chain
 * in one call, is held against the separate steps.
 */
#include "documents/import_manager.h"

#include <gtest/gtest.h>

#include <cctype>

#include <xlsxwriter.h>
#include <zip.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "storage/db_manager.h"
#include "storage/paths.h"
#include "test_support.h"
#include "test_zip.h"

namespace im = tallyrook::core::import_manager;
namespace db = tallyrook::core::db;
namespace fs = std::filesystem;
using tallyrook::test::read_file;
using tallyrook::test::TempDataDir;
using tallyrook::test::write_file;

namespace {

using Rows = std::vector<std::vector<std::string>>;
using Strings = std::vector<std::string>;

// Columns in the template's order: name, category, buying, selling, quantity.
const im::ColumnMapping FULL_MAPPING{
    {"product_name", 0}, {"category", 1}, {"buying_price", 2}, {"selling_price", 3}, {"quantity", 4}};

// Same column order as FULL_MAPPING. It ends with a line break, so tests append their data rows
// directly.
const std::string HEADER = "Product Name,Category,Buying Price,Selling Price,Quantity\r\n";

// Returns the message of the expected error. ADD_FAILURE marks the test as failed but does not
// leave the function, hence the empty string at the end. An exception of another type passes
// through to gtest, which fails the test.
std::string expect_read_error(const fs::path& path) {
    try {
        im::read_file(path);
    } catch (const im::ImportReadError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no ImportReadError for " << path;
    return {};
}

// ---- Columns ----

TEST(ImportColumns, DetectTable) {
    // Headers match an alias after trimming and ignoring case, while the text inside must be
    // exact: "Product  Name" with two spaces and "Qty." with a dot match nothing. Where two
    // headers name the same field, the lower index is kept, so "Price" in column 1 beats "Selling
    // Price" in column 3.
    struct Case {
        const char* name;
        Strings headers;
        im::ColumnMapping mapping;
        // Required fields that were not found, in the fixed order product_name, selling_price,
        // quantity. Category and buying_price are optional and do not appear here, as the first
        // case shows.
        Strings missing;
    };
    const Case cases[] = {
        {"short names", {"Item", "MRP", "Qty"}, {{"product_name", 0}, {"selling_price", 1}, {"quantity", 2}}, {}},
        {"leftmost alias wins",
         {"Name", "Price", "Cost", "Selling Price", "Stock"},
         {{"product_name", 0}, {"selling_price", 1}, {"buying_price", 2}, {"quantity", 4}},
         {}},
        {"case and spaces around",
         {"  PRODUCT NAME ", "Category", "Unit Price", "ON HAND"},
         {{"product_name", 0}, {"category", 1}, {"selling_price", 2}, {"quantity", 3}},
         {}},
        {"no fuzzy matching",
         {"Product  Name", "Prod. name", "Prices", "Qty."},
         {},
         {"product_name", "selling_price", "quantity"}},
        {"missing in required order",
         {"Stock", "Type"},
         {{"quantity", 0}, {"category", 1}},
         {"product_name", "selling_price"}},
        {"no headers", {}, {}, {"product_name", "selling_price", "quantity"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const im::DetectedColumns detected = im::detect_column_mapping(c.headers);
        EXPECT_EQ(detected.mapping, c.mapping);
        EXPECT_EQ(detected.missing_required, c.missing);
    }
}

// ---- Reading ----

class ImportRead : public ::testing::Test {
protected:
    // Takes raw bytes so that a test controls the encoding, the line ends and the letter case of
    // the extension.
    fs::path file(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_.path() / name;
        write_file(path, bytes);
        return path;
    }
    TempDataDir dir_;
};

TEST_F(ImportRead, CsvTrimsAndDropsBlankRows) {
    // One file combines a byte order mark, spaces around headers and cells, an extension in
    // capitals, and three kinds of blank row: only commas, only white space, and nothing at all.
    const im::SheetData data = im::read_file(
        file("list.CSV", "\xEF\xBB\xBF Name , Price,Qty\r\nTea, 5 ,1\r\n,,\r\n  ,\t\r\n\r\nCoffee,7,2\r\n"));
    EXPECT_EQ(data.headers, (Strings{"Name", "Price", "Qty"}));
    EXPECT_EQ(data.rows, (Rows{{"Tea", "5", "1"}, {"Coffee", "7", "2"}}));

    // Row numbers count only the rows kept.
    const auto rows = im::parse_and_validate(data.rows, im::detect_column_mapping(data.headers).mapping);
    ASSERT_EQ(rows.size(), 2u);
    // Coffee stands on the sixth line of the file, but it is the second row kept and therefore
    // number 2.
    EXPECT_EQ(rows[1].row_number, 2);
    EXPECT_EQ(rows[1].product_name, "Coffee");
}

TEST_F(ImportRead, CsvEncodings) {
    // A lone 0xE9 is not valid UTF-8, so the file has to be read in a single-byte encoding; in
    // Windows-1252 that byte is the accented e.
    EXPECT_EQ(im::read_file(file("cp1252.csv", "Name\r\nCaf\xE9\r\n")).rows, (Rows{{"Caf\u00E9"}}));
    // Decomposed text comes out composed, as names typed in the program are stored.
    EXPECT_EQ(im::read_file(file("nfd.csv", "Name\nCafe\xCC\x81\n")).rows, (Rows{{"Caf\u00E9"}}));
    // If the three bytes of the mark stayed in the first header, "Name" would no longer match its
    // alias.
    EXPECT_EQ(im::read_file(file("bom.csv", "\xEF\xBB\xBFName\n")).headers, (Strings{"Name"}));
}

TEST_F(ImportRead, CsvHeaderOnlyAndBlankHeader) {
    const im::SheetData only_header = im::read_file(file("header.csv", "Name,Price\n"));
    EXPECT_EQ(only_header.headers, (Strings{"Name", "Price"}));
    EXPECT_TRUE(only_header.rows.empty());

    // In a CSV the first line is the header even when it is blank, and the line meant as the
    // header becomes data. Excel files behave differently: their leading blank rows are skipped.
    const im::SheetData blank_first = im::read_file(file("blank.csv", "\nName,Price\n"));
    EXPECT_TRUE(blank_first.headers.empty());
    EXPECT_EQ(blank_first.rows, (Rows{{"Name", "Price"}}));
}

TEST_F(ImportRead, ReadErrors) {
    const fs::path missing = dir_.path() / "missing.csv";
    EXPECT_EQ(expect_read_error(missing), "Cannot open file:\nNo such file or directory: '" + missing.string() + "'");
    EXPECT_EQ(expect_read_error(file("empty.csv", "")), "The CSV file is empty.");
    // The message quotes the extension with its dot. The old .xls format is refused like any
    // unknown type, and a name without an extension gives empty quotes.
    EXPECT_EQ(expect_read_error(file("list.txt", "a")),
              "Unsupported file type: '.txt'.\nPlease use .xlsx (Excel) or .csv files.");
    EXPECT_EQ(expect_read_error(file("list.xls", "a")),
              "Unsupported file type: '.xls'.\nPlease use .xlsx (Excel) or .csv files.");
    EXPECT_EQ(expect_read_error(file("noext", "a")),
              "Unsupported file type: ''.\nPlease use .xlsx (Excel) or .csv files.");

    const std::string not_zip = expect_read_error(file("fake.xlsx", "Name,Price\n"));
    // rfind with position 0 can match only at the very start, so this checks the prefix and leaves
    // the detail after it open.
    EXPECT_EQ(not_zip.rfind("Cannot open file:\n", 0), 0u) << not_zip;

    // A workbook whose sheet XML is broken opens but cannot be read.
    const fs::path broken = dir_.path() / "broken.xlsx";
    {
        // libxlsxwriter first produces a valid workbook, then libzip replaces just its sheet. The
        // container therefore still opens, and the error has to come from reading the sheet, which
        // has its own message.
        lxw_workbook* workbook = workbook_new(broken.c_str());
        worksheet_write_string(workbook_add_worksheet(workbook, nullptr), 0, 0, "Name", nullptr);
        ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
        int error = 0;
        zip_t* archive = zip_open(broken.c_str(), 0, &error);
        ASSERT_NE(archive, nullptr);
        static const char bad[] = "<worksheet><sheetData><row><c>";
        // sizeof counts the closing NUL, so 1 is taken off. The last argument tells libzip not to
        // free the buffer; it must stay alive until zip_close, which is when libzip writes the
        // data.
        zip_source_t* source = zip_source_buffer(archive, bad, sizeof bad - 1, 0);
        ASSERT_GE(zip_file_add(archive, "xl/worksheets/sheet1.xml", source, ZIP_FL_OVERWRITE), 0);
        ASSERT_EQ(zip_close(archive), 0);
    }
    const std::string unreadable = expect_read_error(broken);
    EXPECT_EQ(unreadable.rfind("Could not read Excel file:\n", 0), 0u) << unreadable;
}

TEST_F(ImportRead, ExcelSkipsBlankRowsAnywhere) {
    const fs::path path = dir_.path() / "list.Xlsx";
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    // Rows 1-2 blank (one only holds spaces), header in row 3, a blank row between the data.
    worksheet_write_string(sheet, 1, 0, "   ", nullptr);
    // Row and column numbers start at 0 here, so row 2 is the third row of the sheet. Row 4 is not
    // written and forms the gap between Tea and Coffee.
    worksheet_write_string(sheet, 2, 0, " Item ", nullptr);
    worksheet_write_string(sheet, 2, 1, "MRP", nullptr);
    worksheet_write_string(sheet, 2, 2, "Qty", nullptr);
    worksheet_write_string(sheet, 3, 0, "Tea", nullptr);
    worksheet_write_number(sheet, 3, 1, 24.99, nullptr);
    worksheet_write_number(sheet, 3, 2, 10.0, nullptr);
    worksheet_write_string(sheet, 5, 0, "Coffee", nullptr);
    worksheet_write_number(sheet, 5, 2, 50, nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    const im::SheetData data = im::read_file(path);
    EXPECT_EQ(data.headers, (Strings{"Item", "MRP", "Qty"}));
    // Numbers come back as text without needless decimals, 10.0 as "10". Coffee's missing price
    // stays as an empty cell, which keeps its quantity in the third column.
    EXPECT_EQ(data.rows, (Rows{{"Tea", "24.99", "10"}, {"Coffee", "", "50"}}));
}

TEST_F(ImportRead, ExcelWithoutData) {
    const fs::path path = dir_.path() / "empty.xlsx";
    lxw_workbook* workbook = workbook_new(path.c_str());
    // The sheet has one cell, holding a single space. Cells with only white space do not count as
    // data.
    worksheet_write_string(workbook_add_worksheet(workbook, nullptr), 4, 4, " ", nullptr);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);
    EXPECT_EQ(expect_read_error(path), "The Excel file contains no data.");
}

// ---- Validation ----

TEST_F(ImportRead, SheetsBeyondASpreadsheetsLimitsAreRefused) {
    std::string rows = "Name\n";
    // Every data row takes two bytes, so this holds the whole text without growing the string
    // again and again.
    rows.reserve(2 * im::MAX_SHEET_ROWS + 16);
    // Starts at 1 because the header is the first row, which makes MAX_SHEET_ROWS rows in all.
    for (std::size_t i = 1; i < im::MAX_SHEET_ROWS; ++i) {
        rows += "a\n";
    }
    // Exactly as many rows as a spreadsheet holds, the header included, reads.
    EXPECT_EQ(im::read_file(file("full.csv", rows)).rows.size(), im::MAX_SHEET_ROWS - 1);

    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Each case goes one past a limit. MAX_SHEET_COLUMNS commas separate one cell more than that
    // number, so the second case has exactly one column too many.
    const Case cases[] = {
        {"one row more", rows + "a\n",
         "The file has more than 1,048,576 rows, the most a spreadsheet can hold.\n"
         "Please split it into smaller files and import them one by one."},
        {"one column more", std::string(im::MAX_SHEET_COLUMNS, ',') + "\n",
         "The file has more than 16,384 columns, the most a spreadsheet can hold.\n"
         "Please keep only the product columns and import it again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            im::read_file(file("big.csv", c.bytes));
            ADD_FAILURE() << "no error";
        } catch (const im::ImportReadError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(ImportRead, RunningOutOfMemoryGivesTheReadMessage) {
    // A large (sparse) file read under a memory limit the text cannot fit in.
    const fs::path big = dir_.path() / "huge.csv";
    {
        std::ofstream out(big, std::ios::binary);
    }
    // Extends the file to 3 GiB without writing the bytes; they read as zeros and take next to no
    // disk space where the file system supports holes.
    fs::resize_file(big, 3ULL << 30);
    // The memory limit applies to a whole process, so it is set in a child. Lowering it in the
    // test process would affect the tests that follow.
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::ifstream statm("/proc/self/statm");
        unsigned long long pages = 0;
        statm >> pages;
        // The first number in statm is the size of the address space in pages. The cap is that
        // size plus 256 MiB, so the child can go on working but cannot hold a text of 3 GiB.
        const rlim_t limit = pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE)) + (256ULL << 20);
        const rlimit cap{limit, limit};
        ::setrlimit(RLIMIT_AS, &cap);
        // The child answers through its exit code: 0 for the expected message, 1 for another
        // ImportReadError, 2 for any other exception and 3 for none. It leaves with _exit so that
        // it neither returns into gtest nor flushes output buffers copied from the parent.
        try {
            im::read_file(big);
        } catch (const im::ImportReadError& e) {
            ::_exit(std::string(e.what()) ==
                            "Cannot open file:\nThere is not enough memory to read the whole file."
                        ? 0
                        : 1);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit code means something only if the child ended by itself; one killed by a signal
    // fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ImportTextRows, KeepsCellsCompactlyAndGivesThemBack) {
    im::TextRows rows;
    EXPECT_TRUE(rows.empty());
    rows.push_back({"Tea", "", "2.50"});
    // start_row opens an empty row and add_cell appends to the last row, while push_back adds a
    // complete row, even one with no cells.
    rows.start_row();
    rows.add_cell("\u09AA\u09A3\u09CD\u09AF");
    rows.push_back({});
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows.cell_count(0), 3u);
    EXPECT_EQ(rows.cell(0, 2), "2.50");
    // Row 0 has three cells, and reading index 7 gives an empty text instead of an error. A row
    // shorter than the header thus reads as if its last cells were blank.
    EXPECT_EQ(rows.cell(0, 7), "") << "beyond the row's end";
    EXPECT_EQ(rows.cell(1, 0), "\u09AA\u09A3\u09CD\u09AF");
    EXPECT_EQ(rows.cell_count(2), 0u);
    EXPECT_EQ(rows[0], (Strings{"Tea", "", "2.50"}));
    EXPECT_TRUE(rows == (Rows{{"Tea", "", "2.50"}, {"\u09AA\u09A3\u09CD\u09AF"}, {}}));
    // Removes the empty row and the Bengali one. The add_cell that follows must then extend row 0,
    // which shows that taking rows away also moves back the place where new cells go.
    rows.pop_back();
    rows.pop_back();
    EXPECT_TRUE(rows == (Rows{{"Tea", "", "2.50"}}));
    rows.add_cell("more");
    EXPECT_EQ(rows[0], (Strings{"Tea", "", "2.50", "more"}));
}

TEST(ImportValidate, NumberCells) {
    // Rounding to two decimals works on the stored double: 2.675 lies slightly below its decimal
    // text and gives 2.67, 0.125 is an exact tie and goes to the even 0.12, and 24.999 becomes 25.
    struct Case {
        Strings cells; // name, category, buying, selling, quantity
        double buying;
        double selling;
        long long quantity;
        // One message per faulty cell, in the order buying, selling, quantity, so one fault does
        // not hide the next. For a quantity of -1.5 the sign is reported, not the fraction.
        Strings errors;
    };
    // Currency signs, commas, spaces and no-break spaces are dropped and Bengali digits are read
    // as digits. A comma is not a decimal mark: "12,50" gives 1250. Exponents are refused. Both
    // maximums are inclusive, so 10,000,000 passes and 10,000,000.01 does not. A number in error
    // leaves its field at 0.
    const Case cases[] = {
        {{"A", "X", "", "\u09F31,250.00", "1,000"}, 0.0, 1250.0, 1000, {}},
        {{"A", "X", "12,50", "$ 1 250", "7"}, 1250.0, 1250.0, 7, {}},
        {{"A", "X", "\u00A310", "\u20AC20.5", "\u00A0 3 "}, 10.0, 20.5, 3, {}},
        {{"A", "X", "\u20B9 5", "\u00A59", "5.0"}, 5.0, 9.0, 5, {}},
        {{"A", "X", "", "\u09E7\u09E8\u09E9.\u09EB\u09E6", "\u09E8"}, 0.0, 123.5, 2, {}},
        {{"A", "X", "2.675", "0.125", "+4"}, 2.67, 0.12, 4, {}},
        {{"A", "X", "", "24.999", "0"}, 0.0, 25.0, 0, {}},
        {{"A", "X", "", "10000000", "999999"}, 0.0, 10000000.0, 999999, {}},
        {{"A", "X", "1e3", "1E3", "1e3"},
         0.0,
         0.0,
         0,
         {"Buying price '1e3' is not a valid number.", "Selling price '1E3' is not a valid number.",
          "Quantity '1e3' is not a valid number."}},
        {{"A", "X", "-1", "-0.01", "-5"},
         0.0,
         0.0,
         0,
         {"Buying price cannot be negative.", "Selling price cannot be negative.", "Quantity cannot be negative."}},
        {{"A", "X", "10000000.01", "99999999", "1000000"},
         0.0,
         0.0,
         0,
         {"Buying price exceeds maximum (10,000,000.00).", "Selling price exceeds maximum (10,000,000.00).",
          "Quantity exceeds maximum (999,999)."}},
        {{"A", "X", "abc", "inf", "5.5"},
         0.0,
         0.0,
         0,
         {"Buying price 'abc' is not a valid number.", "Selling price 'inf' is not a valid number.",
          "Quantity must be a whole number (got '5.5')."}},
        {{"A", "X", "$", "1.2.3", "-1.5"},
         0.0,
         0.0,
         0,
         {"Buying price '$' is not a valid number.", "Selling price '1.2.3' is not a valid number.",
          "Quantity cannot be negative."}},
        {{"A", "X", "", "", ""}, 0.0, 0.0, 0, {"Selling price is required.", "Quantity is required."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cells[2] + " | " + c.cells[3] + " | " + c.cells[4]);
        const auto rows = im::parse_and_validate({c.cells}, FULL_MAPPING);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].buying_price, c.buying);
        EXPECT_EQ(rows[0].selling_price, c.selling);
        EXPECT_EQ(rows[0].quantity, c.quantity);
        EXPECT_EQ(rows[0].errors, c.errors);
        // An error outranks a warning. A row with all three numbers blank also has a defaulted
        // buying price, yet its status is Error.
        EXPECT_EQ(rows[0].status, c.errors.empty()
                                      ? (rows[0].warnings.empty() ? im::RowStatus::Ok : im::RowStatus::Warning)
                                      : im::RowStatus::Error);
    }
}

TEST(ImportValidate, ShortHeadersGetDefaultsAndWarnings) {
    const auto mapping = im::detect_column_mapping({"Item", "MRP", "Qty"}).mapping;
    const auto rows = im::parse_and_validate({{"Wireless Mouse", "24.99", "50"}}, mapping);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].status, im::RowStatus::Warning);
    // Optional columns that the file lacks are handled like empty cells: each gets its default and
    // a warning, and the row can still be imported.
    EXPECT_EQ(rows[0].category, "Uncategorized");
    EXPECT_EQ(rows[0].buying_price, 0.0);
    EXPECT_EQ(rows[0].selling_price, 24.99);
    EXPECT_EQ(rows[0].quantity, 50);
    EXPECT_EQ(rows[0].warnings, (Strings{"No category \u2014 assigned 'Uncategorized'.",
                                         "Buying price empty \u2014 defaulted to 0.00."}));
    EXPECT_TRUE(rows[0].errors.empty());
}

TEST(ImportValidate, NamesAndCategories) {
    const std::string long_name(201, 'x');
    // The last letter takes three bytes in UTF-8, so the name has 200 characters in 202 bytes. A
    // limit counted in bytes would refuse it.
    const std::string max_name = std::string(199, 'y') + "\u09A6"; // 200 code points, more bytes
    const std::string long_category(101, 'c');
    const auto rows = im::parse_and_validate(
        {
            {"  Wireless \u00A0  Mouse ", "home   and garden", "1", "2", "3"},
            {long_name, "ok", "1", "2", "3"},
            {long_name, "ok", "1", "2", "3"},
            {max_name, long_category, "1", "2", "3"},
            {"", "X", "1", "2", "3"},
            {"Cheap", "X", "10", "5", "1"},
            {"Short"}, // fewer cells than columns
            {"\tPlain \r\n Tea\v", " X ", " 1 ", "2\t", "\n3"},
        },
        FULL_MAPPING);
    ASSERT_EQ(rows.size(), 8u);

    // Runs of white space, including the no-break space, shrink to one space, and the ends are
    // trimmed.
    EXPECT_EQ(rows[0].product_name, "Wireless Mouse");
    // Categories also get a capital on each word, "and" included, while names keep their letter
    // case.
    EXPECT_EQ(rows[0].category, "Home And Garden");
    EXPECT_EQ(rows[0].status, im::RowStatus::Ok);

    EXPECT_EQ(rows[1].errors, Strings{"Product name exceeds 200 characters (got 201)."});
    // A name too long is dropped, not cut to 200. Two different names with the same beginning
    // therefore cannot turn into one.
    EXPECT_EQ(rows[1].product_name, "");
    // A name too long takes part in no duplicate check.
    EXPECT_FALSE(rows[2].is_file_duplicate);
    EXPECT_TRUE(rows[2].warnings.empty());

    EXPECT_EQ(rows[3].product_name, max_name);
    EXPECT_EQ(rows[3].errors, Strings{"Category exceeds 100 characters (got 101)."});
    // A category that is too long falls back to the default, but the row stays in error and its
    // valid name is kept.
    EXPECT_EQ(rows[3].category, "Uncategorized");

    EXPECT_EQ(rows[4].errors, Strings{"Product name is required."});

    // Selling below cost is allowed and only gives a warning; the message shows both prices with
    // two decimals.
    EXPECT_EQ(rows[5].warnings, Strings{"Selling price (5.00) is less than buying price (10.00)."});
    EXPECT_EQ(rows[5].status, im::RowStatus::Warning);

    // The missing cells count as blank. Only the required price and quantity produce errors; the
    // category takes its default.
    EXPECT_EQ(rows[6].errors, (Strings{"Selling price is required.", "Quantity is required."}));
    EXPECT_EQ(rows[6].category, "Uncategorized");

    // ASCII white space inside and around plain cells.
    EXPECT_EQ(rows[7].product_name, "Plain Tea");
    EXPECT_EQ(rows[7].category, "X");
    EXPECT_DOUBLE_EQ(rows[7].buying_price, 1.0);
    EXPECT_DOUBLE_EQ(rows[7].selling_price, 2.0);
    EXPECT_EQ(rows[7].quantity, 3);
    EXPECT_EQ(rows[7].status, im::RowStatus::Ok);
}

TEST(ImportValidate, Duplicates) {
    // Keys are names in lower case and values are product ids. "keyboard" stands in both maps to
    // show which of them is asked first.
    const im::NameMap active{{"keyboard", 7}, {"\u00E9clair", 8}};
    const im::NameMap archived{{"monitor", 9}, {"keyboard", 10}};
    const auto rows = im::parse_and_validate(
        {
            {"Mouse", "X", "1", "2", "3"},
            {"mouse", "X", "1", "2", "3"},
            {"KEYBOARD", "X", "1", "2", "3"},
            {"Keyboard", "X", "1", "2", "3"},
            {"Monitor", "X", "1", "2", "3"},
            {"\u00C9CLAIR", "X", "1", "2", "3"},
            {"Mouse", "X", "", "", ""},
        },
        FULL_MAPPING, active, archived);
    ASSERT_EQ(rows.size(), 7u);

    EXPECT_FALSE(rows[0].is_file_duplicate);
    EXPECT_EQ(rows[0].status, im::RowStatus::Ok);
    EXPECT_TRUE(rows[1].is_file_duplicate);
    // Messages count rows from 1, so the row at index 0 is called row 1.
    EXPECT_EQ(rows[1].warnings, Strings{"Duplicate within file (first seen on row 1)."});
    EXPECT_FALSE(rows[1].existing_id.has_value());

    // The active product wins over an archived one of the same name.
    EXPECT_TRUE(rows[2].is_db_duplicate);
    EXPECT_FALSE(rows[2].is_archived_in_db);
    EXPECT_EQ(rows[2].existing_id, 7);
    EXPECT_EQ(rows[2].warnings, Strings{"Product already exists in the database."});

    // A file duplicate and a database duplicate at once.
    EXPECT_TRUE(rows[3].is_file_duplicate);
    EXPECT_TRUE(rows[3].is_db_duplicate);
    // "KEYBOARD" at index 2 is row 3 for the user. The warning about the file comes before the one
    // about the database.
    EXPECT_EQ(rows[3].warnings,
              (Strings{"Duplicate within file (first seen on row 3).", "Product already exists in the database."}));

    EXPECT_TRUE(rows[4].is_archived_in_db);
    EXPECT_EQ(rows[4].existing_id, 9);
    EXPECT_EQ(rows[4].warnings, Strings{"Archived product \u2014 will be restored with new values on import."});

    // Full Unicode lower-casing, not ASCII only.
    EXPECT_TRUE(rows[5].is_db_duplicate);
    EXPECT_EQ(rows[5].existing_id, 8);

    // Rows in error still take part.
    EXPECT_EQ(rows[6].status, im::RowStatus::Error);
    // This row lacks both price and quantity, but its name still repeats row 1, so it carries the
    // flag along with its errors.
    EXPECT_TRUE(rows[6].is_file_duplicate);
}

TEST(ImportValidate, DuplicatesAmongManyNamesPointToTheirFirstRow) {
    // Enough names that many land near each other in the duplicate lookup:
    // every third row repeats an earlier name in other letter case.
    constexpr int ROWS = 30000;
    std::vector<std::vector<std::string>> cells;
    std::vector<int> first_row_of; // by row index: the 1-based row it repeats, or 0
    for (int i = 0; i < ROWS; ++i) {
        if (i % 3 == 2) {
            const int earlier = (i * 7919) % i;
            std::string name = cells[static_cast<std::size_t>(earlier)][0];
            for (char& c : name) {
                // toupper is defined only for values of unsigned char and EOF, hence the inner
                // cast. The generated names are plain ASCII, so letter case is all that changes.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
            cells.push_back({name, "X", "1", "2", "3"});
            first_row_of.push_back(first_row_of[static_cast<std::size_t>(earlier)] != 0
                                       ? first_row_of[static_cast<std::size_t>(earlier)]
                                       : earlier + 1);
        } else {
            cells.push_back({"item " + std::to_string(i), "X", "1", "2", "3"});
            first_row_of.push_back(0);
        }
    }
    const auto rows = im::parse_and_validate(cells, FULL_MAPPING);
    ASSERT_EQ(rows.size(), cells.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (first_row_of[i] == 0) {
            // ASSERT stops at the first wrong row; EXPECT could print thousands of failures for a
            // single fault.
            ASSERT_FALSE(rows[i].is_file_duplicate) << "row " << i + 1;
            ASSERT_TRUE(rows[i].warnings.empty()) << "row " << i + 1;
        } else {
            ASSERT_TRUE(rows[i].is_file_duplicate) << "row " << i + 1;
            ASSERT_EQ(rows[i].warnings, Strings{"Duplicate within file (first seen on row " +
                                                std::to_string(first_row_of[i]) + ")."})
                << "row " << i + 1;
        }
    }
}

TEST(ImportPreview, ImportableByMode) {
    // 10 rows: 2 in error, "New" twice (the second a file duplicate), 3 known, 3 other new.
    const im::NameMap active{{"a1", 1}, {"a2", 2}, {"a3", 3}};
    const auto rows = im::parse_and_validate(
        {
            {"E1", "X", "1", "2", ""},
            {"New", "X", "1", "2", "3"},
            {"A1", "X", "1", "2", "3"},
            {"", "X", "1", "2", "3"},
            {"new", "X", "1", "2", "3"},
            {"A2", "X", "1", "2", "3"},
            {"N2", "X", "1", "2", "3"},
            {"A3", "X", "1", "2", "3"},
            {"N3", "X", "1", "2", "3"},
            {"N4", "X", "", "2", "3"},
        },
        FULL_MAPPING, active);

    const im::PreviewStats skip = im::generate_preview_stats(rows);
    EXPECT_EQ(skip.total, 10);
    EXPECT_EQ(skip.ok, 3);
    // The five are the repeated "new", the three known names, and N4 with its empty buying price.
    // That leaves New, N2 and N3 as ok.
    EXPECT_EQ(skip.warnings, 5);
    EXPECT_EQ(skip.errors, 2);
    EXPECT_EQ(skip.file_dupes, 1);
    EXPECT_EQ(skip.db_dupes, 3);
    // Eight rows are free of errors. Skipping also leaves out the repeated "new" and the three
    // known names, which gives 4. Updating brings the known names back, 7, and creating takes all
    // 8.
    EXPECT_EQ(skip.importable, 4);
    EXPECT_EQ(im::generate_preview_stats(rows, im::DuplicateMode::Update).importable, 7);
    EXPECT_EQ(im::generate_preview_stats(rows, im::DuplicateMode::Create).importable, 8);
}

TEST(ImportPreview, ArchivedMatchesAreNotCountedAsDatabaseDuplicates) {
    // The name is passed only in the last map, the archived one. It does not add to db_dupes, yet
    // skipping still leaves the row out and updating would restore the product.
    const auto rows = im::parse_and_validate({{"Old", "X", "1", "2", "3"}}, FULL_MAPPING, {}, {{"old", 4}});
    const im::PreviewStats skip = im::generate_preview_stats(rows, im::DuplicateMode::Skip);
    EXPECT_EQ(skip.db_dupes, 0);
    EXPECT_EQ(skip.importable, 0);
    EXPECT_EQ(im::generate_preview_stats(rows, im::DuplicateMode::Update).importable, 1);
}

TEST(ImportModes, Names) {
    for (im::DuplicateMode mode : {im::DuplicateMode::Skip, im::DuplicateMode::Update, im::DuplicateMode::Create}) {
        EXPECT_EQ(im::parse_duplicate_mode(im::mode_name(mode)), mode);
    }
    // Names must match exactly: with a capital it is unknown, and the answer is nullopt, not some
    // default mode.
    EXPECT_EQ(im::parse_duplicate_mode("Skip"), std::nullopt);
    EXPECT_EQ(im::field_label("selling_price"), "Selling Price");
}

// ---- Database ----

struct StoredProduct {
    long long id;
    std::string product_name;
    // Optional, so that NULL in the table is told apart from an empty text.
    std::optional<std::string> category;
    double buying_price;
    double selling_price;
    long long quantity;
    bool is_archived;
    // Compares every field, so one EXPECT_EQ on a vector checks the rows, their values and their
    // order together.
    bool operator==(const StoredProduct&) const = default;
};

struct StoredChange {
    long long product_id;
    std::string product_name;
    long long old_quantity;
    long long new_quantity;
    long long change_amount;
    std::string change_type;
    std::optional<std::string> reference_id;
    std::optional<std::string> notes;
    bool operator==(const StoredChange&) const = default;
};

// Lets gtest print a product in a failed comparison. It has to live in the same namespace as the
// type for the lookup to find it.
std::ostream& operator<<(std::ostream& out, const StoredProduct& p) {
    return out << "{" << p.id << ", " << p.product_name << ", " << p.category.value_or("NULL") << ", " << p.buying_price
               << ", " << p.selling_price << ", " << p.quantity << ", " << p.is_archived << "}";
}
std::ostream& operator<<(std::ostream& out, const StoredChange& c) {
    // reference_id is not printed, so two records that differ only in that field look alike in a
    // failure message.
    return out << "{" << c.product_id << ", " << c.product_name << ", " << c.old_quantity << "->" << c.new_quantity
               << " (" << c.change_amount << "), " << c.change_type << ", " << c.notes.value_or("NULL") << "}";
}

const char* const CREATED = "Product imported via Import Products dialog";
const char* const UPDATED = "Stock updated via Import Products dialog";

class ImportDatabase : public ::testing::Test {
protected:
    // The member dir_ exists before SetUp runs, so opening a manager here creates the database and
    // its tables inside the temporary folder. The helpers below can then write to them directly.
    void SetUp() override { db::DatabaseManager manager; }

    // Inserts with plain SQL and returns the new id. No history row is written this way, so
    // whatever history() returns later came from the import.
    long long add(const std::string& name, long long quantity, bool archived = false,
                  const std::optional<std::string>& category = "Old") {
        db::DatabaseManager manager;
        return manager.execute_query(
            "INSERT INTO products (product_name, category, buying_price, selling_price, quantity, is_archived) "
            "VALUES (?, ?, 1.0, 2.0, ?, ?)",
            {name, category, quantity, archived ? 1 : 0});
    }

    // Runs several statements at once. Tests use it to empty tables and to add triggers or indexes
    // that make the database refuse chosen rows.
    void sql(const std::string& script) {
        db::DatabaseManager manager;
        db::execute_script(manager.connection(), script);
    }

    std::vector<StoredProduct> products() {
        db::DatabaseManager manager;
        std::vector<StoredProduct> out;
        // Sorted by id, so the result is in the order in which products were created.
        for (const db::Row& r : manager.fetch_all("SELECT * FROM products ORDER BY id")) {
            out.push_back({r.integer("id"), r.text("product_name"), r.opt_text("category"), r.real("buying_price"),
                           r.real("selling_price"), r.integer("quantity"), r.integer("is_archived") != 0});
        }
        return out;
    }

    std::vector<StoredChange> history() {
        db::DatabaseManager manager;
        std::vector<StoredChange> out;
        for (const db::Row& r : manager.fetch_all("SELECT * FROM inventory_history ORDER BY id")) {
            out.push_back({r.integer("product_id"), r.text("product_name"), r.integer("old_quantity"),
                           r.integer("new_quantity"), r.integer("change_amount"), r.text("change_type"),
                           r.opt_text("reference_id"), r.opt_text("notes")});
        }
        return out;
    }

    // What the import dialog does: read, look up names, validate.
    std::vector<im::ValidatedRow> validate_csv(const std::string& body) {
        const fs::path path = dir_.path() / "import.csv";
        write_file(path, body);
        const im::SheetData data = im::read_file(path);
        const im::DetectedColumns columns = im::detect_column_mapping(data.headers);
        // EXPECT instead of ASSERT, because ASSERT returns without a value and does not compile in
        // a function that returns one.
        EXPECT_TRUE(columns.missing_required.empty());
        // The duplicate flags reflect the database at this moment. Whatever a test adds afterwards
        // is not seen in these rows, which one test below uses on purpose.
        return im::parse_and_validate(data.rows, columns.mapping, im::get_existing_names(), im::get_archived_names());
    }

    TempDataDir dir_;
};

TEST_F(ImportDatabase, NameMaps) {
    const long long mouse = add("  Mouse ", 1);
    const long long eclair = add("\u00C9CLAIR", 1);
    add("", 1);
    const long long old = add("Old Monitor", 1, true);
    // Keys are trimmed and put in lower case beyond ASCII, too. The product with the empty name
    // appears in neither map, and archived products are kept apart.
    EXPECT_EQ(im::get_existing_names(), (im::NameMap{{"mouse", mouse}, {"\u00E9clair", eclair}}));
    EXPECT_EQ(im::get_archived_names(), (im::NameMap{{"old monitor", old}}));
}

TEST_F(ImportDatabase, NameMapsAreEmptyWithoutDatabase) {
    // A new TempDataDir takes over as the data folder, so the lookups meet a folder without a
    // database.
    TempDataDir empty;
    EXPECT_TRUE(im::get_existing_names().empty());
    EXPECT_TRUE(im::get_archived_names().empty());
    // Looking up names never leaves an empty database file behind.
    EXPECT_FALSE(fs::exists(empty.path() / "inventory.db"));
}

TEST_F(ImportDatabase, InsertsNewProductsAndRecordsTheirHistory) {
    const auto rows = validate_csv(HEADER + "Wireless Mouse,electronics,10,24.99,50\r\n"
                                            "\u09AE\u09BE\u0989\u09B8,,,5,0\r\n");
    const im::ImportSummary summary = im::import_products(rows, im::DuplicateMode::Skip);
    EXPECT_EQ(summary.imported, 2);
    EXPECT_EQ(summary.updated + summary.skipped + summary.failed, 0);
    EXPECT_TRUE(summary.error_rows.empty());

    const auto stored = products();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], (StoredProduct{stored[0].id, "Wireless Mouse", "Electronics", 10.0, 24.99, 50, false}));
    EXPECT_EQ(stored[1],
              (StoredProduct{stored[1].id, "\u09AE\u09BE\u0989\u09B8", "Uncategorized", 0.0, 5.0, 0, false}));
    // Both went in with one statement: one creation time, in the column's own form.
    db::DatabaseManager manager;
    const auto created = manager.fetch_all("SELECT DISTINCT created_at FROM products");
    ASSERT_EQ(created.size(), 1u);
    // Lets SQLite match the pattern: one row comes back if the text is a date and a time of fixed
    // width with a space between them, and none otherwise.
    EXPECT_EQ(manager.fetch_all("SELECT 1 WHERE ? GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] "
                                "[0-9][0-9]:[0-9][0-9]:[0-9][0-9]'",
                                {created[0].opt_text("created_at").value_or("")})
                  .size(),
              1u)
        << created[0].opt_text("created_at").value_or("NULL");
    // A new product starts from 0, so its change equals its quantity. The product with no stock
    // still gets a record.
    EXPECT_EQ(history(),
              (std::vector<StoredChange>{
                  {stored[0].id, "Wireless Mouse", 0, 50, 50, "PRODUCT_CREATED", std::nullopt, CREATED},
                  {stored[1].id, "\u09AE\u09BE\u0989\u09B8", 0, 0, 0, "PRODUCT_CREATED", std::nullopt, CREATED},
              }));
}

TEST_F(ImportDatabase, ReimportingInSkipModeAddsNothing) {
    const std::string body = HEADER + "Tea,Drinks,1,2,3\r\nCoffee,Drinks,1,2,3\r\nCake,,1,2,3\r\n";
    EXPECT_EQ(im::import_products(validate_csv(body), im::DuplicateMode::Skip).imported, 3);
    const auto products_after_first = products();
    const auto history_after_first = history();

    // Validated a second time on purpose: now all three names are in the database, so the rows
    // carry flags that the first run did not have.
    const auto again = validate_csv(body);
    EXPECT_EQ(im::generate_preview_stats(again).importable, 0);
    const im::ImportSummary summary = im::import_products(again, im::DuplicateMode::Skip);
    EXPECT_EQ(summary.imported, 0);
    EXPECT_EQ(summary.skipped, 3);
    // Comparing both tables in full also catches a changed value or an additional history record,
    // not just additional products.
    EXPECT_EQ(products(), products_after_first);
    EXPECT_EQ(history(), history_after_first);
}

TEST_F(ImportDatabase, FileDuplicatesByMode) {
    const std::string body = HEADER + "Mouse,X,1,2,3\r\nmouse,X,1,2,4\r\n";
    struct Case {
        im::DuplicateMode mode;
        long long imported;
        long long skipped;
    };
    // Updating treats the second "mouse" as skipping does: it is left out and does not overwrite
    // the row before it. Only creating takes both.
    for (const Case& c : {Case{im::DuplicateMode::Skip, 1, 1}, Case{im::DuplicateMode::Update, 1, 1},
                          Case{im::DuplicateMode::Create, 2, 0}}) {
        SCOPED_TRACE(std::string(im::mode_name(c.mode)));
        // Without this, the Mouse of the previous round would turn both rows into matches of a
        // stored product and change the counts.
        sql("DELETE FROM products; DELETE FROM inventory_history;");
        const im::ImportSummary summary = im::import_products(validate_csv(body), c.mode);
        EXPECT_EQ(summary.imported, c.imported);
        EXPECT_EQ(summary.skipped, c.skipped);
        EXPECT_EQ(products().size(), static_cast<std::size_t>(c.imported));
    }
}

TEST_F(ImportDatabase, UpdateReplacesStockOfActiveMatch) {
    const long long id = add("Wireless Mouse", 10, false, "Old");
    // No category column: the matched product becomes "Uncategorized".
    const auto rows = validate_csv("Item,Cost,MRP,Qty\r\nwireless mouse,12.5,30,4\r\n");
    // The file writes the name in lower case, so the match already happened during validation.
    ASSERT_EQ(rows[0].existing_id, id);
    const im::ImportSummary summary = im::import_products(rows, im::DuplicateMode::Update);
    EXPECT_EQ(summary.updated, 1);
    EXPECT_EQ(summary.imported, 0);
    // The stored name is kept; the stock is replaced, not added to.
    EXPECT_EQ(products(), (std::vector<StoredProduct>{{id, "Wireless Mouse", "Uncategorized", 12.5, 30.0, 4, false}}));
    // The record keeps the name as the file spells it. The change is new minus old, 4 - 10 = -6,
    // not the imported amount.
    EXPECT_EQ(history(),
              (std::vector<StoredChange>{{id, "wireless mouse", 10, 4, -6, "IMPORT", std::nullopt, UPDATED}}));
}

TEST_F(ImportDatabase, UpdateWritesHistoryEvenWhenStockIsUnchanged) {
    const long long id = add("Tea", 5);
    im::import_products(validate_csv(HEADER + "Tea,Drinks,1,2,5\r\n"), im::DuplicateMode::Update);
    // A change of 0 is recorded as well, so the history shows that the import touched the product.
    EXPECT_EQ(history(), (std::vector<StoredChange>{{id, "Tea", 5, 5, 0, "IMPORT", std::nullopt, UPDATED}}));
}

TEST_F(ImportDatabase, ArchivedMatchByMode) {
    const std::string body = HEADER + "Monitor,screens,100,150,7\r\n";
    {
        SCOPED_TRACE("skip");
        const long long id = add("Monitor", 2, true);
        const im::ImportSummary summary = im::import_products(validate_csv(body), im::DuplicateMode::Skip);
        // An archived match is skipped like an active one and stays archived with its old values.
        EXPECT_EQ(summary.skipped, 1);
        EXPECT_EQ(products(), (std::vector<StoredProduct>{{id, "Monitor", "Old", 1.0, 2.0, 2, true}}));
        EXPECT_TRUE(history().empty());
    }
    sql("DELETE FROM products;");
    {
        SCOPED_TRACE("update");
        const long long id = add("Monitor", 2, true);
        const im::ImportSummary summary = im::import_products(validate_csv(body), im::DuplicateMode::Update);
        EXPECT_EQ(summary.updated, 1);
        EXPECT_EQ(products(), (std::vector<StoredProduct>{{id, "Monitor", "Screens", 100.0, 150.0, 7, false}}));
        // The type RESTORE sets this apart from an ordinary update. The change counts from the
        // stock the product had while archived: 7 - 2 = 5.
        EXPECT_EQ(history(), (std::vector<StoredChange>{{id, "Monitor", 2, 7, 5, "RESTORE", std::nullopt, UPDATED}}));
    }
    sql("DELETE FROM products; DELETE FROM inventory_history;");
    {
        SCOPED_TRACE("create");
        const long long id = add("Monitor", 2, true);
        const im::ImportSummary summary = im::import_products(validate_csv(body), im::DuplicateMode::Create);
        EXPECT_EQ(summary.imported, 1);
        const auto stored = products();
        // Creating does not touch the archived product; a second, active one of the same name is
        // stored beside it.
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0], (StoredProduct{id, "Monitor", "Old", 1.0, 2.0, 2, true}));
        EXPECT_EQ(stored[1], (StoredProduct{stored[1].id, "Monitor", "Screens", 100.0, 150.0, 7, false}));
    }
}

TEST_F(ImportDatabase, ErrorRowsAndFailedWrites) {
    // Added before the file is validated, so the row "Locked" becomes an update and meets the
    // second trigger, while "Widget" is an insert and meets the first.
    const long long locked = add("Locked", 1);
    // The database refuses one insert and one update; the rest of the batch goes in.
    sql("CREATE TRIGGER no_widgets BEFORE INSERT ON products WHEN NEW.product_name = 'Widget' "
        "BEGIN SELECT RAISE(ABORT, 'widgets are not sold here'); END;"
        "CREATE TRIGGER keep_locked BEFORE UPDATE ON products WHEN OLD.product_name = 'Locked' "
        "BEGIN SELECT RAISE(ABORT, 'product is locked'); END;");
    const auto rows = validate_csv(HEADER + ",X,1,2,\r\n"
                                            "Widget,X,1,2,3\r\n"
                                            "Locked,X,1,2,3\r\n"
                                            "Gadget,X,1,2,3\r\n");
    const im::ImportSummary summary = im::import_products(rows, im::DuplicateMode::Update);
    EXPECT_EQ(summary.imported, 1);
    EXPECT_EQ(summary.updated, 0);
    // Counts the row that validation rejected together with the two the database refused.
    // RAISE(ABORT) undoes only its own statement, so the transaction goes on and Gadget is stored.
    EXPECT_EQ(summary.failed, 3);
    ASSERT_EQ(summary.error_rows.size(), 3u);
    EXPECT_EQ(summary.error_rows[0].row_number, 1);
    EXPECT_EQ(summary.error_rows[0].product_name, "(blank)");
    // Several errors of one row are joined with a semicolon and a space.
    EXPECT_EQ(summary.error_rows[0].error, "Product name is required.; Quantity is required.");
    EXPECT_EQ(summary.error_rows[1].product_name, "Widget");
    EXPECT_EQ(summary.error_rows[1].error, "widgets are not sold here");
    EXPECT_EQ(summary.error_rows[2].product_name, "Locked");
    // A refused update is marked with a prefix; a refused insert, as for Widget, carries only the
    // text from the database.
    EXPECT_EQ(summary.error_rows[2].error, "Update failed: product is locked");

    const auto stored = products();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].id, locked);
    EXPECT_EQ(stored[0].quantity, 1);
    EXPECT_EQ(stored[1].product_name, "Gadget");
    // Only Gadget was written, and only Gadget has a record. A refused row must not leave a
    // history entry for a change that did not happen.
    EXPECT_EQ(history().size(), 1u);

    // The report shows the blank name as "(blank)".
    const fs::path report = dir_.path() / "errors.csv";
    ASSERT_TRUE(im::generate_error_csv(summary.error_rows, report));
    // The report starts with the UTF-8 byte order mark, by which Excel recognises the encoding,
    // and its lines end in CRLF.
    EXPECT_EQ(read_file(report), "\xEF\xBB\xBFRow Number,Product Name,Error\r\n"
                                 "1,(blank),Product name is required.; Quantity is required.\r\n"
                                 "2,Widget,widgets are not sold here\r\n"
                                 "3,Locked,Update failed: product is locked\r\n");
}

const std::string ROLLED_BACK =
    "Import transaction failed and was rolled back.\nThe database has not been changed.\n\nDetail: ";

// Counterpart of expect_read_error for the writing step, with the same empty result when nothing
// is thrown.
std::string expect_import_error(const std::vector<im::ValidatedRow>& rows, im::DuplicateMode mode) {
    try {
        im::import_products(rows, mode);
    } catch (const im::ImportError& e) {
        return e.what();
    }
    ADD_FAILURE() << "no ImportError";
    return {};
}

TEST_F(ImportDatabase, FailingCommitChangesNothing) {
    const long long id = add("Tea", 10);
    // Every new product gets a guard row pointing at a product that does not
    // exist; the deferred foreign key is checked, and refused, at the commit.
    sql("CREATE TABLE import_guard (product_id INTEGER REFERENCES products(id) DEFERRABLE INITIALLY DEFERRED);"
        "CREATE TRIGGER import_guard_row AFTER INSERT ON products "
        "BEGIN INSERT INTO import_guard VALUES (NEW.id + 1000); END;");
    const auto before = products();
    // Tea is an update and Coffee an insert, so both kinds of write are pending when the commit
    // fails.
    const auto rows = validate_csv(HEADER + "Tea,X,1,2,4\r\nCoffee,X,1,2,3\r\n");
    EXPECT_EQ(expect_import_error(rows, im::DuplicateMode::Update), ROLLED_BACK + "FOREIGN KEY constraint failed");
    // Tea must be back at its stock of 10, although its update had succeeded before the commit was
    // refused.
    EXPECT_EQ(products(), before);
    EXPECT_EQ(products()[0].id, id);
    EXPECT_TRUE(history().empty());
}

TEST_F(ImportDatabase, TransactionLostMidBatchChangesNothing) {
    sql("CREATE TRIGGER abandon BEFORE INSERT ON products WHEN NEW.product_name = 'Stop' "
        "BEGIN SELECT RAISE(ROLLBACK, 'batch abandoned'); END;");
    const auto rows = validate_csv(HEADER + "First,X,1,2,3\r\nStop,X,1,2,3\r\nLast,X,1,2,3\r\n");
    // RAISE(ROLLBACK) ends the whole transaction, not just one statement. If the import carried
    // on, "Last" would be written outside any transaction and stay, so it has to stop and report.
    EXPECT_EQ(expect_import_error(rows, im::DuplicateMode::Create), ROLLED_BACK + "batch abandoned");
    EXPECT_TRUE(products().empty());
    EXPECT_TRUE(history().empty());
}

// Many new products go in through one statement per batch; a table with
// triggers takes them one by one. Both ways must leave the same database and
// report the same, also where the database refuses rows.
TEST_F(ImportDatabase, BatchesOfNewProductsEndAsOneByOne) {
    struct Result {
        long long imported = 0;
        long long updated = 0;
        long long failed = 0;
        std::vector<std::string> error_rows;
        std::vector<StoredProduct> products;
        std::vector<StoredChange> history;
    };
    // 36000 rows, over three batches: decomposed Bengali names (stored composed),
    // empty categories (stored as null), matches of existing products updated
    // in between, rows in error, and names a unique index refuses.
    std::vector<im::ValidatedRow> rows;
    for (int i = 0; i < 36000; ++i) {
        im::ValidatedRow row;
        row.row_number = i + 1;
        // Every seventh name holds the signs U+09C7 and U+09BE, which compose to the single
        // U+09CB. The check on the first new product below expects the composed form.
        row.product_name = i % 7 == 0 ? "\u0995\u09C7\u09BE " + std::to_string(i) : "Item " + std::to_string(i);
        row.category = i % 5 == 0 ? "" : (i % 5 == 1 ? "\u0996\u09BE\u09A6\u09CD\u09AF" : "Tools");
        row.buying_price = i % 100;
        row.selling_price = i % 100 + 0.5;
        row.quantity = i % 1000;
        // Indexes 999, 1999 and so on up to 35999, which makes 36 rows in error.
        if (i % 1000 == 999) {
            row.status = im::RowStatus::Error;
            row.errors = {"Quantity is required."};
        }
        // Indexes 10, 18000 and 35996 share a name but lie far apart, so the clash also happens
        // against rows written long before.
        if (i == 10 || i == 18000 || i == 35999 - 3) {
            row.product_name = "Twice"; // the repeats are refused by the unique index
        }
        // Marked as matches here, but without ids: the products exist only once run has set up its
        // database.
        if (i == 20 || i == 30000) {
            row.product_name = "Stock " + std::to_string(i);
            row.is_db_duplicate = true;
        }
        rows.push_back(row);
    }
    // Builds a new database, imports the same rows and collects everything to be compared. The
    // only difference between the two calls is a trigger that changes nothing but makes the import
    // go row by row.
    const auto run = [&](bool one_by_one) {
        TempDataDir folder;
        { db::DatabaseManager create; }
        // Ids continue after the largest ever given, not the largest left.
        const long long stock20 = add("Stock 20", 1);
        const long long stock30000 = add("Stock 30000", 1);
        // "Gone" receives id 3 and is deleted at once, so the first imported product has to get 4,
        // not 3 again.
        sql("DELETE FROM products WHERE id = " + std::to_string(add("Gone", 1)) +
            "; CREATE UNIQUE INDEX one_name ON products(product_name);");
        if (one_by_one) {
            sql("CREATE TRIGGER watch AFTER INSERT ON products BEGIN SELECT 1; END;");
        }
        // A copy, because the ids belong to this run's database and the shared rows must stay as
        // they are for the next run.
        std::vector<im::ValidatedRow> mine = rows;
        mine[20].existing_id = stock20;
        mine[30000].existing_id = stock30000;
        const im::ImportSummary summary = im::import_products(mine, im::DuplicateMode::Update);
        Result result{summary.imported, summary.updated, summary.failed, {}, products(), history()};
        for (const im::ErrorRow& e : summary.error_rows) {
            result.error_rows.push_back(std::to_string(e.row_number) + " " + e.product_name + ": " + e.error);
        }
        return result;
    };
    const Result batched = run(false);
    const Result single = run(true);

    // Taken off the 36000 are 36 rows in error, two refused repeats and two updates, which leaves
    // 35960.
    EXPECT_EQ(batched.imported, 36000 - 36 - 2 - 2);
    EXPECT_EQ(batched.updated, 2);
    EXPECT_EQ(batched.failed, 36 + 2);
    const std::string refused = ": UNIQUE constraint failed: products.product_name";
    ASSERT_EQ(batched.error_rows.size(), 38u);
    EXPECT_EQ(batched.error_rows[0], "1000 Item 999: Quantity is required.");
    // Errors are in row order. Rows 1000 to 18000 fill indexes 0 to 17, so refused row 18001 is at
    // 18; rows 19000 to 35000 take 19 to 35, and refused row 35997 is at 36.
    EXPECT_EQ(batched.error_rows[18], "18001 Twice" + refused);
    EXPECT_EQ(batched.error_rows[36], "35997 Twice" + refused);
    EXPECT_EQ(batched.error_rows[37], "36000 Item 35999: Quantity is required.");

    // The new products, in row order, with consecutive ids after the deleted one.
    ASSERT_EQ(batched.products.size(), 2 + static_cast<std::size_t>(batched.imported));
    // Indexes 0 and 1 are the two Stock products with ids 1 and 2. The empty category has become
    // NULL.
    EXPECT_EQ(batched.products[2], (StoredProduct{4, "\u0995\u09CB 0", std::nullopt, 0.0, 0.5, 0, false}));
    EXPECT_EQ(batched.products[3], (StoredProduct{5, "Item 1", "\u0996\u09BE\u09A6\u09CD\u09AF", 1.0, 1.5, 1, false}));
    // The last id is 3 + 35960 = 35963. Rows that were refused or in error have used up no ids,
    // otherwise it would be higher.
    EXPECT_EQ(batched.products.back().id, 3 + batched.imported);
    // Each history row names its own product; rows come in row order.
    ASSERT_EQ(batched.history.size(), static_cast<std::size_t>(batched.imported + batched.updated));
    std::map<long long, std::string> names;
    for (const StoredProduct& p : batched.products) {
        names[p.id] = p.product_name;
    }
    for (const StoredChange& change : batched.history) {
        EXPECT_EQ(names[change.product_id], change.product_name) << change;
    }
    // Rows 0 to 19 are all inserts, so the update of row 20 is the record at index 20. The stock
    // goes from 1 to 20, the value of i % 1000.
    EXPECT_EQ(batched.history[20], (StoredChange{1, "Stock 20", 1, 20, 19, "IMPORT", std::nullopt, UPDATED}));

    // The compared structures hold no times, so two runs at different moments can be equal in
    // every field.
    EXPECT_EQ(batched.error_rows, single.error_rows);
    EXPECT_EQ(batched.products, single.products);
    EXPECT_EQ(batched.history, single.history);
}

TEST_F(ImportDatabase, FirstImportIntoANewDataFolderCreatesTheDatabase) {
    const auto rows = validate_csv(HEADER + "Tea,X,1,2,3\r\n");
    // Switches to an empty data folder after validation. The import has to create the database and
    // its tables there by itself.
    TempDataDir elsewhere;
    const auto summary = im::import_products(rows, im::DuplicateMode::Skip);
    EXPECT_EQ(summary.imported, 1);
    db::DatabaseManager manager;
    EXPECT_EQ(manager.count_rows("products"), 1);
    EXPECT_EQ(manager.count_rows("inventory_history"), 1);
}

TEST_F(ImportDatabase, TheImportFindsNamesAddedSinceThePreview) {
    // Previewed while the catalogue was empty; another program adds a name
    // before the import runs.
    const auto rows = validate_csv(HEADER + "Tea,X,1,2,4\r\nCoffee,X,1,2,3\r\n");
    ASSERT_FALSE(rows[0].is_db_duplicate);
    // Stored in capitals, so the import can find it only by comparing without letter case.
    const long long tea = add("TEA", 10);

    // The rows still say that Tea is new. The import looks the names up again; without that, a
    // second Tea would be stored.
    const auto skipped = im::import_products(rows, im::DuplicateMode::Skip);
    EXPECT_EQ(skipped.imported, 1);
    EXPECT_EQ(skipped.skipped, 1);
    ASSERT_EQ(products().size(), 2u);

    // Both names exist by now, TEA from the other program and Coffee from the run just before, so
    // both rows turn into updates despite their old flags.
    const auto updated = im::import_products(rows, im::DuplicateMode::Update);
    EXPECT_EQ(updated.updated, 2);
    EXPECT_EQ(updated.imported, 0);
    EXPECT_EQ(products()[0].id, tea);
    EXPECT_EQ(products()[0].quantity, 4);
}

TEST_F(ImportDatabase, NamesThatCannotBeReadAreRefusedNotTakenForNone) {
    EXPECT_TRUE(im::load_name_maps().active.empty());
    TempDataDir broken;
    // These bytes are no SQLite file. If the failure passed for an empty catalogue, the import
    // would take every product for new.
    write_file(broken.path() / "inventory.db", std::string(4096, 'x'));
    try {
        im::load_name_maps();
        ADD_FAILURE() << "no ImportError";
    } catch (const im::ImportError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("The product names in the database could not be read", 0), 0u)
            << e.what();
    }
    // In contrast, a folder without a database really has no names, and looking them up must not
    // create the file.
    TempDataDir fresh;
    const im::NameMaps none = im::load_name_maps();
    EXPECT_TRUE(none.active.empty() && none.archived.empty());
    EXPECT_FALSE(fs::exists(fresh.path() / "inventory.db"));
}

// ---- Reading and importing in one go ----

// A workbook of inline strings written by hand, so that a fault can be put
// anywhere in it.
void write_inline_workbook(const fs::path& path, const std::vector<Strings>& rows, const std::string& tail = "") {
    // Gives one letter per column, so rows may have at most 26 cells.
    const auto column = [](std::size_t i) { return std::string(1, static_cast<char>('A' + i)); };
    std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::string number = std::to_string(r + 1);
        sheet += "<row r=\"" + number + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // Inline strings keep the text in the cell itself, so no shared string table is
            // needed. The text goes in unescaped; callers must avoid characters with a meaning in
            // XML, such as & and <.
            sheet += "<c r=\"" + column(c) + number + "\" t=\"inlineStr\"><is><t>" + rows[r][c] + "</t></is></c>";
        }
        sheet += "</row>";
    }
    // The tail comes after the last row but still inside the sheet data, so a reader meets a fault
    // placed there only after all the good rows.
    sheet += tail + "</sheetData></worksheet>";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The parts form a chain: the package relationships lead to the workbook, its sheet entry
    // carries rId1, and the workbook's own relationships resolve that id to sheet1.xml.
    const std::map<std::string, std::string> parts{
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"" +
                            rel +
                            "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                            "</Relationships>"},
        {"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"" +
                                rel +
                                "\"><sheets><sheet name=\"P\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
                                "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"" +
             rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet}};
    tallyrook::test::write_zip(path, parts);
}

// Rows over several of the blocks the one-go import reads at a time: names
// repeated far from their first row, names the database holds active and
// archived, and rows in error.
std::vector<Strings> mixed_rows(std::size_t count) {
    std::vector<Strings> rows{{"Product Name", "Category", "Buying Price", "Selling Price", "Quantity"}};
    for (std::size_t i = 0; i < count; ++i) {
        // The selling price is 3.25 above the buying price in each row, so no price warning mixes
        // in. Every third category is empty and gives a warning instead.
        Strings row{"Item " + std::to_string(i), i % 3 == 0 ? "" : "Cat " + std::to_string(i % 7),
                    std::to_string(i % 50) + ".25", std::to_string(i % 50 + 3) + ".5", std::to_string(i % 90)};
        if (i == 3 || i == 8200) {
            row[0] = "tea"; // active in the database
        } else if (i == 4500) {
            row[0] = "Old Jam"; // archived in the database
        } else if (i % 1000 == 999) {
            // For example, index 9999 becomes "ITEM 9", the same name as "Item 9" at index 9 once
            // letter case is ignored.
            row[0] = "ITEM " + std::to_string(i / 1000); // first seen thousands of rows before
        } else if (i == 5000) {
            // One of three rows meant to fail: no name here, a negative selling price at 6001 and
            // a quantity in words at 7002.
            row[0] = "";
        } else if (i == 6001) {
            row[3] = "-1";
        } else if (i == 7002) {
            row[4] = "a lot";
        }
        rows.push_back(row);
    }
    return rows;
}

// Gathers everything on which the two ways of importing must agree, so that a single comparison
// covers counts, errors, preview and both tables.
struct Outcome {
    long long imported, updated, skipped, failed;
    std::vector<std::tuple<long long, std::string, std::string>> error_rows;
    std::vector<long long> preview;
    std::vector<StoredProduct> products;
    std::vector<StoredChange> history;
    bool operator==(const Outcome&) const = default;
};

TEST_F(ImportDatabase, OneGoEndsAsTheDialogsSteps) {
    const std::vector<Strings> rows = mixed_rows(10000);
    const fs::path book = dir_.path() / "mixed.xlsx";
    write_inline_workbook(book, rows);
    const fs::path csv = dir_.path() / "mixed.csv";
    {
        std::string body;
        for (const Strings& row : rows) {
            // The cells are joined without quoting, which works because mixed_rows produces no
            // commas, quotes or line breaks.
            body += row[0] + "," + row[1] + "," + row[2] + "," + row[3] + "," + row[4] + "\r\n";
        }
        write_file(csv, body);
    }
    // Reads the tables when it is called, so it has to run while the folder of that import is
    // still the data folder.
    const auto outcome = [&](const im::ImportSummary& summary, const im::PreviewStats& preview) {
        Outcome out{summary.imported, summary.updated, summary.skipped, summary.failed, {}, {}, products(), history()};
        for (const im::ErrorRow& e : summary.error_rows) {
            out.error_rows.emplace_back(e.row_number, e.product_name, e.error);
        }
        out.preview = {preview.total,      preview.ok,       preview.warnings,  preview.errors,
                       preview.file_dupes, preview.db_dupes, preview.importable};
        return out;
    };
    // Each run in a data folder of its own, from the same catalogue.
    int folders = 0;
    // Every run starts with the same three products added in the same order. Their ids are
    // therefore equal in all folders, and whole tables can be compared, ids included.
    const auto in_new_folder = [&](auto&& run) {
        const fs::path folder = dir_.path() / ("run" + std::to_string(++folders));
        fs::create_directory(folder);
        tallyrook::core::paths::set_data_dir(folder);
        add("Tea", 10);
        add("Old Jam", 4, true);
        add("Flour", 7);
        // The run has to finish, and have read its tables, before the next line switches the data
        // folder back.
        Outcome out = run();
        tallyrook::core::paths::set_data_dir(dir_.path());
        return out;
    };
    for (const fs::path& file : {book, csv}) {
        for (const im::DuplicateMode mode :
             {im::DuplicateMode::Skip, im::DuplicateMode::Update, im::DuplicateMode::Create}) {
            SCOPED_TRACE(file.filename().string() + " " + std::string(im::mode_name(mode)));
            // The reference result: each step called separately, as the dialog does it, with the
            // preview counted for the same mode.
            const Outcome steps = in_new_folder([&] {
                const im::SheetData data = im::read_file(file);
                const im::DetectedColumns columns = im::detect_column_mapping(data.headers);
                const im::NameMaps names = im::load_name_maps();
                const auto validated = im::parse_and_validate(data.rows, columns.mapping, names.active, names.archived);
                const im::ImportSummary summary = im::import_products(validated, mode);
                return outcome(summary, im::generate_preview_stats(validated, mode));
            });
            const Outcome one_go = in_new_folder([&] {
                const im::FileImport done = im::import_file(file, mode);
                EXPECT_TRUE(done.columns.missing_required.empty());
                // The header row is not counted.
                EXPECT_EQ(done.rows, 10000u);
                return outcome(done.summary, done.preview);
            });
            // Guards the comparison: two runs that both failed early would be equal as well.
            ASSERT_GT(steps.imported, 9000);
            // The blank name, the negative price and the quantity in words, whichever the mode.
            ASSERT_EQ(steps.failed, 3);
            EXPECT_EQ(one_go, steps);
        }
    }
}

TEST_F(ImportDatabase, OneGoImportsNothingFromAFileItCannotUse) {
    add("Tea", 10);
    const auto before = products();
    std::vector<Strings> rows = mixed_rows(9000);

    // A fault near the end of the sheet, after thousands of rows went in.
    const fs::path late = dir_.path() / "late.xlsx";
    // "!!" is no cell reference. It follows 9000 good rows, so an import that writes while it
    // reads has much to undo.
    write_inline_workbook(late, rows, "<row r=\"9999\"><c r=\"!!\"><v>1</v></c></row>");
    try {
        im::import_file(late, im::DuplicateMode::Create);
        ADD_FAILURE() << "no ImportReadError";
    } catch (const im::ImportReadError& e) {
        EXPECT_EQ(std::string(e.what()), "Could not read Excel file:\nInvalid cell reference '!!'");
    }
    // A reading error this late must take back the rows already written, not only stop the import.
    EXPECT_EQ(products(), before);
    EXPECT_TRUE(history().empty());

    const fs::path fine = dir_.path() / "fine.xlsx";
    write_inline_workbook(fine, rows);

    // No quantity column: refused before any row is looked at.
    for (Strings& row : rows) {
        // Removes the last cell, the quantity, from every row, the header included.
        row.pop_back();
    }
    const fs::path partial = dir_.path() / "partial.xlsx";
    write_inline_workbook(partial, rows);
    const im::FileImport done = im::import_file(partial, im::DuplicateMode::Create);
    // A missing required column is no exception: it is reported in the result, and the summary
    // shows that nothing was imported.
    EXPECT_EQ(done.columns.missing_required, Strings{"quantity"});
    EXPECT_EQ(done.summary.imported, 0);
    EXPECT_EQ(products(), before);

    // The database refuses the transaction, perhaps while rows are still being read.
    sql("CREATE TRIGGER abandon BEFORE INSERT ON products WHEN NEW.product_name = 'Item 100' "
        "BEGIN SELECT RAISE(ROLLBACK, 'batch abandoned'); END;");
    try {
        // This workbook has no fault of its own, so the error can only come from the trigger,
        // which fires on the row at index 100.
        im::import_file(fine, im::DuplicateMode::Create);
        ADD_FAILURE() << "no ImportError";
    } catch (const im::ImportError& e) {
        EXPECT_EQ(std::string(e.what()), ROLLED_BACK + "batch abandoned");
    }
    EXPECT_EQ(products(), before);
    EXPECT_TRUE(history().empty());
}

// ---- Output files ----

TEST(ImportErrorCsv, QuotingAndFailure) {
    TempDataDir dir;
    const fs::path path = dir.path() / "errors.csv";
    // Both fields contain a comma and are therefore quoted, and the quotes inside the name are
    // doubled. The row number stays bare.
    ASSERT_TRUE(im::generate_error_csv({{4, "Mouse, \"Pro\"", "Selling price '1,2e' is not a valid number."}}, path));
    EXPECT_EQ(read_file(path), "\xEF\xBB\xBFRow Number,Product Name,Error\r\n"
                               "4,\"Mouse, \"\"Pro\"\"\",\"Selling price '1,2e' is not a valid number.\"\r\n");
    // The parent folder does not exist. Here that gives false, whereas generate_template throws in
    // the same situation.
    EXPECT_FALSE(im::generate_error_csv({}, dir.path() / "missing" / "errors.csv"));
}

// Returns an empty text if the archive does not open or has no such member. The callers then
// search in vain and their check fails, so no separate error handling is needed.
std::string zip_member(const fs::path& path, const char* name) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        return {};
    }
    std::string content;
    if (zip_file_t* file = zip_fopen(archive, name, 0)) {
        char buffer[4096];
        zip_int64_t n = 0;
        // zip_fread gives the number of bytes read, 0 at the end and -1 on error; both of the
        // latter end the loop.
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
            content.append(buffer, static_cast<std::size_t>(n));
        }
        zip_fclose(file);
    }
    // Closes the archive without writing anything back, which suits one opened only for reading.
    zip_discard(archive);
    return content;
}

TEST(ImportTemplate, ReadsBackAsAnImportableFile) {
    TempDataDir dir;
    const fs::path path = dir.path() / "template.xlsx";
    // An existing file at the path must be replaced completely; leftover text would keep the
    // workbook from opening.
    write_file(path, "old content");
    ASSERT_TRUE(im::generate_template(path));

    const im::SheetData data = im::read_file(path);
    EXPECT_EQ(data.headers, (Strings{"Product Name", "Category", "Buying Price", "Selling Price", "Quantity"}));
    EXPECT_EQ(data.rows, (Rows{{"Wireless Mouse", "Electronics", "10", "24.99", "50"}}));
    const im::DetectedColumns columns = im::detect_column_mapping(data.headers);
    EXPECT_EQ(columns.mapping.size(), 5u);
    const auto rows = im::parse_and_validate(data.rows, columns.mapping);
    ASSERT_EQ(rows.size(), 1u);
    // The example row has to pass without even a warning, so that a user who follows it starts
    // from a valid line.
    EXPECT_EQ(rows[0].status, im::RowStatus::Ok);

    // The layout a spreadsheet program shows: the sheet's name, row 1 frozen
    // and 22 points high, the header fill.
    EXPECT_NE(zip_member(path, "xl/workbook.xml").find("name=\"Product Import\""), std::string::npos);
    const std::string sheet = zip_member(path, "xl/worksheets/sheet1.xml");
    // With row 1 frozen, A2 is the first cell of the part that scrolls.
    EXPECT_NE(sheet.find("topLeftCell=\"A2\""), std::string::npos);
    EXPECT_NE(sheet.find("state=\"frozen\""), std::string::npos);
    EXPECT_NE(sheet.find("ht=\"22\""), std::string::npos);
    EXPECT_NE(zip_member(path, "xl/styles.xml").find("FF1F6AA5"), std::string::npos);

    // Only the template is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(ImportTemplate, FailureIsThrownAndLeavesNothing) {
    TempDataDir dir;
    EXPECT_THROW(im::generate_template(dir.path() / "missing" / "template.xlsx"), std::runtime_error);
    // The folder is still empty: the missing parent was not created, and no half-written or
    // temporary file remains.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 0);
}

} // namespace
