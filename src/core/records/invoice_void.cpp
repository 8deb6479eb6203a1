/*
 * Turns an invoice's sale back into stock and marks the invoice voided, and builds the SQL
 * conditions other queries use to leave voided invoices out. A preview reads the invoice and its
 * items without holding anything, so the void itself trusts none of it and reads everything again
 * under the write lock. There the control path is status check, then per item a product read, a
 * stock update and a history row, then the guarded status change and the commit. A throw before
 * that commit abandons all of those writes together.
 */
#include "records/invoice_void.h"

#include <sqlite3.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "records/inventory_logger.h"
#include "records/testing_hooks.h"
#include "storage/db_manager.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::core::invoice_void {

namespace {

// The filters are pasted into other queries: an alias is only ever a name,
// never text that could change the statement.
std::string checked_alias(std::string_view alias) {
    // The emptiness test has to come first, because front() on an empty view is undefined. "v_inv"
    // passes; "2x" and "a b" throw.
    const bool valid = !alias.empty() && !(alias.front() >= '0' && alias.front() <= '9') &&
                       alias.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") ==
                           std::string_view::npos;
    if (!valid) {
        throw std::invalid_argument("Not a table alias: '" + std::string(alias) + "'");
    }
    return std::string(alias);
}

// The invoice's number as every message and the result give it.
std::string display_number(const std::optional<std::string>& number, long long invoice_id) {
    // A null and an empty number are treated alike: invoice 12 becomes "#12". The preview does not
    // use this and leaves the number empty.
    if (number && !number->empty()) {
        return *number;
    }
    return "#" + std::to_string(invoice_id);
}

std::string already_voided(const std::string& number) {
    return "Invoice " + number + " is already voided.";
}

} // namespace

std::string ACTIVE_INVOICE_SQL(std::string_view alias) {
    return checked_alias(alias) + ".status = 'ACTIVE'";
}

std::string SALE_NOT_VOIDED_SQL(std::string_view alias) {
    // Inside the sub-query "v_inv" means the inner table, so an outer query using that alias would
    // have its own column hidden. A sales row whose invoice_id matches no invoice also passes.
    return "NOT EXISTS (SELECT 1 FROM invoices v_inv WHERE v_inv.id = " + checked_alias(alias) +
           ".invoice_id AND v_inv.status = 'VOIDED')";
}

