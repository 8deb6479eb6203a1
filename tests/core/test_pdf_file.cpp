// The PDF file itself: its structure read by our own parser, and what poppler
// draws and extracts from it for each kind of content the writer records.

#include "documents/image.h"
#include "documents/pdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pdf_reader.h"
#include "storage/clock.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace pdf = tallyrook::core::pdf;
namespace img = tallyrook::core::image;
namespace test = tallyrook::test;

namespace {

// Checks the cross-reference table the way a reader uses it: startxref points
// at "xref", every entry in use points at "N 0 obj" of its own number, and the
// trailer's /Size counts the entries. Returns the number of objects.
int check_xref(const std::string& bytes) {
    // Searches from the end, so the last startxref in the file counts, as it does for a PDF
    // reader. The early return below is needed because EXPECT_NE records a failure without
    // stopping, and the offset arithmetic that follows would then start from npos.
    const size_t mark = bytes.rfind("startxref");
    EXPECT_NE(mark, std::string::npos);
    if (mark == std::string::npos) {
        return 0;
    }
    // Skips the nine characters of "startxref"; strtoull passes over the line break before the
    // number by itself.
    const size_t xref = std::strtoull(bytes.c_str() + mark + 9, nullptr, 10);
    EXPECT_EQ(bytes.compare(xref, 5, "xref\n"), 0) << "startxref " << xref;
    const char* p = bytes.c_str() + xref + 5;
    char* end = nullptr;
    const long first = std::strtol(p, &end, 10);
    // Starts where the first number ended and moves end past the second. The header "0 12", for
    // example, gives first 0 and count 12, which stands for entries 0 to 11.
    const long count = std::strtol(end, &end, 10);
    EXPECT_EQ(first, 0);
    EXPECT_GT(count, 1);
    // The entries are addressed by fixed offsets from here on, so the line break after the header
    // has to be stepped over first, or each 20-byte slice would be shifted.
    while (*end == ' ' || *end == '\r' || *end == '\n') {
        ++end;
    }
    const size_t table = static_cast<size_t>(end - bytes.c_str());
    for (long i = 0; i < count; ++i) {
        // Each entry is exactly 20 bytes: offset, generation, type, end of line.
        const std::string entry = bytes.substr(table + static_cast<size_t>(i) * 20, 20);
        // The last two of the 20 bytes are the end of line, here a space and a newline; an entry
        // with a bare newline would be 19 bytes long and throw off all those after it.
        EXPECT_EQ(entry.size(), 20u);
        EXPECT_EQ(entry.substr(18), " \n") << "entry " << i;
        // Entry 0 is the head of the free list and belongs to no object, so its type is 'f' and
        // there is no offset to follow.
        if (i == 0) {
            EXPECT_EQ(entry[17], 'f');
            continue;
        }
        // Ten offset digits, a space, five generation digits and a space take up indexes 0 to 16,
        // which puts the type letter at 17.
        EXPECT_EQ(entry[17], 'n') << "entry " << i;
        // Parsing stops at the space after the ten digits, so the generation number does not run
        // into the offset. Leading zeros do no harm, since the base is given as 10.
        const size_t offset = std::strtoull(entry.c_str(), nullptr, 10);
        const std::string header = std::to_string(i) + " 0 obj";
        EXPECT_EQ(bytes.compare(offset, header.size(), header), 0)
            << "object " << i << " at " << offset << ": " << bytes.substr(offset, 20);
    }
    // The search starts right behind the last entry and must succeed at that very position: a
    // count smaller than the real number of entries would leave further entries in between and
    // fail here.
    const size_t trailer = bytes.find("trailer", table + static_cast<size_t>(count) * 20);
    EXPECT_EQ(trailer, table + static_cast<size_t>(count) * 20);
    EXPECT_NE(bytes.find("/Size " + std::to_string(count), trailer), std::string::npos);
    // Leaves out the free entry 0, which is counted in the table but is not an object.
    return static_cast<int>(count - 1);
}

// An image of w x h pixels in one colour.
img::Image solid(int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    img::Image picture;
    picture.width = w;
    picture.height = h;
    // The cast comes first so that the whole product is computed as size_t and not as int. A 4 x 3
    // image gets 48 bytes.
    picture.rgba.resize(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = r;
        picture.rgba[i + 1] = g;
        picture.rgba[i + 2] = b;
        picture.rgba[i + 3] = a;
    }
    return picture;
}

// Gives each test a temporary directory of its own, and a way to write a document there and go on
// with its path. Tests inspect the written file, not the document object, so what they see is what
// a reader of the PDF gets.
class PdfFileTest : public ::testing::Test {
protected:
    test::TempDataDir dir;
    // The font directory is set through a free function and outlives the document that used it.
    // Resetting it after each test keeps the helvetica case from leaving later tests without their
    // fonts.
    void TearDown() override { pdf::set_font_dir(std::nullopt); }

