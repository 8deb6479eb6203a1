/*
 * Checks the PDF writer by reading its documents back: text and font lists are extracted from the
 * written file, pages are rendered to pixels, and the cursor is compared with heights worked out
 * by hand. Lengths are in millimetres on an A4 page with margins of 18 at the sides, 16 at the top
 * and 20 at the bottom, so rows may reach down to 277. Tests of wrapping and caching compare a
 * reused document with a fresh one. The degraded tests swap the font folder, which is shared by
 * the process and must be reset after each test.
 */
#include "documents/pdf.h"
#include "documents/pdf_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pdf_reader.h"
#include "storage/applog.h"
#include "storage/clock.h"
#include "storage/text.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace pdf = tallyrook::core::pdf;
namespace applog = tallyrook::core::applog;
namespace clk = tallyrook::core::clock;
namespace text = tallyrook::core::text;
using tallyrook::test::lines_with;
using tallyrook::test::pdf_fonts;
using tallyrook::test::pdf_page_count;
using tallyrook::test::pdf_pages_text;
using tallyrook::test::pdf_text;
using tallyrook::test::ScopedEnv;
using tallyrook::test::TempDataDir;

namespace {

// Two words with one space between them, made of three and two letter clusters. Tests below rely
// on both facts, when they split the text at its space and when they count one "?" per cluster.
const std::string BENGALI_NAME = "পাঞ্জাবি কুর্তা";

// The lines a reader extracts, trimmed, blank ones left out, runs of spaces
// closed up (see squeeze_spaces).
std::vector<std::string> trimmed_lines(const std::string& text_out) {
    return tallyrook::test::text_lines(text_out);
}

// Encodes one character in up to three bytes, so c must stay below U+10000. For U+20AC the
// three-byte branch gives E2 82 AC: the top four bits, then two groups of six.
std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

class PdfTest : public ::testing::Test {
protected:
    TempDataDir dir;
    // The font folder is a setting of the whole process, so one left behind by a test would change
    // the fonts of the next.
    void TearDown() override { pdf::set_font_dir(std::nullopt); }

    // Writes the document and gives its path. This finishes the document, and a second output
    // throws, so call it once per document; a test that writes several into dir passes different
    // names.
    fs::path write(pdf::PdfDocument& doc, const std::string& name = "out.pdf") {
        const fs::path path = dir.path() / name;
        doc.output(path);
        return path;
    }

    // Header 5 + 3 high; rows 1 line each (5 + 3) with the default sizes.
    static std::vector<std::vector<pdf::TableCell>> short_rows(int count) {
        std::vector<std::vector<pdf::TableCell>> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back({pdf::TableCell("row " + std::to_string(i)), pdf::TableCell(i)});
        }
        return rows;
    }
};

// ---------------------------------------------------------------- text round trip

TEST_F(PdfTest, ShapedTextComesBackAsTheSameUnicode) {
    const std::vector<std::string> samples = {
        BENGALI_NAME,
        "৳1,250.00",
        "প্রিন্ট শাড়ি কিনুন",
        "স্ত্রী ক্ষমা জ্ঞান র্ক কিংবা সৌন্দর্য্য",
        "রহিম উদ্দিন (Rahim Uddin)",
        "Cotton Saree — প্রিন্ট ৳550.00",
        "Crème brûlée ₹ € £ ¥ $",
    };
    pdf::UnicodePDF doc;
    // Stops at once if the bundled fonts did not load: in Helvetica the Bengali samples would come
    // back as question marks, and each comparison would fail for that one reason.
    ASSERT_EQ(doc.family, "NotoSans");
    doc.add_page();
    for (const auto& sample : samples) {
        doc.set_font(doc.family, pdf::Style::Regular, 12);
        // Next::LineStart puts each sample on a line of its own, which lets the extracted lines be
        // compared with the list one to one.
        doc.cell(0, 10, sample, pdf::Align::Left, pdf::Next::LineStart);
    }
    const fs::path path = write(doc);
    for (bool layout : {false, true}) {
        SCOPED_TRACE(layout ? "-layout" : "plain");
        EXPECT_EQ(trimmed_lines(pdf_text(path, layout)), samples);
    }
}

// A translucent mark drawn first (an invoice stamp) must stay visible under a
// shaded box drawn over it once fills multiply; without that the box covers it.
TEST_F(PdfTest, MultipliedFillsLetWhatLiesBeneathShowThrough) {
    struct Case {
        bool multiply;
        bool mark_visible;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.multiply ? "multiply" : "cover");
        pdf::UnicodePDF doc;
        doc.add_page();
        {
            // The scope ends before the box is drawn, so only the mark is translucent and the box
            // has its full colour.
            pdf::AlphaScope alpha(doc, 0.22);
            doc.set_fill_color({220, 38, 38});
            doc.rect(40, 40, 120, 120, pdf::Paint::Fill);
        }
        doc.set_multiply_fills(c.multiply);
        const pdf::Rgb shade{238, 243, 251};
        doc.set_fill_color(shade);
        // The box spans 70 to 130 inside the mark's 40 to 160. The point at 100 therefore lies in
        // both, and the point at 50 in the mark alone.
        doc.rect(70, 70, 60, 60, pdf::Paint::Fill);
        const fs::path path = write(doc, c.multiply ? "multiply.pdf" : "cover.pdf");

        const int dpi = 30;
        const auto page = tallyrook::test::render_page(path, 1, dpi);
        const auto at = [&](double mm) { return static_cast<int>(mm * tallyrook::test::px_per_mm(dpi)); };
        const std::uint8_t* centre = page.pixel(at(100), at(100));
        // Green tells the two apart: the mark at 0.22 over white gives about 0.22 x 38 + 0.78 x
        // 255 = 207, well below the limit of 225.
        const std::uint8_t* beside = page.pixel(at(50), at(50));
        // Beside the box the mark is a light red in either case.
        EXPECT_LT(beside[1], 225);
        if (c.mark_visible) {
            // Multiplied, the box's green of 243 over the mark's 207 gives about 207 x 243 / 255 =
            // 197, under the limit of 218. A covering box keeps its own 243.
            EXPECT_LT(centre[1], shade.g - 25) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
        } else {
            EXPECT_NEAR(centre[1], shade.g, 2);
        }
    }
}

