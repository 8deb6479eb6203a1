/*
 * Holds the project's own XML scanner to expat by turning each reading of a document into a list
 * of strings and comparing the lists. A Recorder takes the handler calls, and read() runs one
 * parse and packs the recorded events, the way it ended and the number of restarts into an
 * Outcome. check_against_expat() compares the Outcomes of the three reader modes for a table of
 * named documents and for very long tokens. The mutation test damages the table's readable
 * documents at random and compares the scanner with expat directly. The remaining tests cover
 * error texts, a handler that throws, and the restart after the scanner gives up late.
 */
#include "documents/xml_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace xml = tallyrook::core::xml;

namespace {

// Everything a handler is told, one line per event; character data that
// arrives in pieces is joined, as the pieces' borders are the reader's own.
class Recorder : public xml::Handler {
public:
    std::vector<std::string> events;
    int restarts = 0;
    // Compared with starts_, which counts up from 0, so -1 matches no start event.
    int throw_at_start = -1; // throw on this start event (0-based), or never

    void start(std::string_view name, xml::Attributes attributes) override {
        // The count moves on before the throw, and the event that throws leaves no line in events.
        // With throw_at_start = 2, the starts numbered 0 and 1 are recorded and the third one
        // throws.
        if (starts_++ == throw_at_start) {
            throw std::logic_error("handler stops");
        }
        std::string line = "<" + std::string(name);
        // Attributes are written in the order they are handed over, so two readers agree only if
        // their order agrees too. "ns:" tells p:x from a plain x; the prefix itself is not
        // written.
        for (const xml::Attribute& a : attributes) {
            line += " " + std::string(a.namespaced ? "ns:" : "") + std::string(a.local_name) + "=[" +
                    std::string(a.value) + "]";
        }
        events.push_back(line + ">");
    }
    void end(std::string_view name) override { events.push_back("</" + std::string(name) + ">"); }
    void text(std::string_view chars) override {
        // Tag lines begin with "<", so a last line that begins with "text:" can only be character
        // data still being joined. "on" followed by "e" becomes "text:one", while text after a tag
        // opens a new line.
        if (!events.empty() && events.back().rfind("text:", 0) == 0) {
            events.back() += chars;
        } else {
            events.push_back("text:" + std::string(chars));
        }
    }
    // Drops what the abandoned reading reported, so that events describes the second reading
    // alone. starts_ goes back to 0 to number its start events afresh; restarts is kept, as the
    // tests count it.
    void restart() override {
        ++restarts;
        starts_ = 0;
        events.clear();
    }

private:
    // Number of the next start event, counted from the beginning of the current reading.
    int starts_ = 0;
};

// What one reader made of a document: its events and how it ended.
struct Outcome {
    std::vector<std::string> events;
    std::string end; // "ok", "syntax: {message}", "gave up"
    int restarts = 0;

