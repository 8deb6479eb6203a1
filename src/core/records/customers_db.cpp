/*
 * Reads and writes the customers table and works out purchase figures from the invoices. A
 * function that queries the database opens a connection of its own inside a try block and turns an
 * exception into a log line and an empty, zero or false result. The list is built in two steps,
 * first the ordered ids and then the entries with their figures. Inserts and updates share the
 * helpers that trim text and turn blanks into null. Phones and names keep the form they were typed
 * in apart from that trimming, so matching loads the active rows and compares reduced forms in C++
 * rather than in SQL.
 */
#include "records/customers_db.h"

#include <cstdint>
#include <exception>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "records/invoice_void.h"
#include "storage/applog.h"
#include "storage/db_manager.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::core::customers_db {

namespace {

const std::string LOGGER = "records.customers_db";

void log_failure(const char* function, const std::exception& e) {
    applog::error(LOGGER, std::string("[CustomerDB] ERROR in ") + function + ": " + e.what());
}

// Trimmed text, or absent (stored as null) when nothing is left.
std::optional<std::string> stored_or_null(const std::string& value) {
    std::string trimmed = text::trim(value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<std::string> stored_email(const std::string& value) {
    std::string trimmed = text::trim(value);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return text::fold(trimmed);
}

// Walks UTF-8 code points; ill-formed bytes come back as negative values so
// they are neither digits nor white space.
template <typename Fn> void for_each_code_point(std::string_view value, Fn&& fn) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    const auto length = static_cast<int32_t>(value.size());
    int32_t i = 0;
    while (i < length) {
        // U8_NEXT moves i past the whole sequence, so the start is kept to cut out the original
        // bytes. For a two-byte letter at 0, i becomes 2 and the callback gets bytes 0 and 1 with
        // the code point.
        const int32_t start = i;
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        fn(c, value.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
}

bool is_digit(UChar32 c) {
    if (c < 0) {
        return false;
    }
    // Decimal digits of every script and the other digit characters, the same
    // set a Unicode "is digit" test accepts.
    const auto type = u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE);
    // An Arabic-Indic three is a decimal and a superscript two is a digit, so both pass; the
    // fraction one half is merely numeric and does not.
    return type == U_NT_DECIMAL || type == U_NT_DIGIT;
}

// Reads by column name, so a query that uses it must select everything in CUSTOMER_COLUMNS. A null
// name becomes empty text and a null is_archived counts as active, while the other text columns
// stay absent when null.
Customer customer_from(const db::Row& row) {
    Customer c;
    c.id = row.integer("id");
    c.name = row.opt_text("name").value_or("");
    c.phone = row.opt_text("phone");
    c.email = row.opt_text("email");
    c.address = row.opt_text("address");
    c.notes = row.opt_text("notes");
    c.is_archived = row.opt_integer("is_archived").value_or(0) != 0;
    c.created_at = row.opt_text("created_at");
    c.updated_at = row.opt_text("updated_at");
    return c;
}

// Queries that use this list must give customers the alias c. The prefix keeps id and created_at
// apart from the invoice columns of the same names when the two tables are joined.
const char* const CUSTOMER_COLUMNS = "c.id, c.name, c.phone, c.email, c.address, c.notes, c.is_archived, "
                                     "c.created_at, c.updated_at";

// Shared by archiving and restoring; the caller passes its own name for the log. An id that
// matches no row still gives true, because an UPDATE that changes nothing is not an error.
bool set_archived(const char* function, long long customer_id, int archived) {
    try {
        db::DatabaseManager db;
        db.execute_query("UPDATE customers SET is_archived = ?, updated_at = ? WHERE id = ?",
                         {archived, time_utils::now_utc_text(), customer_id});
        return true;
    } catch (const std::exception& e) {
        log_failure(function, e);
        return false;
    }
}

} // namespace

// Folds first and then rebuilds the text one code point at a time, so "  Ana   MARIA " becomes
// "ana maria". The result is for comparing names and is not stored.
std::string normalized_name(std::string_view name) {
    const std::string folded = text::fold(name);
    std::string out;
    bool pending_space = false;
    for_each_code_point(folded, [&](UChar32 c, std::string_view bytes) {
        if (c >= 0 && u_isUWhiteSpace(c)) {
            // White space is only remembered here and written before the next visible character.
            // Leading space is dropped because out is still empty, and trailing space because
            // nothing follows to write it.
            pending_space = !out.empty();
            return;
        }
        if (pending_space) {
            out += ' ';
            pending_space = false;
        }
        out.append(bytes);
    });
    return out;
}

// "+1 (555) 0100" gives "15550100", while "555-0100" gives "5550100": a country prefix is kept, so
// the two do not match. Text without digits gives an empty result, which callers must not treat as
// a number to compare.
std::string phone_digits(std::string_view phone) {
    std::string out;
    for_each_code_point(phone, [&](UChar32 c, std::string_view bytes) {
        if (is_digit(c)) {
            out.append(bytes);
        }
    });
    return out;
}

std::vector<long long> db_find_customer_ids(const std::optional<std::string>& search, bool archived_only) {
    try {
        // An absent search and one of blanks both end as an empty term, which leaves the list
        // unfiltered.
        const std::string term = search ? text::trim(*search) : std::string();
        // customers_by_name holds every column read here, in this
        // order, so neither the list nor a search reads a customer row or sorts.
        std::string sql = "SELECT c.id FROM customers c WHERE c.is_archived = ?";
        // The values are bound by position: the archive flag comes first, and the three patterns
        // must follow in the order their marks are added to the statement.
        db::Params::Positional params{archived_only ? 1 : 0};
        if (!term.empty()) {
            sql += " AND (c.name LIKE ? OR c.phone LIKE ? OR c.email LIKE ?)";
            // One pattern serves all three columns, so "ann" is bound as "%ann%" three times. The
            // term travels as a bound value and never becomes part of the SQL text.
            const std::string pattern = "%" + term + "%";
            params.insert(params.end(), {pattern, pattern, pattern});
        }
        // The id settles the order of equal names, so repeated calls list them alike and a caller
        // can read the entries in blocks.
        sql += " ORDER BY c.name COLLATE NOCASE ASC, c.id ASC";

        db::DatabaseManager db;
        return db::Statement(db.connection(), sql).fetch_ids(db::Params(std::move(params)));
    } catch (const std::exception& e) {
        // Logged under the list function's name, as in db_get_customers_by_ids, so a failure of
        // either step appears as a failure of the list.
        log_failure("db_get_customers", e);
        return {};
    }
}

// COUNT(i.id) matters here: the left join gives a customer without active invoices one row of
// nulls, which COUNT(*) would count as one order. GROUP BY makes an unknown id yield no row at
// all, where a bare aggregate would still return one.
std::vector<CustomerListEntry> db_get_customers_by_ids(const std::vector<long long>& ids) {
    try {
        // The active-invoice test sits in the join condition: a customer
        // without active invoices is still listed, with zero figures.
        return db::fetch_by_ids(std::string("SELECT ") + CUSTOMER_COLUMNS +
                                    ", COUNT(i.id) AS total_orders, COALESCE(SUM(i.total_amount), 0.0) AS "
                                    "lifetime_spend, MAX(i.created_at) AS last_purchase "
                                    "FROM customers c LEFT JOIN invoices i ON i.customer_id = c.id AND " +
                                    invoice_void::ACTIVE_INVOICE_SQL("i") + " WHERE c.id = ? GROUP BY c.id",
                                ids, [](db::Statement& statement) {
                                    const db::Row row = statement.row();
                                    CustomerListEntry entry;
                                    // Assigns the base part alone; the three purchase figures are
                                    // then filled from the aggregate columns.
                                    static_cast<Customer&>(entry) = customer_from(row);
                                    entry.total_orders = row.integer("total_orders");
                                    entry.lifetime_spend = row.real("lifetime_spend");
                                    entry.last_purchase = row.opt_text("last_purchase");
                                    return entry;
                                });
    } catch (const std::exception& e) {
        log_failure("db_get_customers", e);
        return {};
    }
}

// Needs no try block of its own, since both steps catch their failures. If the first one fails,
// the second receives no ids and the list is empty.
std::vector<CustomerListEntry> db_get_customers(const std::optional<std::string>& search, bool archived_only) {
    return db_get_customers_by_ids(db_find_customer_ids(search, archived_only));
}

std::optional<Customer> db_get_customer(long long customer_id) {
    try {
        db::DatabaseManager db;
        // There is no test of is_archived, so an archived customer can still be opened by id.
        const auto row =
            db.fetch_one(std::string("SELECT ") + CUSTOMER_COLUMNS + " FROM customers c WHERE c.id = ?", {customer_id});
        if (!row) {
            return std::nullopt;
        }
        return customer_from(*row);
    } catch (const std::exception& e) {
        log_failure("db_get_customer", e);
        return std::nullopt;
    }
}

CustomerStats db_get_customer_stats(long long customer_id) {
    try {
        db::DatabaseManager db;
        // An aggregate without GROUP BY returns one row even when nothing matches, so an unknown
        // customer gets the same zeros as one who has not bought anything.
        const auto row = db.fetch_one("SELECT COUNT(DISTINCT id) AS total_orders, "
                                      "COALESCE(SUM(total_amount), 0.0) AS lifetime_spend, "
                                      "MAX(created_at) AS last_purchase FROM invoices "
                                      "WHERE customer_id = ? AND " +
                                          invoice_void::ACTIVE_INVOICE_SQL("invoices"),
                                      {customer_id});
        CustomerStats stats;
        if (!row) {
            return stats;
        }
        stats.total_orders = row->integer("total_orders");
        stats.lifetime_spend = row->real("lifetime_spend");
        // The test avoids dividing by zero: 3 orders worth 150.0 give 50.0, and no orders give
        // 0.0.
        stats.avg_order_value =
            stats.total_orders > 0 ? stats.lifetime_spend / static_cast<double>(stats.total_orders) : 0.0;
        stats.last_purchase = row->opt_text("last_purchase");
        return stats;
    } catch (const std::exception& e) {
        log_failure("db_get_customer_stats", e);
        return {};
    }
}

std::vector<CustomerInvoice> db_get_customer_invoices(long long customer_id) {
    try {
        db::DatabaseManager db;
        // The status is selected but not filtered on, so voided invoices stay in the history.
        // item_count is the number of item lines, not the quantity sold, and is 0 for an invoice
        // without lines because COUNT skips the null of the left join.
        const auto rows = db.fetch_all("SELECT i.id, i.invoice_number, i.total_amount, i.created_at, i.status, "
                                       "COUNT(ii.id) AS item_count FROM invoices i "
                                       "LEFT JOIN invoice_items ii ON ii.invoice_id = i.id "
                                       "WHERE i.customer_id = ? GROUP BY i.id ORDER BY i.created_at DESC",
                                       {customer_id});
        std::vector<CustomerInvoice> list;
        list.reserve(rows.size());
        for (const db::Row& row : rows) {
            // The values are placed by position, so their order must follow the members of
            // CustomerInvoice.
            list.push_back(CustomerInvoice{
                row.integer("id"),
                row.opt_text("invoice_number"),
                row.opt_real("total_amount").value_or(0.0),
                row.opt_text("created_at"),
                row.opt_text("status").value_or(""),
                row.integer("item_count"),
            });
        }
        return list;
    } catch (const std::exception& e) {
        log_failure("db_get_customer_invoices", e);
        return {};
    }
}

std::vector<CustomerSearchEntry> db_get_customers_for_search() {
    try {
        db::DatabaseManager db;
        const auto rows = db.fetch_all(
            "SELECT id, name, phone, address FROM customers WHERE is_archived = 0 ORDER BY name COLLATE NOCASE");
        std::vector<CustomerSearchEntry> list;
        list.reserve(rows.size());
        for (const db::Row& row : rows) {
            list.push_back(CustomerSearchEntry{row.integer("id"), row.opt_text("name").value_or(""),
                                               row.opt_text("phone"), row.opt_text("address")});
        }
        return list;
    } catch (const std::exception& e) {
        log_failure("db_get_customers_for_search", e);
        return {};
    }
}

long long db_add_customer(const std::string& name, const std::string& phone, const std::string& email,
                          const std::string& address, const std::string& notes) {
    try {
        // The name is trimmed but not passed through stored_or_null, so a blank one is bound as
        // empty text and not as null. Checking that a name is present belongs to the caller.
        const std::string stored_name = text::trim(name);
        db::DatabaseManager db;
        // For an insert, execute_query gives back the id of the new row. updated_at is not set
        // here; editing, archiving and restoring stamp it.
        const long long id = db.execute_query(
            "INSERT INTO customers (name, phone, email, address, notes, created_at) VALUES (?, ?, ?, ?, ?, ?)",
            {stored_name, stored_or_null(phone), stored_email(email), stored_or_null(address), stored_or_null(notes),
             time_utils::now_utc_text()});
        applog::info(LOGGER, "[CustomerDB] Added customer id=" + std::to_string(id) + " name=" + stored_name);
        return id;
    } catch (const std::exception& e) {
        log_failure("db_add_customer", e);
        return 0;
    }
}

bool db_update_customer(long long customer_id, const std::string& name, const std::string& phone,
                        const std::string& email, const std::string& address, const std::string& notes) {
    try {
        db::DatabaseManager db;
        // All five fields are replaced, so an empty phone, e-mail, address or notes clears the
        // column to null rather than keeping the old value. A caller changing one field must pass
        // the others as they are. Duplicates are not checked here; db_check_duplicate can do that
        // beforehand, with this customer's id excluded.
        db.execute_query("UPDATE customers SET name = ?, phone = ?, email = ?, address = ?, notes = ?, updated_at = ? "
                         "WHERE id = ?",
                         {text::trim(name), stored_or_null(phone), stored_email(email), stored_or_null(address),
                          stored_or_null(notes), time_utils::now_utc_text(), customer_id});
        return true;
    } catch (const std::exception& e) {
        log_failure("db_update_customer", e);
        return false;
    }
}

bool db_delete_customer(long long customer_id) {
    try {
        db::DatabaseManager db;
        // Foreign keys are on: a customer that invoices refer to is refused here.
        db.execute_query("DELETE FROM customers WHERE id = ?", {customer_id});
        return true;
    } catch (const std::exception& e) {
        log_failure("db_delete_customer", e);
        return false;
    }
}

// The row and its invoices stay in place, but the customer drops out of the active list, the
// autocomplete, the duplicate check and the find-or-create match, which all read rows with
// is_archived = 0.
bool db_archive_customer(long long customer_id) {
    return set_archived("db_archive_customer", customer_id, 1);
}

bool db_unarchive_customer(long long customer_id) {
    return set_archived("db_unarchive_customer", customer_id, 0);
}

bool db_has_invoice_history(long long customer_id) {
    try {
        db::DatabaseManager db;
        // LIMIT 1 stops at the first invoice found, as only its existence matters. A failure also
        // gives false, so false alone does not prove that there is no history.
        return db.fetch_one("SELECT 1 FROM invoices WHERE customer_id = ? LIMIT 1", {customer_id}).has_value();
    } catch (const std::exception& e) {
        log_failure("db_has_invoice_history", e);
        return false;
    }
}

namespace {

// The duplicate rule of the Customers form, on an open connection.
std::optional<long long> find_duplicate(db::DatabaseManager& db, const std::optional<std::string>& phone,
                                        const std::optional<std::string>& email,
                                        std::optional<long long> exclude_id) {
    // Both wanted values are reduced once before the loop. An absent, blank or digitless value
    // becomes empty and takes its test out of the search.
    const std::string digits = phone ? phone_digits(*phone) : std::string();
    const std::string wanted_email = email ? text::fold(text::trim(*email)) : std::string();
    const auto rows =
        exclude_id ? db.fetch_all("SELECT id, phone, email FROM customers WHERE is_archived = 0 AND id != ? "
                                  "ORDER BY id",
                                  {*exclude_id})
                   : db.fetch_all("SELECT id, phone, email FROM customers WHERE is_archived = 0 ORDER BY id");
    // Both tests run on one row before the next is looked at, so the lowest id wins whichever
    // field matched. If customer 3 shares the phone and customer 7 the e-mail, 3 is returned.
    for (const db::Row& row : rows) {
        // The stored e-mail is folded again, so a row that was not saved through stored_email
        // still compares equal.
        const std::string candidate_email = text::fold(text::trim(row.opt_text("email").value_or("")));
        // Without the tests for empty text, two customers who both lack an e-mail would count as
        // duplicates.
        if (!wanted_email.empty() && !candidate_email.empty() && wanted_email == candidate_email) {
            return row.integer("id");
        }
        if (!digits.empty()) {
            const std::string candidate_digits = phone_digits(row.opt_text("phone").value_or(""));
            if (!candidate_digits.empty() && candidate_digits == digits) {
                return row.integer("id");
            }
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<long long> db_check_duplicate(const std::string& /*name*/, const std::optional<std::string>& phone,
                                            const std::optional<std::string>& email,
                                            std::optional<long long> exclude_id) {
    try {
        // The answer holds for the moment of the query only, because no lock is kept afterwards.
        // db_add_customer_if_unique runs the same search under its write lock.
        db::DatabaseManager db;
        return find_duplicate(db, phone, email, exclude_id);
    } catch (const std::exception& e) {
        log_failure("db_check_duplicate", e);
        return std::nullopt;
    }
}

AddCustomerOutcome db_add_customer_if_unique(const std::string& name, const std::string& phone,
                                             const std::string& email, const std::string& address,
                                             const std::string& notes) {
    try {
        const std::string stored_name = text::trim(name);
        db::DatabaseManager db;
        // The write lock is taken before the check: two programs adding the
        // same phone at once cannot both find it free.
        db::Transaction transaction(db.connection(), db::Transaction::Mode::Immediate);
        if (const auto other = find_duplicate(db, phone, email, std::nullopt)) {
            // Nothing has been written yet, so leaving without a commit loses nothing. The id
            // stays 0 and the second member names the customer in the way.
            return {0, other};
        }
        // The insert is written out here because db_add_customer opens a connection of its own,
        // which could not write while this transaction holds the lock.
        const long long id = db.execute_query(
            "INSERT INTO customers (name, phone, email, address, notes, created_at) VALUES (?, ?, ?, ?, ?, ?)",
            {stored_name, stored_or_null(phone), stored_email(email), stored_or_null(address), stored_or_null(notes),
             time_utils::now_utc_text()});
        // The commit comes before the log line, so the log reports a customer only once the row is
        // kept.
        transaction.commit();
        applog::info(LOGGER, "[CustomerDB] Added customer id=" + std::to_string(id) + " name=" + stored_name);
        return {id, std::nullopt};
    } catch (const std::exception& e) {
        log_failure("db_add_customer_if_unique", e);
        return {0, std::nullopt};
    }
}

std::optional<long long> db_find_or_create_customer(const std::string& name, const std::optional<std::string>& phone,
                                                    const std::optional<std::string>& address) {
    try {
        const std::string wanted_name = normalized_name(name);
        const std::string digits = phone ? phone_digits(*phone) : std::string();
        std::vector<db::Row> rows;
        {
            // The inner block ends this connection's life before db_add_customer opens another;
            // the rows outlive it for the comparisons below.
            db::DatabaseManager db;
            rows = db.fetch_all("SELECT id, name, phone FROM customers WHERE is_archived = 0 ORDER BY id");
        }
        const auto matched = [](const char* how, const db::Row& row) {
            const long long id = row.integer("id");
            applog::info(LOGGER, std::string("[CustomerDB] find_or_create: matched by ") + how +
                                     " id=" + std::to_string(id) + " name=" + row.opt_text("name").value_or(""));
            return id;
        };
        // Phones are compared across all rows before any name is, so a phone match on customer 9
        // beats a name match on customer 2. Without digits this pass is skipped, since an empty
        // value would match the first customer who has no phone.
        if (!digits.empty()) {
            for (const db::Row& row : rows) {
                if (phone_digits(row.opt_text("phone").value_or("")) == digits) {
                    return matched("phone", row);
                }
            }
        }
        // Reached when no phone matched, even if the sale carries a different one. A sale for "ANA
        // Maria" with a new number is therefore linked to the stored "Ana Maria".
        for (const db::Row& row : rows) {
            if (normalized_name(row.opt_text("name").value_or("")) == wanted_name) {
                return matched("name", row);
            }
        }
        const std::string new_name = text::trim(name);
        const long long id = db_add_customer(new_name, phone.value_or(""), "", address.value_or(""), "");
        // db_add_customer reports failure as 0 and has already logged the cause, so nothing more
        // is logged here.
        if (id <= 0) {
            return std::nullopt;
        }
        applog::info(LOGGER, "[CustomerDB] find_or_create: created new customer id=" + std::to_string(id) +
                                 " name=" + new_name);
        return id;
    } catch (const std::exception& e) {
        log_failure("db_find_or_create_customer", e);
        return std::nullopt;
    }
}

} // namespace tallyrook::core::customers_db
