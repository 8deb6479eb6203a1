#include "storage/text.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace text = tallyrook::core::text;

namespace {

// পাঞ্জাবি: পা + ঞ্জা + বি, 8 code points, a hasanta in the middle cluster.
const std::string PANJABI = "\u09AA\u09BE\u099E\u09CD\u099C\u09BE\u09AC\u09BF";
// The three clusters of PANJABI in order, with 2, 4 and 2 code points. Each code point takes three
// bytes, so they are 6, 12 and 6 bytes long.
const std::string PA = "\u09AA\u09BE";
const std::string NJA = "\u099E\u09CD\u099C\u09BE";
const std::string BI = "\u09AC\u09BF";

const std::string ZWJ = "\u200D";
const std::string ZWNJ = "\u200C";

// ড় precomposed (a composition exclusion) and as ড + nukta.
const std::string RRA_SINGLE = "\u09DC";
const std::string RRA_PAIR = "\u09A1\u09BC";

} // namespace

TEST(TextClusters, KeepsMarksJoinersAndConjunctsWithTheirLetter) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"bengali word", PANJABI, {PA, NJA, BI}},
        {"zwnj attaches back only", "a" + ZWNJ + "b", {"a" + ZWNJ, "b"}},
        {"zwj joins both sides", "a" + ZWJ + "b", {"a" + ZWJ + "b"}},
        {"anything after a virama joins", "\u0995\u09CD x", {"\u0995\u09CD ", "x"}},
        {"decomposed accent", "e\u0301f", {"e\u0301", "f"}},
        {"leading mark starts a cluster", "\u09BE\u0995", {"\u09BE", "\u0995"}},
        {"plain ascii", "ab c", {"a", "b", " ", "c"}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::clusters(c.input), c.expected);
        // Walking from each cluster's start reaches the end of that cluster.
        size_t start = 0;
        // Offsets are bytes. For PANJABI the starts are 0, 6 and 18, and the ends returned must be
        // 6, 18 and 24.
        for (const std::string& cluster : c.expected) {
            EXPECT_EQ(text::cluster_end(c.input, start), start + cluster.size()) << start;
            start += cluster.size();
        }
        // At the end of the text the answer is the end itself, never a position past it.
        EXPECT_EQ(text::cluster_end(c.input, c.input.size()), c.input.size());
    }
    // An absent text gives no clusters, the same as an empty one.
    EXPECT_EQ(text::clusters(std::optional<std::string>()), std::vector<std::string>{});
}

// Clusters look up a letter's combining class only after a mark, which holds
// only while every letter with a virama's class is a mark.
TEST(TextClusters, EveryViramaIsAMark) {
    // Canonical combining class 9 is the one Unicode gives to viramas.
    constexpr uint8_t virama_class = 9;
    int viramas = 0;
    // Walks every code point, so the assumption is checked again against whichever ICU data the
    // program is built with.
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        if (u_getCombiningClass(c) == virama_class) {
            ++viramas;
            EXPECT_NE(U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK), 0u) << std::hex << c;
        }
    }
    // Without this floor the test would pass emptily if the loop found no virama at all.
    EXPECT_GT(viramas, 50); // Bengali's U+09CD among them
    EXPECT_EQ(u_getCombiningClass(0x09CD), virama_class);
}

TEST(TextClusters, IllFormedBytesSurviveAsTheirOwnClusters) {
    // The literal is split because a hex escape takes in every hex digit after it: "\xFFb" would
    // be read as one escape. The last two bytes begin a three-byte character that never ends.
    const std::string input = "a\xFF"
                              "b\xE0\xA6";
    std::vector<std::string> parts = text::clusters(input);
    const std::vector<std::string> expected = {"a", "\xFF", "b", "\xE0\xA6"};
    EXPECT_EQ(parts, expected);
    // A broken byte is a cluster of its own and pulls nothing after it in.
    EXPECT_EQ(text::cluster_end(input, 1), 2u);
    // The unfinished pair at offsets 3 and 4 stays together as one cluster and ends at 5, the size
    // of the input.
    EXPECT_EQ(text::cluster_end(input, 3), input.size());
}

TEST(TextCodePoints, CountsAndPrefixesByCodePoint) {
    EXPECT_EQ(text::code_point_count(PANJABI), 8u);
    EXPECT_EQ(text::code_point_count(""), 0u);
    // Bytes that can start no character count as one code point each.
    EXPECT_EQ(text::code_point_count("\xFF\xFE"), 2u);

    // The limit counts code points, not bytes: 2 gives the first 6 bytes. A limit beyond the end
    // returns the whole text.
    EXPECT_EQ(text::first_code_points(PANJABI, 2), PA);
    EXPECT_EQ(text::first_code_points(PANJABI, 100), PANJABI);
    EXPECT_EQ(text::first_code_points("abc", 0), "");
}

struct TruncateCase {
    const char* name;
    std::string input;
    // Counted in code points, with the ellipsis included.
    size_t max_chars;
    std::string expected;
};