    // Compares restarts as well as events and end, so an Auto reading that fell back to expat is
    // unequal to a plain expat reading until its restarts is cleared.
    bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Outcome. Each event goes through PrintToString, which quotes it and escapes
// control characters.
void PrintTo(const Outcome& outcome, std::ostream* os) {
    *os << outcome.end << " after " << outcome.events.size() << " events:";
    for (const std::string& e : outcome.events) {
        *os << "\n  " << ::testing::PrintToString(e);
    }
}

// Only the two XML exceptions become an end; anything else a handler throws passes through to the
// caller.
Outcome read(const std::string& document, xml::Reader reader, std::size_t piece = 65536) {
    Recorder recorder;
    Outcome outcome;
    // A factory and not one source, because a reading that starts over needs the document from its
    // first byte again. It holds references to document and piece, which outlive the parse call
    // below.
    const xml::SourceFactory open = [&]() { return std::make_unique<xml::StringSource>(document, piece); };
    try {
        xml::parse(open, recorder, reader);
        outcome.end = "ok";
    } catch (const xml::SyntaxError& e) {
        outcome.end = std::string("syntax: ") + e.what();
    } catch (const xml::ScannerGaveUp&) {
        outcome.end = "gave up";
    }
    // Taken after a failure too, so two readers that refuse a document must also have reported the
    // same events before the error.
    outcome.events = recorder.events;
    outcome.restarts = recorder.restarts;
    return outcome;
}

// The scanner agrees with expat wherever it reads a document, whatever the
// pieces the document arrives in; where it gives up, Auto is expat exactly.
// Returns whether the scanner read the document itself.
bool check_against_expat(const std::string& document) {
    const Outcome expat = read(document, xml::Reader::ExpatOnly);
    const Outcome scanned = read(document, xml::Reader::ScannerOnly);
    Outcome automatic = read(document, xml::Reader::Auto);
    const bool scanner_read = scanned.end != "gave up";
    // Auto may restart the handler only when the scanner gave up, and then exactly once.
    EXPECT_EQ(automatic.restarts, scanner_read ? 0 : 1);
    // Checked just above, and expat alone has nothing to restart from, so it is cleared to leave
    // events and end for the comparison.
    automatic.restarts = 0;
    EXPECT_EQ(automatic, expat);
    if (scanner_read) {
        // The end is part of this comparison: a scanner that reads to the end of a document expat
        // refuses fails here, so it has to give up on malformed input.
        EXPECT_EQ(scanned, expat);
        // A token is read again from its start each time a piece ends inside
        // it: tiny pieces only for small documents.
        if (document.size() > 4096) {
            return true;
        }
        // Pieces of one byte put a border at every possible place, also inside UTF-8 characters,
        // references and tags. The larger sizes move the borders to other places.
        for (const std::size_t piece : {1, 2, 3, 7, 61}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(read(document, xml::Reader::ScannerOnly, piece), expat);
        }
    }
    return scanner_read;
}

const std::string MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string DECLARATION = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Rows are pasted in without escaping, so references, comments and broken markup reach the reader
// as written.
std::string sheet(const std::string& rows) {
    return DECLARATION + "<worksheet xmlns=\"" + MAIN + "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

struct Case {
    const char* name;
    std::string document;
    // The result expected from check_against_expat. False covers both well-formed documents the
    // scanner leaves alone and malformed ones.
    bool scanner_reads;
};

std::vector<Case> cases() {
    // Only the opening tag; a case that uses it has to close the worksheet element itself.
    const std::string excel_root =
        "<worksheet xmlns=\"" + MAIN +
        "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\" "
        "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">";
    return {
        // What spreadsheet programs write: the scanner reads it all itself.
        {"libxlsxwriter rows",
         sheet("<row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>24.99</v></c>"
               "<c r=\"C1\" s=\"1\"><v>45306</v></c></row>"),
         true},
        {"Excel's root and row attributes",
         DECLARATION + excel_root +
             "<dimension ref=\"A1:B2\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/>"
             "</sheetViews><sheetData><row r=\"1\" x14ac:dyDescent=\"0.25\"><c r=\"A1\"><v>1</v></c></row>"
             "</sheetData></worksheet>",
         true},
        {"prefixed tags, single quotes, no declaration",
         "<x:worksheet xmlns:x='" + MAIN + "'><x:sheetData><x:row><x:c t='inlineStr'><x:is><x:t>Tea</x:t>"
             "</x:is></x:c></x:row></x:sheetData></x:worksheet>",
         true},
        {"byte-order mark and a short declaration",
         "\xEF\xBB\xBF<?xml version='1.0'?><a><b/></a>", true},
        {"predefined entities",
         sheet("<row><c t=\"inlineStr\"><is><t>Salt &amp; Pepper &lt;500g&gt; &quot;fine&quot; &apos;A&apos;"
               "</t></is></c></row>"),
         true},
        {"character references",
         sheet("<row><c t=\"inlineStr\"><is><t>&#65;&#x42;&#x09AA;&#2467;&#x1F600;&#13;&#x9;end</t></is></c>"
               "</row>"),
         true},
        {"references in attribute values",
         "<a b=\"x&amp;y &#x3C;z&#62; &quot;q&quot;\" c='it&apos;s' d=\"&#x9AA;\"/>", true},
        {"Bengali and other characters written out",
         sheet("<row><c t=\"inlineStr\"><is><t>\u09AA\u09A3\u09CD\u09AF \u09F3 \u20AC \U0001F600 \u00E9"
               "\u0085\x7F\uFDD0\U0010FFFF</t></is></c></row>"),
         true},
        {"white space inside tags and between them",
         DECLARATION + "\n<a  x = \"1\"\n\tb='2' >\n  <c />\n\t<d></d >\n</a >\n\n", true},
        {"a prefix declared after its use in the same tag",
         "<a p:x=\"1\" xmlns:p=\"urn:p\"><p:b/></a>", true},
        {"xml:space and a prefix bound in an outer element",
         "<a xmlns:p=\"urn:p\"><b><t xml:space=\"preserve\"> x </t><p:c p:y=\"2\"/></b></a>", true},
        {"brackets and quotes that are plain text", "<a v=\"1>0\">]] ]> a>b \"q\" 'a'</a>", true},
        {"the default namespace undeclared", "<a xmlns=\"urn:a\"><b xmlns=\"\"/></a>", true},
        {"a tab and line breaks in text", "<a>one\ttwo\nthree</a>", true},

        // Well-formed, but outside what the scanner reads: expat reads it.
        {"comment", sheet("<!-- note --><row><c><v>1</v></c></row>"), false},
        {"CDATA", sheet("<row><c t=\"inlineStr\"><is><t><![CDATA[a<b]]></t></is></c></row>"), false},
        {"processing instruction", "<a><?pi data?></a>", false},
        {"document type", "<!DOCTYPE a><a/>", false},
        {"carriage returns, which parsers turn into line feeds", "<a>one\r\ntwo\rthree</a>", false},
        {"a line break in an attribute value, which parsers turn into a space", "<a b=\"1\n2\"/>", false},
        {"another encoding",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>", false},
        {"non-ASCII names", "<caf\u00E9/>", false},
        {"two prefixes on one local name", "<a xmlns:p=\"urn:p\" xmlns:q=\"urn:q\" p:x=\"1\" q:x=\"2\"/>", false},

        // Not well-formed: the scanner leaves expat to say why.
        {"mismatched tag", sheet("<row><c><v>1</v></row>"), false},
        {"unclosed root", "<a><b></b>", false},
        {"two roots", "<a/><b/>", false},
        {"text after the root", "<a/>text", false},
        {"text before the root", "text<a/>", false},
        {"empty document", "", false},
        {"only a declaration", DECLARATION, false},
        {"unbound element prefix", "<p:a/>", false},
        {"unbound attribute prefix", "<a p:b=\"1\"/>", false},
        {"undefined entity", "<a>&nbsp;</a>", false},
        {"reference to NUL", "<a>&#0;</a>", false},
        {"reference to a surrogate", "<a>&#xD800;</a>", false},
        {"reference beyond Unicode", "<a>&#x110000;</a>", false},
        {"unterminated reference", "<a>&amp</a>", false},
        {"]]> in text", "<a>x]]>y</a>", false},
        {"a control character", "<a>\x01</a>", false},
        {"ill-formed UTF-8", "<a>\xC3\x28</a>", false},
        {"overlong UTF-8", "<a>\xC0\xAF</a>", false},
        {"encoded surrogate", "<a>\xED\xA0\x80</a>", false},
        {"U+FFFE", "<a>\xEF\xBF\xBE</a>", false},
        {"truncated UTF-8 before a tag", "<a>\xE0\xA6</a>", false},
        {"duplicate attribute", "<a b=\"1\" b=\"2\"/>", false},
        {"duplicate declaration", "<a xmlns:p=\"urn:1\" xmlns:p=\"urn:2\"/>", false},
        {"attributes not apart", "<a b=\"1\"c=\"2\"/>", false},
        {"less-than in a value", "<a b=\"<\"/>", false},
        {"unquoted value", "<a b=1/>", false},
        {"prefix bound to nothing", "<a xmlns:p=\"\"/>", false},
        {"reserved prefix rebound", "<a xmlns:xml=\"urn:other\"/>", false},
        {"a space in a namespace name", "<a xmlns:p=\"urn:a b\"/>", false},
        {"name starting with a digit", "<1a/>", false},
        {"space after the slash", "<a/ >", false},
        {"end tag of another prefix", "<a xmlns:p=\"urn:p\" xmlns:q=\"urn:p\"><p:b></q:b></a>", false},
        {"declaration not at the start", " <?xml version=\"1.0\"?><a/>", false},
        {"declaration without version", "<?xml encoding=\"UTF-8\"?><a/>", false},
    };
}

TEST(XmlScanner, AgreesWithExpatOnEveryCase) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // Fails in both directions: when the scanner gives up on a document marked true, and when
        // it reads one marked false. A change in what the scanner accepts therefore needs a change
        // in the table.
        EXPECT_EQ(check_against_expat(c.document), c.scanner_reads);
    }
}

TEST(XmlScanner, ErrorsAreExpats) {
    // A document that is not well-formed is refused with expat's words, even
    // though the scanner saw it first.
    const Outcome outcome = read(sheet("<row><c><v>1</v></row>"), xml::Reader::Auto);
    // rfind from position 0 tests for a prefix, which leaves the column number open.
    EXPECT_EQ(outcome.end.rfind("syntax: mismatched tag: line 2, column ", 0), 0u) << outcome.end;
    // Columns count from 0: "<a>" fills columns 0 to 2, so the reference begins at column 3.
    EXPECT_EQ(read("<a>&nbsp;</a>", xml::Reader::Auto).end, "syntax: undefined entity: line 1, column 3");
}

TEST(XmlScanner, AHandlersErrorStopsTheReadingWithoutRetry) {
    Recorder recorder;
    // Start events here are a = 0, b = 1 and c = 2, so the handler throws on <c/>.
    recorder.throw_at_start = 2;
    const std::string document = "<a><b/><c/><d/></a>";
    const xml::SourceFactory open = [&]() { return std::make_unique<xml::StringSource>(document); };
    EXPECT_THROW(xml::parse(open, recorder, xml::Reader::Auto), std::logic_error);
    // A retry with expat would have called restart, which counts up and empties events. Zero
    // restarts and the events before <c/> together show that the exception ended the reading.
    EXPECT_EQ(recorder.restarts, 0);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"<a>", "<b>", "</b>"}));
}

