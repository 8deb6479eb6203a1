#include "storage/text.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tallyrook::core::text {

namespace {

constexpr uint8_t VIRAMA_CCC = 9;
constexpr UChar32 ZWJ = 0x200D;
constexpr UChar32 ZWNJ = 0x200C;

// One decoded step through UTF-8. An ill-formed sequence has a negative value
// and the length ICU gives its maximal ill-formed part, so callers can still
// walk over it byte-exact and never drop or split input.
struct Step {
    UChar32 value;
    size_t length;
};

Step next_step(std::string_view text, size_t pos) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + pos);
    const auto available = static_cast<int32_t>(std::min<size_t>(text.size() - pos, 4));
    int32_t index = 0;
    UChar32 c = 0;
    U8_NEXT(bytes, index, available, c);
    return {c, static_cast<size_t>(index)};
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool is_well_formed(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        Step step = next_step(text, pos);
        if (step.value < 0) {
            return false;
        }
        pos += step.length;
    }
    return true;
}

bool is_white_space(UChar32 c) {
    return c >= 0 && u_isUWhiteSpace(c);
}

bool is_mark(UChar32 c) {
    return c >= 0 && (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_MC_MASK | U_GC_ME_MASK)) != 0;
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// True when lower-casing leaves every code point as it is, as for Bengali and
// other scripts without case: the key is then the text itself, with no trip
// through UTF-16 (the search of a large catalogue folds every name).
bool lower_case_keeps(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        Step step = next_step(text, pos);
        if (step.value < 0 || u_hasBinaryProperty(step.value, UCHAR_CHANGES_WHEN_LOWERCASED)) {
            return false;
        }
        pos += step.length;
    }
    return true;
}

bool is_bengali(UChar32 c) {
    return c >= 0x0980 && c <= 0x09FF;
}

// Whether a Bengali code point after `previous` keeps text in NFC, from the
// few rules of the block: three letters with nukta never occur composed; the
// vowel sign E followed by the AA sign or the AU length mark composes to O or
// AU; the marks with a combining class (nukta 7, virama 9, sandhi mark 230)
// stand in that order. Nothing else in the block changes under NFC.
bool bengali_in_nfc(UChar32 previous, UChar32 c) {
    if (c == 0x09DC || c == 0x09DD || c == 0x09DF) {
        return false;
    }
    if (previous == 0x09C7 && (c == 0x09BE || c == 0x09D7)) {
        return false;
    }
    if (previous == 0x09CD && c == 0x09BC) {
        return false;
    }
    return !(previous == 0x09FE && (c == 0x09BC || c == 0x09CD));
}

enum class KeyShape {
    // fold() would give the text with its ASCII capitals lowered.
    AsciiLowered,
    // Anything else: build the key.
    Other,
};

// What folding would do to the text, found in one pass. Text that is ASCII,
// or ASCII mixed with Bengali in NFC (the shop's usual data), needs no key of
// its own: Bengali has no case. Other scripts are asked of ICU: a code point
// whose simple lower case is itself is left alone by root-locale lower-casing
// (the one exception, U+0130, and the final sigma both have a simple lower case
// of their own), and the text must be in NFC already.
KeyShape key_shape(std::string_view value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    const auto length = static_cast<int32_t>(value.size());
    bool only_bengali = true;
    UChar32 previous = 0;
    for (int32_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            previous = bytes[i];
            ++i;
            continue;
        }
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            return KeyShape::Other;
        }
        if (is_bengali(c)) {
            if (!bengali_in_nfc(previous, c)) {
                return KeyShape::Other;
            }
        } else if (u_tolower(c) != c) {
            return KeyShape::Other;
        } else {
            only_bengali = false;
        }
        previous = c;
    }
    if (only_bengali) {
        return KeyShape::AsciiLowered;
    }
    // Composition could still change the text (a letter and its accent).
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    const bool normal = U_SUCCESS(status) &&
                        normalizer->isNormalizedUTF8(icu::StringPiece(value.data(), length), status) &&
                        U_SUCCESS(status);
    return normal ? KeyShape::AsciiLowered : KeyShape::Other;
}

// Byte offset just past the last code point that is not white space.
size_t end_without_trailing_space(std::string_view text) {
    size_t end = 0;
    for (size_t pos = 0; pos < text.size();) {
        Step step = next_step(text, pos);
        pos += step.length;
        if (!is_white_space(step.value)) {
            end = pos;
        }
    }
    return end;
}

} // namespace

std::string nfc(std::string_view value) {
    // Most stored text is English; it is already NFC and costs one scan.
    if (is_ascii(value)) {
        return std::string(value);
    }
    // ICU would replace broken bytes with U+FFFD; better to keep them as they came.
    if (value.size() > static_cast<size_t>(INT32_MAX) || !is_well_formed(value)) {
        return std::string(value);
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        return std::string(value);
    }
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(value.size()));
    normalizer->normalizeUTF8(0, icu::StringPiece(value.data(), static_cast<int32_t>(value.size())), sink, nullptr,
                              status);
    if (U_FAILURE(status)) {
        return std::string(value);
    }
    return out;
}

