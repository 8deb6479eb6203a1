// product add|edit|archive|restore|delete|list: the Products page's actions,
// with its checks and its words.

#include <nlohmann/json.hpp>

#include "cli.h"
#include "records/products.h"
#include "storage/config.h"
#include "storage/currency.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::cli {

namespace {

namespace products = core::products;

// Serves twice: parse_args gets it as the options that take a value, and add and edit pass it to
// require_known_options as the ones they accept.
const std::vector<std::string> FORM_OPTIONS = {"--name", "--category", "--buying", "--selling", "--quantity"};

// The five entries of the product form, as typed.
struct FormText {
    std::string name;
    std::string category;
    std::string buying;
    std::string selling;
    std::string quantity;
};

// The form's checks in the page's order; the first failure is the refusal.
products::ProductValues read_form(const FormText& form) {
    products::ProductValues values;
    values.product_name = core::text::trim(core::text::single_line(form.name));
    // Tested after trimming, so a name of spaces alone counts as missing.
    if (values.product_name.empty()) {
        throw Refusal("Product name is required.");
    }
    const std::string category = core::text::trim(core::text::single_line(form.category));
    // A blank category stays unset instead of becoming empty text, so in_category and the name
    // checks see no category at all.
    if (!category.empty()) {
        values.category = category;
    }
    auto [buying, buying_error] = products::validate_price(form.buying, "Buying price");
    if (buying_error) {
        throw Refusal(*buying_error);
    }
    // May be unset here without an error, which leaves the product with no buying price; the
    // selling price below gets no such freedom.
    values.buying_price = buying;
    auto [selling, selling_error] = products::validate_price(form.selling, "Selling price");
    if (selling_error) {
        throw Refusal(*selling_error);
    }
    // No error does not mean there is a price: validate_price can return neither, and *selling
    // below needs a value.
    if (!selling) {
        throw Refusal("Selling price is required.");
    }
    values.selling_price = *selling;
    auto [quantity, quantity_error] = products::validate_quantity(form.quantity);
    if (quantity_error) {
        throw Refusal(*quantity_error);
    }
    // No quantity and no error is taken as 0.
    values.quantity = quantity.value_or(0);
    return values;
}

// " in category '{category}'" when one was typed.
std::string in_category(const products::ProductValues& values) {
    // Lets the duplicate messages say which category the clash is in: name Pen with category
    // Office reads 'Pen' in category 'Office'.
    return values.category ? " in category '" + *values.category + "'" : "";
}

using core::currency::price_text;

// Finds the stored product for the actions that work on one. positional still holds the action
// word first, so edit 7 has size 2 and the id sits at index 1. It must not be empty, since front()
// goes into the error text; cmd_product checks that before dispatching. An unknown id is refused,
// so callers get a product that was found.
products::Product existing_product(const std::vector<std::string>& positional) {
    if (positional.size() != 2) {
        throw UsageError("product " + positional.front() + " takes one PRODUCT_ID");
    }
    const long long id = parse_positive(positional[1], "PRODUCT_ID");
    auto product = products::db_get_product(id);
    if (!product) {
        throw Refusal("Product #" + std::to_string(id) + " does not exist.");
    }
    return *product;
}

// Stores a new product from the options. Omitted ones become empty text, so read_form decides
// which may be left out.
int add(const Args& args) {
    require_known_options(args, FORM_OPTIONS);
    if (args.positional.size() != 1) {
        throw UsageError("product add takes no PRODUCT_ID");
    }
    const products::ProductValues values = read_form(FormText{
        args.option("--name").value_or(""),
        args.option("--category").value_or(""),
        args.option("--buying").value_or(""),
        args.option("--selling").value_or(""),
        args.option("--quantity").value_or(""),
    });
    const auto [result, id] = products::db_add_product_if_new(values);
    if (result == products::AddResult::Duplicate) {
        throw Refusal("A product named '" + values.product_name + "'" + in_category(values) +
                      " already exists.\n\nPlease use a different name or edit the existing product.");
    }
    // The id is tested as well because the success message dereferences it.
    if (result != products::AddResult::Added || !id) {
        throw Refusal("Failed to add product. Please try again.");
    }
    out() << "Product added successfully.\n"
          << "Product ID: " << *id << "\n";
    return 0;
}

// Lays the given options over the stored product and saves all five entries again. With edit 7
// --selling 120, the name, category, buying price and quantity come from product 7 and pass
// through read_form beside the new 120. A stored entry that fails those checks therefore blocks
// the edit even when the user did not touch it.
int edit(const Args& args) {
    require_known_options(args, FORM_OPTIONS);
    const products::Product product = existing_product(args.positional);
    if (product.is_archived) {
        throw Refusal("'" + product.product_name + "' is archived. Restore it before editing it.");
    }
    // The form starts filled with the stored values, as on the page; the
    // options given replace entries, and everything is checked again.
    const products::ProductValues values = read_form(FormText{
        args.option("--name").value_or(product.product_name),
        args.option("--category").value_or(product.category.value_or("")),
        args.option("--buying").value_or(price_text(product.buying_price)),
        args.option("--selling").value_or(price_text(product.selling_price)),
        args.option("--quantity").value_or(std::to_string(product.quantity)),
    });
    // The id is passed so that the product does not clash with itself when its name is unchanged.
    if (products::db_product_name_exists(values.product_name, values.category, product.id)) {
        throw Refusal("Another product named '" + values.product_name + "'" + in_category(values) +
                      " already exists.");
    }
    if (!products::db_update_product(product.id, values)) {
        throw Refusal("Failed to update product. Please try again.");
    }
    out() << "Product updated successfully.\n";
    return 0;
}

// The state is checked on the row just read, so repeating the command gives a refusal that says
// why and no second write.
int archive(const Args& args) {
    require_known_options(args, {});
    const products::Product product = existing_product(args.positional);
    if (product.is_archived) {
        throw Refusal("'" + product.product_name + "' is already archived.");
    }
    if (!products::db_archive_product(product.id)) {
        throw Refusal("Could not archive '" + product.product_name + "'.");
    }
    out() << "'" << product.product_name << "' has been archived.\n";
    return 0;
}

// Undoes archive, after which edit accepts the product again.
int restore(const Args& args) {
    require_known_options(args, {});
    const products::Product product = existing_product(args.positional);
    if (!product.is_archived) {
        throw Refusal("'" + product.product_name + "' is not archived.");
    }
    if (!products::db_unarchive_product(product.id)) {
        throw Refusal("Could not restore '" + product.product_name + "'.");
    }
    out() << "'" << product.product_name << "' has been restored.\n";
    return 0;
}

// Named remove because delete is a C++ keyword; the user still types delete. The checks leave by
// exception, so db_delete_product is reached just for an archived product without linked history.
int remove(const Args& args) {
    require_known_options(args, {});
    const products::Product product = existing_product(args.positional);
    // Only archived products can be deleted, and only without sales: the
    // invoices that name a product must keep it.
    if (!product.is_archived) {
        throw Refusal("'" + product.product_name + "' must be archived before it can be permanently deleted.");
    }
    if (products::db_product_has_history(product.id)) {
        throw Refusal("'" + product.product_name +
                      "' has linked sales/invoice history and cannot be permanently deleted.\n\n"
                      "You can restore it to make it active again.");
    }
    if (!products::db_delete_product(product.id)) {
        throw Refusal("Could not delete '" + product.product_name + "'.");
    }
    out() << "'" << product.product_name << "' has been permanently deleted.\n";
    return 0;
}

// Prints one of two sets: --archived switches from active to archived products and does not add
// them to the list. Rows keep the order of the query.
int list(const Args& args) {
    require_known_options(args, {"--archived", "--json"});
    if (args.positional.size() != 1) {
        throw UsageError("product list takes no arguments");
    }
    const bool archived = args.flag("--archived");
    const auto rows = archived ? products::db_get_archived_products() : products::db_get_active_products();
    if (args.flag("--json")) {
        auto list = nlohmann::ordered_json::array();
        for (const auto& p : rows) {
            nlohmann::ordered_json entry;
            entry["id"] = p.id;
            entry["product_name"] = p.product_name;
            // An unset category or price becomes null, which keeps it apart from empty text or a
            // price of 0.
            entry["category"] = p.category ? nlohmann::ordered_json(*p.category) : nullptr;
            entry["buying_price"] = p.buying_price ? nlohmann::ordered_json(*p.buying_price) : nullptr;
            entry["selling_price"] = p.selling_price ? nlohmann::ordered_json(*p.selling_price) : nullptr;
            entry["quantity"] = p.quantity;
            entry["created_at"] = p.created_at;
            entry["is_archived"] = p.is_archived;
            list.push_back(std::move(entry));
        }
        out() << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
        return 0;
    }
    // JSON has returned by now, so an empty set gives [] there and a sentence here.
    if (rows.empty()) {
        out() << (archived ? "No archived products.\n" : "No products yet.\n");
        return 0;
    }
    out() << "ID\tPRODUCT NAME\tCATEGORY\tBUYING PRICE\tSELLING PRICE\tQUANTITY\tCREATED\n";
    for (const auto& p : rows) {
        out() << p.id << "\t" << p.product_name << "\t" << p.category.value_or("\u2014") << "\t"
              << core::currency::format_price(p.buying_price) << "\t"
              << core::currency::format_price(p.selling_price) << "\t" << p.quantity << "\t"
              << core::time_utils::format_local_datetime(p.created_at) << "\n";
    }
    return 0;
}

} // namespace

// Parses once with the options of add and edit, then picks the action by the first positional
// word. Each action names its own permitted options afterwards, because this shared parse treats
// --name the same for archive as for add. The action word stays in positional, which is why the
// actions include it when they count arguments.
int cmd_product(const std::vector<std::string>& words) {
    const Args args = parse_args(words, FORM_OPTIONS);
    if (args.positional.empty()) {
        throw UsageError("product needs an action: add, edit, archive, restore, delete or list");
    }
    const std::string& action = args.positional.front();
    if (action == "add") {
        return add(args);
    }
    if (action == "edit") {
        return edit(args);
    }
    if (action == "archive") {
        return archive(args);
    }
    if (action == "restore") {
        return restore(args);
    }
    if (action == "delete") {
        return remove(args);
    }
    if (action == "list") {
        return list(args);
    }
    throw UsageError("unknown product action '" + action + "'");
}

} // namespace tallyrook::cli
