#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/sales.h"

// The point of sale's draft before it is stored: adding products (a repeated
// one grows its line), the stock test that counts what the draft already
// holds, subtotals rounded to cents, the delivery charge and the total, and
// the checks of the customer typed for the sale. The Sales page and
// `tallyrook-cli sell` both build their sale here, so they accept, refuse and
// word everything alike.
namespace tallyrook::core::sale_draft {

// The product hint of this page marks 5 units or fewer as low: a fixed
// level, not the low-stock setting.
inline constexpr long long LOW_STOCK_HINT = 5;
inline constexpr std::size_t MAX_CUSTOMER_NAME = 100;
inline constexpr std::size_t MAX_PHONE = 20;
inline constexpr std::size_t MAX_ADDRESS = 200;
inline constexpr std::size_t AMOUNT_MAX_CHARS = 12;

inline constexpr const char* EMPTY_INVOICE_TITLE = "Empty Invoice";
inline constexpr const char* EMPTY_INVOICE = "Add at least one item before completing the sale.";
inline constexpr const char* SALE_FAILED_TITLE = "Sale Failed";
inline constexpr const char* SALE_FAILED = "Failed to complete sale. Please try again.";
inline constexpr const char* INVALID_PHONE_TITLE = "Invalid Mobile Number";

// Where the user corrects a refused addition.
enum class DraftField { product, quantity };

struct DraftError {
    DraftField field;
    std::string message;
};

class SaleDraft {
public:
    // Lines in the order each product was first added; one line per product.
    const std::vector<sales::LineItem>& lines() const { return lines_; }
    bool empty() const { return lines_.empty(); }
    std::size_t size() const { return lines_.size(); }

    // Units of the product the draft already holds.
    long long quantity_of(long long product_id) const;

    // What is left to add: the product's stock (as last read) minus the draft's units.
    long long available(const sales::SellableProduct& product) const;

    // Adds `quantity_text` units of the product chosen, after the checks in
    // order: a product chosen; a quantity typed; a whole number (any
    // script's digits, optional sign; no exponent or decimal point); above
    // zero; no more than available; a selling price set. The unit price is
    // the product's selling price. Absent on success; otherwise the message
    // and the field to correct, and the draft is unchanged.
    std::optional<DraftError> add(const std::optional<sales::SellableProduct>& product,
                                  std::string_view quantity_text);

    // Removes the line at `index`; false when there is none.
    bool remove(std::size_t index);
    void clear() { lines_.clear(); }

    double lines_total() const;
    // Line subtotals plus the delivery charge.
    double total(double delivery_charge) const { return lines_total() + delivery_charge; }

private:
    std::vector<sales::LineItem> lines_;
};

// How much of a product is left, for the product hint.
enum class StockLevel { none, low, plenty };
struct StockHint {
    std::string text; // "Price: {price}  |  {n} available" and the like
    StockLevel level;
};
StockHint stock_hint(const sales::SellableProduct& product, long long available);

// The delivery charge entry's text cleaned as it is typed: digits (of any
// script) and the first decimal point only, at most two decimals, at most
// AMOUNT_MAX_CHARS characters.
std::string sanitize_amount(std::string_view typed);

// The charge of a cleaned text, rounded to cents; empty or a lone point is 0.
double delivery_charge(std::string_view cleaned);

// The customer of a sale, checked.
struct SaleCustomer {
    std::string name; // sales::WALK_IN_CUSTOMER when left blank
    std::optional<std::string> phone;
    std::optional<std::string> address;
};

enum class CustomerField { name, phone, address };

struct CustomerError {
    CustomerField field;
    std::string title; // set for the mobile-number errors, which the page shows as a dialog
    std::string message;
};

// The sale's customer checks, in order: the name (blank means the walk-in
// customer; at most MAX_CUSTOMER_NAME characters), the mobile number
// (normalised and cut to MAX_PHONE characters; 5 to 15 digits), the address
// (at most MAX_ADDRESS characters). Texts pass through text::single_line and
// are trimmed first.
using CustomerResult = std::pair<std::optional<SaleCustomer>, std::optional<CustomerError>>;
CustomerResult validate_customer(std::string_view name, std::string_view phone, std::string_view address);

// "Complete this sale?…": the question asked before the sale is stored.
std::string confirmation_text(const std::string& customer_name, std::size_t line_count, double delivery_charge,
                              double total);

// "Invoice saved successfully.\n{count} item(s)  |  Total: {total}".
std::string saved_text(std::size_t line_count, double total);

// The note the Sales page shows for a few seconds after every sale, whether or
// not the invoice opened: "Sale complete: {number}  |  Total: {total}".
std::string completed_text(const std::string& invoice_number, double total);

} // namespace tallyrook::core::sale_draft
