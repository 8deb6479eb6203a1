// A short run of the reader fuzz targets' entry points: the seed corpus and
// a fixed set of mutations of it, so every build exercises what the
// libFuzzer programs (clang only) explore at length.

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "documents/import_manager.h"
#include "fuzz_targets.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;

namespace {

// Returns the contents of each file in one corpus folder. The directory listing has no defined
// order, and the callers draw from a single generator across all seeds, so which mutations a given
// seed receives can depend on that order.
std::vector<std::string> seeds(const std::string& kind) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(fs::path(TALLYROOK_FUZZ_DIR) / "corpus" / kind)) {
        out.push_back(test::read_file(entry.path()));
    }
    return out;
}

// Byte-level mutations in the fuzzer's manner, from a fixed seed: flips,
// the bytes readers treat specially, truncation and duplication.
std::string mutate(const std::string& input, std::mt19937& random) {
    // The explicit length of 15 is needed because the list holds a NUL byte; without it the string
    // would end after the first four characters. Adding or removing a byte means changing the
    // count too.
    static const std::string special = std::string("\",\r\n\0\xFF\xC3\xE0\x80<>&;_x", 15);
    std::string out = input;
    // One to four edits, each applied to the result of the one before.
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
        // The position is below the size, or 0 for an empty string, which also avoids a remainder
        // by zero. An earlier truncation or erasure can leave the string empty, so the cases that
        // need a byte check for one first.
        const std::size_t at = out.empty() ? 0 : random() % out.size();
        switch (random() % 5) {
        case 0:
            if (!out.empty()) {
                // Flips exactly one bit of the byte.
                out[at] = static_cast<char>(out[at] ^ (1 << (random() % 8)));
            }
            break;
        case 1:
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), special[random() % special.size()]);
            break;
        case 2:
            // Keeps only the bytes before the position; position 0 empties the string.
            out.resize(at);
            break;
        case 3:
            // Repeats up to 63 bytes in place. substr stops at the end of the string and returns a
            // copy, so the insertion never reads from the string it is changing.
            out.insert(at, out.substr(at, random() % 64));
            break;
        default:
            if (!out.empty()) {
                out.erase(at, 1 + random() % 8);
            }
            break;
        }
    }
    return out;
}

// Points into the string without copying, so the string must outlive the call and stay unchanged
// during it.
const std::uint8_t* bytes(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
}

TEST(FuzzCorpus, CsvReaders) {
    // The entry points hand the readers a file in the temporary folder.
    test::TempDataDir dir;
    // The standard fixes the output of mt19937, so a fixed seed gives the same sequence of numbers
    // in every build.
    std::mt19937 random(20250519);
    int runs = 0;
    for (const std::string& seed : seeds("csv")) {
        EXPECT_EQ(fuzz::csv_one_input(bytes(seed), seed.size()), 0);
        for (int i = 0; i < 150; ++i) {
            const std::string input = mutate(seed, random);
            // On a failure the trace prints the mutated input, with its unprintable bytes escaped,
            // so the case can be repeated.
            SCOPED_TRACE(::testing::PrintToString(input));
            EXPECT_EQ(fuzz::csv_one_input(bytes(input), input.size()), 0);
            ++runs;
        }
    }
    // At 150 mutations a seed this needs at least two seed files; an empty corpus folder would
    // otherwise pass without running anything.
    EXPECT_GE(runs, 300);
}