TEST(XmlScanner, GivingUpLateRestartsTheHandlerOnce) {
    // A comment after many rows: the handler is told to start over, and what
    // it then holds is expat's reading of the whole document.
    std::string rows;
    for (int i = 0; i < 2000; ++i) {
        rows += "<row><c><v>" + std::to_string(i) + "</v></c></row>";
    }
    const std::string document = sheet(rows + "<!-- end -->");
    const Outcome automatic = read(document, xml::Reader::Auto);
    EXPECT_EQ(automatic.restarts, 1);
    EXPECT_EQ(automatic.end, "ok");
    // Only the events are compared, since the restarts differ by design: 1 for Auto and 0 for
    // expat alone.
    EXPECT_EQ(automatic.events, read(document, xml::Reader::ExpatOnly).events);
}

TEST(XmlScanner, TokensLongerThanItHoldsAreLeftToExpat) {
    // 3 MiB, or 3,145,728 bytes in a single run of text or a single attribute value. Both
    // documents are well-formed, so the length is what makes the scanner give up.
    const std::string long_text(3 * 1024 * 1024, 'x');
    EXPECT_FALSE(check_against_expat("<a>" + long_text + "</a>"));
    EXPECT_FALSE(check_against_expat("<a b=\"" + long_text + "\"/>"));
    // Below the bound a long cell is read in one piece.
    EXPECT_TRUE(check_against_expat("<a>" + std::string(200000, 'y') + "</a>"));
}