    fs::path write(pdf::PdfDocument& doc, const std::string& name) {
        const fs::path path = dir.path() / name;
        doc.output(path);
        return path;
    }
};

// ---------------------------------------------------------------- structure

struct StructureCase {
    const char* name;
    // True runs the case with a font directory that has no fonts in it, where the document is
    // expected to choose helvetica.
    bool core_font;
    // Called once the title is set and before the file is written; it adds its own pages.
    std::function<void(pdf::UnicodePDF&)> draw;
    int pages;
};

// Joins the fixture with the parameter, so that a case can use dir and write() as well as
// GetParam().
class PdfStructure : public PdfFileTest, public ::testing::WithParamInterface<StructureCase> {};

TEST_P(PdfStructure, CrossReferencePointsAtEveryObjectAndPopplerReadsItCleanly) {
    const StructureCase& c = GetParam();
    if (c.core_font) {
        // Has to come before the document is constructed, because its family is checked straight
        // after construction, before anything is drawn.
        pdf::set_font_dir(dir.path() / "no-fonts-here");
    }
    pdf::UnicodePDF doc;
    ASSERT_EQ(doc.family, c.core_font ? "helvetica" : "NotoSans");
    // Parentheses delimit a literal string in PDF and the backslash is its escape character, so a
    // title written without care for them would break the syntax or come back changed. It is read
    // back through pdfinfo further down.
    doc.set_title("Structure (with) \\ delimiters");
    c.draw(doc);
    const fs::path path = write(doc, "structure.pdf");
    const std::string bytes = test::read_file(path);
    // Searching backwards from position 0 can only match at the very start, so this is a test for
    // a prefix.
    ASSERT_EQ(bytes.rfind("%PDF-1.", 0), 0u);
    EXPECT_GT(check_xref(bytes), 4);
    EXPECT_EQ(bytes.substr(bytes.size() - 6), "%%EOF\n");

    // poppler reports every syntax problem on standard error.
    const auto info = test::run_program({"sh", "-c", "pdfinfo \"$0\" 2>&1 >/dev/null; pdftotext \"$0\" - 2>&1 "
                                                     ">/dev/null; pdftoppm -r 20 \"$0\" 2>&1 >/dev/null",
                                         path.string()});
    // Each command points standard error at the captured output before it throws its standard
    // output away, so info.out holds messages alone. The path is handed over as $0 and needs no
    // quoting inside the script. The status is that of pdftoppm, the last command; the first two
    // are judged by their messages.
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out, "");
    EXPECT_EQ(test::pdf_page_count(path), c.pages);
    EXPECT_EQ(test::pdf_info(path, "Title"), "Structure (with) \\ delimiters");
    test::expect_fonts_embedded(path);
}

