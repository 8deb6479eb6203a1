#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One normalisation form (NFC) for everything stored or compared, a comparison
// key for case-insensitive matching, and truncation that never cuts a letter
// apart. Bengali letters such as U+09DC arrive both precomposed and with a
// nukta; NFC makes them one form so searches find what was stored.
namespace tallyrook::core::text {

// NFC of a UTF-8 text; pure-ASCII text is returned unchanged without ICU work.
// Invalid UTF-8 is returned unchanged.
std::string nfc(std::string_view value);

// Comparison key: NFC, then Unicode lower-casing. Absent or empty gives "".
std::string fold(std::string_view value);
std::string fold(const std::optional<std::string>& value);
// Both overloads above accept a std::string or a literal; these pick one.
inline std::string fold(const std::string& value) {
    return fold(std::string_view(value));
}
inline std::string fold(const char* value) {
    return value ? fold(std::string_view(value)) : std::string();
}

// Whether fold(value) contains folded_term, a key made by fold. Text in NFC
// whose only capitals are ASCII letters (English, Bengali and most shop
// data) is searched in place, without building its key.
bool fold_contains(std::string_view value, std::string_view folded_term);

// User-perceived letters of the text, in order (marks, joiners and the letter
// after a virama stay with their base).
std::vector<std::string> clusters(std::string_view value);
// Where the cluster that starts at byte `start` ends: walks the clusters of a
// text without copying them (`start` at the text's end gives the end).
size_t cluster_end(std::string_view value, size_t start);
std::vector<std::string> clusters(const std::optional<std::string>& value);
inline std::vector<std::string> clusters(const std::string& value) {
    return clusters(std::string_view(value));
}
inline std::vector<std::string> clusters(const char* value) {
    return value ? clusters(std::string_view(value)) : std::vector<std::string>{};
}

// Number of code points of a UTF-8 text (each ill-formed sequence counts as one).
size_t code_point_count(std::string_view value);

// The first `count` code points of a UTF-8 text, never splitting a multi-byte character.
std::string first_code_points(std::string_view value, size_t count);

// Shortens to at most max_chars code points, cutting only between clusters,
// and appends the ellipsis when anything was cut.
std::string truncate(std::string_view value, size_t max_chars, std::string_view ellipsis = "...");
std::string truncate(const std::optional<std::string>& value, size_t max_chars, std::string_view ellipsis = "...");
inline std::string truncate(const std::string& value, size_t max_chars, std::string_view ellipsis = "...") {
    return truncate(std::string_view(value), max_chars, ellipsis);
}
inline std::string truncate(const char* value, size_t max_chars, std::string_view ellipsis = "...") {
    return value ? truncate(std::string_view(value), max_chars, ellipsis) : std::string();
}

// Removes leading and trailing Unicode white space.
std::string trim(std::string_view value);

// The text of a one-line field as it may be stored: the C0 control characters
// (U+0000 to U+001F) and DEL removed, except that a tab, line feed, vertical
// tab, form feed or carriage return becomes a space, since it stood between
// two words. Nothing else changes. Every entrance of a one-line field (forms,
// the command line, imports) passes its text through here before its checks.
std::string single_line(std::string_view value);

} // namespace tallyrook::core::text
