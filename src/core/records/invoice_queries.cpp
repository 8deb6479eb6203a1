/*
 * Finds and reads invoices for listing, and prepares them for printing. A listing runs in two
 * steps: find_ids builds one statement from the search, date and voided filters and returns sorted
 * ids, then db_get_invoices_by_ids reads the full rows for those ids through entry_of. The search
 * uses the invoice_search table when it exists and the term is long enough, and scans the invoices
 * otherwise; both paths apply the same exact match. The public db_ functions log a std::exception
 * and return an empty result.
 */
#include "records/invoice_queries.h"

#include <chrono>
#include <exception>
#include <map>

#include <sqlite3.h>

#include "records/invoice_void.h"
#include "storage/applog.h"
#include "storage/db_manager.h"
#include "storage/text.h"
#include "storage/time_utils.h"

namespace tallyrook::core::invoice_queries {

namespace {

const std::string LOGGER = "records.invoice_queries";

// A search needs this many characters in a row, none of them a wildcard,
// before the trigram index can narrow it down; a shorter one reads the rows.
constexpr std::size_t INDEXED_RUN = 3;

// entry_of reads these by number, from id as 0 to void_reason as 11, so a column added or moved
// here has to be followed there.
constexpr const char* ENTRY_COLUMNS =
    "id, invoice_number, customer_name, customer_phone, customer_address, total_amount, created_at, customer_id, "
    "delivery_charge, status, voided_at, void_reason";

// The exact match of a search, with null read as empty. The index only
// narrows the rows down; this decides.
constexpr const char* MATCHES_SEARCH =
    "(lower(coalesce(i.invoice_number, '')) LIKE :pattern OR lower(coalesce(i.customer_name, '')) LIKE :pattern "
    "OR lower(coalesce(i.customer_phone, '')) LIKE :pattern)";

void log_failure(const char* function, const std::exception& e) {
    applog::error(LOGGER, std::string("[Invoices] ") + function + " error: " + e.what());
}

// Changes A to Z only, which is also what SQLite's built-in lower() does, so pattern and column
// are folded alike. The bytes of Bengali and other non-ASCII UTF-8 text pass through unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// Whether the pattern holds a run of INDEXED_RUN characters without a wildcard.
bool index_can_narrow(std::string_view pattern) {
    // Counts characters since the last wildcard. "%inv%" reaches 3 and can use the index; "%ab%"
    // stops at 2, and "%ab_cd%" never gets past 2 because the "_" starts the count again.
    std::size_t run = 0;
    for (std::size_t i = 0; i < pattern.size();) {
        const unsigned char c = static_cast<unsigned char>(pattern[i]);
        if (c == '%' || c == '_') {
            run = 0;
            ++i;
            continue;
        }
        // One character, however many bytes it takes.
        i += c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (++run >= INDEXED_RUN) {
            return true;
        }
    }
    return false;
}

// Asked before each indexed search, so a database without this table is still searched, by reading
// the invoices.
bool has_search_index(db::DatabaseManager& db) {
    return db.fetch_one("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'invoice_search'").has_value();
}

InvoiceListEntry entry_of(sqlite3_stmt* stmt) {
    const auto opt_text = [stmt](int column) -> std::optional<std::string> {
        if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
            return std::nullopt;
        }
        // The text is fetched before its byte count, since the fetch may convert the value and so
        // change its length. Using the count also keeps text that contains a zero byte whole.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    };
    const auto opt_real = [stmt](int column) -> std::optional<double> {
        if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
            return std::nullopt;
        }
        return sqlite3_column_double(stmt, column);
    };
    InvoiceListEntry entry;
    entry.id = sqlite3_column_int64(stmt, 0);
    entry.invoice_number = opt_text(1);
    entry.customer_name = opt_text(2);
    entry.customer_phone = opt_text(3);
    entry.customer_address = opt_text(4);
    entry.total_amount = opt_real(5).value_or(0.0);
    entry.created_at = opt_text(6).value_or("");
    if (sqlite3_column_type(stmt, 7) != SQLITE_NULL) {
        entry.customer_id = sqlite3_column_int64(stmt, 7);
    }
    entry.delivery_charge = opt_real(8).value_or(0.0);
    // A row with a null status counts as active; a null total or delivery charge reads as 0.
    entry.status = opt_text(9).value_or(invoice_void::ACTIVE);
    entry.voided_at = opt_text(10);
    entry.void_reason = opt_text(11);
    return entry;
}

// The text of the statement grows with the filters, and each named value is added only in the
// cases where its placeholder is used. The search is trimmed first, so one of blanks alone sets no
// condition.
std::vector<long long> find_ids(const InvoiceFilter& filter) {
    const std::optional<std::string> since = date_bound(filter.date_filter);
    const std::string term = text::trim(filter.search);
    db::DatabaseManager db;
    std::string sql;
    db::Params::Named params;
    if (!term.empty()) {
        params[":pattern"] = search_pattern(term);
    }
    if (!term.empty() && index_can_narrow(search_pattern(term)) && has_search_index(db)) {
        // The index's candidates drive the loop (CROSS JOIN keeps that order);
        // only they are read from the invoices and sorted.
        sql = "SELECT i.id FROM invoice_search s CROSS JOIN invoices i ON i.id = s.rowid "
              "WHERE s.doc LIKE :pattern AND " +
              std::string(MATCHES_SEARCH);
    } else {
        // WHERE 1 is true for every row and lets each later condition be appended with AND,
        // whichever of them apply.
        sql = "SELECT i.id FROM invoices i WHERE 1";
        if (!term.empty()) {
            sql += " AND " + std::string(MATCHES_SEARCH);
        }
    }
    if (since) {
        sql += " AND i.created_at >= :since";
        params[":since"] = *since;
    }
    if (!filter.include_voided) {
        sql += " AND " + invoice_void::ACTIVE_INVOICE_SQL("i");
    }
    // The id settles the order of invoices with equal times, the higher id first, so the list
    // order is fully determined.
    sql += " ORDER BY i.created_at DESC, i.id DESC";

    return db::Statement(db.connection(), sql).fetch_ids(db::Params(std::move(params)));
}

} // namespace

