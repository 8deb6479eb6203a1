/*
 * Builds a sale in memory from typed text and hands back messages instead of throwing for refused
 * input. Quantity text goes through read_quantity into SaleDraft::add, which weighs it against the
 * product's stock less the units already held in lines_ and then grows or appends a line. The
 * lines are the only state; the totals are summed from them on demand. Separately, free functions
 * clean the delivery charge (sanitize_amount, then delivery_charge), check the customer's fields
 * and word the hints and notes. Stock figures come from the product the caller passes in, so they
 * are only as fresh as that product.
 */
#include "records/sale_draft.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "records/customer_fields.h"
#include "storage/currency.h"
#include "storage/numbers.h"
#include "storage/text.h"

namespace tallyrook::core::sale_draft {

namespace {

using currency::format_price;
using currency::round_cents;

// Expects text already trimmed, so blank input arrives as empty. `problem` is written only when
// the result is absent.
std::optional<long long> read_quantity(std::string_view trimmed, std::string& problem) {
    if (trimmed.empty()) {
        problem = "Quantity is required.";
        return std::nullopt;
    }
    const char* const not_whole = "Quantity must be a whole number (e.g. 5).";
    // "1e2" and "2.0" read as numbers elsewhere; a count of units is never written so.
    if (trimmed.find_first_of("eE.") != std::string_view::npos) {
        problem = not_whole;
        return std::nullopt;
    }
    // Beyond the range of long long it saturates, and the stock test below
    // then refuses it like any other quantity larger than the stock.
    const std::optional<long long> quantity = numbers::parse_whole(trimmed);
    if (!quantity) {
        problem = not_whole;
        return std::nullopt;
    }
    // A sign parses as part of a whole number, so "0" and "-3" get this message rather than the
    // one about whole numbers. Callers can rely on a result of at least 1.
    if (*quantity <= 0) {
        problem = "Quantity must be greater than zero.";
        return std::nullopt;
    }
    return quantity;
}

} // namespace

long long SaleDraft::quantity_of(long long product_id) const {
    long long units = 0;
    for (const sales::LineItem& line : lines_) {
        if (line.product_id == product_id) {
            units += line.quantity;
        }
    }
    return units;
}

// Can fall to zero or below when the product was read again after its stock dropped: with 4 units
// in the draft and a stock of 3 the result is -1.
long long SaleDraft::available(const sales::SellableProduct& product) const {
    return product.quantity - quantity_of(product.id);
}

std::optional<DraftError> SaleDraft::add(const std::optional<sales::SellableProduct>& product,
                                         std::string_view quantity_text) {
    if (!product) {
        return DraftError{DraftField::product, "Search and select a product first."};
    }
    std::string problem;
    const std::optional<long long> quantity = read_quantity(text::trim(quantity_text), problem);
    if (!quantity) {
        return DraftError{DraftField::quantity, problem};
    }
    const long long left = available(*product);
    // The quantity is at least 1 here, so a `left` of zero or less always lands in this branch.
    // With a stock of 10 and 4 units drafted, 6 more pass and 7 are refused with "Only 6 unit(s)
    // available."
    if (left < *quantity) {
        return DraftError{DraftField::quantity, left <= 0 ? std::string("No stock available for this product.")
                                                          : "Only " + std::to_string(left) + " unit(s) available."};
    }
    if (!product->selling_price) {
        return DraftError{DraftField::product, "This product has no selling price set. Edit the product first."};
    }
    const double unit_price = *product->selling_price;
    for (sales::LineItem& line : lines_) {
        if (line.product_id == product->id) {
            // One line per product: a repeated addition grows the line it already has.
            line.quantity += *quantity;
            // Recomputed from the whole quantity, not added to the old subtotal, so rounding does
            // not build up over repeated additions. The line keeps the unit price of its first
            // addition: 2 units at 2.50 and then 3 more give 5 units and 12.50.
            line.subtotal = round_cents(line.unit_price * static_cast<double>(line.quantity));
            return std::nullopt;
        }
    }
    lines_.push_back({product->id, product->product_name, *quantity, unit_price,
                      round_cents(unit_price * static_cast<double>(*quantity))});
    return std::nullopt;
}

bool SaleDraft::remove(std::size_t index) {
    // Erasing at or past the end is undefined behaviour, so the index is tested first; this also
    // covers an empty draft.
    if (index >= lines_.size()) {
        return false;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

// Sums the subtotals as already rounded per line, so the total agrees with the lines shown. An
// empty draft gives 0.
double SaleDraft::lines_total() const {
    double sum = 0.0;
    for (const sales::LineItem& line : lines_) {
        sum += line.subtotal;
    }
    return sum;
}

// `available` is passed in, not taken from the product, so the caller can deduct what the draft
// holds. The limit itself counts as low: 5 left is low, 6 is plenty.
StockHint stock_hint(const sales::SellableProduct& product, long long available) {
    const std::string price = product.selling_price ? format_price(*product.selling_price) : "Not set";
    if (available <= 0) {
        return {"Price: " + price + "  |  No stock available", StockLevel::none};
    }
    if (available <= LOW_STOCK_HINT) {
        return {"Price: " + price + "  |  " + std::to_string(available) + " left (low)", StockLevel::low};
    }
    return {"Price: " + price + "  |  " + std::to_string(available) + " available", StockLevel::plenty};
}

// Kept characters are copied as their original bytes, so digits of other scripts stay as typed.
// Dropped characters do not count towards the length limit, but the point does. For example,
// "1a2.3.456" becomes "12.34": the letter, the second point and the digits after two decimals are
// skipped.
std::string sanitize_amount(std::string_view typed) {
    std::string out;
    std::size_t characters = 0;
    bool seen_point = false;
    int decimals = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(typed.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(typed.size(), INT32_MAX));
    std::int32_t index = 0;
    while (index < length && characters < AMOUNT_MAX_CHARS) {
        const std::int32_t start = index;
        UChar32 c = 0;
        // Moves `index` past one whole UTF-8 sequence and sets `c` negative for malformed bytes,
        // which the `c >= 0` test below then drops.
        U8_NEXT(bytes, index, length, c);
        if (c == '.') {
            if (seen_point) {
                continue;
            }
            seen_point = true;
        } else if (c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER) {
            if (seen_point) {
                if (decimals >= 2) {
                    continue;
                }
                ++decimals;
            }
        } else {
            continue;
        }
        out.append(typed.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
        ++characters;
    }
    return out;
}

double delivery_charge(std::string_view cleaned) {
    const std::optional<double> value = numbers::parse_decimal(cleaned);
    return value ? round_cents(*value) : 0.0;
}

// Stops at the first failing field, and exactly one half of the returned pair is set. Lengths are
// counted in code points, so accented or non-Latin text is not penalised for its longer encoding.
CustomerResult validate_customer(std::string_view name_typed, std::string_view phone_typed,
                                 std::string_view address_typed) {
    SaleCustomer customer;
    customer.name = text::trim(text::single_line(name_typed));
    if (customer.name.empty()) {
        customer.name = sales::WALK_IN_CUSTOMER;
    } else if (text::code_point_count(customer.name) > MAX_CUSTOMER_NAME) {
        return {std::nullopt,
                CustomerError{CustomerField::name, "",
                              "Customer name is too long (max " + std::to_string(MAX_CUSTOMER_NAME) + " chars)."}};
    }

    const std::string phone = text::trim(text::single_line(phone_typed));
    if (!phone.empty()) {
        // Digits are counted after normalising and cutting, so the limits apply to the number that
        // would be stored. Text without a single digit is refused, not treated as blank.
        const std::string number = customer_fields::normalize_phone(phone, MAX_PHONE);
        const std::size_t digits = customer_fields::count_phone_digits(number);
        std::string problem;
        if (digits == 0) {
            problem = "The mobile number you entered contains no valid digits.\n\n"
                      "Please enter a valid phone number or leave the field blank.";
        } else if (digits < customer_fields::MIN_PHONE_DIGITS) {
            problem = "Mobile numbers must contain at least 5 digits (" + std::to_string(digits) +
                      " digit(s) found).\n\nPlease enter a complete number or leave the field blank.";
        } else if (digits > customer_fields::MAX_PHONE_DIGITS) {
            problem = "Mobile numbers must contain no more than 15 digits (" + std::to_string(digits) +
                      " digits found).\n\nPlease shorten the number or leave the field blank.";
        }
        if (!problem.empty()) {
            return {std::nullopt, CustomerError{CustomerField::phone, INVALID_PHONE_TITLE, problem}};
        }
        customer.phone = number;
    }

    const std::string address = text::trim(text::single_line(address_typed));
    if (text::code_point_count(address) > MAX_ADDRESS) {
        return {std::nullopt, CustomerError{CustomerField::address, "",
                                            "Address is too long (max " + std::to_string(MAX_ADDRESS) + " chars)."}};
    }
    // A blank address stays absent rather than becoming an empty string, as a blank phone does
    // above.
    if (!address.empty()) {
        customer.address = address;
    }
    return {std::move(customer), std::nullopt};
}

std::string confirmation_text(const std::string& customer_name, std::size_t line_count, double delivery_charge,
                              double total) {
    // A zero charge leaves the delivery line out altogether.
    const std::string delivery =
        delivery_charge != 0.0 ? "Delivery Charge: " + format_price(delivery_charge) + "\n" : std::string();
    return "Complete this sale?\n\nCustomer: " + customer_name + "\nItems:    " + std::to_string(line_count) + "\n" +
           delivery + "Total:    " + format_price(total) + "\n\nStock will be deducted for all items.";
}

// Here, as in the confirmation, the item count is the number of lines, not units: one line of 5
// units counts as 1.
std::string saved_text(std::size_t line_count, double total) {
    return "Invoice saved successfully.\n" + std::to_string(line_count) +
           " item(s)  |  Total: " + format_price(total);
}

std::string completed_text(const std::string& invoice_number, double total) {
    return "Sale complete: " + invoice_number + "  |  Total: " + format_price(total);
}

} // namespace tallyrook::core::sale_draft
