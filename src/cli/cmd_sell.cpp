// sell: the Sales page's "Complete Sale" from the command line. The lines take
// each product's current selling price; the stock is tested once, by the
// sale's own transaction, so a refusal reads exactly as on the page.
#include <algorithm>
#include <charconv>
#include <map>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "cli.h"
#include "records/customers_db.h"
#include "records/products.h"
#include "records/sales.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/text.h"

namespace tallyrook::cli {

namespace {

namespace products = core::products;
namespace sales = core::sales;

constexpr std::size_t MAX_CUSTOMER_NAME = 100;
constexpr std::size_t MAX_PHONE = 20;
constexpr std::size_t MAX_ADDRESS = 200;
constexpr long long QUANTITY_CAP = 1000000000000LL;

struct Customer {
    std::string name;
    std::optional<std::string> phone;
    std::optional<std::string> address;
    // Links the invoice to the customer register. The invoice itself carries
    // the name, phone and address, so a sale is complete without a link; none
    // is made for a customer that was not taken from the register.
    std::optional<long long> customer_id;
};

// Digits, space, + - . ( ) only; white space runs made one space; trimmed;
// at most MAX_PHONE characters.
std::string normalize_phone(const std::string& typed) {
    std::string kept;
    for (const char c : typed) {
        if ((c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '.' || c == '(' || c == ')') {
            if (c == ' ' && (kept.empty() || kept.back() == ' ')) {
                continue;
            }
            kept.push_back(c);
        }
    }
    while (!kept.empty() && kept.back() == ' ') {
        kept.pop_back();
    }
    return kept.substr(0, MAX_PHONE);
}

// The page's customer checks at completion, with its messages.
Customer read_customer(const Args& args) {
    Customer customer;
    customer.name = core::text::trim(args.option("--customer").value_or(""));
    const std::string phone = core::text::trim(args.option("--phone").value_or(""));
    const std::string address = core::text::trim(args.option("--address").value_or(""));

    if (customer.name.empty()) {
        customer.name = sales::WALK_IN_CUSTOMER;
    } else if (core::text::code_point_count(customer.name) > MAX_CUSTOMER_NAME) {
        throw Refusal("Customer name is too long (max " + std::to_string(MAX_CUSTOMER_NAME) + " chars).");
    }
    if (!phone.empty()) {
        const std::string number = normalize_phone(phone);
        std::size_t digits = 0;
        for (const char c : number) {
            digits += (c >= '0' && c <= '9') ? 1 : 0;
        }
        if (digits == 0) {
            throw Refusal("The mobile number you entered contains no valid digits.\n\n"
                          "Please enter a valid phone number or leave the field blank.");
        }
        if (digits < 5) {
            throw Refusal("Mobile numbers must contain at least 5 digits (" + std::to_string(digits) +
                          " digit(s) found).\n\nPlease enter a complete number or leave the field blank.");
        }
        if (digits > 15) {
            throw Refusal("Mobile numbers must contain no more than 15 digits (" + std::to_string(digits) +
                          " digits found).\n\nPlease shorten the number or leave the field blank.");
        }
        customer.phone = number;
    }
    if (core::text::code_point_count(address) > MAX_ADDRESS) {
        throw Refusal("Address is too long (max " + std::to_string(MAX_ADDRESS) + " chars).");
    }
    if (!address.empty()) {
        customer.address = address;
    }
    return customer;
}

// The page's quantity checks for an added item: a whole number in any
// script's digits, above zero. There is no upper bound here: the stock decides.
long long read_quantity(const std::string& typed) {
    const std::string value = core::text::trim(typed);
    if (value.empty()) {
        throw Refusal("Quantity is required.");
    }
    const Refusal not_whole("Quantity must be a whole number (e.g. 5).");
    bool negative = false;
    bool any_digit = false;
    long long quantity = 0;
    const auto length = static_cast<int32_t>(value.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(value.data(), i, length, c);
        if (start == 0 && (c == '+' || c == '-')) {
            negative = c == '-';
        } else if (c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            // Saturates long before overflow; no stock comes near it.
            quantity = std::min(quantity * 10 + u_charDigitValue(c), QUANTITY_CAP);
            any_digit = true;
        } else {
            throw not_whole;
        }
    }
    if (!any_digit) {
        throw not_whole;
    }
    if (negative || quantity == 0) {
        throw Refusal("Quantity must be greater than zero.");
    }
    return quantity;
}

// Two decimals, an exact half going to the even cent, from the binary value.
double round_cents(double value) {
    char buffer[128];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    double rounded = 0.0;
    std::from_chars(buffer, written.ptr, rounded);
    return rounded;
}

double read_delivery(const std::optional<std::string>& typed) {
    if (!typed || core::text::trim(*typed).empty()) {
        return 0.0;
    }
    auto [amount, error] = products::validate_price(*typed, "Delivery charge");
    if (error) {
        throw Refusal(*error);
    }
    return round_cents(amount.value_or(0.0));
}

} // namespace

int cmd_sell(const std::vector<std::string>& words) {
    const Args args = parse_args(words, {"--item", "--customer", "--phone", "--address", "--delivery"});
    require_known_options(args, {"--item", "--customer", "--phone", "--address", "--delivery"});
    if (!args.positional.empty()) {
        throw UsageError("sell takes its lines as --item PRODUCT_ID:QUANTITY");
    }
    const std::vector<std::string> items = args.all("--item");
    if (items.empty()) {
        throw Refusal("Add at least one item before completing the sale.");
    }

    // A product named twice becomes one line, in the order first named.
    std::vector<long long> order;
    std::map<long long, long long> quantities;
    for (const std::string& item : items) {
        const auto colon = item.rfind(':');
        if (colon == std::string::npos) {
            throw UsageError("--item needs PRODUCT_ID:QUANTITY, not '" + item + "'");
        }
        const long long product_id = parse_positive(item.substr(0, colon), "PRODUCT_ID");
        const long long quantity = read_quantity(item.substr(colon + 1));
        if (quantities.find(product_id) == quantities.end()) {
            order.push_back(product_id);
        }
        quantities[product_id] += quantity;
    }

    std::vector<sales::LineItem> lines;
    double total = 0.0;
    for (const long long product_id : order) {
        const auto product = products::db_get_product(product_id);
        if (!product) {
            throw Refusal("Product #" + std::to_string(product_id) + " does not exist.");
        }
        if (product->is_archived) {
            throw Refusal("'" + product->product_name + "' is archived and cannot be sold.");
        }
        if (!product->selling_price) {
            throw Refusal("This product has no selling price set. Edit the product first.");
        }
        const long long quantity = quantities[product_id];
        const double price = *product->selling_price;
        lines.push_back({product_id, product->product_name, quantity, price,
                         round_cents(price * static_cast<double>(quantity))});
        total += lines.back().subtotal;
    }

    Customer customer = read_customer(args);
    // As the Sales page does: a named customer is matched in the register or
    // added to it; a failure there leaves the sale without a customer link.
    if (customer.name != sales::WALK_IN_CUSTOMER) {
        customer.customer_id = core::customers_db::db_find_or_create_customer(customer.name, customer.phone,
                                                                              customer.address);
    }
    const double delivery = read_delivery(args.option("--delivery"));
    total += delivery;

    const auto [invoice_id, message] = sales::db_complete_sale(lines, total, customer.name, customer.phone,
                                                               customer.address, customer.customer_id, delivery);
    if (!invoice_id) {
        throw Refusal(message.value_or("Failed to complete sale. Please try again."));
    }
    const auto stored = sales::db_get_invoice_for_preview(*invoice_id);
    core::config::load_and_apply();
    out() << "Invoice saved successfully.\n"
          << "Invoice: " << (stored ? stored->invoice.invoice_number.value_or("-") : "-") << " (id " << *invoice_id
          << ")\n"
          << lines.size() << " item(s)  |  Total: " << core::currency::format_price(total) << "\n";
    return 0;
}

} // namespace tallyrook::cli