// Byte-level damage to the documents above, from a fixed seed: wherever the
// scanner does not give up, it must report what expat reports.
TEST(XmlScanner, MutatedDocumentsAgreeWithExpat) {
    // The literal is split before "a0" because a hexadecimal escape takes every hex digit that
    // follows; joined, the last escape would swallow both characters.
    static const char bytes[] = "<>/&;#x=\"' :\r\n\t]!?-\0\x80\xC3\xA9\xEF\xBF\xBE" "a0";
    // The length is given because the array has a NUL in its middle, where a plain C string would
    // end. Subtracting 1 drops the terminator only.
    static const std::string special(bytes, sizeof bytes - 1);
    // The standard fixes the output of mt19937, and the code takes remainders instead of using
    // library distributions, whose results may differ between implementations. One more or one
    // fewer draw changes every later document.
    std::mt19937 random(7411);
    int scanner_read = 0;
    int runs = 0;
    for (const Case& c : cases()) {
        if (!c.scanner_reads) {
            continue;
        }
        for (int i = 0; i < 400; ++i) {
            std::string document = c.document;
            const int edits = 1 + static_cast<int>(random() % 3);
            for (int e = 0; e < edits; ++e) {
                // The position may equal the size, which lets insertions append at the very end.
                const std::size_t at = document.empty() ? 0 : random() % (document.size() + 1);
                switch (random() % 4) {
                case 0:
                    document.insert(at, 1, special[random() % special.size()]);
                    break;
                case 1:
                    // Removes one to four bytes; erase stops at the end of the string and removes
                    // nothing when at equals the size.
                    document.erase(at, 1 + random() % 4);
                    break;
                case 2:
                    // Overwriting needs an existing byte, unlike inserting or erasing, so the end
                    // position is skipped.
                    if (at < document.size()) {
                        document[at] = special[random() % special.size()];
                    }
                    break;
                default:
                    // Repeats up to 23 bytes in front of themselves, which can double attributes,
                    // tags or parts of them. substr makes a copy first, so the insertion does not
                    // read from the string it is changing.
                    document.insert(at, document.substr(at, random() % 24));
                    break;
                }
            }
            // Prints the damaged document in escaped form with a failure, so it can be copied into
            // cases().
            SCOPED_TRACE(::testing::PrintToString(document));
            const Outcome expat = read(document, xml::Reader::ExpatOnly);
            const Outcome scanned = read(document, xml::Reader::ScannerOnly, 1 + random() % 16);
            // Giving up is an allowed answer to any damaged document, so only full readings and
            // syntax errors are compared.
            if (scanned.end != "gave up") {
                ++scanner_read;
                ASSERT_EQ(scanned, expat);
            }
            ++runs;
        }
    }
    // Most damage makes a document that is not well-formed, but enough
    // survives for the comparison to mean something.
    EXPECT_GT(scanner_read, runs / 20);
}

} // namespace