std::string fold(std::string_view value) {
    if (value.empty()) {
        return {};
    }
    std::string normal = nfc(value);
    if (is_ascii(normal) || !is_well_formed(normal)) {
        return ascii_lower(normal);
    }
    if (lower_case_keeps(normal)) {
        return normal;
    }
    // The root locale keeps the key the same on every machine (no Turkish dotless i).
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(normal.data(), static_cast<int32_t>(normal.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

bool fold_contains(std::string_view value, std::string_view folded_term) {
    if (folded_term.empty()) {
        return true;
    }
    if (value.size() > static_cast<size_t>(INT32_MAX)) {
        return fold(value).find(folded_term) != std::string::npos;
    }
    switch (key_shape(value)) {
    case KeyShape::AsciiLowered: {
        const auto hit = std::search(value.begin(), value.end(), folded_term.begin(), folded_term.end(),
                                     [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
        return hit != value.end();
    }
    case KeyShape::Other:
        break;
    }
    return fold(value).find(folded_term) != std::string::npos;
}

std::string fold(const std::optional<std::string>& value) {
    return value ? fold(std::string_view(*value)) : "";
}

size_t cluster_end(std::string_view value, size_t start) {
    if (start >= value.size()) {
        return value.size();
    }
    Step step = next_step(value, start);
    UChar32 previous = step.value; // an ill-formed byte pulls nothing in
    bool previous_mark = is_mark(previous);
    size_t pos = start + step.length;
    while (pos < value.size()) {
        step = next_step(value, pos);
        const UChar32 c = step.value;
        const bool mark = is_mark(c);
        // Every letter whose combining class is a virama's is a mark, so the
        // class is looked up only after a mark.
        const bool joins = mark || c == ZWJ || c == ZWNJ || previous == ZWJ ||
                           (previous_mark && u_getCombiningClass(previous) == VIRAMA_CCC);
        if (!joins) {
            break;
        }
        previous = c;
        previous_mark = mark;
        pos += step.length;
    }
    return pos;
}

std::vector<std::string> clusters(std::string_view value) {
    std::vector<std::string> result;
    for (size_t pos = 0; pos < value.size();) {
        const size_t end = cluster_end(value, pos);
        result.emplace_back(value.substr(pos, end - pos));
        pos = end;
    }
    return result;
}

std::vector<std::string> clusters(const std::optional<std::string>& value) {
    return value ? clusters(std::string_view(*value)) : std::vector<std::string>{};
}

size_t code_point_count(std::string_view value) {
    size_t count = 0;
    for (size_t pos = 0; pos < value.size(); ++count) {
        pos += next_step(value, pos).length;
    }
    return count;
}

std::string first_code_points(std::string_view value, size_t count) {
    size_t pos = 0;
    for (size_t taken = 0; taken < count && pos < value.size(); ++taken) {
        pos += next_step(value, pos).length;
    }
    return std::string(value.substr(0, pos));
}

std::string truncate(std::string_view value, size_t max_chars, std::string_view ellipsis) {
    if (code_point_count(value) <= max_chars) {
        return std::string(value);
    }
    size_t ellipsis_length = code_point_count(ellipsis);
    size_t budget = max_chars > ellipsis_length ? max_chars - ellipsis_length : 0;

    std::string kept;
    size_t used = 0;
    for (const std::string& cluster : clusters(value)) {
        size_t length = code_point_count(cluster);
        if (used + length > budget) {
            break;
        }
        kept += cluster;
        used += length;
    }
    kept.resize(end_without_trailing_space(kept));
    kept += ellipsis;
    return kept;
}

std::string truncate(const std::optional<std::string>& value, size_t max_chars, std::string_view ellipsis) {
    return truncate(value ? std::string_view(*value) : std::string_view(), max_chars, ellipsis);
}

std::string trim(std::string_view value) {
    size_t begin = 0;
    while (begin < value.size()) {
        Step step = next_step(value, begin);
        if (!is_white_space(step.value)) {
            break;
        }
        begin += step.length;
    }
    std::string_view rest = value.substr(begin);
    return std::string(rest.substr(0, end_without_trailing_space(rest)));
}

std::string single_line(std::string_view value) {
    // Control characters are ASCII bytes, and no byte of a multi-byte UTF-8
    // sequence is below 0x80: a byte scan cannot cut a letter apart.
    const auto is_control = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    if (std::none_of(value.begin(), value.end(), [&](char c) { return is_control(static_cast<unsigned char>(c)); })) {
        return std::string(value);
    }
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= '\t' && byte <= '\r') {
            out += ' ';
        } else if (!is_control(byte)) {
            out += c;
        }
    }
    return out;
}

} // namespace tallyrook::core::text