// The last argument turns each case's name into the test's name, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Documents, PdfStructure,
    ::testing::Values(
        StructureCase{"latin_and_bengali", false,
                      [](pdf::UnicodePDF& doc) {
                          doc.add_page();
                          doc.set_font(doc.family, pdf::Style::Bold, 12);
                          doc.cell(0, 8, "Invoice পাঞ্জাবি", pdf::Align::Left, pdf::Next::LineStart);
                          doc.set_fill_color({200, 220, 240});
                          doc.rounded_rect(20, 40, 60, 20, 3, pdf::Paint::FillStroke);
                          doc.line(10, 70, 200, 70);
                      },
                      1},
        StructureCase{"helvetica_mode", true,
                      [](pdf::UnicodePDF& doc) {
                          doc.add_page();
                          doc.set_font(doc.family, pdf::Style::Regular, 10);
                          // The accented letters and the euro sign lie outside ASCII, so this mode
                          // has to encode them and cannot simply copy the UTF-8 bytes.
                          doc.cell(0, 8, "Crème brûlée €5.00", pdf::Align::Left, pdf::Next::LineStart);
                          doc.set_font(doc.family, pdf::Style::Bold, 10);
                          doc.cell(0, 8, "Total", pdf::Align::Left, pdf::Next::LineStart);
                      },
                      1},
        StructureCase{"image_alpha_and_rotation", false,
                      [](pdf::UnicodePDF& doc) {
                          doc.add_page();
                          // One image with partly transparent pixels and one fully opaque, so that
                          // both kinds go through the writer in the same file.
                          doc.image(solid(4, 3, 10, 20, 30, 128), 20, 20, 40, 30);
                          doc.image(solid(2, 2, 10, 20, 30, 255), 20, 60, 10, 10);
                          // The scopes need names: an unnamed one would end on its own line,
                          // before the text is drawn. They end in reverse order when the lambda
                          // returns, rotation first, which is before the document is written.
                          pdf::AlphaScope alpha(doc, 0.3);
                          pdf::RotationScope rotation(doc, 45, 105, 148);
                          doc.set_font(doc.family, pdf::Style::Bold, 60);
                          doc.text(60, 148, "VOID", true);
                      },
                      1},
        StructureCase{"many_pages", false,
                      [](pdf::UnicodePDF& doc) {
                          doc.set_font(doc.family, pdf::Style::Regular, 10);
                          doc.add_page();
                          // 120 lines of 6 mm take 720 mm. Two pages of 297 mm hold less than that
                          // even without margins, so cell() has to start new pages by itself, and
                          // three are expected.
                          for (int i = 0; i < 120; ++i) {
                              doc.cell(0, 6, "line " + std::to_string(i), pdf::Align::Left,
                                       pdf::Next::LineStart);
                          }
                      },
                      3}),
    [](const ::testing::TestParamInfo<StructureCase>& info) { return std::string(info.param.name); });

TEST_F(PdfFileTest, SameDocumentAtTheSameMomentGivesTheSameBytes) {
    // pdfinfo prints dates in local time, so the zone is fixed for the text compared at the end of
    // the test.
    test::ScopedEnv tz("TZ", "UTC");
    std::tm utc{};
    // tm counts years from 1900 and months from 0, so month 4 is May. timegm reads the fields as
    // UTC whatever the local zone is.
    utc.tm_year = 2026 - 1900;
    utc.tm_mon = 4;
    utc.tm_mday = 24;
    utc.tm_hour = 9;
    utc.tm_min = 15;
    utc.tm_sec = 7;
    tallyrook::core::clock::FixedClock fixed(tallyrook::core::clock::TimePoint::clock::from_time_t(timegm(&utc)));
    // Builds the whole document anew on each call, so that equal bytes show that nothing left over
    // from the first run changes the second. The files have different names, which therefore must
    // not show in the content either.
    const auto bytes = [&](const std::string& name) {
        pdf::UnicodePDF doc;
        doc.set_title("Twice");
        doc.add_page();
        doc.set_font(doc.family, pdf::Style::Regular, 10);
        doc.cell(0, 8, "রহিম উদ্দিন 42", pdf::Align::Left, pdf::Next::LineStart);
        doc.image(solid(3, 3, 200, 0, 0, 90), 20, 20, 10, 10);
        return test::read_file(write(doc, name));
    };
    const std::string first = bytes("a.pdf");
    EXPECT_EQ(first, bytes("b.pdf"));
    EXPECT_EQ(test::pdf_info(dir.path() / "a.pdf", "CreationDate"), "Sun May 24 09:15:07 2026 UTC");
}