TEST_F(PdfTest, FontsAreEmbeddedSubsetsWithUnicodeMaps) {
    pdf::UnicodePDF doc;
    doc.add_page();
    doc.set_font(doc.family, pdf::Style::Regular, 10);
    doc.cell(0, 6, "Total ৳550.00 " + BENGALI_NAME, pdf::Align::Left, pdf::Next::LineStart);
    doc.set_font(doc.family, pdf::Style::Bold, 10);
    doc.cell(0, 6, "Bold " + BENGALI_NAME, pdf::Align::Left, pdf::Next::LineStart);
    const std::string fonts = pdf_fonts(write(doc));

    std::vector<std::string> names;
    for (const auto& line : tallyrook::test::split_lines(fonts)) {
        // Skips the listing's heading, the row of dashes under it and lines too short to hold a
        // tagged font name.
        if (line.size() < 6 || line.rfind("name", 0) == 0 || line[0] == '-') {
            continue;
        }
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        // Cuts off the subset tag, so ABCDEF+NotoSans-Bold becomes NotoSans-Bold. Without a "+",
        // find gives npos, npos + 1 wraps to 0 and the whole name is kept; the check below then
        // reports it.
        names.push_back(name.substr(name.find('+') + 1));
        // A subset's name carries a six-letter tag; emb, sub and uni must all be "yes".
        EXPECT_EQ(name.find('+'), 6u) << line;
        EXPECT_TRUE(contains(line, "yes yes yes")) << line;
    }
    // Sorted so that the order in which the fonts were written to the document does not matter.
    std::sort(names.begin(), names.end());
    // Both lines mix Latin and Bengali, one in regular and one in bold, which takes exactly four
    // fonts, each listed once.
    EXPECT_EQ(names, (std::vector<std::string>{"NotoSans-Bold", "NotoSans-Regular", "NotoSansBengali-Bold",
                                               "NotoSansBengali-Regular"}));
}

TEST_F(PdfTest, BrokenUtf8AndControlCharactersDoNotSpoilTheDocument) {
    pdf::UnicodePDF doc;
    doc.add_page();
    doc.set_font(doc.family, pdf::Style::Regular, 10);
    doc.cell(0, 6, std::string("bad \xff\xfe byte\tand\x01 tab"), pdf::Align::Left, pdf::Next::LineStart);
    doc.cell(0, 6, "still here", pdf::Align::Left, pdf::Next::LineStart);
    const auto lines = trimmed_lines(pdf_text(write(doc)));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(contains(lines[0], "bad ")) << lines[0];
    // The tab has become a space and the \x01 has gone without leaving one. What the two broken
    // bytes turn into is left open here.
    EXPECT_TRUE(contains(lines[0], "byte and tab")) << lines[0];
    EXPECT_EQ(lines[1], "still here");
}

// Bengali is drawn as it is, while a control character or a broken byte inside
// it is still cleaned, whether the text is wrapped or drawn on one line; a
// replacement character written as such stays.
TEST_F(PdfTest, BengaliWithControlsOrBrokenBytesIsCleanedAndWellFormedBengaliIsKept) {
    const std::string word = "\u09AA\u09BE\u099E\u09CD\u099C\u09BE\u09AC\u09BF"; // পাঞ্জাবি
    pdf::UnicodePDF doc;
    doc.add_page();
    doc.set_font(doc.family, pdf::Style::Regular, 12);
    // The control character goes out without a trace, so the two words are expected to touch.
    doc.cell(0, 10, word + "\x01" + word, pdf::Align::Left, pdf::Next::LineStart);
    // The same cleaning on the wrapping path: \x02 is dropped, its following space stays, and the
    // tab becomes a space. At a width of 150 the three words must still share one line.
    doc.multi_cell(150, 10, word + "\x02 " + word + "\t" + word);
    doc.cell(0, 10, word + " \xFF " + word, pdf::Align::Left, pdf::Next::LineStart);
    // EF BF BD is the replacement character itself in valid UTF-8. It reads back just like the
    // lone FF above, which is replaced by one such character.
    doc.cell(0, 10, word + " \xEF\xBF\xBD " + word, pdf::Align::Left, pdf::Next::LineStart);
    const auto lines = trimmed_lines(pdf_text(write(doc)));
    EXPECT_EQ(lines, (std::vector<std::string>{word + word, word + " " + word + " " + word, word + " \uFFFD " + word,
                                               word + " \uFFFD " + word}));
}

// ---------------------------------------------------------------- word wrap

TEST_F(PdfTest, WordWrapKeepsLineBreaksAndNeverCutsALetterApart) {
    pdf::UnicodePDF doc;
    doc.set_font(doc.family, pdf::Style::Regular, 10);

    // Empty text gives one empty line and not an empty list, so it still takes up a line's height.
    EXPECT_EQ(doc.split_lines("", 50), std::vector<std::string>{""});
    EXPECT_EQ(doc.split_lines("one\n\ntwo", 50), (std::vector<std::string>{"one", "", "two"}));
    const double two_words = doc.string_width("alpha beta");
    // The 0.01 keeps rounding in the sum of the widths from pushing "beta" down. The space at the
    // break belongs to neither line.
    EXPECT_EQ(doc.split_lines("alpha beta gamma", two_words + 0.01),
              (std::vector<std::string>{"alpha beta", "gamma"}));

    // A Bengali word far wider than the line is cut only between clusters.
    const std::string word = "স্ত্রীক্ষমাজ্ঞানর্কপাঞ্জাবিকুর্তা";
    const auto lines = doc.split_lines(word, 8.0);
    ASSERT_GT(lines.size(), 1u);
    std::string joined;
    std::vector<size_t> ends;
    for (const auto& line : lines) {
        joined += line;
        // The byte offset in the whole word at which this line ends.
        ends.push_back(joined.size());
    }
    // Joining the pieces gives the word back byte for byte, so no hyphen was put in and no letter
    // was lost.
    EXPECT_EQ(joined, word);
    std::vector<size_t> boundaries;
    size_t offset = 0;
    for (const auto& cluster : text::clusters(word)) {
        offset += cluster.size();
        boundaries.push_back(offset);
    }
    // Each line must end where a cluster ends. A cut inside one, such as between a consonant and
    // its vowel sign, would give an offset that is missing from boundaries.
    for (size_t end : ends) {
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), end), boundaries.end()) << end;
    }
}