bool InvoiceListEntry::voided() const {
    return status == invoice_void::VOIDED;
}

std::optional<std::string> date_bound(std::string_view date_filter) {
    using namespace std::chrono;
    // Any other word, the empty one included, means no lower bound, so the list is not limited by
    // date.
    if (date_filter != "today" && date_filter != "week" && date_filter != "month") {
        return std::nullopt;
    }
    const time_utils::LocalDate today = time_utils::today();
    const year_month_day day{year{today.year}, month{static_cast<unsigned>(today.month)},
                             std::chrono::day{static_cast<unsigned>(today.day)}};
    year_month_day start = day;
    if (date_filter == "week") {
        // Today and the six days before it, seven in all. Going through sys_days carries the step
        // over a month's end: from 3 May it lands on 27 April.
        start = year_month_day{sys_days{day} - days{6}};
    } else if (date_filter == "month") {
        start = day.year() / day.month() / std::chrono::day{1};
    }
    // The start is a local calendar day, while created_at is compared as UTC text, so the bound is
    // that day's local midnight expressed in UTC.
    return time_utils::local_midnight_utc(time_utils::LocalDate{static_cast<int>(start.year()),
                                                                static_cast<int>(static_cast<unsigned>(start.month())),
                                                                static_cast<int>(static_cast<unsigned>(start.day()))});
}

// Wildcards typed by the user are kept, so "a_c" becomes "%a_c%" and its "_" matches any one
// character.
std::string search_pattern(std::string_view search) {
    if (search.empty()) {
        return "%";
    }
    return "%" + ascii_lower(search) + "%";
}

std::vector<long long> db_find_invoice_ids(const InvoiceFilter& filter) {
    try {
        return find_ids(filter);
    } catch (const std::exception& e) {
        // Logged under db_get_invoices, as is a failure while reading the rows, so both steps of a
        // listing share one name in the log.
        log_failure("db_get_invoices", e);
        return {};
    }
}

std::vector<InvoiceListEntry> db_get_invoices_by_ids(const std::vector<long long>& ids) {
    try {
        return db::fetch_by_ids(std::string("SELECT ") + ENTRY_COLUMNS + " FROM invoices WHERE id = ?", ids,
                                [](db::Statement& statement) { return entry_of(statement.handle()); });
    } catch (const std::exception& e) {
        log_failure("db_get_invoices", e);
        return {};
    }
}

std::vector<InvoiceListEntry> db_get_invoices(std::string_view search, std::string_view date_filter,
                                              bool include_voided) {
    return db_get_invoices_by_ids(
        db_find_invoice_ids(InvoiceFilter{std::string(search), std::string(date_filter), include_voided}));
}

// The list is empty after a failure too, so nullopt alone does not prove that the invoice is
// missing; the log tells the two apart.
std::optional<InvoiceListEntry> db_get_invoice(long long invoice_id) {
    std::vector<InvoiceListEntry> found = db_get_invoices_by_ids({invoice_id});
    if (found.empty()) {
        return std::nullopt;
    }
    return std::move(found.front());
}

std::vector<records::InvoiceLine> db_get_invoice_items(long long invoice_id) {
    try {
        db::DatabaseManager db;
        // The LEFT JOIN keeps a line whose product row is gone: its quantity and prices still come
        // back, with product_name absent. Ordering by the item id keeps the lines in a fixed
        // order.
        const auto rows = db.fetch_all(
            "SELECT ii.quantity, ii.unit_price, ii.subtotal, p.product_name FROM invoice_items ii "
            "LEFT JOIN products p ON p.id = ii.product_id WHERE ii.invoice_id = ? ORDER BY ii.id",
            {invoice_id});
        std::vector<records::InvoiceLine> lines;
        lines.reserve(rows.size());
        for (const db::Row& row : rows) {
            lines.push_back({row.opt_integer("quantity").value_or(0), row.opt_real("unit_price").value_or(0.0),
                             row.opt_real("subtotal").value_or(0.0), row.opt_text("product_name")});
        }
        return lines;
    } catch (const std::exception& e) {
        log_failure("db_get_invoice_items", e);
        return {};
    }
}

// A missing customer name becomes empty text, while phone and address stay optional. The status is
// not carried over, so a void has to reach the printed page through pdf_company_info.
records::InvoiceHeader to_header(const InvoiceListEntry& invoice) {
    return records::InvoiceHeader{invoice.id,
                                  invoice.invoice_number,
                                  invoice.customer_name.value_or(""),
                                  invoice.customer_phone,
                                  invoice.customer_address,
                                  invoice.total_amount,
                                  invoice.created_at,
                                  invoice.delivery_charge};
}

// Works on its own copy of the company details, so the watermark applies to this one invoice. An
// invoice that is not voided keeps whatever watermark the settings gave.
config::CompanyInfo pdf_company_info(const InvoiceListEntry& invoice) {
    config::CompanyInfo company = config::get_company_info();
    if (invoice.voided()) {
        company.watermark = "VOID";
    }
    return company;
}

} // namespace tallyrook::core::invoice_queries
