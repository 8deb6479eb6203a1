/*
 * Runs the customer form's validation over a table in which each case gives the typed fields and
 * either the cleaned fields or the field and message of the refusal. One parameterised test
 * handles both outcomes by checking whether the case has saved fields. Two smaller tests cover
 * e-mail shapes that must be accepted and the message shown for a duplicate customer.
 */
#include "records/customer_fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace customer_fields = tallyrook::core::customer_fields;
using customer_fields::Field;
using customer_fields::Fields;

namespace {

// Either saved is set and the case must be accepted, or field and message describe the refusal.
// Fields are listed as name, phone, e-mail, address and notes.
struct FieldsCase {
    const char* name;
    Fields typed;
    // Accepted: the fields as they are saved; refused: the field and the message.
    std::optional<Fields> saved;
    // Left absent, with an empty message, in accepted cases, where neither is read.
    std::optional<Field> field;
    const char* message;
};

// GoogleTest finds this through the type's own namespace and uses it to print the case's name;
// without it a failure would show the struct as raw bytes.
std::ostream& operator<<(std::ostream& os, const FieldsCase& c) {
    return os << c.name;
}

class CustomerFields : public ::testing::TestWithParam<FieldsCase> {};

// Validation stops at the first problem, so the order of checks shows in the result: a case with
// both a bad phone and a bad e-mail must report the e-mail. Consecutive dots are likewise reported
// before the general pattern is tried, although "a..b@@x" breaks both rules.
TEST_P(CustomerFields, AreCheckedInTheFormsOrderWithItsMessages) {
    const FieldsCase& c = GetParam();
    const auto [fields, error] = customer_fields::validate(c.typed);
    if (c.saved) {
        // The message is read only when this assertion fails, and then an error is present.
        ASSERT_FALSE(error) << error->message;
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->name, c.saved->name);
        EXPECT_EQ(fields->phone, c.saved->phone);
        EXPECT_EQ(fields->email, c.saved->email);
        EXPECT_EQ(fields->address, c.saved->address);
        EXPECT_EQ(fields->notes, c.saved->notes);
        // Leaves before the refusal checks, which would fail for an accepted case.
        return;
    }
    // Has to stop the test when no error came back, because the error is dereferenced below.
    ASSERT_TRUE(error);
    EXPECT_FALSE(fields);
    EXPECT_EQ(error->field, c.field);
    EXPECT_EQ(error->message, c.message);
}

// One character over the limit of 120, paired with a name of exactly 120 that must pass.
const std::string LONG_NAME(121, 'n');
const std::string LONGEST_NAME(120, 'n');
// 131,000 characters, as a script might pass by mistake.
const std::string HUGE_NAME(131000, 'x');
// 246 letters plus the nine characters of "@shop.com" make 255, one more than the limit of 254.
const std::string LONG_EMAIL = std::string(246, 'a') + "@shop.com"; // 255 characters
const std::string BENGALI_NAME = "\u0995\u09b0\u09bf\u09ae \u099f\u09cd\u09b0\u09c7\u09a1\u09be\u09b0\u09cd\u09b8";

