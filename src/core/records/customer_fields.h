#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// The checks a customer's fields pass before they are saved to the register,
// with the messages the user reads: one rule for the Customers page and the
// command line. Also the phone clean-up that the Sales page shares with it.
namespace tallyrook::core::customer_fields {

inline constexpr std::size_t MAX_NAME = 120;
inline constexpr std::size_t MAX_EMAIL = 254;
inline constexpr std::size_t MAX_PHONE = 30;
inline constexpr std::size_t MIN_PHONE_DIGITS = 5;
inline constexpr std::size_t MAX_PHONE_DIGITS = 15;
inline constexpr const char* EMAIL_EXAMPLE = "name@example.com";
inline constexpr const char* DUPLICATE_TITLE = "Duplicate Customer";

// The digits 0-9, space, "+", "-", ".", "(" and ")": what a phone number may hold.
bool is_phone_char(char32_t c);

// A phone number as it is kept: the characters above only, each run of
// spaces made one, the ends trimmed, then the first max_chars characters.
std::string normalize_phone(std::string_view typed, std::size_t max_chars);

// Number of the digits 0-9 in the text.
std::size_t count_phone_digits(std::string_view text);

enum class Field { name, phone, email, address, notes };

// The five fields of a customer as typed, or as cleaned by validate.
struct Fields {
    std::string name;
    std::string phone;
    std::string email;
    std::string address;
    std::string notes;
};

struct FieldError {
    Field field;         // the field to put the focus in
    std::string message; // shown unchanged
};

// Checks in this order, stopping at the first failure: name (required, at
// most MAX_NAME characters), e-mail (optional; length, consecutive dots, the
// name@domain.tld pattern), phone (optional; 5 to 15 digits). On success the
// cleaned fields: every one-line field through text::single_line and trimmed,
// the e-mail lower-cased, the phone normalised and cut to MAX_PHONE
// characters, the notes trimmed. Empty fields stay empty.
using Result = std::pair<std::optional<Fields>, std::optional<FieldError>>;
Result validate(const Fields& typed);

// The text of the "Duplicate Customer" message for the customer already in
// the register; its name, or "ID {id}" when it could not be read.
std::string duplicate_message(const std::optional<std::string>& existing_name, long long existing_id);

} // namespace tallyrook::core::customer_fields
