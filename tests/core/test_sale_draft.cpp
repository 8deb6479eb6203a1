/*
 * Table-driven tests for the rules behind a sale form: adding products to a draft, the stock hint,
 * the delivery charge, the customer fields and the texts shown around saving. Products are built
 * in memory and handed straight to the functions, so no database takes part. A draft keeps its
 * state between additions, which is why a case is a sequence of steps and why the order of those
 * steps decides the outcome. The other checks are plain calls from input to result, with the
 * expected wording and amounts spelled out in the tables.
 */
#include "records/sale_draft.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "storage/currency.h"

namespace sale_draft = tallyrook::core::sale_draft;
namespace sales = tallyrook::core::sales;
using tallyrook::core::currency::format_price;

namespace {

// The parameters are in reading order, not member order: stock comes third here but is the last
// member, and the member after the name stays empty.
sales::SellableProduct product(long long id, const char* name, long long stock, std::optional<double> price) {
    return {id, name, std::nullopt, price, stock};
}

// One addition: which product (0 for none chosen) and the quantity typed.
struct Step {
    // A 1-based position in the catalogue of the test, where the ids run the same way, so step 2
    // picks the product with id 2.
    int product;
    // Kept as text because parsing and refusing what was typed is part of what add() does.
    const char* quantity;
};

struct DraftCase {
    const char* name;
    std::vector<Step> steps;
    // The message of the last step (empty: accepted), and the lines after all steps as (id, quantity, subtotal).
    const char* last_message;
    std::vector<std::tuple<long long, long long, double>> lines;
};

// GoogleTest prints a failing parameter through this operator; it sits in the same namespace as
// the type so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const DraftCase& c) {
    return os << c.name;
}

class DraftAdd : public ::testing::TestWithParam<DraftCase> {};

TEST_P(DraftAdd, AcceptsMergesAndRefusesLikeThePage) {
    // Each product serves one rule. 0.125 is exact in binary, so one unit of Tea is a true half
    // cent, while 2.675 is stored slightly below its half. Gift has stock but no price, and Pen
    // has a price but no stock.
    const std::vector<sales::SellableProduct> catalogue = {
        product(1, "Lamp", 5, 800.0), product(2, "Tea", 50, 0.125), product(3, "Oil", 10, 2.675),
        product(4, "Gift", 3, std::nullopt), product(5, "Pen", 0, 1.0),
    };
    const DraftCase& c = GetParam();
    sale_draft::SaleDraft draft;
    std::optional<sale_draft::DraftError> last;
    for (const Step& step : c.steps) {
        const std::optional<sales::SellableProduct> chosen =
            step.product == 0 ? std::nullopt : std::optional(catalogue[static_cast<std::size_t>(step.product - 1)]);
        // Taken by value, so the addition that follows cannot change what it is compared with.
        const auto before = draft.lines();
        last = draft.add(chosen, step.quantity);
        if (last) {
            EXPECT_EQ(draft.lines().size(), before.size()) << "a refused addition leaves the draft as it was";
        }
    }
    // Just the last step's message is compared. A refusal in an earlier step would show up in the
    // final lines instead.
    EXPECT_EQ(last ? last->message : std::string(), c.last_message);
    // Stops here on a different count, so the loop below cannot index past the end of the draft.
    ASSERT_EQ(draft.lines().size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const auto& [id, quantity, subtotal] = c.lines[i];
        EXPECT_EQ(draft.lines()[i].product_id, id);
        EXPECT_EQ(draft.lines()[i].quantity, quantity);
        // Exact comparison is intended: a subtotal rounded to cents must be the same double as the
        // literal in the table.
        EXPECT_EQ(draft.lines()[i].subtotal, subtotal);
    }
}

