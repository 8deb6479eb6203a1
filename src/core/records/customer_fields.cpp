/*
 * Checks and cleans what was typed into a customer form. validate takes name, email and phone in
 * that order and stops at the first problem, returning either the cleaned fields or one error tied
 * to its field. An empty email or phone is accepted, while an empty name is not. The phone helpers
 * filter the text down to permitted characters and count its digits; a separate function words the
 * message about an existing customer.
 */
#include "records/customer_fields.h"

#include <algorithm>

#include "storage/text.h"

namespace tallyrook::core::customer_fields {

namespace {

// Plain range comparisons do not depend on the locale, and the bytes of multi-byte characters fall
// outside them whether char is signed or not.
bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_ascii_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_ascii_alnum(char c) {
    return is_ascii_letter(c) || is_ascii_digit(c);
}

// local@domain.tld: the local part of letters, digits and . _ % + -; the
// domain a letter or digit, then letters, digits, dots and hyphens; the last
// dot followed by two or more letters. ASCII only, as the form asks.
bool is_email_shape(std::string_view email) {
    const std::size_t at = email.find('@');
    if (at == std::string_view::npos || at == 0) {
        return false;
    }
    const std::string_view local = email.substr(0, at);
    const std::string_view domain = email.substr(at + 1);
    const auto local_char = [](char c) {
        return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
    };
    if (!std::all_of(local.begin(), local.end(), local_char)) {
        return false;
    }
    if (domain.empty() || !is_ascii_alnum(domain.front())) {
        return false;
    }
    // The last dot separates the ending: "mail.example.org" gives host "mail.example" and top
    // "org".
    const std::size_t dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return false;
    }
    const std::string_view host = domain.substr(0, dot);
    const std::string_view top = domain.substr(dot + 1);
    const auto host_char = [](char c) { return is_ascii_alnum(c) || c == '.' || c == '-'; };
    return std::all_of(host.begin(), host.end(), host_char) && top.size() >= 2 &&
           std::all_of(top.begin(), top.end(), is_ascii_letter);
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        // Bytes outside A to Z stay as they are, so multi-byte text is not damaged.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string one_line(std::string_view typed) {
    return text::trim(text::single_line(typed));
}

} // namespace

bool is_phone_char(char32_t c) {
    return (c >= U'0' && c <= U'9') || c == U' ' || c == U'+' || c == U'-' || c == U'.' || c == U'(' || c == U')';
}

// Keeps the characters is_phone_char accepts, drops leading and trailing spaces, and shrinks runs
// of spaces to one. The cut to max_chars comes last, so it applies to the cleaned text.
std::string normalize_phone(std::string_view typed, std::size_t max_chars) {
    // Every allowed character is ASCII, so whatever else is there goes byte
    // by byte, multi-byte letters included.
    std::string kept;
    for (const char c : typed) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || !is_phone_char(byte)) {
            continue;
        }
        // The comparison is with the last kept character, not the last typed one: in "12 x 34" the
        // x is dropped, the second space then follows a kept space, and the result is "12 34".
        if (c == ' ' && (kept.empty() || kept.back() == ' ')) {
            continue;
        }
        kept += c;
    }
    // One removal is enough, because the loop never keeps two spaces in a row.
    if (!kept.empty() && kept.back() == ' ') {
        kept.pop_back();
    }
    return kept.substr(0, max_chars);
}

std::size_t count_phone_digits(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), is_ascii_digit));
}

Result validate(const Fields& typed) {
    Fields clean;
    clean.name = one_line(typed.name);
    if (clean.name.empty()) {
        return {std::nullopt, FieldError{Field::name, "Name is required."}};
    }
    // The limit is inclusive: a name of exactly MAX_NAME passes.
    if (text::code_point_count(clean.name) > MAX_NAME) {
        return {std::nullopt,
                FieldError{Field::name, "Name is too long (max " + std::to_string(MAX_NAME) + " characters)."}};
    }

    clean.email = one_line(typed.email);
    if (!clean.email.empty()) {
        if (text::code_point_count(clean.email) > MAX_EMAIL) {
            return {std::nullopt, FieldError{Field::email, "Email address is too long (max " +
                                                               std::to_string(MAX_EMAIL) + " characters)."}};
        }
        if (clean.email.find("..") != std::string::npos) {
            return {std::nullopt, FieldError{Field::email, "Email address contains consecutive dots."}};
        }
        if (!is_email_shape(clean.email)) {
            return {std::nullopt, FieldError{Field::email, std::string("Email address is not valid (expected: ") +
                                                               EMAIL_EXAMPLE + ")."}};
        }
        clean.email = ascii_lower(std::move(clean.email));
    }

    const std::string phone = one_line(typed.phone);
    // Tested on the typed text, not the filtered one: "n/a" filters down to nothing, yet its zero
    // digits are still measured against the minimum instead of passing as no phone.
    if (!phone.empty()) {
        // Counted before the cut, so a long run of digits is refused rather
        // than shortened into an accepted number.
        const std::string number = normalize_phone(phone, std::string::npos);
        const std::size_t digits = count_phone_digits(number);
        if (digits < MIN_PHONE_DIGITS) {
            return {std::nullopt, FieldError{Field::phone, "Phone number must contain at least " +
                                                               std::to_string(MIN_PHONE_DIGITS) + " digits."}};
        }
        if (digits > MAX_PHONE_DIGITS) {
            return {std::nullopt, FieldError{Field::phone, "Phone number must contain no more than " +
                                                               std::to_string(MAX_PHONE_DIGITS) + " digits."}};
        }
        clean.phone = number.substr(0, MAX_PHONE);
    }

    clean.address = one_line(typed.address);
    // Notes skip the single_line step that the other fields go through, and neither they nor the
    // address can cause an error here.
    clean.notes = text::trim(typed.notes);
    return {std::move(clean), std::nullopt};
}

std::string duplicate_message(const std::optional<std::string>& existing_name, long long existing_id) {
    // Without a name the number identifies the customer: id 42 reads "ID 42".
    const std::string who = existing_name ? *existing_name : "ID " + std::to_string(existing_id);
    return "A matching customer already exists:\n\n" + who + "\n\nPlease edit the existing customer instead.";
}

} // namespace tallyrook::core::customer_fields