// Phone digits are counted before the text is cut to 30 characters. Sixteen digits separated by
// spaces take 31 characters, so cutting first would leave 15 digits and let the number through.
// The accepted long phone has exactly 15 digits as typed and keeps 11 of them after the cut. In
// one-line fields a tab, carriage return or line feed becomes a space, which gives "Road  5" its
// two spaces, while other control characters vanish. Notes keep their inner line breaks.
INSTANTIATE_TEST_SUITE_P(
    Table, CustomerFields,
    ::testing::Values(
        FieldsCase{"only a name", {" Corner Store ", "", "", "", ""}, Fields{"Corner Store", "", "", "", ""}, std::nullopt, ""},
        FieldsCase{"everything cleaned",
                   {"Corner Store", " 01700-000000 ext ", " Shop@Example.COM ", " Mirpur ", "  call first\n  "},
                   Fields{"Corner Store", "01700-000000", "shop@example.com", "Mirpur", "call first"}, std::nullopt, ""},
        FieldsCase{"a Bengali name", {BENGALI_NAME, "", "", "", ""}, Fields{BENGALI_NAME, "", "", "", ""}, std::nullopt, ""},
        FieldsCase{"a name of 120 characters", {LONGEST_NAME, "", "", "", ""}, Fields{LONGEST_NAME, "", "", "", ""}, std::nullopt, ""},
        FieldsCase{"phone cut to 30 characters",
                   {"A", "(+880) 17 -- 00 -- 00 -- 00 -- 00 -- 01", "", "", ""},
                   Fields{"A", "(+880) 17 -- 00 -- 00 -- 00 --", "", "", ""}, std::nullopt, ""},
        FieldsCase{"control characters removed from one-line fields",
                   {"Ka\x1b[31mrim\x07", "01700\t000000", "", "Road\r\n5", "line one\nline two"},
                   Fields{"Ka[31mrim", "01700 000000", "", "Road  5", "line one\nline two"}, std::nullopt, ""},
        FieldsCase{"blank name", {"   ", "", "", "", ""}, std::nullopt, Field::name, "Name is required."},
        FieldsCase{"only control characters", {"\x01\x02", "", "", "", ""}, std::nullopt, Field::name,
                   "Name is required."},
        FieldsCase{"name of 121", {LONG_NAME, "", "", "", ""}, std::nullopt, Field::name,
                   "Name is too long (max 120 characters)."},
        FieldsCase{"name of 131,000", {HUGE_NAME, "", "", "", ""}, std::nullopt, Field::name,
                   "Name is too long (max 120 characters)."},
        FieldsCase{"e-mail of 255", {"A", "", LONG_EMAIL, "", ""}, std::nullopt, Field::email,
                   "Email address is too long (max 254 characters)."},
        FieldsCase{"consecutive dots before the pattern", {"A", "", "a..b@@x", "", ""}, std::nullopt, Field::email,
                   "Email address contains consecutive dots."},
        FieldsCase{"two at-signs", {"A", "", "a@b@shop.com", "", ""}, std::nullopt, Field::email,
                   "Email address is not valid (expected: name@example.com)."},
        FieldsCase{"no top-level domain", {"A", "", "a@shop", "", ""}, std::nullopt, Field::email,
                   "Email address is not valid (expected: name@example.com)."},
        FieldsCase{"one-letter top-level domain", {"A", "", "a@shop.c", "", ""}, std::nullopt, Field::email,
                   "Email address is not valid (expected: name@example.com)."},
        FieldsCase{"domain starting with a hyphen", {"A", "", "a@-shop.com", "", ""}, std::nullopt, Field::email,
                   "Email address is not valid (expected: name@example.com)."},
        FieldsCase{"e-mail before phone", {"A", "abc", "nobody", "", ""}, std::nullopt, Field::email,
                   "Email address is not valid (expected: name@example.com)."},
        FieldsCase{"letters only", {"A", "abc", "", "", ""}, std::nullopt, Field::phone,
                   "Phone number must contain at least 5 digits."},
        FieldsCase{"four digits", {"A", "12-34", "", "", ""}, std::nullopt, Field::phone,
                   "Phone number must contain at least 5 digits."},
        FieldsCase{"sixteen digits", {"A", "1234567890123456", "", "", ""}, std::nullopt, Field::phone,
                   "Phone number must contain no more than 15 digits."},
        FieldsCase{"sixteen digits beyond the cut", {"A", "1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6", "", "", ""},
                   std::nullopt, Field::phone, "Phone number must contain no more than 15 digits."}));

// Guards against a pattern that is too strict. Only acceptance is checked here, not the saved
// text.
TEST(CustomerFields, AcceptedEmailsKeepTheirShape) {
    // These cover punctuation in the local part, a hyphen and several labels in the domain,
    // capitals, and one-character parts with a two-letter ending.
    for (const char* email : {"a.b_c%d+e-f@mail.shop-1.com.bd", "X@Y.ORG", "1@2.io"}) {
        const auto [fields, error] = customer_fields::validate({"A", "", email, "", ""});
        // The error is read only if there is one, since an accepted address has none.
        EXPECT_TRUE(fields) << email << ": " << (error ? error->message : "");
    }
}

// The id appears only when the name is absent; with a name given, the 7 is not shown.
TEST(DuplicateMessage, NamesTheCustomerOrItsId) {
    EXPECT_EQ(customer_fields::duplicate_message(std::string("Corner Store"), 7),
              "A matching customer already exists:\n\nCorner Store\n\nPlease edit the existing customer instead.");
    EXPECT_EQ(customer_fields::duplicate_message(std::nullopt, 7),
              "A matching customer already exists:\n\nID 7\n\nPlease edit the existing customer instead.");
}

} // namespace