// GoogleTest finds this through the argument's namespace, so it must stay beside TruncateCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const TruncateCase& c, std::ostream* out) {
    *out << c.name;
}

class TextTruncate : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TextTruncate, CutsOnlyBetweenClusters) {
    const TruncateCase& c = GetParam();
    EXPECT_EQ(text::truncate(c.input, c.max_chars), c.expected);
}

// At 6 the ellipsis leaves 3 code points: পা takes 2 and the next cluster needs 4, so it is
// dropped whole. Below 5 not even পা fits. At 2 and 0 the result is still "...", longer than the
// limit. At 9 the 6 left over give "Hello ", whose space is removed before the dots, but text that
// already fits keeps its trailing spaces.
const TruncateCase TRUNCATE_CASES[] = {
    // A cut after 4 code points would leave পাঞ্ with a dangling hasanta.
    {"bengali_to_6", PANJABI, 6, PA + "..."},
    {"bengali_to_7", PANJABI, 7, PA + "..."},
    {"bengali_exact_length", PANJABI, 8, PANJABI},
    {"bengali_to_4", PANJABI, 4, "..."},
    {"bengali_to_2", PANJABI, 2, "..."},
    {"bengali_to_0", PANJABI, 0, "..."},
    {"latin_to_10", "Hello World Wide", 10, "Hello W..."},
    {"space_before_cut_removed", "Hello World Wide", 9, "Hello..."},
    {"short_keeps_trailing_spaces", "abc  ", 10, "abc  "},
    {"empty", "", 5, ""},
};

INSTANTIATE_TEST_SUITE_P(Widths, TextTruncate, ::testing::ValuesIn(TRUNCATE_CASES),
                         [](const ::testing::TestParamInfo<TruncateCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TextTruncateEllipsis, BudgetCountsTheEllipsisInCodePoints) {
    // "…" is one code point but three bytes: the budget must not shrink by three.
    EXPECT_EQ(text::truncate("Hello World", 6, "\u2026"), "Hello\u2026");
    // With no ellipsis all 6 code points go to the text, giving "Hello ", and the space at the cut
    // is still removed.
    EXPECT_EQ(text::truncate("Hello World", 6, ""), "Hello");
    EXPECT_EQ(text::truncate(std::optional<std::string>(), 3), "");
    EXPECT_EQ(text::truncate(std::optional<std::string>("abcdef"), 5), "ab...");
}

TEST(TextTruncateEllipsis, ResultFitsAndEndsOnAWholeLetterForEveryWidth) {
    const std::string name =
        "\u09B8\u09CD\u099F\u09C7\u09B6\u09A8\u09BE\u09B0\u09BF " + PANJABI + " \u0995\u09BE\u09AA\u09DC";
    const std::vector<std::string> whole = text::clusters(name);
    // Starts at 3 because a narrower width could not hold the ellipsis, and runs one past the full
    // length so that the uncut result is covered too. The name has 23 code points, so the widths
    // go from 3 to 24.
    for (size_t width = 3; width <= text::code_point_count(name) + 1; ++width) {
        SCOPED_TRACE(width);
        std::string cut = text::truncate(name, width);
        EXPECT_LE(text::code_point_count(cut), width);
        // An uncut name carries no ellipsis, so the checks below do not apply to it.
        if (cut == name) {
            continue;
        }
        // Must be an ASSERT: the next line relies on the dots being there when it removes three
        // bytes.
        ASSERT_EQ(cut.substr(cut.size() - 3), "...");
        std::string kept = cut.substr(0, cut.size() - 3);
        // The kept part must be a run of whole clusters from the start.
        std::string rebuilt;
        // Adds whole clusters until the kept length is reached. Had the cut fallen inside a
        // cluster, the rebuilt text would overshoot and differ. A space removed at the cut does no
        // harm, as it is a cluster of its own.
        for (const std::string& cluster : whole) {
            if (rebuilt.size() >= kept.size()) {
                break;
            }
            rebuilt += cluster;
        }
        EXPECT_EQ(rebuilt, kept);
    }
}

TEST(TextNfc, ComposesNonAsciiAndLeavesTheRestAlone) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        // Composition exclusions: NFC takes the two-part form.
        {"rra", RRA_SINGLE, RRA_PAIR},
        {"rha", "\u09DD", "\u09A2\u09BC"},
        {"yya", "\u09DF", "\u09AF\u09BC"},
        {"already normal", PANJABI, PANJABI},
        {"latin accent composes", "Cafe\u0301", "Caf\u00E9"},
        {"ascii unchanged", "Rice 5kg", "Rice 5kg"},
        {"embedded nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"ill-formed unchanged", "Caf\xC3", "Caf\xC3"},
        {"ill-formed with accent unchanged", "e\u0301\xFF", "e\u0301\xFF"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::nfc(c.input), c.expected);
    }
}