// Builds a zip archive in memory from part names and contents, and returns its bytes, or an empty
// string when the finished buffer cannot be opened.
std::string zip_of(const std::map<std::string, std::string>& parts) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close gives up the archive's reference to the buffer. This extra one keeps the buffer
    // alive to be read afterwards, and zip_source_free below releases it.
    zip_source_keep(buffer);
    for (const auto& [name, content] : parts) {
        // The final 0 leaves ownership of the data with the caller. libzip reads it only in
        // zip_close, so the parts must live until then.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    zip_close(archive);
    std::string out;
    if (zip_source_open(buffer) == 0) {
        char chunk[4096];
        zip_int64_t n = 0;
        // A read returns 0 at the end and a negative number on an error; both end the loop.
        while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) {
            out.append(chunk, static_cast<std::size_t>(n));
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

TEST(FuzzCorpus, XlsxReaders) {
    test::TempDataDir dir;
    std::mt19937 random(19000101);
    // The committed seeds, whole and with their bytes mutated.
    for (const std::string& seed : seeds("xlsx")) {
        EXPECT_EQ(fuzz::xlsx_one_input(bytes(seed), seed.size()), 0);
        for (int i = 0; i < 40; ++i) {
            const std::string input = mutate(seed, random);
            EXPECT_EQ(fuzz::xlsx_one_input(bytes(input), input.size()), 0);
        }
    }
    // Mutated XML inside a well-formed archive, which reaches the parsers
    // that a damaged archive never gets to.
    const char* const ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const char* const rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    std::map<std::string, std::string> parts;
    // The relationships lead from the package to the workbook, and from there to the sheet, shared
    // strings and styles. These linking parts are never mutated, so the mutated ones stay
    // reachable.
    parts["_rels/.rels"] = std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                       "relationships\"><Relationship Id=\"rId1\" Type=\"") +
                           rel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    parts["xl/workbook.xml"] = std::string("<workbook ") + ns + " xmlns:r=\"" + rel +
                               "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    parts["xl/_rels/workbook.xml.rels"] =
        std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"rId1\" Type=\"") +
        rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
        "/sharedStrings\" Target=\"sharedStrings.xml\"/><Relationship Id=\"rId3\" Type=\"" + rel +
        "/styles\" Target=\"styles.xml\"/></Relationships>";
    // The cells cover shared and inline strings, a styled number, a formula with its stored value,
    // a boolean, an error and a very large number. Row 3 leaves out the cell references, so a
    // reader must work out the columns by position.
    const std::string sheet = std::string("<worksheet ") + ns +
                              "><dimension ref=\"A1:C3\"/><sheetData>"
                              "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                              "<c r=\"C1\" t=\"inlineStr\"><is><t>Qty</t></is></c></row>"
                              "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" s=\"1\"><v>45000.5</v></c>"
                              "<c r=\"C2\"><f>1+1</f><v>2</v></c></row>"
                              "<row r=\"3\"><c t=\"b\"><v>1</v></c><c t=\"e\"><v>#N/A</v></c><c><v>1e308</v></c>"
                              "</row></sheetData></worksheet>";
    // The entries are numbered from 0, as the sheet's cells refer to them: a plain text, one split
    // into two runs that join to "Price", and one with outer spaces and an _x0041_ escape.
    const std::string strings = std::string("<sst ") + ns +
                                "><si><t>Name</t></si><si><r><t>Pri</t></r><r><t>ce</t></r></si>"
                                "<si><t xml:space=\"preserve\"> Caf\u00E9 _x0041_ </t></si></sst>";
    // Cell B2 has s="1", which picks the second xf and through it format 164, so its 45000.5 is a
    // date with half a day.
    const std::string styles = std::string("<styleSheet ") + ns +
                               "><numFmts><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
                               "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";
    int runs = 0;
    for (int i = 0; i < 120; ++i) {
        auto mutated = parts;
        // Each round leaves one of the three parts whole and passes the other two through mutate:
        // round 0 keeps the sheet, round 1 the strings, round 2 the styles, then again from the
        // start.
        mutated["xl/worksheets/sheet1.xml"] = i % 3 == 0 ? sheet : mutate(sheet, random);
        mutated["xl/sharedStrings.xml"] = i % 3 == 1 ? strings : mutate(strings, random);
        mutated["xl/styles.xml"] = i % 3 == 2 ? styles : mutate(styles, random);
        const std::string input = zip_of(mutated);
        ASSERT_FALSE(input.empty());
        EXPECT_EQ(fuzz::xlsx_one_input(bytes(input), input.size()), 0);
        ++runs;
    }
    EXPECT_EQ(runs, 120);
}

} // namespace