// A space is held back until the next visible character arrives, so a trailing run is never
// written, and a leading one is dropped because nothing has been collected yet. "  wrong   item "
// becomes "wrong item".
std::string clean_reason(std::string_view reason) {
    std::string cleaned;
    bool pending_space = false;
    const auto length = static_cast<int32_t>(reason.size());
    int32_t i = 0;
    while (i < length) {
        const int32_t start = i;
        UChar32 c;
        // Moves i past one whole code point. Ill-formed bytes give a negative c, which skips the
        // white space test, and are copied through unchanged.
        U8_NEXT(reason.data(), i, length, c);
        if (c >= 0 && u_isUWhiteSpace(c)) {
            pending_space = !cleaned.empty();
            continue;
        }
        if (pending_space) {
            cleaned.push_back(' ');
            pending_space = false;
        }
        cleaned.append(reason.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return cleaned;
}

// An invoice that is already voided is not refused here; the caller learns it from the status
// field.
VoidPreview get_void_preview(long long invoice_id) {
    db::DatabaseManager db;
    const auto invoice =
        db.fetch_one("SELECT id, invoice_number, total_amount, status FROM invoices WHERE id = ?", {invoice_id});
    if (!invoice) {
        throw VoidError("This invoice no longer exists.");
    }
    VoidPreview preview;
    preview.invoice_number = invoice->opt_text("invoice_number").value_or("");
    preview.total_amount = invoice->opt_real("total_amount").value_or(0.0);
    preview.status = invoice->opt_text("status").value_or("");
    // The left join keeps items whose product is gone. Their existing_id is null, which tells them
    // apart from a product that exists but has a null name.
    const auto items = db.fetch_all(
        "SELECT ii.product_id, ii.quantity, p.id AS existing_id, p.product_name, p.is_archived "
        "FROM invoice_items ii LEFT JOIN products p ON p.id = ii.product_id "
        "WHERE ii.invoice_id = ? ORDER BY ii.id",
        {invoice_id});
    for (const db::Row& item : items) {
        VoidPreviewItem entry;
        entry.product_id = item.opt_integer("product_id").value_or(0);
        entry.quantity = item.opt_integer("quantity").value_or(0);
        entry.exists = !item.is_null("existing_id");
        entry.archived = entry.exists && item.opt_integer("is_archived").value_or(0) != 0;
        entry.product_name = entry.exists ? item.opt_text("product_name").value_or("")
                                          : "(deleted product #" + std::to_string(entry.product_id) + ")";
        preview.items.push_back(std::move(entry));
    }
    return preview;
}

VoidResult void_invoice(long long invoice_id, std::string_view reason) {
    const std::string cleaned = clean_reason(reason);
    if (cleaned.empty()) {
        throw VoidError("Please enter a reason for voiding this invoice.");
    }
    // Counted in code points, not bytes, so accented text is not penalised: 200 pass, 201 are
    // refused. Both reason checks run before the write lock is taken.
    if (text::code_point_count(cleaned) > MAX_REASON_LEN) {
        throw VoidError("The reason is too long (max " + std::to_string(MAX_REASON_LEN) + " characters).");
    }
    VoidResult result;
    result.voided_at = time_utils::now_utc_text();

    db::DatabaseManager db;
    sqlite3* connection = db.connection();
    // The write lock from the first read to the commit: the status read, the
    // stock returns and the status update are one unit against any other writer.
    db::Transaction transaction(connection, db::Transaction::Mode::Immediate);

    const auto invoice = db.fetch_one("SELECT id, invoice_number, status FROM invoices WHERE id = ?", {invoice_id});
    if (!invoice) {
        throw VoidError("This invoice no longer exists.");
    }
    result.invoice_number = display_number(invoice->opt_text("invoice_number"), invoice_id);
    // A null status compares unequal and gets past this test; the status condition of the final
    // update then stops it.
    if (invoice->opt_text("status") == std::optional<std::string>(VOIDED)) {
        throw VoidError(already_voided(result.invoice_number));
    }

    const auto items =
        db.fetch_all("SELECT product_id, quantity FROM invoice_items WHERE invoice_id = ? ORDER BY id", {invoice_id});
    const std::string notes = "Invoice voided: " + cleaned;
    for (const db::Row& item : items) {
        const long long product_id = item.opt_integer("product_id").value_or(0);
        const long long quantity = item.opt_integer("quantity").value_or(0);
        // Read afresh for every item: two items of one product return one
        // after the other.
        const auto product =
            db.fetch_one("SELECT id, product_name, quantity FROM products WHERE id = ?", {product_id});
        // One missing product does not stop the void: its id is noted and the remaining items are
        // still returned.
        if (!product) {
            result.skipped.push_back(product_id);
            continue;
        }
        const std::string name = product->opt_text("product_name").value_or("");
        const long long old_quantity = product->opt_integer("quantity").value_or(0);
        // With 10 in stock and two items of 3 and 2 units, the first pass writes 13 and the second
        // reads 13 and writes 15. Writing an absolute figure depends on the lock held since before
        // the read, or another writer's change could be overwritten.
        const long long new_quantity = old_quantity + quantity;
        db.execute_query("UPDATE products SET quantity = ? WHERE id = ?", {new_quantity, product_id});
        // On this connection, inside the transaction: stock and history
        // change together or not at all.
        inventory_logger::log_inventory_change(product_id, name, old_quantity, new_quantity, "VOID",
                                               result.invoice_number, notes, connection);
        result.restored.push_back(RestoredItem{product_id, name, quantity, old_quantity, new_quantity});
    }

    // Nothing may disappear silently: the stored reason names what could
    // not be returned, even past the length limit.
    std::string stored_reason = cleaned;
    // Products 7 and 9 add "7, 9" inside the brackets. A deleted product found on two items is
    // listed twice.
    if (!result.skipped.empty()) {
        std::string ids;
        for (const long long id : result.skipped) {
            ids += (ids.empty() ? "" : ", ") + std::to_string(id);
        }
        stored_reason += " [stock not returned for deleted product id(s): " + ids + "]";
    }
    db.execute_query("UPDATE invoices SET status = ?, voided_at = ?, void_reason = ? WHERE id = ? AND status = ?",
                     {VOIDED, result.voided_at, stored_reason, invoice_id, ACTIVE});
    // Counts the rows of the latest write on this connection, so no other write may come between
    // the update and this line. Zero means the row was not ACTIVE, and throwing here also drops
    // the stock changes made above.
    if (sqlite3_changes(connection) != 1) {
        throw VoidError(already_voided(result.invoice_number));
    }

    // Runs with every write made but none committed, so an exception thrown from the hook leaves
    // the invoice and stock as they were.
    testing_hooks::run_before_commit("void_invoice");
    transaction.commit();
    return result;
}

} // namespace tallyrook::core::invoice_void
