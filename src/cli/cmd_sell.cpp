// sell: the Sales page's "Complete Sale" from the command line. The lines go
// through the page's own draft (the same checks, merging, stock test against
// what the draft holds, rounding and texts), and every input is checked before
// anything is written: a refused sale leaves no customer behind.
#include "cli.h"
#include "records/customers_db.h"
#include "records/products.h"
#include "records/sale_draft.h"
#include "records/sales.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/text.h"

namespace tallyrook::cli {

namespace {

namespace products = core::products;
namespace sales = core::sales;
namespace sale_draft = core::sale_draft;

// The product as the Sales page's product list holds it. An archived product
// is not in that list; it is refused by name rather than as missing.
sales::SellableProduct sellable(long long product_id) {
    const std::optional<products::Product> product = products::db_get_product(product_id);
    if (!product) {
        throw Refusal("Product #" + std::to_string(product_id) + " does not exist.");
    }
    if (product->is_archived) {
        throw Refusal("'" + product->product_name + "' is archived and cannot be sold.");
    }
    return {product->id, product->product_name, product->category, product->selling_price, product->quantity};
}

// The page's delivery entry keeps digits and one point and cuts to two
// decimals as it is typed (12.345 becomes 12.34). A command line has no entry
// to clean silently, so text the entry would have changed in any other way
// (a letter, a sign, a second point) is refused with the price rules' message.
double read_delivery(const std::optional<std::string>& typed) {
    if (!typed) {
        return 0.0;
    }
    const std::string value = core::text::trim(*typed);
    if (value.empty()) {
        return 0.0;
    }
    const auto [amount, error] = products::validate_price(value, "Delivery charge");
    if (error) {
        throw Refusal(*error);
    }
    return sale_draft::delivery_charge(sale_draft::sanitize_amount(value));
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
        throw Refusal(sale_draft::EMPTY_INVOICE);
    }
    std::vector<std::pair<long long, std::string>> wanted;
    for (const std::string& item : items) {
        const auto colon = item.rfind(':');
        if (colon == std::string::npos) {
            throw UsageError("--item needs PRODUCT_ID:QUANTITY, not '" + item + "'");
        }
        wanted.emplace_back(parse_positive(item.substr(0, colon), "PRODUCT_ID"), item.substr(colon + 1));
    }

    // Every check before any write.
    sale_draft::SaleDraft draft;
    for (const auto& [product_id, quantity] : wanted) {
        if (const auto refused = draft.add(sellable(product_id), quantity)) {
            throw Refusal(refused->message);
        }
    }
    auto [customer, refused] = sale_draft::validate_customer(
        args.option("--customer").value_or(""), args.option("--phone").value_or(""),
        args.option("--address").value_or(""));
    if (refused) {
        throw Refusal(refused->message);
    }
    const double delivery = read_delivery(args.option("--delivery"));
    const double total = draft.total(delivery);

    // As the Sales page does: a named customer is matched in the register or
    // added to it; a failure there leaves the sale without a customer link.
    std::optional<long long> customer_id;
    if (customer->name != sales::WALK_IN_CUSTOMER) {
        customer_id =
            core::customers_db::db_find_or_create_customer(customer->name, customer->phone, customer->address);
    }
    const auto [invoice_id, message] = sales::db_complete_sale(draft.lines(), total, customer->name, customer->phone,
                                                               customer->address, customer_id, delivery);
    if (!invoice_id) {
        throw Refusal(message.value_or(sale_draft::SALE_FAILED));
    }
    const auto stored = sales::db_get_invoice_for_preview(*invoice_id);
    out() << "Invoice saved successfully.\n"
          << "Invoice: " << (stored ? stored->invoice.invoice_number.value_or("-") : "-") << " (id " << *invoice_id
          << ")\n"
          << draft.size() << " item(s)  |  Total: " << core::currency::format_price(total) << "\n";
    return 0;
}

} // namespace tallyrook::cli