// A document wraps each text once per font, size and width and reuses the
// lines; asked again in another order, it must still answer for the font and
// width of each request, as a document that never wrapped anything does.
TEST_F(PdfTest, WrappedLinesFollowTheFontAndWidthOfEachRequest) {
    const std::string text = "Hand-woven cotton saree with printed border পাঞ্জাবি কুর্তা and matching blouse piece";
    struct Request {
        pdf::Style style;
        double size;
        double width;
    };
    // The second, third and fourth requests each differ from the first in one thing only: size,
    // style, then width. An answer kept without regard to one of them would be given out wrongly
    // here.
    const std::vector<Request> requests = {
        {pdf::Style::Regular, 9, 60}, {pdf::Style::Regular, 14, 60}, {pdf::Style::Bold, 9, 60},
        {pdf::Style::Regular, 9, 30}, {pdf::Style::Bold, 14, 30},
    };
    // Answers from a new document each time, which has no earlier lines to reuse and so serves as
    // the reference.
    const auto fresh = [&](const Request& r) {
        pdf::UnicodePDF doc;
        doc.set_font(doc.family, r.style, r.size);
        return doc.split_lines(text, r.width);
    };
    std::vector<std::vector<std::string>> expected;
    for (const auto& r : requests) {
        expected.push_back(fresh(r));
    }
    // The requests really differ, so a reused answer would show.
    EXPECT_NE(expected[0], expected[1]);
    EXPECT_NE(expected[0], expected[3]);

    pdf::UnicodePDF doc;
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < requests.size(); ++k) {
            // The first pass asks in order and the second backwards, from request 4 to request 0.
            // By then each request has been answered once, and the one before it is usually for
            // another font or width.
            const size_t i = pass == 0 ? k : requests.size() - 1 - k;
            SCOPED_TRACE("pass " + std::to_string(pass) + ", request " + std::to_string(i));
            doc.set_font(doc.family, requests[i].style, requests[i].size);
            EXPECT_EQ(doc.split_lines(text, requests[i].width), expected[i]);
        }
    }
}

// A table prepares each cell once for sizing its row and drawing it. Whatever
// the width, the cell must come out as the word wrap makes it, and a text the
// wrap keeps whole must be drawn exactly as multi_cell draws it.
TEST_F(PdfTest, PreparedCellIsWhatTheWordWrapMakesOfIt) {
    // The draws at the end are compared byte for byte, so a time written into the output must not
    // change between them.
    tallyrook::core::clock::FixedClock fixed(tallyrook::core::clock::TimePoint{});
    const std::vector<std::string> texts = {"Rice",
                                            "Basmati Rice Premium 1 kg",
                                            "two  spaces   inside",
                                            " leading space",
                                            "trailing space ",
                                            "tab\there",
                                            "line\nbreak",
                                            BENGALI_NAME,
                                            "রহিম উদ্দিন (Rahim Uddin) ৳1,250.00",
                                            ""};
    for (const pdf::Style style : {pdf::Style::Regular, pdf::Style::Bold}) {
        pdf::UnicodePDF doc;
        doc.set_font(doc.family, style, 9);
        for (const std::string& text : texts) {
            SCOPED_TRACE(text);
            // The width at which the wrap first keeps every word on one line,
            // summed as it sums them.
            double whole = 0.0;
            bool first = true;
            // Adds up the words and the spaces between them, but not those before the first word
            // or after the last. "two  spaces   inside" gives two + 2 spaces + spaces + 3 spaces +
            // inside. The order of the additions matters, because floating-point sums can differ
            // in their last bits and the widths below test the exact limit.
            for (size_t pos = 0; pos < text.size();) {
                size_t spaces = 0;
                while (pos < text.size() && text[pos] == ' ') {
                    ++pos;
                    ++spaces;
                }
                const size_t end = std::min(text.find(' ', pos), text.size());
                if (end > pos) {
                    const double word = doc.string_width(text.substr(pos, end - pos));
                    whole = first ? word : whole + static_cast<double>(spaces) * doc.string_width(" ") + word;
                    first = false;
                }
                pos = end;
            }
            // The exact limit, a hair to each side of it and a roomy width, followed by a sweep in
            // steps of 0.37 from 0.5 up to 5 past the limit. For the empty text the limit is 0, so
            // one of these widths is even slightly negative.
            std::vector<double> widths = {whole, whole - 1e-6, whole + 1e-12, whole + 1.0};
            for (double w = 0.5; w < whole + 5.0; w += 0.37) {
                widths.push_back(w);
            }
            for (const double w : widths) {
                SCOPED_TRACE(w);
                const auto cell = doc.prepare_cell(text, w);
                const auto lines = doc.split_lines(text, w);
                // An empty text has no lines to draw and is not whole, yet it counts as one line,
                // so its row keeps the height of a line.
                if (text.empty()) {
                    EXPECT_FALSE(cell.whole);
                    EXPECT_TRUE(cell.lines.empty());
                    EXPECT_EQ(cell.line_count(), 1u);
                } else if (cell.whole) {
                    // A whole cell stands for a single line equal to the text, so the wrap must
                    // give that very text back unchanged.
                    EXPECT_EQ(lines, std::vector<std::string>{text});
                } else {
                    EXPECT_EQ(cell.lines, lines);
                    EXPECT_EQ(cell.line_count(), lines.size());
                }
            }
            // Texts the wrap leaves as they are take the prepared path.
            const bool plain = !text.empty() && text.front() != ' ' && text.back() != ' ' &&
                               text.find_first_of("\t\n") == std::string::npos;
            // Spaces at either end, tabs and line breaks rule out the whole path at any width,
            // because the wrap changes such texts. Runs of spaces inside a text do not.
            EXPECT_EQ(static_cast<bool>(doc.prepare_cell(text, whole).whole), plain);
            EXPECT_EQ(static_cast<bool>(doc.prepare_cell(text, whole + 1.0).whole), plain);
            if (plain) {
                // One millionth under the limit must already break the text, which shows that the
                // limit is sharp and not rounded.
                EXPECT_FALSE(doc.prepare_cell(text, whole - 1e-6).whole);
            }
        }

        // Drawn, prepared cells give the very bytes multi_cell gives.
        const auto draw = [&](bool prepared) {
            // Each call starts a new document, so nothing prepared for one way of drawing can
            // reach the other.
            pdf::UnicodePDF page;
            page.add_page();
            page.set_font(page.family, style, 9);
            for (const pdf::Align align : {pdf::Align::Left, pdf::Align::Center, pdf::Align::Right}) {
                for (const std::string& text : texts) {
                    // Brings x back to 30 and keeps y where the last cell left it. A difference in
                    // the height of one cell would therefore shift those after it and show in the
                    // bytes.
                    page.set_xy(30, page.y());
                    if (prepared) {
                        page.draw_prepared(page.prepare_cell(text, 60), 60, 5, align);
                    } else {
                        page.multi_cell(60, 5, text, align);
                    }
                }
            }
            return page.output();
        };
        // Byte equality covers the text, its position and the alignment at once. It also needs the
        // output itself to be repeatable from run to run.
        EXPECT_EQ(draw(true), draw(false));
    }
}