// Halves go to the even cent: 3 x 0.125 = 0.375 becomes 0.38, and 0.125 becomes 0.12. In the first
// case Lamp is added as 2 and then 1, giving one line of 3 x 800 = 2400 that keeps its first
// place. With 4 of 5 lamps held, asking for 2 more is refused with 1 left, and the held line stays
// at 4. The 23-digit quantity exceeds long long, yet must get the stock message and not the
// whole-number one.
INSTANTIATE_TEST_SUITE_P(
    Table, DraftAdd,
    ::testing::Values(
        DraftCase{"one line per product, in first-added order", {{1, "2"}, {2, "3"}, {1, "1"}}, "",
                  {{1, 3, 2400.0}, {2, 3, 0.38}}},
        DraftCase{"an exact half cent goes to the even cent", {{2, "1"}}, "", {{2, 1, 0.12}}},
        DraftCase{"a price stored below the half rounds down", {{3, "1"}}, "", {{3, 1, 2.67}}},
        DraftCase{"stock counts what the draft holds", {{1, "4"}, {1, "2"}}, "Only 1 unit(s) available.",
                  {{1, 4, 3200.0}}},
        DraftCase{"nothing left", {{1, "5"}, {1, "1"}}, "No stock available for this product.", {{1, 5, 4000.0}}},
        DraftCase{"out of stock from the start", {{5, "1"}}, "No stock available for this product.", {}},
        DraftCase{"a huge quantity is judged by its own size",
                  {{1, "99999999999999999999999"}},
                  "Only 5 unit(s) available.",
                  {}},
        DraftCase{"no product chosen", {{0, "1"}}, "Search and select a product first.", {}},
        DraftCase{"blank quantity", {{1, "  "}}, "Quantity is required.", {}},
        DraftCase{"decimal point", {{1, "2.0"}}, "Quantity must be a whole number (e.g. 5).", {}},
        DraftCase{"exponent", {{1, "1E2"}}, "Quantity must be a whole number (e.g. 5).", {}},
        DraftCase{"a word", {{1, "five"}}, "Quantity must be a whole number (e.g. 5).", {}},
        DraftCase{"zero", {{1, "0"}}, "Quantity must be greater than zero.", {}},
        DraftCase{"negative", {{1, "-3"}}, "Quantity must be greater than zero.", {}},
        DraftCase{"Bengali digits and a plus sign", {{2, "+\u09e7\u09e8"}}, "", {{2, 12, 1.5}}},
        DraftCase{"no selling price, after the stock test",
                  {{4, "1"}},
                  "This product has no selling price set. Edit the product first.",
                  {}}));

// The arrow reads the returned error without a check, so each input here must be one that add()
// refuses. A missing price points at the product, too large a quantity at the quantity. The
// parameterised suite is registered as Table/DraftAdd, so sharing the name does not mix the two.
TEST(DraftAdd, NamesTheFieldToCorrect) {
    sale_draft::SaleDraft draft;
    EXPECT_EQ(draft.add(std::nullopt, "1")->field, sale_draft::DraftField::product);
    EXPECT_EQ(draft.add(product(4, "Gift", 3, std::nullopt), "1")->field, sale_draft::DraftField::product);
    EXPECT_EQ(draft.add(product(1, "Lamp", 5, 800.0), "x")->field, sale_draft::DraftField::quantity);
    EXPECT_EQ(draft.add(product(1, "Lamp", 5, 800.0), "9")->field, sale_draft::DraftField::quantity);
}

TEST(DraftTotal, IsTheSubtotalsPlusTheDeliveryCharge) {
    sale_draft::SaleDraft draft;
    // An empty result means the addition was accepted.
    ASSERT_FALSE(draft.add(product(1, "Soap", 10, 30.0), "2"));
    ASSERT_FALSE(draft.add(product(2, "Kettle", 3, 1085.0), "1"));
    // 2 x 30 + 1085 = 1145, and the charge of 50 passed to total() makes 1195.
    EXPECT_EQ(draft.lines_total(), 1145.0);
    EXPECT_EQ(draft.total(50.0), 1195.0);
    // Removal goes by position. Once Soap is gone Kettle moves to index 0, so index 1 is out of
    // range and is answered with false.
    EXPECT_TRUE(draft.remove(0));
    EXPECT_FALSE(draft.remove(1));
    EXPECT_EQ(draft.total(0.0), 1085.0);
    // 3 in stock less the 1 still held in the draft.
    EXPECT_EQ(draft.available(product(2, "Kettle", 3, 1085.0)), 2);
}

struct HintCase {
    long long available;
    std::optional<double> price;
    std::string tail;
    sale_draft::StockLevel level;
};