// ---------------------------------------------------------------- text

struct TextCase {
    const char* name;
    std::string text;
    bool stamp; // drawn diagonally as one word
    std::string expected;
};

// Draws one text per case and compares what pdftotext gives back, either as a plain cell or as a
// large rotated stamp.
class PdfTextBack : public PdfFileTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(PdfTextBack, ExtractedTextIsExactlyWhatWasDrawn) {
    const TextCase& c = GetParam();
    pdf::UnicodePDF doc;
    // Stops here if the document fell back to helvetica, since the cases include Bengali text.
    ASSERT_EQ(doc.family, "NotoSans");
    doc.add_page();
    doc.set_font(doc.family, pdf::Style::Regular, c.stamp ? 60 : 12);
    if (c.stamp) {
        pdf::RotationScope rotation(doc, 45, 105, 148);
        // Moves the start left by half the width, so the middle of the word sits at the x of the
        // rotation centre: a word 60 mm wide starts at 75. The width depends on the current font,
        // so set_font has to come first.
        doc.text(105 - doc.string_width(c.text) / 2, 148, c.text, true);
    } else {
        doc.cell(0, 10, c.text, pdf::Align::Left, pdf::Next::LineStart);
    }
    const fs::path path = write(doc, "text.pdf");
    std::string extracted = test::pdf_text(path);
    // pdftotext ends its output with line breaks and a form feed for the page. Only the end is
    // trimmed, so a stray break before or inside the text still fails the comparison.
    while (!extracted.empty() && (extracted.back() == '\n' || extracted.back() == '\f')) {
        extracted.pop_back();
    }
    EXPECT_EQ(extracted, c.expected);
}

