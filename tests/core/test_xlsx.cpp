/*
 * Checks the spreadsheet reader, from its small conversions of numbers, date serials, format codes
 * and cell references up to whole workbooks read back as rows of strings. Workbooks are either
 * built as a map of XML parts and zipped by write_zip, or written through libxlsxwriter, and they
 * land in the fixture's temporary directory. A test that needs a variant edits the map first, then
 * zips it, then reads. The later tests read one file with the scanner, with expat or with the
 * automatic choice, and compare rows and error text through Reading.
 */
#include "documents/xlsx.h"

#include <gtest/gtest.h>

#include <xlsxwriter.h>
#include <zip.h>

#include <charconv>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "documents/xml_reader.h"
#include "test_support.h"
#include "test_zip.h"

namespace xlsx = tallyrook::core::xlsx;
namespace xml = tallyrook::core::xml;
namespace fs = std::filesystem;
using tallyrook::test::TempDataDir;
using tallyrook::test::write_file;
using tallyrook::test::write_zip;

namespace {

using Rows = std::vector<xlsx::Row>;

// Values are shown with at most 15 significant digits, which removes binary noise: 0.1 + 0.2 gives
// 0.3. Longer whole numbers are rounded there and filled with zeros, so 123456789012345678 becomes
// 123456789012346000. Large values are still written out in full, while 0.00001 takes an exponent,
// and negative zero loses its sign.
TEST(XlsxNumberText, Table) {
    const std::pair<double, const char*> cases[] = {
        {50.0, "50"},
        {10.0, "10"},
        {24.99, "24.99"},
        // Binary noise that some writers keep: shown as the spreadsheet shows it.
        {24.990000000000002, "24.99"},
        {0.1 + 0.2, "0.3"},
        {1250.5, "1250.5"},
        {-5.5, "-5.5"},
        {-0.0, "0"},
        {0.0, "0"},
        {1234567.891, "1234567.891"},
        {999999.0, "999999"},
        {1e16, "10000000000000000"},
        {123456789012345678.0, "123456789012346000"},
        {0.00001, "1e-05"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(xlsx::number_text(value), expected);
    }
}

// The whole part of a serial counts days and the fraction is the time of day, so 45306.75 is
// 18:00. A serial below 1 has no date and gives the time alone. The 1900 system counts a 29
// February 1900 that never existed, so 59 and 61 are neighbouring real days. The 1904 system
// starts 1462 days later and counts from 0, which makes its serial 1 the 2nd of January. Serials
// past the end of 9999 or far below zero give no text.
TEST(XlsxDateText, Table) {
    struct Case {
        double serial;
        bool date1904;
        std::optional<std::string> expected;
    };
    // The third serial adds one second as 1/86400, which has no exact binary form, so the time has
    // to be rounded to the second; cutting it could give 18:00:00.
    const Case cases[] = {
        {45306.0, false, "2024-01-15 00:00:00"},
        {45306.5, false, "2024-01-15 12:00:00"},
        {45306.75 + 1.0 / 86400, false, "2024-01-15 18:00:01"},
        {0.5, false, "12:00:00"},
        {0.0, false, "00:00:00"},
        {1.0, false, "1900-01-01 00:00:00"},
        {59.0, false, "1900-02-28 00:00:00"},
        {61.0, false, "1900-03-01 00:00:00"},
        {1.0, true, "1904-01-02 00:00:00"},
        {45306.0 - 1462.0, true, "2024-01-15 00:00:00"},
        {2958465.0, false, "9999-12-31 00:00:00"},
        {2958466.0, false, std::nullopt},
        {-700000.0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(xlsx::date_text(c.serial, c.date1904), c.expected);
    }
}

// Date letters count only where they would print a date part. Those in quotes, after a backslash
// or in a colour or locale bracket do not, so the d in [Red] and in 0\d is ignored, but [h] is
// elapsed hours and does count. Only the first section decides: 0.00;[Red]yyyy is a number format.
TEST(XlsxDateFormat, Table) {
    const std::pair<const char*, bool> cases[] = {
        {"General", false},
        {"0.00", false},
        {"#,##0.00", false},
        {"0.00E+00", false},
        {"@", false},
        {"yyyy-mm-dd", true},
        {"dd/mm/yyyy", true},
        {"d mmm yyyy", true},
        {"h:mm AM/PM", true},
        {"[h]:mm:ss", true},
        {"[Red]0.00", false},
        {"[$-409]#,##0", false},
        {"[$\u09F3-845]#,##0.00", false},
        {"0.00\" days\"", false},
        {"0\\d", false},
        {"#,##0_);[Red](#,##0)", false},
        {"0.00;[Red]yyyy", false},
        {"_-* #,##0.00_-", false},
    };
    for (const auto& [code, expected] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(xlsx::is_date_format(code), expected);
    }
}

// The letters are a base 26 number whose digits run from 1 to 26, less one for the zero-based
// index: AA is 26 + 1 - 1 = 26, and XFD is 24 * 676 + 6 * 26 + 4 - 1 = 16383, the last column.
// Anything past it, or a reference without letters, gives no index.
TEST(XlsxColumnIndex, Table) {
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        {"A1", 0},
        {"C5", 2},
        {"Z9", 25},
        {"AA1", 26},
        {"AB7", 27},
        {"XFD1", 16383},
        {"XFE1", std::nullopt},
        {"AAAA1", std::nullopt},
        {"12", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [reference, expected] : cases) {
        SCOPED_TRACE(reference);
        EXPECT_EQ(xlsx::column_index(reference), expected);
    }
}

// Some parts bind this namespace to the x: prefix and others make it the default, so the reader
// must accept a tag written either way.
const char* const MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Used twice: as the start of each relationship's Type and as the namespace behind the r:id
// attribute that ties a sheet to its part.
const char* const REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const PKG_NS = "http://schemas.openxmlformats.org/package/2006/relationships";

// Each entry is id, last segment of the type, and target. The values are pasted in without
// escaping, so they must not contain quotes, ampersands or angle brackets.
std::string relationships(const std::vector<std::tuple<std::string, std::string, std::string>>& entries) {
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"") + PKG_NS + "\">";
    for (const auto& [id, type, target] : entries) {
        xml += "<Relationship Id=\"" + id + "\" Type=\"" + REL_NS + "/" + type + "\" Target=\"" + target + "\"/>";
    }
    return xml + "</Relationships>";
}

// A workbook as some .NET libraries write it: every tag prefixed with x:,
// inline strings, the data on the second sheet which is the active one,
// targets given absolute and relative.
std::map<std::string, std::string> prefixed_workbook(const std::string& data_sheet_rows) {
    // The caller's rows are pasted into sheetData as they are: they need the x: prefix declared
    // here, and they may be broken on purpose. The map is returned unzipped so that a test can
    // still change or remove a part.
    const std::string ns = std::string("xmlns:x=\"") + MAIN_NS + "\"";
    std::map<std::string, std::string> parts;
    parts["[Content_Types].xml"] = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
    parts["_rels/.rels"] = relationships({{"rId1", "officeDocument", "/xl/workbook.xml"}});
    // activeTab counts from zero, so 1 selects Products. Its r:id of rId2 leads through the
    // relationships to data.xml, the part that holds the caller's rows.
    parts["xl/workbook.xml"] = "<x:workbook " + ns + " xmlns:r=\"" + REL_NS +
                               "\"><x:workbookPr/><x:bookViews><x:workbookView activeTab=\"1\"/></x:bookViews>"
                               "<x:sheets><x:sheet name=\"Notes\" sheetId=\"1\" r:id=\"rId1\"/>"
                               "<x:sheet name=\"Products\" sheetId=\"2\" r:id=\"rId2\"/></x:sheets></x:workbook>";
    // The targets come in three spellings: relative to xl/, absolute from the root of the archive,
    // and with a leading "./". All of them have to resolve to part names inside the zip.
    parts["xl/_rels/workbook.xml.rels"] = relationships({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                         {"rId2", "worksheet", "/xl/worksheets/data.xml"},
                                                         {"rId3", "sharedStrings", "sharedStrings.xml"},
                                                         {"rId4", "styles", "./styles.xml"}});
    // If this text turns up where the caller's rows are expected, the reader took the first sheet
    // instead of the active one.
    parts["xl/worksheets/sheet1.xml"] = "<x:worksheet " + ns +
                                        "><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>"
                                        "Not this sheet</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>";
    parts["xl/worksheets/data.xml"] =
        "<x:worksheet " + ns + "><x:sheetData>" + data_sheet_rows + "</x:sheetData></x:worksheet>";
    // Shared strings in the default namespace, with rich text runs and a phonetic guide.
    parts["xl/sharedStrings.xml"] = std::string("<sst xmlns=\"") + MAIN_NS +
                                    "\" count=\"2\"><si><r><t>Selling </t></r><r><rPr><b/></rPr><t>Price</t></r>"
                                    "<rPh sb=\"0\" eb=\"1\"><t>\u30BB</t></rPh></si>"
                                    "<si><t xml:space=\"preserve\"> Caf\u00E9 _x005F_x0041_ </t></si></sst>";
    // A cell's s attribute is an index into cellXfs, not a format id: s="1" leads to the custom
    // date 164, s="2" to the built-in date 14, which has no numFmt entry, and s="3" to the number
    // format 165. The single xf in cellStyleXfs is a date as well, so mixing up the two lists
    // would turn plain s="0" cells into dates.
    parts["xl/styles.xml"] = "<x:styleSheet " + ns +
                             "><x:numFmts count=\"2\"><x:numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
                             "<x:numFmt numFmtId=\"165\" formatCode=\"#,##0.00\"/></x:numFmts>"
                             "<x:cellStyleXfs count=\"1\"><x:xf numFmtId=\"14\"/></x:cellStyleXfs>"
                             "<x:cellXfs count=\"4\"><x:xf numFmtId=\"0\"/><x:xf numFmtId=\"164\"/>"
                             "<x:xf numFmtId=\"14\"/><x:xf numFmtId=\"165\"/></x:cellXfs></x:styleSheet>";
    return parts;
}

// GoogleTest makes a new fixture object for each test, so each gets its own directory. Within one
// test the default name is reused, and a later write_zip is meant to replace the earlier book.
class XlsxFile : public ::testing::Test {
protected:
    fs::path path(const std::string& name = "book.xlsx") const { return dir_.path() / name; }
    TempDataDir dir_;
};

TEST_F(XlsxFile, PrefixedTagsInlineStringsAndTheActiveSheet) {
    const std::string rows =
        // Row 1 is missing altogether; the header starts in column B.
        "<x:row r=\"2\"><x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>Product Name</x:t></x:is></x:c>"
        "<x:c r=\"D2\" t=\"s\"><x:v>0</x:v></x:c><x:c r=\"E2\" t=\"inlineStr\"><x:is><x:t>Qty</x:t></x:is></x:c>"
        "</x:row>"
        // Rich inline text, a formula with its cached value, a cell without reference.
        "<x:row r=\"3\"><x:c r=\"B3\" t=\"inlineStr\"><x:is><x:r><x:t>Wire</x:t></x:r><x:r><x:t>less_x000D_"
        "Mouse</x:t></x:r></x:is></x:c><x:c r=\"D3\"><x:f>C3*2</x:f><x:v>24.990000000000002</x:v></x:c>"
        "<x:c><x:v>50</x:v></x:c></x:row>"
        // Boolean, error value, string formula, formula without value, shared string.
        "<x:row><x:c r=\"A4\" t=\"b\"><x:v>1</x:v></x:c><x:c r=\"C4\" t=\"e\"><x:v>#DIV/0!</x:v></x:c>"
        "<x:c r=\"D4\" t=\"str\"><x:f>\"a\"&amp;\"b\"</x:f><x:v>ab</x:v></x:c><x:c r=\"E4\"><x:f>1/0</x:f></x:c>"
        "<x:c r=\"F4\" t=\"s\"><x:v>1</x:v></x:c></x:row>"
        // Styled numbers: a custom date, a built-in date, a plain number format.
        "<x:row r=\"9\"><x:c r=\"A9\" s=\"1\"><x:v>45306</x:v></x:c><x:c r=\"B9\" s=\"2\"><x:v>45306.5</x:v></x:c>"
        "<x:c r=\"C9\" s=\"3\"><x:v>1250.5</x:v></x:c><x:c r=\"D9\" s=\"0\"><x:v>10.0</x:v></x:c></x:row>";
    write_zip(path(), prefixed_workbook(rows));

    // Missing rows are not filled in: row 1 and rows 5 to 8 leave no trace, and four rows come
    // back. Missing columns are filled, so a header starting in B gets an empty first cell. The
    // cell without a reference follows D3 and lands in column E as "50". Shared string 0 joins its
    // two runs and leaves out the phonetic guide. In shared string 1, _x005F_ stands for an
    // underscore, so what follows stays the literal text _x0041_ and is not decoded to A.
    const Rows expected{
        {"", "Product Name", "", "Selling Price", "Qty"},
        {"", "Wireless\rMouse", "", "24.99", "50"},
        {"TRUE", "", "#DIV/0!", "ab", "", " Caf\u00E9 _x0041_ "},
        {"2024-01-15 00:00:00", "2024-01-15 12:00:00", "1250.5", "10"},
    };
    EXPECT_EQ(xlsx::read_active_sheet(path()), expected);
}

// Replaces only the workbook part, this time without a prefix and without bookViews. The
// relationship ids stay the same, so the other parts still resolve, and the text of the Notes
// sheet has to come back.
TEST_F(XlsxFile, MissingActiveTabMeansTheFirstSheet) {
    auto parts = prefixed_workbook("");
    parts["xl/workbook.xml"] = std::string("<workbook xmlns=\"") + MAIN_NS + "\" xmlns:r=\"" + REL_NS +
                               "\"><sheets><sheet name=\"Notes\" sheetId=\"1\" r:id=\"rId1\"/>"
                               "<sheet name=\"Products\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";
    write_zip(path(), parts);
    EXPECT_EQ(xlsx::read_active_sheet(path()), (Rows{{"Not this sheet"}}));
}

TEST_F(XlsxFile, Date1904System) {
    // 43844 is 45306 - 1462, the same day as in the 1900 system, so reading it without the
    // date1904 flag would give a date about four years too early.
    auto parts = prefixed_workbook("<x:row><x:c s=\"1\"><x:v>43844</x:v></x:c></x:row>");
    const std::string date1904 = "<x:workbookPr date1904=\"1\"/>";
    // A reference, so that the replacement below changes the part inside the map that is then
    // zipped.
    std::string& workbook = parts["xl/workbook.xml"];
    workbook.replace(workbook.find("<x:workbookPr/>"), std::string("<x:workbookPr/>").size(), date1904);
    write_zip(path(), parts);
    EXPECT_EQ(xlsx::read_active_sheet(path()), (Rows{{"2024-01-15 00:00:00"}}));
}

TEST_F(XlsxFile, WrittenByLibxlsxwriter) {
    lxw_workbook* workbook = workbook_new(path().c_str());
    ASSERT_NE(workbook, nullptr);
    lxw_worksheet* other = workbook_add_worksheet(workbook, "Other");
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Products");
    worksheet_write_string(other, 0, 0, "Ignore me", nullptr);
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(sheet, 0, 0, "Product Name", nullptr);
    worksheet_write_string(sheet, 0, 1, "Selling Price", nullptr);
    worksheet_write_string(sheet, 0, 2, "Quantity", nullptr);
    worksheet_write_string(sheet, 1, 0, "\u09AE\u09BE\u0989\u09B8", nullptr);
    worksheet_write_number(sheet, 1, 1, 24.99, nullptr);
    worksheet_write_number(sheet, 1, 2, 50, nullptr);
    // Row 3 left empty; the next row is sparse.
    worksheet_write_string(sheet, 3, 0, "Keyboard", nullptr);
    worksheet_write_number(sheet, 3, 1, 10.0, nullptr);
    // The last argument is the stored result. The reader returns that 100 and does not work out
    // the formula, which would give the same value from C2.
    worksheet_write_formula_num(sheet, 3, 2, "=C2*2", nullptr, 100);
    // Columns D and F of this row are never written, so they must come back as empty strings
    // between the values.
    worksheet_write_boolean(sheet, 3, 4, 0, nullptr);
    worksheet_write_number(sheet, 3, 6, 45306, date);
    // Other was added first and would be the active sheet by default; without this call its
    // "Ignore me" row would be read.
    worksheet_activate(sheet);
    // Closing writes the file and frees the workbook with its sheets and formats, so it must come
    // before the reading, and none of those pointers may be used afterwards.
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    const Rows expected{
        {"Product Name", "Selling Price", "Quantity"},
        {"\u09AE\u09BE\u0989\u09B8", "24.99", "50"},
        {"Keyboard", "10", "100", "", "FALSE", "", "2024-01-15 00:00:00"},
    };
    EXPECT_EQ(xlsx::read_active_sheet(path()), expected);
}

// Three ways of not being a workbook give the same error type: no file, a file that is not a zip,
// and a zip without the workbook part. The message has to name the missing file or the missing
// part.
TEST_F(XlsxFile, OpenFailures) {
    try {
        xlsx::read_active_sheet(path("missing.xlsx"));
        FAIL() << "no error";
    } catch (const xlsx::OpenError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.xlsx"), std::string::npos) << e.what();
    }

    write_file(path("text.xlsx"), "Name,Price\nTea,5\n");
    EXPECT_THROW(xlsx::read_active_sheet(path("text.xlsx")), xlsx::OpenError);

    auto parts = prefixed_workbook("");
    parts.erase("xl/workbook.xml");
    write_zip(path("no-workbook.xlsx"), parts);
    try {
        xlsx::read_active_sheet(path("no-workbook.xlsx"));
        FAIL() << "no error";
    } catch (const xlsx::OpenError& e) {
        EXPECT_EQ(std::string(e.what()), "There is no item named 'xl/workbook.xml' in the archive");
    }
}

// These archives open well and only their rows are bad, so the error is a ReadError and not an
// OpenError. Only the start of the message is fixed, which leaves room for details such as a
// position after it.
TEST_F(XlsxFile, ReadFailures) {
    struct Case {
        const char* name;
        std::string rows;
        const char* message_start;
    };
    const Case cases[] = {
        {"broken XML", "<x:row><x:c><x:v>1</x:v></x:row>", "xl/worksheets/data.xml: mismatched tag"},
        {"shared string out of range", "<x:row><x:c t=\"s\"><x:v>7</x:v></x:c></x:row>",
         "Shared string index '7' is out of range"},
        {"bad reference", "<x:row><x:c r=\"1A\"><x:v>1</x:v></x:c></x:row>", "Invalid cell reference '1A'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_zip(path(), prefixed_workbook(c.rows));
        try {
            xlsx::read_active_sheet(path());
            // ADD_FAILURE lets the loop go on to the other cases, where FAIL would leave the test.
            ADD_FAILURE() << "no error";
        } catch (const xlsx::ReadError& e) {
            // rfind with position 0 can match only at the very start, so a result of 0 means the
            // message begins with the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.message_start, 0), 0u) << e.what();
        }
    }
}

// An exception thrown by the row handler reaches the caller with its own type instead of being
// wrapped in a ReadError, and the second row is not handed over after it.
TEST_F(XlsxFile, RowHandlerErrorsPassThrough) {
    write_zip(path(),
              prefixed_workbook("<x:row><x:c><x:v>1</x:v></x:c></x:row><x:row><x:c><x:v>2</x:v></x:c></x:row>"));
    int seen = 0;
    EXPECT_THROW(xlsx::read_active_sheet(path(),
                                         [&seen](xlsx::Row&&) {
                                             ++seen;
                                             throw std::logic_error("stop");
                                         }),
                 std::logic_error);
    EXPECT_EQ(seen, 1);
}

// With ten rows and five columns allowed, A1:E11 is one row too many and A1:F2 one column too
// many. LimitError tells which of the two limits was passed. The size a sheet states is checked,
// but so are row numbers, the count of unnumbered rows and cell references, since a sheet need not
// state its size.
TEST_F(XlsxFile, SheetsBeyondTheLimitsAreRefusedBeforeTheirRowsAreHeld) {
    struct Case {
        const char* name;
        std::string dimension; // placed before the rows, as spreadsheet programs write it
        std::string rows;
        bool rows_exceeded;
    };
    const std::string one_row = "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c></x:row>";
    const Case cases[] = {
        {"stated size beyond the rows", "<x:dimension ref=\"A1:E11\"/>", one_row, true},
        {"stated size beyond the columns", "<x:dimension ref=\"A1:F2\"/>", one_row, false},
        {"a row number beyond", "", one_row + "<x:row r=\"11\"><x:c><x:v>2</x:v></x:c></x:row>", true},
        {"more rows than allowed", "",
         [] {
             std::string rows;
             for (int i = 0; i < 11; ++i) {
                 rows += "<x:row><x:c><x:v>1</x:v></x:c></x:row>";
             }
             return rows;
         }(),
         true},
        {"a cell beyond the columns", "", "<x:row><x:c r=\"F1\"><x:v>1</x:v></x:c></x:row>", false},
    };
    xlsx::ReadLimits limits;
    limits.max_rows = 10;
    limits.max_columns = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parts = prefixed_workbook(c.rows);
        std::string& sheet = parts["xl/worksheets/data.xml"];
        // The dimension goes directly in front of sheetData, so the reader meets it before the
        // first row. For cases without one the inserted text is empty and the part stays as it
        // was.
        sheet.insert(sheet.find("<x:sheetData>"), c.dimension);
        write_zip(path(), parts);
        int handed_over = 0;
        try {
            xlsx::read_active_sheet(path(), [&](xlsx::Row&&) { ++handed_over; }, limits);
            ADD_FAILURE() << "no error";
        } catch (const xlsx::LimitError& e) {
            EXPECT_EQ(e.max_rows_exceeded(), c.rows_exceeded) << e.what();
        }
        // Only a stated size can be refused before any row is read. In the other cases the excess
        // shows up in the rows themselves, when earlier ones may already have been handed over.
        if (!c.dimension.empty()) {
            EXPECT_EQ(handed_over, 0) << "refused on the stated size alone";
        }
    }

    // Within the limits (the stated size included) everything is read.
    auto parts = prefixed_workbook(one_row);
    // E10 is exactly the tenth row and the fifth column: both limits are inclusive.
    parts["xl/worksheets/data.xml"].insert(parts["xl/worksheets/data.xml"].find("<x:sheetData>"),
                                           "<x:dimension ref=\"A1:E10\"/>");
    write_zip(path(), parts);
    int handed_over = 0;
    xlsx::read_active_sheet(path(), [&](xlsx::Row&&) { ++handed_over; }, limits);
    EXPECT_EQ(handed_over, 1);
}

// The sheet as each XML reader reads it: rows, or the error's kind and text.
struct Reading {
    // Holds what was handed over before an error as well, so a failed reading can carry both rows
    // and an error text.
    Rows rows;
    // Empty when the reading ran to its end.
    std::string error;
    bool operator==(const Reading&) const = default;
};

void PrintTo(const Reading& reading, std::ostream* os) {
    *os << ::testing::PrintToString(reading.rows) << " error " << ::testing::PrintToString(reading.error);
}

// Goes through the detail entry point because that one takes the choice of reader. Rows are
// collected as they arrive and kept when an error follows. The scanner giving up gets a text of
// its own, so that it cannot be confused with a real ReadError.
Reading read_with(const fs::path& path, xml::Reader reader) {
    Reading reading;
    try {
        xlsx::detail::read_active_sheet(
            path, [&](xlsx::Row&& row) { reading.rows.push_back(std::move(row)); }, xlsx::ReadLimits{}, reader);
    } catch (const xlsx::ReadError& e) {
        reading.error = std::string("ReadError: ") + e.what();
    } catch (const xml::ScannerGaveUp&) {
        reading.error = "scanner gave up";
    }
    return reading;
}

TEST_F(XlsxFile, TrickyCellsReadTheSameByTheScannerAndByExpat) {
    struct Case {
        const char* name;
        std::string rows;
        Reading expected;
    };
    const std::string bengali = "\u09AA\u09A3\u09CD\u09AF";
    // Some results are easy to get wrong. Trailing empty cells are dropped, so A1 to E1 with a
    // value only in D1 gives four cells. For a repeated reference the later value wins, 3 over 2,
    // but a later empty cell does not wipe out the 1. Text that is no valid number or boolean,
    // such as abc or maybe, stays as written. The workbook has two shared strings, so index 2 is
    // already out of range.
    const Case cases[] = {
        {"entities",
         "<x:row><x:c t=\"inlineStr\"><x:is><x:t>Salt &amp; Pepper &lt;1kg&gt; &quot;fine&quot; &apos;A&apos;"
         "</x:t></x:is></x:c></x:row>",
         {{{"Salt & Pepper <1kg> \"fine\" 'A'"}}, ""}},
        {"numeric character references",
         "<x:row><x:c t=\"inlineStr\"><x:is><x:t>&#2474;&#x9A3;&#x9cd;&#x9AF; &#8364;5&#13;</x:t></x:is></x:c>"
         "</x:row>",
         {{{bengali + " \u20AC5\r"}}, ""}},
        {"Bengali text as written",
         "<x:row><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>" + bengali + " \u09F3120</x:t></x:is></x:c></x:row>",
         {{{bengali + " \u09F3120"}}, ""}},
        {"empty cells",
         "<x:row><x:c r=\"A1\"/><x:c r=\"B1\"><x:v></x:v></x:c><x:c r=\"C1\" t=\"inlineStr\"><x:is><x:t/>"
         "</x:is></x:c><x:c r=\"D1\"><x:v>7</x:v></x:c><x:c r=\"E1\"/></x:row>",
         {{{"", "", "", "7"}}, ""}},
        {"gaps in the column letters",
         "<x:row r=\"1\"><x:c r=\"A1\"><x:v>1</x:v></x:c><x:c r=\"c1\"><x:v>3</x:v></x:c>"
         "<x:c r=\"AA1\"><x:v>27</x:v></x:c></x:row>",
         {{[] {
              // AA is index 26, so the row needs 27 cells, and those not set below stay empty. The
              // lower-case reference c1 counts as column C.
              xlsx::Row row(27);
              row[0] = "1";
              row[2] = "3";
              row[26] = "27";
              return row;
          }()},
          ""}},
        {"inline strings with runs and escapes",
         "<x:row><x:c t=\"inlineStr\"><x:is><x:r><x:t xml:space=\"preserve\">Wire</x:t></x:r><x:r><x:rPr><x:b/>"
         "</x:rPr><x:t>less_x000A_Mouse</x:t></x:r><x:rPh><x:t>ignored</x:t></x:rPh></x:is></x:c></x:row>",
         {{{"Wireless\nMouse"}}, ""}},
        {"numbers stored as text stay as written",
         "<x:row><x:c t=\"inlineStr\"><x:is><x:t>007</x:t></x:is></x:c><x:c t=\"str\"><x:v>24.990</x:v></x:c>"
         "<x:c t=\"s\"><x:v>0</x:v></x:c></x:row>",
         {{{"007", "24.990", "Selling Price"}}, ""}},
        {"numbers",
         "<x:row><x:c><x:v>24.99</x:v></x:c><x:c><x:v>5.0</x:v></x:c><x:c><x:v>-0</x:v></x:c><x:c><x:v>1e3</x:v>"
         "</x:c><x:c><x:v>24.990000000000002</x:v></x:c><x:c><x:v> 12 </x:v></x:c><x:c><x:v>abc</x:v></x:c></x:row>",
         {{{"24.99", "5", "0", "1000", "24.99", "12", "abc"}}, ""}},
        {"booleans",
         "<x:row><x:c t=\"b\"><x:v>1</x:v></x:c><x:c t=\"b\"><x:v>0</x:v></x:c><x:c t=\"b\"><x:v>true</x:v></x:c>"
         "<x:c t=\"b\"><x:v>false</x:v></x:c><x:c t=\"b\"><x:v>maybe</x:v></x:c></x:row>",
         {{{"TRUE", "FALSE", "TRUE", "FALSE", "maybe"}}, ""}},
        {"white space between the tags",
         "\n  <x:row r=\"1\">\n    <x:c r=\"A1\" t=\"s\" >\n      <x:v>1</x:v>\n    </x:c >\n  </x:row>\n",
         {{{" Caf\u00E9 _x0041_ "}}, ""}},
        {"a later cell with the same reference",
         "<x:row><x:c r=\"A1\"><x:v>1</x:v></x:c><x:c r=\"A1\"/><x:c r=\"B1\"><x:v>2</x:v></x:c>"
         "<x:c r=\"B1\"><x:v>3</x:v></x:c></x:row>",
         {{{"1", "3"}}, ""}},
        {"shared string index out of range",
         "<x:row><x:c><x:v>1</x:v></x:c></x:row><x:row><x:c t=\"s\"><x:v>2</x:v></x:c></x:row>",
         {{{"1"}}, "ReadError: Shared string index '2' is out of range"}},
        {"shared string index that is not a number",
         "<x:row><x:c t=\"s\"><x:v>-1</x:v></x:c></x:row>",
         {{}, "ReadError: Shared string index '-1' is out of range"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_zip(path(), prefixed_workbook(c.rows));
        // ScannerOnly has no expat to fall back on, so a match here also shows that the scanner
        // could handle the case by itself.
        EXPECT_EQ(read_with(path(), xml::Reader::ScannerOnly), c.expected);
        EXPECT_EQ(read_with(path(), xml::Reader::ExpatOnly), c.expected);
        EXPECT_EQ(read_with(path(), xml::Reader::Auto), c.expected);
    }
}

TEST_F(XlsxFile, StoredNumbersShowAsNumberTextSays) {
    // Decimal texts of every shape, from a fixed seed: leading and trailing
    // zeros, up to 18 digits, signs, tiny fractions, exponents. Each reads as
    // number_text makes of its value, whichever way the reader gets there.
    std::mt19937 random(1904);
    // A count of 0 gives an empty string, which is how a fraction can end up as a bare point, as
    // in "5.".
    const auto digits = [&](std::size_t count) {
        std::string out;
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(static_cast<char>('0' + random() % 10));
        }
        return out;
    };
    // Edges chosen by hand: missing digits on either side of the point, negative zero, and whole
    // numbers of 15 and 16 digits, since number_text keeps 15 and has to round the longer one.
    std::vector<std::string> texts{"0", "-0", "0.0", "5.", ".5", "-0.5", "0.005", "0.0005", "123456789012345",
                                   "1234567890123456", "100000000000000.5", "99999.9999999999"};
    for (int i = 0; i < 3000; ++i) {
        std::string text = random() % 4 == 0 ? "-" : "";
        // A third of the texts have a lone 0 before the point; the others have 1 to 16 digits,
        // which may begin with zeros.
        text += random() % 3 == 0 ? "0" : digits(1 + random() % 16);
        if (random() % 3 != 0) {
            // One fraction in four starts with up to five extra zeros, which makes small values
            // whose significant digits begin late.
            text += "." + std::string(random() % 4 == 0 ? random() % 6 : 0, '0') + digits(random() % 10);
        }
        if (random() % 10 == 0) {
            // The exponent runs from -20 to 19, so the values stay far inside the range of a
            // double.
            text += "E" + std::to_string(static_cast<int>(random() % 40) - 20);
        }
        texts.push_back(text);
    }
    std::string rows;
    for (const std::string& text : texts) {
        // One text to a row, so that read[i] below belongs to texts[i].
        rows += "<x:row><x:c><x:v>" + text + "</x:v></x:c></x:row>";
    }
    write_zip(path(), prefixed_workbook(rows));
    const Rows read = xlsx::read_active_sheet(path());
    // Has to stop the test on a mismatch, because the loop indexes read by the positions in texts.
    ASSERT_EQ(read.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string& text = texts[i];
        double value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The expected value takes its own path through from_chars and number_text. A text that
        // from_chars does not consume to the end counts as no number and is expected unchanged.
        const std::string expected =
            ec == std::errc() && end == text.data() + text.size() ? xlsx::number_text(value) : text;
        EXPECT_EQ(read[i], xlsx::Row{expected}) << text;
    }
}

TEST_F(XlsxFile, WhenExpatTakesOverLateEachRowIsHandedOverOnce) {
    // A comment, which the fast reader leaves to expat, after some rows of the
    // sheet and inside the shared strings.
    auto parts = prefixed_workbook("<x:row><x:c><x:v>1</x:v></x:c></x:row><x:row><x:c><x:v>2</x:v></x:c></x:row>"
                                   "<!-- written by hand --><x:row><x:c t=\"s\"><x:v>1</x:v></x:c></x:row>");
    std::string& strings = parts["xl/sharedStrings.xml"];
    // Lands between the first and the second shared string, so the string with index 1, which the
    // last row uses, comes after the point where the scanner stops.
    strings.insert(strings.find("<si><t xml:space"), "<!-- second -->");
    write_zip(path(), parts);
    // Two rows stand before the comment in the sheet. If expat started over without regard to rows
    // already handed over, 1 and 2 would appear twice.
    const Reading expected{{{"1"}, {"2"}, {" Caf\u00E9 _x0041_ "}}, ""};
    EXPECT_EQ(read_with(path(), xml::Reader::Auto), expected);
    EXPECT_EQ(read_with(path(), xml::Reader::ExpatOnly), expected);
    // Only the error is compared: how many rows arrive before the scanner gives up is left open.
    EXPECT_EQ(read_with(path(), xml::Reader::ScannerOnly).error, "scanner gave up");
}

TEST_F(XlsxFile, LargePartsReadInFullWithTheirErrorsAndFallback) {
    // Parts past a megabyte are inflated on a thread of their own, ahead of
    // the reader: every row must still arrive once and in order, and every
    // way of stopping early must end that thread.
    constexpr int ROWS = 20000;
    std::string rows;
    Rows expected_rows;
    for (int i = 1; i <= ROWS; ++i) {
        const std::string n = std::to_string(i);
        rows += "<x:row><x:c t=\"inlineStr\"><x:is><x:t>Item " + n + " &amp; co</x:t></x:is></x:c><x:c><x:v>" + n +
                "</x:v></x:c></x:row>";
        expected_rows.push_back({"Item " + n + " & co", n});
        // Placed after row 19995, so nearly the whole part has been read by the scanner when it
        // gives up, and five more rows follow that only expat can deliver.
        if (i == ROWS - 5) {
            rows += "<!-- late -->"; // the scanner gives up here and expat reads it all again
        }
    }
    // Guards the premise of the test: if the rows became shorter, the part might no longer be
    // large enough for the separate thread.
    ASSERT_GT(rows.size(), 2u * 1024 * 1024);
    write_zip(path(), prefixed_workbook(rows));
    const Reading whole{expected_rows, ""};
    EXPECT_EQ(read_with(path(), xml::Reader::Auto), whole);
    EXPECT_EQ(read_with(path(), xml::Reader::ScannerOnly).error, "scanner gave up");

    // A break at the very end of the part.
    write_zip(path(), prefixed_workbook(rows + "<x:row><x:c><x:v>1</x:v></x:row>"));
    // The added row leaves its cell open and comes after the comment, so it is expat that meets
    // the mismatched tag. The message still has to begin with the name of the part.
    const Reading broken = read_with(path(), xml::Reader::Auto);
    EXPECT_EQ(broken.error.rfind("ReadError: xl/worksheets/data.xml: mismatched tag", 0), 0u) << broken.error;

    // The handler stopping the reading after the first row.
    write_zip(path(), prefixed_workbook(rows));
    // Counts calls to the handler. Its exception must end the reading at once: if it were taken
    // for the scanner giving up, a second pass by expat could hand over rows again.
    int seen = 0;
    EXPECT_THROW(xlsx::read_active_sheet(path(),
                                         [&seen](xlsx::Row&&) {
                                             ++seen;
                                             throw std::logic_error("stop");
                                         }),
                 std::logic_error);
    EXPECT_EQ(seen, 1);
}

TEST_F(XlsxFile, TheProgramsOwnWorkbooksNeedNoFallback) {
    // What libxlsxwriter writes (and with it the import template) stays in
    // the fast reader's subset from the first part to the last.
    lxw_workbook* workbook = workbook_new(path().c_str());
    // The calls below need a workbook, so the test ends here if none could be made.
    ASSERT_NE(workbook, nullptr);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Products");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    worksheet_write_string(sheet, 0, 0, "Salt & <Pepper> \"fine\"", nullptr);
    worksheet_write_string(sheet, 0, 1, "\u09AA\u09A3\u09CD\u09AF", nullptr);
    worksheet_write_number(sheet, 0, 2, 24.99, nullptr);
    worksheet_write_number(sheet, 0, 4, 45306, date);
    worksheet_write_boolean(sheet, 1, 0, 1, nullptr);
    // 49.98 is stored beside the formula, and it is this value that must be read back.
    worksheet_write_formula_num(sheet, 1, 1, "=C1*2", nullptr, 49.98);
    ASSERT_EQ(workbook_close(workbook), LXW_NO_ERROR);

    const Reading expected{{{"Salt & <Pepper> \"fine\"", "\u09AA\u09A3\u09CD\u09AF", "24.99", "",
                             "2024-01-15 00:00:00"},
                            {"TRUE", "49.98"}},
                           ""};
    // With no fallback allowed, a single construct outside the scanner's subset, in whichever part
    // it reads, would turn this into "scanner gave up". The column left out before the date comes
    // back as an empty string.
    EXPECT_EQ(read_with(path(), xml::Reader::ScannerOnly), expected);
    // Expat has to agree, so the result does not depend on which reader handles the file.
    EXPECT_EQ(read_with(path(), xml::Reader::ExpatOnly), expected);
}

} // namespace
