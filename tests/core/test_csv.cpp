/*
 * Checks the path from bytes to CSV records and back. Decoder turns bytes of one encoding into
 * UTF-8, Parser splits text into records, and read_file_any_encoding covers both for a file,
 * trying UTF-8, then Windows-1252, then Latin-1. Parser and Decoder take their input in pieces and
 * need a closing finish() call, which deals with whatever is still pending. File records reach the
 * caller before the whole file is known to decode, so the caller must discard them whenever a new
 * attempt starts. The writing tests feed formatted text back to the parser to show that nothing is
 * lost.
 */
#include "documents/csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace csv = tallyrook::core::csv;
namespace fs = std::filesystem;
using tallyrook::test::read_file;
using tallyrook::test::TempDataDir;
using tallyrook::test::write_file;

namespace {

using Records = std::vector<csv::Record>;

struct ParseCase {
    const char* name;
    std::string text;
    Records expected;
};

TEST(CsvParse, Table) {
    // A quote opens a quoted field only as the field's first character; later it is ordinary text,
    // and text after a closing quote is appended to the field. A blank line gives a record with no
    // fields, which differs from a record holding one empty field. In the blank line case, "\n",
    // "\r\n" and "\r" after the first line each end one empty record, so CR LF must count as a
    // single break.
    const ParseCase cases[] = {
        {"empty text", "", {}},
        {"plain", "a,b,c\r\n1,2,3\r\n", {{"a", "b", "c"}, {"1", "2", "3"}}},
        {"LF endings", "a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
        {"CR endings", "a,b\r1,2\r", {{"a", "b"}, {"1", "2"}}},
        {"mixed endings", "a\r\nb\nc\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"no final line break", "a,b\n1,2", {{"a", "b"}, {"1", "2"}}},
        {"trailing comma", "a,\n,", {{"a", ""}, {"", ""}}},
        {"blank lines are empty records", "a\n\n\r\n\rb\n", {{"a"}, {}, {}, {}, {"b"}}},
        {"quoted comma", "\"Mouse, wireless\",5\n", {{"Mouse, wireless", "5"}}},
        {"doubled quote", "\"12\"\" screen\",x\n", {{"12\" screen", "x"}}},
        {"line breaks inside quotes", "\"a\r\nb\nc\rd\",e\n", {{"a\r\nb\nc\rd", "e"}}},
        {"empty quoted field", "\"\",\"\"\n", {{"", ""}}},
        {"quote inside unquoted field is literal", "ab\"c,d\n", {{"ab\"c", "d"}}},
        {"text after closing quote joins the field", "\"ab\"c,d\n", {{"abc", "d"}}},
        {"space before quote keeps the quote", " \"a\",b\n", {{" \"a\"", "b"}}},
        {"unterminated quote ends at end of text", "x,\"abc\ndef", {{"x", "abc\ndef"}}},
        {"UTF-8 passes through", "\u09A6\u09BE\u09AE,\u00E9\n", {{"\u09A6\u09BE\u09AE", "\u00E9"}}},
        {"semicolons are not separators", "a;b,c\n", {{"a;b", "c"}}},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(csv::parse(c.text), c.expected);
    }
}

TEST(CsvParse, SameRecordsWhateverTheChunking) {
    // Doubled quotes and CR LF pairs occur both inside and outside quoted fields, so some splits
    // fall between two characters that belong together, and the parser has to carry its state over
    // to the next feed. The last row has no line break and is complete only at finish().
    const std::string text = "h1,\"h,2\"\r\n\"a\"\"b\",\"x\r\ny\"\r\n\r\nlast,row";
    const Records whole = csv::parse(text);
    // Pins the reference result first: header, quoted row, blank line and last row. Otherwise the
    // loop could compare two equally wrong results.
    ASSERT_EQ(whole.size(), 4u);
    for (std::size_t split = 1; split < text.size(); ++split) {
        SCOPED_TRACE(split);
        Records records;
        csv::Parser parser([&records](csv::Record&& r) { records.push_back(std::move(r)); });
        parser.feed(std::string_view(text).substr(0, split));
        parser.feed(std::string_view(text).substr(split));
        parser.finish();
        EXPECT_EQ(records, whole);
    }
}

struct DecodeCase {
    const char* name;
    csv::Encoding encoding;
    std::string bytes;
    std::optional<std::string> expected; // absent: a decoding failure
};

TEST(CsvDecoder, Table) {
    // 0xC0 0xAF is an overlong form of "/", and 0xF4 0x90 0x80 0x80 would be U+110000, just past
    // the last code point; strict UTF-8 forbids both. Windows-1252 leaves five byte values
    // undefined, each tested here. Latin-1 maps every byte to the code point of the same number,
    // so 0x81 decodes there.
    const DecodeCase cases[] = {
        {"utf-8 text", csv::Encoding::Utf8, "caf\xC3\xA9 \xE0\xA6\xA6", "caf\u00E9 \u09A6"},
        {"utf-8 four bytes", csv::Encoding::Utf8, "\xF0\x9F\x98\x80", "\U0001F600"},
        {"utf-8 lone continuation", csv::Encoding::Utf8, "a\x80", std::nullopt},
        {"utf-8 Windows-1252 e-acute", csv::Encoding::Utf8, "caf\xE9", std::nullopt},
        {"utf-8 overlong", csv::Encoding::Utf8, "\xC0\xAF", std::nullopt},
        {"utf-8 surrogate", csv::Encoding::Utf8, "\xED\xA0\x80", std::nullopt},
        {"utf-8 above U+10FFFF", csv::Encoding::Utf8, "\xF4\x90\x80\x80", std::nullopt},
        {"utf-8 cut off at the end", csv::Encoding::Utf8, "ab\xE0\xA6", std::nullopt},
        {"cp1252 e-acute", csv::Encoding::Windows1252, "caf\xE9", "caf\u00E9"},
        {"cp1252 euro and quotes", csv::Encoding::Windows1252, "\x80\x93\x94\x9F", "\u20AC\u201C\u201D\u0178"},
        {"cp1252 undefined 0x81", csv::Encoding::Windows1252, "a\x81", std::nullopt},
        {"cp1252 undefined 0x8D", csv::Encoding::Windows1252, "\x8D", std::nullopt},
        {"cp1252 undefined 0x8F", csv::Encoding::Windows1252, "\x8F", std::nullopt},
        {"cp1252 undefined 0x90", csv::Encoding::Windows1252, "\x90", std::nullopt},
        {"cp1252 undefined 0x9D", csv::Encoding::Windows1252, "\x9D", std::nullopt},
        {"latin-1 C1 byte", csv::Encoding::Latin1, "\x81\xE9", "\u0081\u00E9"},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A decoder can hold part of a character between calls, so each case gets its own.
        csv::Decoder decoder(c.encoding);
        std::string out;
        if (c.expected) {
            decoder.decode(c.bytes, out);
            decoder.finish();
            EXPECT_EQ(out, *c.expected);
        } else {
            // Both calls are inside the check because a sequence cut short at the end of the input
            // is known to be wrong only once finish() says that no more bytes will come.
            EXPECT_THROW(
                {
                    decoder.decode(c.bytes, out);
                    decoder.finish();
                },
                csv::DecodeError);
        }
    }
}

TEST(CsvDecoder, Utf8SequencesSplitAcrossChunks) {
    // Characters of one, two, three, four and one bytes, 11 bytes in all.
    const std::string text = "a\u00E9\u09A6\U0001F600z";
    for (std::size_t first = 0; first <= text.size(); ++first) {
        // Two cuts make three pieces, any of which may be empty. Cuts at 7 and 8 spread the
        // four-byte character starting at byte 6 over all three calls as 1, 1 and 2 bytes.
        for (std::size_t second = first; second <= text.size(); ++second) {
            SCOPED_TRACE(std::to_string(first) + "/" + std::to_string(second));
            csv::Decoder decoder(csv::Encoding::Utf8);
            std::string out;
            decoder.decode(text.substr(0, first), out);
            decoder.decode(text.substr(first, second - first), out);
            decoder.decode(text.substr(second), out);
            decoder.finish();
            EXPECT_EQ(out, text);
        }
    }
}

// The framework builds a new fixture for each test, so each one has its own folder and the fixed
// name input.csv cannot clash between tests.
class CsvFile : public ::testing::Test {
protected:
    fs::path write(const std::string& bytes) {
        const fs::path path = dir_.path() / "input.csv";
        write_file(path, bytes);
        return path;
    }

    // Reads with the fallback chain and keeps only the last attempt's records.
    std::pair<std::optional<csv::Encoding>, Records> read(const fs::path& path) {
        Records records;
        const auto encoding = csv::read_file_any_encoding(
            path, [&records](csv::Encoding) { records.clear(); },
            [&records](csv::Record&& r) { records.push_back(std::move(r)); });
        return {encoding, records};
    }

    TempDataDir dir_;
};

TEST_F(CsvFile, Utf8ByteOrderMarkIsDropped) {
    // If the mark were kept, the first header would be the mark followed by "Name" and would no
    // longer match by name.
    const auto [encoding, records] = read(write("\xEF\xBB\xBFName,Price\r\nTea,5\r\n"));
    EXPECT_EQ(encoding, csv::Encoding::Utf8);
    EXPECT_EQ(records, (Records{{"Name", "Price"}, {"Tea", "5"}}));
}

TEST_F(CsvFile, ByteOrderMarkOnlyAtTheStart) {
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xBF escape. Away from the start of the file the mark is ordinary data and stays in the
    // field.
    const auto [encoding, records] = read(write("a,\xEF\xBB\xBF"
                                                "b\n"));
    EXPECT_EQ(encoding, csv::Encoding::Utf8);
    EXPECT_EQ(records, (Records{{"a", "\xEF\xBB\xBF"
                                      "b"}}));
}

TEST_F(CsvFile, Windows1252WhenNotUtf8) {
    // A spreadsheet's "CSV" export on Windows: é is the single byte 0xE9.
    const auto [encoding, records] = read(write("Name,Category\r\nCaf\xE9 Latte,Drinks\r\n"));
    EXPECT_EQ(encoding, csv::Encoding::Windows1252);
    EXPECT_EQ(records, (Records{{"Name", "Category"}, {"Caf\u00E9 Latte", "Drinks"}}));
}

TEST_F(CsvFile, Latin1WhenAByteIsUndefinedInWindows1252) {
    // 0xE9 starts a three-byte UTF-8 sequence, but a line break comes where its third byte should
    // be, so UTF-8 fails. Windows-1252 then fails on 0x81, which leaves Latin-1.
    const auto [encoding, records] = read(write("Name\n\xE9\x81\n"));
    EXPECT_EQ(encoding, csv::Encoding::Latin1);
    EXPECT_EQ(records, (Records{{"Name"}, {"\u00E9\u0081"}}));
}

TEST_F(CsvFile, LateDecodingFailureRestartsFromTheTop) {
    // Far beyond the first chunk, so the UTF-8 attempt has handed rows over already.
    std::string bytes = "Name\n";
    // Adds about 209,000 bytes of plain ASCII, which decode the same way in either encoding; only
    // the last line rules out UTF-8.
    for (int i = 0; i < 20000; ++i) {
        bytes += "Item " + std::to_string(i) + "\n";
    }
    bytes += "Caf\xE9\n";
    int restarts = 0;
    Records records;
    // The first callback runs at the start of every attempt, including the first, so one UTF-8
    // attempt and one Windows-1252 attempt make 2. Without the clear, rows from the failed attempt
    // would stay in front of the good ones.
    const auto encoding = csv::read_file_any_encoding(
        write(bytes), [&](csv::Encoding) { ++restarts, records.clear(); },
        [&records](csv::Record&& r) { records.push_back(std::move(r)); });
    EXPECT_EQ(encoding, csv::Encoding::Windows1252);
    EXPECT_EQ(restarts, 2);
    // The header, 20,000 items and the last line. It is an ASSERT because front() and back() below
    // need a list that is not empty.
    ASSERT_EQ(records.size(), 20002u);
    EXPECT_EQ(records.front(), csv::Record{"Name"});
    EXPECT_EQ(records.back(), csv::Record{"Caf\u00E9"});
}

TEST_F(CsvFile, MissingFileIsAnOpenError) {
    const fs::path missing = dir_.path() / "nope.csv";
    // The type is separate from DecodeError, so a caller can tell a file that did not open from
    // one that did not decode. Catching it by hand lets the test check the message with the path
    // in it.
    try {
        read(missing);
        FAIL() << "no error";
    } catch (const csv::OpenError& e) {
        EXPECT_EQ(std::string(e.what()), "No such file or directory: '" + missing.string() + "'");
    }
}

TEST(CsvWrite, FormatRecordTable) {
    // Commas, quotes, CR and LF cause a field to be quoted; spaces and semicolons do not. A single
    // empty field is written as "" because a bare line break would parse back as a record with no
    // fields.
    const std::pair<csv::Record, std::string> cases[] = {
        {{"1", "Mouse", "Selling price is required."}, "1,Mouse,Selling price is required.\r\n"},
        {{"a,b", "say \"hi\"", "x\ny", "cr\r"}, "\"a,b\",\"say \"\"hi\"\"\",\"x\ny\",\"cr\r\"\r\n"},
        {{"", "", ""}, ",,\r\n"},
        {{""}, "\"\"\r\n"},
        {{" spaced ", "semi;colon", "\u09A6\u09BE\u09AE"}, " spaced ,semi;colon,\u09A6\u09BE\u09AE\r\n"},
    };
    for (const auto& [record, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(csv::format_record(record), expected);
    }
}

TEST(CsvWrite, RoundTrip) {
    // The last two records check that one empty field and two empty fields stay distinct after a
    // round trip.
    const Records records{{"Row Number", "Product Name", "Error"},
                          {"1", "(blank)", "Product name is required.; Quantity is required."},
                          {"2", "Mouse, \"pro\"", "line\r\nbreak"},
                          {""},
                          {"", ""}};
    const std::string text = csv::to_text(records, true);
    ASSERT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    // The three bytes of the mark are cut off before parsing, so that they do not have to be
    // handled by parse(). The line below shows that the flag changes nothing else in the text.
    EXPECT_EQ(csv::parse(std::string_view(text).substr(3)), records);
    EXPECT_EQ(csv::to_text(records, false), text.substr(3));
}

TEST(CsvWrite, WriteFileReplacesAndFailsCleanly) {
    TempDataDir dir;
    const fs::path path = dir.path() / "out.csv";
    write_file(path, "old");
    csv::write_file(path, {{"a", "b"}}, true);
    EXPECT_EQ(read_file(path), "\xEF\xBB\xBF"
                               "a,b\r\n");
    // No temporary file is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // A missing parent folder is reported as an error, not created on the way.
    EXPECT_THROW(csv::write_file(dir.path() / "no-such-dir" / "out.csv", {{"a"}}), std::runtime_error);
}

} // namespace