// A font added after set_font counts from the next set_font on, even for the
// same family and style: Bengali letters then come from the fallback.
TEST_F(PdfTest, FontsAddedLaterReachTheNextSetFontOfTheSameFamily) {
    const fs::path folder = pdf::font_dir();
    pdf::PdfDocument doc;
    doc.add_font(pdf::FONT_FAMILY, pdf::Style::Regular, folder / pdf::FONT_REGULAR_FILE);
    doc.set_font(pdf::FONT_FAMILY, pdf::Style::Regular, 10);
    const double latin_only = doc.string_width(BENGALI_NAME);
    // Wraps the name once before the fallback exists. The same text, size and width are asked for
    // again at the end, where lines kept from this call would be out of date.
    const auto latin_only_lines = doc.split_lines(BENGALI_NAME, latin_only);

    doc.add_font(pdf::FALLBACK_FAMILY, pdf::Style::Regular, folder / pdf::BENGALI_REGULAR_FILE);
    doc.set_fallback_fonts({pdf::FALLBACK_FAMILY});
    // The same family, style and size as before. This call must still pick up the new fallback and
    // not return early because nothing seems to have changed.
    doc.set_font(pdf::FONT_FAMILY, pdf::Style::Regular, 10);

    pdf::UnicodePDF reference;
    reference.set_font(reference.family, pdf::Style::Regular, 10);
    const double with_fallback = reference.string_width(BENGALI_NAME);
    // If both widths were equal, the comparisons below would pass even with the fallback ignored.
    ASSERT_NE(latin_only, with_fallback);
    EXPECT_DOUBLE_EQ(doc.string_width(BENGALI_NAME), with_fallback);
    EXPECT_EQ(doc.split_lines(BENGALI_NAME, latin_only), reference.split_lines(BENGALI_NAME, latin_only));
}

// ---------------------------------------------------------------- table

TEST_F(PdfTest, BengaliCellFollowedByDigitsPrintsBoth) {
    pdf::UnicodePDF doc;
    doc.add_page();
    const double top = doc.y();
    pdf::draw_pdf_table(doc, {"Name", "Qty"}, {{BENGALI_NAME, "12345"}, {"৳", "67890"}}, {0.5, 0.5});
    const fs::path path = write(doc);

    // The layout mode keeps the cells of a row on one line, so a name and its number can be looked
    // for together.
    const auto lines = trimmed_lines(pdf_text(path, true));
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return contains(l, BENGALI_NAME) && contains(l, "12345"); }),
              lines.end());
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return contains(l, "৳") && contains(l, "67890"); }),
              lines.end());

    // The text layer alone would read back even from blank glyphs: look for ink
    // in the digits' cells.
    constexpr int DPI = 100;
    const auto page = tallyrook::test::render_page(path, 1, DPI);
    const double k = tallyrook::test::px_per_mm(DPI);
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        // Below the header of 8, each row is 8 high: one line of 5 and 3 of padding.
        const double row_top = top + 8 + row * 8;
        int dark = 0;
        for (int y = static_cast<int>((row_top + 1) * k); y < static_cast<int>((row_top + 7) * k); ++y) {
            // The second column starts at 18 + 87, half of the usable 174, and ends at 18 + 174.
            // Staying 1 mm inside the cell on each side keeps the table's rules out of the count.
            for (int x = static_cast<int>((18 + 87 + 1) * k); x < static_cast<int>((18 + 174 - 1) * k); ++x) {
                const auto* px = page.pixel(x, y);
                // Adds 1 for a pixel that is dark in all three channels; the light shading of a
                // stripe does not count.
                dark += px[0] < 128 && px[1] < 128 && px[2] < 128;
            }
        }
        EXPECT_GT(dark, 20);
    }
}