class StockHint : public ::testing::TestWithParam<HintCase> {};

TEST_P(StockHint, ShowsThePriceAndWhatIsLeft) {
    const HintCase& c = GetParam();
    // The product's own stock is 9 in every case, so the expected texts hold only if the hint goes
    // by the separate available count.
    const sale_draft::StockHint hint = sale_draft::stock_hint(product(1, "Ink", 9, c.price), c.available);
    // Built with the shared formatter, so a change of currency format does not break this test.
    const std::string price = c.price ? format_price(*c.price) : "Not set";
    EXPECT_EQ(hint.text, "Price: " + price + "  |  " + c.tail);
    EXPECT_EQ(hint.level, c.level);
}

// Low starts at 5 and 6 is already plenty. A negative count reads the same as zero.
INSTANTIATE_TEST_SUITE_P(Table, StockHint,
                         ::testing::Values(HintCase{6, 1234.5, "6 available", sale_draft::StockLevel::plenty},
                                           HintCase{5, 1234.5, "5 left (low)", sale_draft::StockLevel::low},
                                           HintCase{1, std::nullopt, "1 left (low)", sale_draft::StockLevel::low},
                                           HintCase{0, 3.0, "No stock available", sale_draft::StockLevel::none},
                                           HintCase{-2, 3.0, "No stock available", sale_draft::StockLevel::none}));

struct AmountCase {
    const char* typed;
    const char* cleaned;
    double charge;
};

class DeliveryCharge : public ::testing::TestWithParam<AmountCase> {};

TEST_P(DeliveryCharge, IsCleanedAsTypedAndReadToTheCent) {
    const AmountCase& c = GetParam();
    const std::string cleaned = sale_draft::sanitize_amount(c.typed);
    EXPECT_EQ(cleaned, c.cleaned);
    // The cleaner has to accept its own output unchanged, so text that was cleaned before can be
    // passed through again.
    EXPECT_EQ(sale_draft::sanitize_amount(cleaned), cleaned) << "cleaning twice changes nothing";
    EXPECT_EQ(sale_draft::delivery_charge(cleaned), c.charge);
}

// Extra decimals are cut, not rounded: 12.345 gives 12.34. A second point is dropped while its
// digits stay, so 1.2.3 becomes 1.23, and whole digits stop at 12. Bengali digits remain as typed
// and are still read as 12.5. The last literal is split because a hex escape would otherwise take
// the 3 as part of itself.
INSTANTIATE_TEST_SUITE_P(Table, DeliveryCharge,
                         ::testing::Values(AmountCase{"12.345", "12.34", 12.34}, AmountCase{"1.2.3", "1.23", 1.23},
                                           AmountCase{"5a0b", "50", 50.0}, AmountCase{".", ".", 0.0},
                                           AmountCase{"", "", 0.0}, AmountCase{"-7", "7", 7.0},
                                           AmountCase{"12345678901234", "123456789012", 123456789012.0},
                                           AmountCase{"\u09e7\u09e8.\u09eb", "\u09e7\u09e8.\u09eb", 12.5},
                                           AmountCase{"\xff" "3", "3", 3.0}));

struct CustomerCase {
    const char* name;
    const char* typed_name;
    const char* phone;
    const char* address;
    // Accepted: the stored name, phone ("" for none) and address ("" for none); refused: the message.
    const char* stored_name;
    const char* stored_phone;
    const char* stored_address;
    // Empty marks an accepted case and selects which half of the test runs.
    const char* message;
    std::optional<sale_draft::CustomerField> field;
};

std::ostream& operator<<(std::ostream& os, const CustomerCase& c) {
    return os << c.name;
}

class SaleCustomer : public ::testing::TestWithParam<CustomerCase> {};