// The Latin case is full of letter runs that fonts like to join (ffi, ff, fi, ffl); they must come
// back as separate letters. The Bengali cases do the same for conjuncts and for vowel signs that
// are drawn in another order than they are stored.
INSTANTIATE_TEST_SUITE_P(
    Scripts, PdfTextBack,
    ::testing::Values(
        TextCase{"latin", "Office coffee, fine waffles & 42 (fl.)", false,
                 "Office coffee, fine waffles & 42 (fl.)"},
        TextCase{"accents_and_signs", "Crème brûlée — €5 ₹7 ৳9", false, "Crème brûlée — €5 ₹7 ৳9"},
        TextCase{"bengali_conjuncts", "স্ত্রী ক্ষমা জ্ঞান র্ক সৌন্দর্য্য", false, "স্ত্রী ক্ষমা জ্ঞান র্ক সৌন্দর্য্য"},
        TextCase{"mixed", "রহিম উদ্দিন (Rahim Uddin)", false, "রহিম উদ্দিন (Rahim Uddin)"},
        TextCase{"stamp_latin", "VOID", true, "VOID"},
        TextCase{"stamp_bengali", "বাতিল", true, "বাতিল"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// Texts drawn one after another share a text object, each new line written as
// a move from the last; each must land where it was drawn, exactly where a
// text object of its own puts it.
TEST_F(PdfFileTest, TextMovedToANewLineLandsWhereItWasDrawn) {
    struct Spot {
        double x;
        double baseline;
        std::string word;
    };
    // The moves go both ways on each axis, and several coordinates carry more decimals than a
    // writer may keep. As each move starts from the last position, rounding errors could add up
    // along the list. The words all differ, so a word's text is enough to find its spot again.
    const std::vector<Spot> spots = {{20, 30, "alpha"},        {61.2345, 47.6789, "beta"},
                                     {15.0004, 38.5, "gamma"}, {140.9996, 250.0005, "delta"},
                                     {30, 12.25, "epsilon"},   {30.0006, 280, "zeta"}};
    const auto words = [&](bool separate) {
        pdf::UnicodePDF doc;
        doc.add_page();
        doc.set_font(doc.family, pdf::Style::Regular, 11);
        for (const Spot& spot : spots) {
            doc.text(spot.x, spot.baseline, spot.word);
            if (separate) {
                doc.line(0, 0, 0.1, 0); // ends the text object
            }
        }
        return test::pdf_words(write(doc, separate ? "separate.pdf" : "together.pdf"));
    };
    const auto together = words(false);
    const auto separate = words(true);
    ASSERT_EQ(together.size(), spots.size());
    ASSERT_EQ(separate.size(), spots.size());
    const auto find = [](const std::vector<test::Word>& all, const std::string& text) {
        return *std::find_if(all.begin(), all.end(), [&](const test::Word& w) { return w.text == text; });
    };
    for (const Spot& spot : spots) {
        SCOPED_TRACE(spot.word);
        const test::Word moved = find(together, spot.word);
        const test::Word own = find(separate, spot.word);
        // Spots are in millimetres and poppler reports points, 72 to an inch of 25.4 mm: x = 20
        // becomes about 56.69.
        EXPECT_NEAR(moved.x_min, spot.x * 72.0 / 25.4, 0.01);
        EXPECT_NEAR(moved.x_min, own.x_min, 1e-3);
        // The spot gives a baseline while y_min is the top of the word's box, which also depends
        // on the font, so heights are compared between the two files and not with the spot itself.
        EXPECT_NEAR(moved.y_min, own.y_min, 1e-3);
    }
}

// One glyph may stand for different letters in different places (a space and
// a tab drawn alike, or the same shape in two words): the reader must still get
// each place's own text, not the first one's.
TEST_F(PdfFileTest, GlyphReusedForOtherLettersStillReadsBackRight) {
    pdf::UnicodePDF doc;
    doc.add_page();
    doc.set_font(doc.family, pdf::Style::Regular, 12);
    // "fi" is usually one ligature glyph; the word "fix" and the letters "f i"
    // apart use other glyphs; repeated after a Bengali word in the same font chain.
    const std::vector<std::string> lines = {"fi fix f i", "কিংবা fi কিংবা"};
    for (const auto& line : lines) {
        doc.cell(0, 10, line, pdf::Align::Left, pdf::Next::LineStart);
    }
    // Comparing the whole list also checks the number of lines and their order.
    EXPECT_EQ(test::text_lines(test::pdf_text(write(doc, "reuse.pdf"))), lines);
}

// Letters a font lacks are all drawn with its one missing-glyph shape: in
// plain text, each place must still read back as its own letter.
TEST_F(PdfFileTest, MissingGlyphDrawnForSeveralLettersReadsBackAsEach) {
    // The plain PdfDocument is used so that the Bengali face is the one font present, with no
    // fallback set that could supply the Latin letters.
    pdf::PdfDocument doc;
    doc.add_font("bengali", pdf::Style::Regular, pdf::font_dir() / pdf::BENGALI_REGULAR_FILE);
    doc.add_page();
    doc.set_font("bengali", pdf::Style::Regular, 12);
    // The letters alternate, so the shared shape has to change its meaning within a word, and the
    // second line begins with the letter that came second in the first.
    const std::vector<std::string> lines = {"QxQ xQ", "xx"};
    for (const auto& line : lines) {
        doc.cell(0, 10, line, pdf::Align::Left, pdf::Next::LineStart);
    }
    EXPECT_EQ(test::text_lines(test::pdf_text(write(doc, "missing.pdf"))), lines);
}

// ---------------------------------------------------------------- fonts

TEST_F(PdfFileTest, OnlyFontsThatDrewSomethingAreEmbedded) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> fonts;
    };
    const std::vector<Case> cases = {
        {"latin", "Only Latin here", {"NotoSans-Regular"}},
        {"bengali", "বাংলা", {"NotoSansBengali-Regular"}},
        {"both", "Total ৳5", {"NotoSans-Regular", "NotoSansBengali-Regular"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::UnicodePDF doc; // four fonts added, two families
        doc.add_page();
        // Selecting a font must not be enough to embed it: the bold face appears in none of the
        // expected lists.
        doc.set_font(doc.family, pdf::Style::Bold, 12); // set, never drawn with
        doc.set_font(doc.family, pdf::Style::Regular, 12);
        doc.cell(0, 10, c.text, pdf::Align::Left, pdf::Next::LineStart);
        std::vector<std::string> names;
        for (const auto& row : test::pdf_font_rows(write(doc, std::string(c.name) + ".pdf"))) {
            // The font name is the first column of the row, ending at the first space.
            const std::string name = row.substr(0, row.find(' '));
            // Drops the tag in front of a subset font's name, as in "ABCDEF+NotoSans-Regular".
            // Without a plus sign find() gives npos, and npos + 1 wraps to 0, so the name is kept
            // whole.
            names.push_back(name.substr(name.find('+') + 1));
        }
        // The order of the rows does not matter to the test, so the names are sorted; the expected
        // lists must be written in sorted order too.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.fonts);
    }
}

// Mixed-script texts are kept split and shaped from one document to the next;
// a document whose fallback font differs must still get its own fonts.
TEST_F(PdfFileTest, SameTextInAnotherFontChainUsesThatChainsFonts) {
    const std::string text = "Total \u09F3 \u09AC\u09BE\u0982\u09B2\u09BE";
    // Takes the base class by reference, so the ready-made UnicodePDF and the hand-built
    // PdfDocument go through the same steps.
    const auto embedded = [&](pdf::PdfDocument& doc, const std::string& family, const std::string& name) {
        doc.add_page();
        doc.set_font(family, pdf::Style::Regular, 12);
        doc.cell(0, 10, text, pdf::Align::Left, pdf::Next::LineStart);
        std::vector<std::string> names;
        for (const auto& row : test::pdf_font_rows(write(doc, name))) {
            const std::string font = row.substr(0, row.find(' '));
            names.push_back(font.substr(font.find('+') + 1));
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> regular = {"NotoSans-Regular", "NotoSansBengali-Regular"};
    // The order of the three documents matters: this one has the text split and shaped with the
    // regular Bengali face before a different chain asks for the same text.
    pdf::UnicodePDF first;
    EXPECT_EQ(embedded(first, first.family, "first.pdf"), regular);

    // The same main font, with only the bold Bengali face to fall back on.
    pdf::PdfDocument other;
    other.add_font("latin", pdf::Style::Regular, pdf::font_dir() / pdf::FONT_REGULAR_FILE);
    // The text is drawn in the regular style but the fallback family has just a bold face, so a
    // result reused from the first document would show up as NotoSansBengali-Regular.
    other.add_font("bengali", pdf::Style::Bold, pdf::font_dir() / pdf::BENGALI_BOLD_FILE);
    other.set_fallback_fonts({"bengali"});
    EXPECT_EQ(embedded(other, "latin", "other.pdf"),
              (std::vector<std::string>{"NotoSans-Regular", "NotoSansBengali-Bold"}));

    // Goes back to the first chain, to show that the second document's result has not taken the
    // place of the first one's.
    pdf::UnicodePDF again;
    EXPECT_EQ(embedded(again, again.family, "again.pdf"), regular);
}

// ---------------------------------------------------------------- images

TEST_F(PdfFileTest, ImageAlphaBlendsWithWhatLiesBeneath) {
    struct Case {
        const char* name;
        std::uint8_t alpha;     // of every pixel
        double opacity;         // set on the document
        int expected_green;     // over a white page, of a pure blue image
    };
    // Blue (0, 0, 255) over white keeps green at 255 * (1 - coverage).
    const std::vector<Case> cases = {
        {"opaque", 255, 1.0, 0},
        {"half_transparent_pixels", 128, 1.0, 127},
        {"opaque_pixels_drawn_at_half_opacity", 255, 0.5, 127},
        {"invisible_pixels", 0, 1.0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pdf::UnicodePDF doc;
        doc.add_page();
        {
            // The scope closes before the document is written. Pixel alpha and document opacity
            // each give the coverage in turn: alpha 128 leaves green at 255 * (1 - 128 / 255) =
            // 127, and opacity 0.5 leaves about the same.
            pdf::AlphaScope alpha(doc, c.opacity);
            doc.image(solid(8, 8, 0, 0, 255, c.alpha), 50, 50, 100, 100);
        }
        const fs::path path = write(doc, std::string(c.name) + ".pdf");
        const int dpi = 20;
        const auto page = test::render_page(path, 1, dpi);
        const auto at = [&](double mm) { return static_cast<int>(mm * test::px_per_mm(dpi)); };
        // The image covers 50 to 150 mm on both axes, so this samples its middle, far from edges
        // that the low resolution would blur. The point at 30 mm lies outside it and must stay
        // white.
        const std::uint8_t* centre = page.pixel(at(100), at(100));
        // Index 1 is green. The tolerance of 6 leaves room for rounding in the writer and in the
        // renderer.
        EXPECT_NEAR(centre[1], c.expected_green, 6);
        EXPECT_GE(centre[2], 250); // blue at every coverage over white
        const std::uint8_t* outside = page.pixel(at(30), at(30));
        EXPECT_EQ(outside[1], 255);
    }
}

TEST_F(PdfFileTest, ImageRowsRunTopToBottom) {
    // Top half red, bottom half green: a flipped image would swap them.
    img::Image picture = solid(4, 4, 255, 0, 0, 255);
    // Rewrites red and green in rows 2 and 3; blue 0 and alpha 255 stay as solid() set them.
    for (int y = 2; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint8_t* px = picture.pixel(x, y);
            px[0] = 0;
            px[1] = 200;
        }
    }
    pdf::UnicodePDF doc;
    doc.add_page();
    doc.image(picture, 40, 40, 80, 80);
    const int dpi = 20;
    const auto page = test::render_page(write(doc, "rows.pdf"), 1, dpi);
    const auto at = [&](double mm) { return static_cast<int>(mm * test::px_per_mm(dpi)); };
    // The image spans 40 to 120 mm, so its halves meet at 80. The samples at 50 and 110 each lie
    // 30 mm from that line, where smoothing between the two colours in the scaled image is least
    // likely to reach.
    EXPECT_GT(page.pixel(at(80), at(50))[0], 200);
    EXPECT_LT(page.pixel(at(80), at(50))[1], 50);
    EXPECT_LT(page.pixel(at(80), at(110))[0], 50);
    EXPECT_GT(page.pixel(at(80), at(110))[1], 150);
}

// ---------------------------------------------------------------- pages

TEST_F(PdfFileTest, EachPageKeepsItsOwnOrientation) {
    // Covers a change in each direction as well as two landscape pages in a row, so a size carried
    // over from the page before would be noticed.
    const std::vector<pdf::Orientation> order = {pdf::Orientation::Portrait, pdf::Orientation::Landscape,
                                                 pdf::Orientation::Landscape, pdf::Orientation::Portrait};
    pdf::UnicodePDF doc;
    // Set before there is a page, so the font has to carry over to each page added below.
    doc.set_font(doc.family, pdf::Style::Regular, 10);
    for (size_t i = 0; i < order.size(); ++i) {
        doc.add_page(order[i]);
        // Near the far corner: text outside a wrongly sized page would be lost.
        doc.text(doc.page_width() - 40, doc.page_height() - 15, "page " + std::to_string(i + 1));
    }
    const fs::path path = write(doc, "orientations.pdf");
    const std::string sizes =
        test::run_program({"pdfinfo", "-f", "1", "-l", "4", path.string()}).out;
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // A4 in points: 210 mm * 72 / 25.4 = 595.276 and 297 mm gives 841.89.
        const std::string expected = order[i] == pdf::Orientation::Portrait ? "595.276 x 841.89" : "841.89 x 595.276";
        // pdfinfo pads the page number to four places, so the spaces in this label fit
        // single-digit pages only.
        const std::string label = "Page    " + std::to_string(i + 1) + " size:  " + expected;
        EXPECT_NE(sizes.find(label), std::string::npos) << sizes;
    }
    const auto pages = test::pdf_pages_text(path);
    ASSERT_EQ(pages.size(), order.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        // Each page must hold its own label and nothing else, so text that landed on a
        // neighbouring page fails as well.
        EXPECT_EQ(test::text_lines(pages[i]), std::vector<std::string>{"page " + std::to_string(i + 1)});
    }
}

} // namespace