// Bengali words with spaces between them go out as one run of the Bengali
// font, not a run per word with the Latin font's spaces between: as wide as
// the word wrap measures them, word by word with the first font's spaces.
TEST_F(PdfTest, SpacesBetweenFallbackWordsStayInTheirRun) {
    namespace detail = pdf::detail;
    const auto latin = detail::Font::load(pdf::font_dir() / pdf::FONT_REGULAR_FILE);
    const auto bengali = detail::Font::load(pdf::font_dir() / pdf::BENGALI_REGULAR_FILE);
    // The chain is given plain pointers, so latin and bengali must stay alive as long as it is
    // used. The Latin font comes first, and the Bengali one serves what it lacks.
    detail::FontChain& chain = detail::FontChain::of({latin.get(), bengali.get()});
    struct Case {
        std::string text;
        std::vector<std::pair<const detail::Font*, std::string>> runs;
    };
    // A space stays with the run before it. In the third case the one after the first word is
    // Bengali and the one after 42 is Latin. A space at the very start has no run before it and
    // goes to the first font, as the last case shows.
    const std::vector<Case> cases = {
        {BENGALI_NAME, {{bengali.get(), BENGALI_NAME}}},
        {"রহিম  উদ্দিন ", {{bengali.get(), "রহিম  উদ্দিন "}}},
        {"রহিম 42 টাকা", {{bengali.get(), "রহিম "}, {latin.get(), "42 "}, {bengali.get(), "টাকা"}}},
        {" রহিম (Rahim)", {{latin.get(), " "}, {bengali.get(), "রহিম "}, {latin.get(), "(Rahim)"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto runs = chain.shape(c.text);
        std::vector<std::pair<const detail::Font*, std::string>> got;
        for (const detail::FontRun& run : *runs) {
            // Compares the font by its address and the text by its value, so the same text in the
            // wrong font fails too.
            got.emplace_back(run.font, run.shaped->text);
        }
        EXPECT_EQ(got, c.runs);
    }
    // What the wrap adds up for a line is what the run draws.
    const auto whole = chain.shape(BENGALI_NAME);
    const auto space = BENGALI_NAME.find(' ');
    // The run is drawn in the Bengali font alone, yet its width must equal word + Latin space +
    // word. If the Bengali font's own space were used for the width, a line could come out wider
    // or narrower than the wrap allowed for.
    EXPECT_DOUBLE_EQ(whole->front().shaped->advance, bengali->advance(BENGALI_NAME.substr(0, space)) +
                                                         latin->advance(" ") +
                                                         bengali->advance(BENGALI_NAME.substr(space + 1)));
}

// The cache of prepared cells: every text finds its own entry through the
// table's growth and collisions, texts never added find nothing, and a text
// added twice keeps its first entry.
TEST(PdfTextCache, FindsEachEntryByItsOwnText) {
    struct Entry {
        std::string text;
        int number;
    };
    pdf::detail::TextCache<Entry> cache;
    EXPECT_EQ(cache.find("anything"), nullptr);
    constexpr int COUNT = 5000;
    for (int i = 0; i < COUNT; ++i) {
        // The cache is handed only the entry, so the entry's own text member serves as its key.
        const auto entry = std::make_shared<const Entry>(Entry{"item " + std::to_string(i), i});
        // insert gives back the entry that the cache holds for the text, which for a new text is
        // the one passed in.
        EXPECT_EQ(cache.insert(entry), entry);
    }
    EXPECT_EQ(cache.size(), static_cast<size_t>(COUNT));
    for (int i = 0; i < COUNT; ++i) {
        const auto found = cache.find("item " + std::to_string(i));
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(found->number, i);
    }
    // Near misses of stored texts: the common start alone, a trailing space, the number after the
    // last, an extra zero and the empty text. A lookup that went by part of the text would find
    // some of them.
    for (const std::string absent : {"item", "item ", "item 5000", "item 01", ""}) {
        EXPECT_EQ(cache.find(absent), nullptr) << absent;
    }
    // The text is already there, so the older entry comes back with 7, not -1, and the size does
    // not grow.
    const auto again = cache.insert(std::make_shared<const Entry>(Entry{"item 7", -1}));
    EXPECT_EQ(again->number, 7);
    EXPECT_EQ(cache.size(), static_cast<size_t>(COUNT));
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find("item 7"), nullptr);
    // After clear the text counts as new again, so this entry is stored and its number 70 replaces
    // the earlier 7.
    cache.insert(std::make_shared<const Entry>(Entry{"item 7", 70}));
    EXPECT_EQ(cache.find("item 7")->number, 70);
}

TEST_F(PdfTest, TableRowHeightsFollowTheLongestCell) {
    pdf::UnicodePDF doc;
    doc.add_page();
    doc.set_font(doc.family, pdf::Style::Regular, 9);
    const std::string three_lines = "one two three four five six seven eight nine ten eleven twelve";
    // The width left for text in the first column: 0.3 of the usable width less 4 for padding. The
    // table must wrap at this same width for the heights below to hold.
    const double inner = 0.3 * doc.usable_w() - 4;
    ASSERT_EQ(doc.split_lines(three_lines, inner).size(), 3u);

    struct Case {
        const char* name;
        std::vector<std::vector<pdf::TableCell>> rows;
        double height;
    };
    // Each height is 8 for the header, then 5 per line + 3 for each row by its tallest cell, then
    // 6 below the table. Three lines give 3 x 5 + 3 = 18, so that table ends 8 + 18 + 6 = 32 below
    // its start.
    const std::vector<Case> cases = {
        {"no rows: header only, then 6 down", {}, 8 + 6},
        {"one line", {{"a", "b"}}, 8 + 8 + 6},
        {"three lines: 3 x 5 + 3", {{three_lines, "b"}}, 8 + 18 + 6},
        {"three lines, then one", {{three_lines, "b"}, {"x", "y"}}, 8 + 18 + 8 + 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.set_xy(doc.l_margin(), 40);
        pdf::draw_pdf_table(doc, {"A", "B"}, c.rows, {0.3, 0.7});
        EXPECT_DOUBLE_EQ(doc.y(), 40 + c.height);
        EXPECT_DOUBLE_EQ(doc.x(), doc.l_margin());
        // The table must hand the document back as it found it: breaking pages by itself, with a
        // bottom margin of 20 and x at the left margin.
        EXPECT_TRUE(doc.auto_page_break());
        EXPECT_DOUBLE_EQ(doc.b_margin(), 20.0);
        EXPECT_EQ(doc.page_count(), 1);
    }

    // A bold cell is measured in bold: text that just fits in regular takes two lines.
    const std::string label = "Total revenue figures";
    doc.set_font(doc.family, pdf::Style::Regular, 9);
    const double regular_w = doc.string_width(label);
    // The first column is made just wide enough for the label in regular type: its width, 4 of
    // padding and 0.1 to spare. The wider bold letters no longer fit, so the row grows to 2 x 5 +
    // 3 = 13.
    const double first = (regular_w + 4 + 0.1) / doc.usable_w();
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold);
        doc.set_xy(doc.l_margin(), 40);
        pdf::draw_pdf_table(doc, {"A", "B"}, {{pdf::TableCell(label, std::nullopt, bold), "b"}}, {first, 1 - first});
        EXPECT_DOUBLE_EQ(doc.y(), 40 + 8 + (bold ? 13 : 8) + 6);
    }
}

TEST_F(PdfTest, RowThatFitsTheBreakLineStaysAndTheNextStartsAPageWithTheHeader) {
    // Header 8 + three rows of 8 end exactly on the break line 277.
    for (int rows : {3, 4}) {
        SCOPED_TRACE(rows);
        pdf::UnicodePDF doc;
        doc.add_page();
        // Starts at 245, so the header ends at 253 and the third row at exactly 277. A row that
        // touches the line must stay; only the fourth, which would end at 285, moves on.
        doc.set_y(277 - 8 - 3 * 8);
        pdf::draw_pdf_table(doc, {"Product", "Qty"}, short_rows(rows), {0.6, 0.4});
        const fs::path path = write(doc, "rows" + std::to_string(rows) + ".pdf");
        EXPECT_EQ(pdf_page_count(path), rows == 3 ? 1 : 2);
        if (rows == 4) {
            const auto pages = pdf_pages_text(path);
            ASSERT_EQ(pages.size(), 2u);
            const auto second = trimmed_lines(pages[1]);
            // The second page repeats the header above the one row that moved, and the row is not
            // printed twice.
            EXPECT_EQ(second, (std::vector<std::string>{"Product", "Qty", "row 3", "3"}));
            // Top margin 16, header 8, one row of 8 and the gap of 6 put the cursor at 38.
            EXPECT_DOUBLE_EQ(doc.y(), 16 + 8 + 8 + 6);
        }
    }
}

TEST_F(PdfTest, StripesFallOnTheFirstThirdFifthRowsOnlyWhenAsked) {
    constexpr int DPI = 100;
    const double k = tallyrook::test::px_per_mm(DPI);
    for (bool striped : {true, false}) {
        SCOPED_TRACE(striped);
        pdf::UnicodePDF doc;
        doc.add_page();
        pdf::TableOptions options;
        if (!striped) {
            // An empty stripe_fill turns the shading off; left alone, the options shade the rows.
            options.stripe_fill.reset();
        }
        pdf::draw_pdf_table(doc, {"A", "B"}, short_rows(3), {0.5, 0.5}, options);
        const auto page = tallyrook::test::render_page(write(doc), 1, DPI);
        for (int row = 0; row < 3; ++row) {
            // A spot inside the row, right of its short text.
            const double y_mm = 16 + 8 + row * 8 + 4;
            // 80 mm lies in the first column, which runs from 18 to 105. For the first row the
            // height is 16 + 8 + 4 = 28, halfway down the row.
            const auto* px = page.pixel(static_cast<int>(80 * k), static_cast<int>(y_mm * k));
            // Rows count from 0 here, so the first and third are shaded and the middle one stays
            // white.
            const bool stripe = striped && row != 1;
            EXPECT_EQ(px[0], stripe ? 244 : 255) << "row " << row;
            EXPECT_EQ(px[1], stripe ? 247 : 255) << "row " << row;
            EXPECT_EQ(px[2], 255) << "row " << row;
        }
    }
}

// The column rules run down every row of each page and stop at its last row,
// on the page a table breaks from as on the page it ends on.
TEST_F(PdfTest, ColumnRulesCoverEveryRowOnBothSidesOfAPageBreak) {
    constexpr int DPI = 100;
    const double k = tallyrook::test::px_per_mm(DPI);
    pdf::UnicodePDF doc;
    doc.add_page();
    pdf::TableOptions options;
    // The shading has a red value of 244, which the test for ink below (under 250) would take for
    // a rule, so the stripes have to be off.
    options.stripe_fill.reset();
    // 31 rows of 8 fill page 1 from 24 to 272; 9 more run on page 2 from 24 to 96.
    pdf::draw_pdf_table(doc, {"A", "B"}, short_rows(40), {0.5, 0.5}, options);
    const fs::path path = write(doc);
    // A 32nd row would end at 272 + 8 = 280, past the limit of 277, which is why the table breaks
    // after 31.
    ASSERT_EQ(pdf_page_count(path), 2);

    // Whether a rule crosses the height y (mm) near x (mm): a pixel with ink
    // within half a millimetre of the line.
    const auto ruled = [&](const tallyrook::core::image::Image& page, double x_mm, double y_mm) {
        const int y = static_cast<int>(y_mm * k);
        // Looks at a band of pixels and not a single one, because rounding to whole pixels can put
        // a thin rule one to either side.
        for (int x = static_cast<int>((x_mm - 0.5) * k); x <= static_cast<int>((x_mm + 0.5) * k); ++x) {
            if (page.pixel(x, y)[0] < 250) {
                return true;
            }
        }
        return false;
    };
    struct Case {
        int page;
        double first_top;
        int rows;
    };
    for (const Case& c : {Case{1, 24, 31}, Case{2, 24, 9}}) {
        SCOPED_TRACE(c.page);
        const auto page = tallyrook::test::render_page(path, c.page, DPI);
        // The end of the last row on this page: 24 + 8 x 31 = 272 on the first and 24 + 8 x 9 = 96
        // on the second.
        const double bottom = c.first_top + 8 * c.rows;
        // The left edge, the line between the two equal columns at 18 + 87, and the right edge at
        // 18 + 174.
        for (const double x : {18.0, 105.0, 192.0}) {
            SCOPED_TRACE(x);
            for (int row = 0; row < c.rows; ++row) {
                // Between the row's text and its bottom rule.
                EXPECT_TRUE(ruled(page, x, c.first_top + 8 * row + 6.5)) << "row " << row;
            }
            // Paper 2 mm under the last row must be blank, so a rule drawn down to the bottom
            // margin would fail.
            EXPECT_FALSE(ruled(page, x, bottom + 2)) << "below the last row";
        }
    }
}

// ---------------------------------------------------------------- header band and title

TEST_F(PdfTest, HeaderBandHeightFollowsItsRightHandLines) {
    struct Case {
        std::vector<std::string> lines;
        double band;
    };
    // The heights fit 11 + 4.8 per line with a least height of 20. One line would need only 15.8
    // and gets 20, two need 20.6 and three need 25.4.
    const std::vector<Case> cases = {{{}, 20.0}, {{"one"}, 20.0}, {{"one", "two"}, 20.6}, {{"a", "b", "c"}, 25.4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.size());
        pdf::UnicodePDF doc;
        doc.add_page();
        doc.set_y(30);
        pdf::draw_pdf_header_band(doc, "Sales Report", c.lines);
        // The cursor ends 8 below the band. The sums of such fractions are not exact in binary, so
        // a tiny difference is allowed.
        EXPECT_NEAR(doc.y(), 30 + c.band + 8, 1e-9);
        EXPECT_DOUBLE_EQ(doc.x(), 18);
    }
    pdf::UnicodePDF doc(pdf::Orientation::Landscape);
    doc.add_page();
    EXPECT_DOUBLE_EQ(doc.usable_w(), 261);
    pdf::draw_pdf_header_band(doc, "Sales Report", {"Period: This month", "বিক্রয়"});
    pdf::draw_pdf_section_title(doc, "Summary");
    // Top margin 16, a band of 20.6 for two lines, the gap of 8, then 7 for the section title and
    // 1 after it.
    EXPECT_NEAR(doc.y(), 16 + 20.6 + 8 + 7 + 1, 1e-9);
    const auto lines = trimmed_lines(pdf_text(write(doc), true));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(contains(lines[0], "Sales Report")) << lines[0];
    // The title and the first right-hand line stand side by side, so the layout mode gives them as
    // one line.
    EXPECT_TRUE(contains(lines[0], "Period: This month")) << lines[0];
    EXPECT_TRUE(contains(lines[1], "বিক্রয়")) << lines[1];
    EXPECT_EQ(lines[2], "Summary");
}

// ---------------------------------------------------------------- page hooks

class HookedDoc : public pdf::UnicodeDocBase {
public:
    // The page number and page count seen by each footer call, in the order of the calls.
    std::vector<std::pair<int, int>> footers;
    int headers = 0;

protected:
    void header() override { ++headers; }
    void footer() override {
        footers.emplace_back(page_no(), page_count());
        set_font(family, pdf::Style::Regular, 8);
        // 285 lies below the break line at 277. Drawing there must not open another page, or the
        // page count of 3 checked in the test would grow.
        set_xy(18, 285);
        cell(174, 5, "Page " + std::to_string(page_no()) + " of " + std::to_string(page_count()),
             pdf::Align::Right);
    }
};

TEST_F(PdfTest, FootersRunAtTheEndAndKnowTheTotal) {
    HookedDoc doc;
    // HookedDoc builds on the base class, so the test sets the fonts, the margins and the
    // automatic break itself.
    doc.family = pdf::setup_fonts(doc);
    doc.set_margins(18, 16, 18);
    doc.set_auto_page_break(true, 20);
    doc.add_page();
    doc.set_font(doc.family, pdf::Style::Regular, 10);
    for (int i = 0; i < 120; ++i) {
        doc.cell(0, 6, "line " + std::to_string(i), pdf::Align::Left, pdf::Next::LineStart);
    }
    // While pages are still being added the total is unknown, so no footer may have run yet, not
    // even for pages that are already full.
    EXPECT_TRUE(doc.footers.empty());
    const fs::path path = write(doc);
    ASSERT_EQ(doc.page_count(), 3);
    EXPECT_EQ(doc.headers, 3);
    // Each page gets its footer exactly once, in page order, and the first one already sees the
    // final total of 3.
    EXPECT_EQ(doc.footers, (std::vector<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    const auto pages = pdf_pages_text(path);
    ASSERT_EQ(pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(contains(pages[static_cast<size_t>(i)], "Page " + std::to_string(i + 1) + " of 3"));
    }
    // The automatic break keeps every line below the bottom margin's line.
    EXPECT_TRUE(contains(pages[1], "line 44"));
    // The document was finished by the first output. Asking again is an error, and the footers are
    // not run a second time.
    EXPECT_THROW(doc.output(), pdf::PdfError);
}

// ---------------------------------------------------------------- degraded mode

class PdfDegraded : public PdfTest {
protected:
    // Starts the real log so that the warnings can be read back from its file. The console copy,
    // the capture of standard output, the handlers and the banner are off, which leaves the test
    // process itself alone.
    void SetUp() override {
        applog::SetupOptions options;
        options.console_mirror = false;
        options.capture_stdio = false;
        options.install_handlers = false;
        options.banner = false;
        applog::setup(options);
    }
    void TearDown() override {
        // The log is closed while its folder still exists, as dir is removed only after TearDown.
        // The base version has to be called by name here, or the font folder would stay changed
        // for later tests.
        applog::shutdown();
        PdfTest::TearDown();
    }
    std::string log() { return tallyrook::test::read_file(dir.path() / "logs" / "app.log"); }
};

TEST_F(PdfDegraded, MissingFontFileFallsBackToHelveticaAndSaysWhich) {
    const fs::path fonts = dir.path() / "fonts";
    fs::create_directories(fonts);
    for (const char* file : {pdf::FONT_REGULAR_FILE, pdf::FONT_BOLD_FILE, pdf::BENGALI_REGULAR_FILE}) {
        // Copies three of the four fonts and leaves out the Bengali bold one. font_dir() must
        // still name the bundled folder at this point, so the switch to the new folder comes after
        // the loop.
        fs::copy_file(pdf::font_dir() / file, fonts / file);
    }
    pdf::set_font_dir(fonts);
    pdf::UnicodePDF doc;
    // One missing file is enough to give up the whole set, even though the regular fonts are
    // there.
    EXPECT_EQ(doc.family, "helvetica");
    const std::string logged = log();
    EXPECT_TRUE(contains(logged, "WARNING utils.pdf_export: [PDF] Bundled fonts missing from " + fonts.string() +
                                     ": NotoSansBengali-Bold.ttf \u2014 falling back to core Helvetica; Bengali "
                                     "text will NOT render"))
        << logged;
}

TEST_F(PdfDegraded, UnreadableFontFileFallsBackToo) {
    const fs::path fonts = dir.path() / "fonts";
    fs::create_directories(fonts);
    for (const char* file : {pdf::FONT_REGULAR_FILE, pdf::FONT_BOLD_FILE, pdf::BENGALI_REGULAR_FILE,
                             pdf::BENGALI_BOLD_FILE}) {
        // All four files exist, so the check for missing ones passes and the failure comes later,
        // when the fonts are loaded. That is why the logged message differs from the one for a
        // missing file.
        tallyrook::test::write_file(fonts / file, "not a font");
    }
    pdf::set_font_dir(fonts);
    pdf::UnicodePDF doc;
    EXPECT_EQ(doc.family, "helvetica");
    EXPECT_TRUE(contains(log(), "[PDF] Font setup failed (")) << log();
}

TEST_F(PdfDegraded, HelveticaDocumentIsReadableAndMarksBengaliAsMissing) {
    // Which font stands in for Helvetica is the machine's; what the reader
    // gets is not: a document that opens, the Latin text and figures as
    // written, and each Bengali letter cluster and the Taka sign as a "?".
    pdf::set_font_dir(dir.path() / "no-fonts-here");
    pdf::UnicodePDF doc;
    ASSERT_EQ(doc.family, "helvetica");
    doc.add_page();
    pdf::draw_pdf_header_band(doc, "Customers", {"Generated"});
    pdf::draw_pdf_table(doc, {"Name", "Spend"}, {{BENGALI_NAME, "৳1,250.00"}, {"Crème brûlée", "€5.00"}},
                        {0.6, 0.4});
    const fs::path path = write(doc);
    EXPECT_EQ(pdf_page_count(path), 1);
    const std::string layout = pdf_text(path, true);
    EXPECT_TRUE(contains(layout, "Customers")) << layout;
    // One "?" per letter cluster: পা ঞ্জা বি, কু র্তা.
    EXPECT_EQ(lines_with(layout, "1,250.00"), std::vector<std::string>{"??? ?? ?1,250.00"}) << layout;
    EXPECT_EQ(lines_with(layout, "5.00"), std::vector<std::string>{"Crème brûlée €5.00"}) << layout;
    tallyrook::test::expect_fonts_embedded(path);
}

TEST_F(PdfDegraded, StandInDrawsEveryLetterOfTheCoreSet) {
    // Whatever fontconfig prefers for Helvetica on this machine, each letter
    // the degraded mode lets through has a glyph of its own: none falls to the
    // font's empty "missing" glyph 0. Bengali never reaches the font.
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "bold" : "regular");
        const auto font = pdf::detail::Font::core_helvetica(bold);
        ASSERT_TRUE(font->is_core());
        std::string all;
        int count = 0;
        // U+2122 is the highest character tried, so the three bytes that utf8 can write are
        // enough.
        for (char32_t c = 0x20; c <= 0x2122; ++c) {
            if (pdf::detail::in_core_repertoire(c)) {
                all += utf8(c);
                ++count;
            }
        }
        // 218 characters in all. Without this count, a repertoire that had shrunk by mistake would
        // still pass the loop below, with fewer letters looked at.
        ASSERT_EQ(count, 95 + 96 + 27);
        const auto run = font->shape(all);
        EXPECT_EQ(run->text, all);
        // One glyph per character, so a glyph's place in the run is also the place of its
        // character in the text, and two letters joined into one glyph would be noticed.
        ASSERT_EQ(run->glyphs.size(), static_cast<size_t>(count));
        for (size_t i = 0; i < run->glyphs.size(); ++i) {
            EXPECT_NE(run->glyphs[i].index, 0u) << "character #" << i;
        }
        EXPECT_EQ(font->shape(BENGALI_NAME)->text, "??? ??");
    }
}

// ---------------------------------------------------------------- dates

TEST(PdfDates, LongDateIsTheLocalCalendarDay) {
    ScopedEnv tz("TZ", "Asia/Dhaka");
    struct Case {
        std::optional<std::string> input;
        std::string expected;
    };
    // Dhaka is six hours ahead of UTC. 18:00 on January 4 is midnight on the 5th, while 17:59:59
    // on December 31 is still that day. Text that does not match the stored form, including one
    // with a "T" in the middle, is not converted but cut to ten characters; the Bengali digits
    // show that these are characters, not bytes.
    const std::vector<Case> cases = {
        {"2026-05-19 20:30:00", "May 20, 2026"},
        {"2026-01-04 18:00:00", "January 05, 2026"},
        {"  2026-12-31 17:59:59.123456 ", "December 31, 2026"},
        {"2026-12-31 18:00", "January 01, 2027"},
        {"", "-"},
        {std::nullopt, "-"},
        {"2026-05-19T20:30:00", "2026-05-19"},
        {"not a date at all", "not a date"},
        {"১২৩৪৫৬৭৮৯০১২", "১২৩৪৫৬৭৮৯০"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.value_or("<absent>"));
        EXPECT_EQ(pdf::fmt_date_long(c.input), c.expected);
    }
}

TEST(PdfDates, GeneratedStampIsLocalNow) {
    ScopedEnv tz("TZ", "Asia/Dhaka");
    std::tm utc{};
    utc.tm_year = 2026 - 1900;
    // Months count from 0 in std::tm, so 4 is May.
    utc.tm_mon = 4;
    utc.tm_mday = 19;
    utc.tm_hour = 20;
    utc.tm_min = 30;
    utc.tm_sec = 59;
    // timegm reads the fields as UTC whatever TZ says, so 20:30:59 becomes 02:30:59 on the 20th in
    // Dhaka. The seconds are cut off, not rounded up to 02:31.
    clk::FixedClock fixed(clk::TimePoint::clock::from_time_t(timegm(&utc)));
    EXPECT_EQ(pdf::fmt_generated_at(), "Generated: 2026-05-20 02:30");
}

} // namespace
