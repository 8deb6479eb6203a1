#pragma once

#include <algorithm>
#include <string_view>

// Small checks on cell texts shared by the import's reading and validation.
// An import handles every cell of up to a million rows: the common cell
// (plain ASCII, nothing to trim) must cost no copy.
namespace tallyrook::core::import_manager::detail {

inline bool ascii_only(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

inline bool ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Text that cannot be seen (a NUL, an escape) must not reach a single-line field.
inline bool has_control_characters(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// True when trimming could change the text: an end is white space or
// outside ASCII (where Unicode spaces live).
inline bool may_need_trim(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    const auto front = static_cast<unsigned char>(text.front());
    const auto back = static_cast<unsigned char>(text.back());
    return front >= 0x80 || back >= 0x80 || ascii_space(text.front()) || ascii_space(text.back());
}

} // namespace tallyrook::core::import_manager::detail