// Where two spellings are compared, both sides are folded, so composing and lower-casing must lead
// to the same key from either one.
TEST(TextFold, EqualForEveryWayOfTypingTheSameWord) {
    EXPECT_EQ(text::fold(RRA_SINGLE), text::fold(RRA_PAIR));
    EXPECT_EQ(text::fold("\u00C0B"), text::fold("A\u0300b"));
    EXPECT_EQ(text::fold("ABC"), "abc");
    EXPECT_EQ(text::fold("\u00C9COLE"), "\u00E9cole");
    // Root lower-casing, whatever the machine's language: I stays i with a dot.
    EXPECT_EQ(text::fold("TITLE"), "title");
    EXPECT_EQ(text::fold(PANJABI), PANJABI);
}

TEST(TextFold, AbsentOrEmptyGivesEmpty) {
    EXPECT_EQ(text::fold(std::optional<std::string>()), "");
    EXPECT_EQ(text::fold(std::optional<std::string>("")), "");
    EXPECT_EQ(text::fold(std::optional<std::string>("Xy")), "xy");
    // A default string_view has a null data pointer as well as no length.
    EXPECT_EQ(text::fold(std::string_view()), "");
}

TEST(TextFold, IllFormedInputStillLowerCasesAscii) {
    // Text that nfc would leave alone must still match in any letter case, with the broken byte
    // kept.
    EXPECT_EQ(text::fold("AB\xFF"), "ab\xFF");
}

// fold_contains searches most text in place; every case must answer as
// folding the text and searching its key would.
TEST(TextFoldContains, AnswersAsSearchingTheFoldedText) {
    struct Case {
        const char* name;
        std::string value;
        std::string term; // folded before the search
        bool expected;
    };
    const Case cases[] = {
        {"ascii, any case", "Wireless MOUSE", "mouse", true},
        {"ascii, no hit", "Wireless Mouse", "mice", false},
        {"empty term", "anything", "", true},
        {"empty value", "", "a", false},
        {"bengali", PANJABI, NJA, true},
        {"bengali with ascii capitals", "ACI " + PANJABI, "aci " + PA, true},
        // ো typed as its two parts composes; the key holds ো.
        {"vowel sign o typed in parts", "\u0995\u09C7\u09BE", "\u0995\u09CB", true},
        {"vowel sign o in parts is not e", "\u0995\u09C7\u09BE", "\u0995\u09C7", false},
        {"au length mark typed in parts", "\u0995\u09C7\u09D7", "\u09CC", true},
        {"rra precomposed is found as the pair", RRA_SINGLE, RRA_PAIR, true},
        {"virama before nukta is reordered", "\u09A1\u09CD\u09BC", "\u09A1\u09BC\u09CD", true},
        {"accented capital", "\u00C9COLE", "\u00E9cole", true},
        {"letter and accent compose", "Cafe\u0301", "caf\u00E9", true},
        {"composed letter is no plain e", "Cafe\u0301", "cafe", false},
        {"kelvin sign folds to k", "5 \u212A", "5 k", true},
        {"dotted capital I", "\u0130stanbul", "i\u0307stanbul", true},
        {"greek capital sigma", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2", true},
        {"ill-formed bytes", "AB\xFF", "ab\xFF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // fold_contains expects a term that is already folded; only the value is passed as typed.
        const std::string term = text::fold(c.term);
        EXPECT_EQ(text::fold_contains(c.value, term), c.expected);
        // The slow way must give the same answer, which ties the table itself to what fold does.
        EXPECT_EQ(text::fold(c.value).find(term) != std::string::npos, c.expected);
    }
}

TEST(TextTrim, StripsUnicodeWhiteSpaceAtBothEnds) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Trimming stops at the first thing that is not white space, be it a joiner or a broken byte,
    // and leaves inner spaces alone.
    const Case cases[] = {
        {"ascii", " \t a b \r\n", "a b"},
        {"no-break and ideographic spaces", "\u00A0\u3000" + PANJABI + "\u2003", PANJABI},
        {"only spaces", " \u00A0 ", ""},
        {"nothing to strip", "x", "x"},
        {"zwj is not space", ZWJ + "x" + ZWJ, ZWJ + "x" + ZWJ},
        {"ill-formed byte kept", " \xFF ", "\xFF"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::trim(c.input), c.expected);
    }
}

TEST(TextSingleLine, DropsControlCharactersAndKeepsWordsApart) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // Tab, carriage return and line feed each become one space, so "\r\n" leaves two. Other
    // controls vanish without a gap. Of an escape sequence only the escape byte goes, and "[31m"
    // stays as ordinary text. The literal around \x07 is split because the B after it is a hex
    // digit.
    const Case cases[] = {
        {"plain text is unchanged", PANJABI + " Rice", PANJABI + " Rice"},
        {"a NUL inside a name", std::string("Pe\0n", 4), "Pen"},
        {"an escape sequence loses its escape", "\x1b[31mRed\x1b[0m", "[31mRed[0m"},
        {"bell and delete", "A\x07" "B\x7f", "AB"},
        {"tab and line breaks separate words", "Red\tApple\r\nJuice", "Red Apple  Juice"},
        {"letters above ASCII are never cut", "\u09ae\x01\u09be", "\u09ae\u09be"},
        {"only controls", "\x01\x02", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::single_line(c.input), c.expected);
    }
}