TEST_P(SaleCustomer, IsCheckedAsThePageChecksIt) {
    const CustomerCase& c = GetParam();
    const auto [customer, error] = sale_draft::validate_customer(c.typed_name, c.phone, c.address);
    if (c.message[0] != '\0') {
        ASSERT_TRUE(error);
        EXPECT_FALSE(customer);
        EXPECT_EQ(error->message, c.message);
        EXPECT_EQ(error->field, c.field);
        // Only a phone error carries a title of its own; for the other fields it is empty.
        EXPECT_EQ(error->title, error->field == sale_draft::CustomerField::phone ? "Invalid Mobile Number" : "");
        return;
    }
    // The streamed text is evaluated only on failure, so the error is not dereferenced when the
    // customer was accepted.
    ASSERT_TRUE(customer) << error->message;
    EXPECT_EQ(customer->name, c.stored_name);
    EXPECT_EQ(customer->phone.value_or(""), c.stored_phone);
    EXPECT_EQ(customer->address.value_or(""), c.stored_address);
}

// One character over each limit. The cases keep the c_str() pointers, so these strings need static
// storage to outlive the tests.
const std::string NAME_101(101, 'n');
const std::string ADDRESS_201(201, 'a');

// In the long phone the letters go and double spaces shrink to one, leaving 21 characters and 16
// digits; the cut to 20 leaves 15 digits, which is allowed. The digit limit therefore applies
// after the cut. Punctuation alone is refused, not taken as a blank phone. Of an escape sequence
// just the control byte is removed, so "[31m" stays in the name.
INSTANTIATE_TEST_SUITE_P(
    Table, SaleCustomer,
    ::testing::Values(
        CustomerCase{"blank is the walk-in customer", "  ", "", "", "Walk-in Customer", "", "", "", std::nullopt},
        CustomerCase{"trimmed, phone kept as typed", " Karim ", "+880 1700-000000", " Mirpur ", "Karim",
                     "+880 1700-000000", "Mirpur", "", std::nullopt},
        CustomerCase{"phone cleaned and cut to 20", "Karim", "(01700)  000 000 ext 12345", "", "Karim",
                     "(01700) 000 000 1234", "", "", std::nullopt},
        CustomerCase{"control characters never reach the invoice", "Ka\x1b[31mrim\x07", "017\x01" "00 000000", "",
                     "Ka[31mrim", "01700 000000", "", "", std::nullopt},
        CustomerCase{"name of 101", NAME_101.c_str(), "", "", "", "", "", "Customer name is too long (max 100 chars).",
                     sale_draft::CustomerField::name},
        CustomerCase{"no digits", "Nadia", "+-() .", "", "", "", "",
                     "The mobile number you entered contains no valid digits.\n\n"
                     "Please enter a valid phone number or leave the field blank.",
                     sale_draft::CustomerField::phone},
        CustomerCase{"four digits", "Nadia", "12-34", "", "", "", "",
                     "Mobile numbers must contain at least 5 digits (4 digit(s) found).\n\n"
                     "Please enter a complete number or leave the field blank.",
                     sale_draft::CustomerField::phone},
        CustomerCase{"sixteen digits", "Nadia", "1234567890123456", "", "", "", "",
                     "Mobile numbers must contain no more than 15 digits (16 digits found).\n\n"
                     "Please shorten the number or leave the field blank.",
                     sale_draft::CustomerField::phone},
        CustomerCase{"address of 201", "Nadia", "", ADDRESS_201.c_str(), "", "", "",
                     "Address is too long (max 200 chars).", sale_draft::CustomerField::address}));

// With a charge of zero the whole line is left out, rather than shown as a zero amount.
TEST(Confirmation, ListsTheDeliveryChargeOnlyWhenThereIsOne) {
    EXPECT_EQ(sale_draft::confirmation_text("Nadia", 2, 50.0, 1195.0),
              "Complete this sale?\n\nCustomer: Nadia\nItems:    2\nDelivery Charge: " + format_price(50.0) +
                  "\nTotal:    " + format_price(1195.0) + "\n\nStock will be deducted for all items.");
    EXPECT_EQ(sale_draft::confirmation_text("Nadia", 2, 0.0, 1145.0),
              "Complete this sale?\n\nCustomer: Nadia\nItems:    2\nTotal:    " + format_price(1145.0) +
                  "\n\nStock will be deducted for all items.");
    EXPECT_EQ(sale_draft::saved_text(3, 12.5), "Invoice saved successfully.\n3 item(s)  |  Total: " + format_price(12.5));
}

} // namespace
