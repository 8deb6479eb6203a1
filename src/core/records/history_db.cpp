/*
 * Reads the inventory_history table for display and turns stored change types and amounts into the
 * words shown for them. The db_ functions share one shape: each opens a connection inside its try
 * block, runs statements with bound values, and on a std::exception logs the error and returns
 * zeros, an empty list or false. History rows pass through inventory_logger::change_of, so the
 * list query has to select the column names which that reader asks for.
 */
#include "records/history_db.h"

#include <exception>

#include "storage/applog.h"
#include "storage/db_manager.h"
#include "storage/time_utils.h"

namespace tallyrook::core::history_db {

namespace {

const char* const LOGGER = "records.history_db";

// Turns an empty string into an absent value, so a blank filter binds null and switches its
// condition off instead of matching only empty text.
std::optional<std::string> given(const std::optional<std::string>& value) {
    return value && !value->empty() ? value : std::nullopt;
}

// Each condition is switched off by binding null, so one statement (and one
// plan) serves every combination of filters.
const char* const HISTORY_SQL =
    "SELECT id, product_id, product_name, old_quantity, new_quantity, change_amount, change_type, "
    "reference_id, notes, created_at FROM inventory_history "
    "WHERE (?1 IS NULL OR change_type = ?1) "
    "AND (?2 IS NULL OR created_at >= ?2) "
    "AND (?3 IS NULL OR created_at <= ?3) "
    "AND (?4 IS NULL OR product_name LIKE ?4 OR reference_id LIKE ?4) "
    "ORDER BY created_at DESC, id DESC LIMIT ?5";

} // namespace

std::string type_label(std::string_view change_type) {
    for (const TypeInfo& info : TYPE_INFO) {
        if (info.type == change_type) {
            return std::string(info.label);
        }
    }
    return std::string(change_type);
}

// to_string already writes the minus sign, so only a gain needs a sign added: 3 gives "+3", -2
// gives "-2" and 0 gives "0".
std::string change_text(long long change_amount) {
    return change_amount > 0 ? "+" + std::to_string(change_amount) : std::to_string(change_amount);
}

TodaySummary db_fetch_today_summary() {
    try {
        db::DatabaseManager db;
        // Taken once and bound to all four queries, so every figure counts from the same moment
        // even if midnight passes in between.
        const std::string since = time_utils::local_midnight_utc();
        const auto number = [&](const char* sql) {
            const auto row = db.fetch_one(sql, {since});
            return row ? row->opt_integer(0).value_or(0) : 0;
        };
        TodaySummary summary;
        summary.total = number("SELECT COUNT(*) FROM inventory_history WHERE created_at >= ?");
        // SUM over no rows is null in SQL; COALESCE makes a day without gains read as 0.
        summary.added = number("SELECT COALESCE(SUM(change_amount), 0) FROM inventory_history "
                               "WHERE created_at >= ? AND change_amount > 0");
        summary.removed = number("SELECT COALESCE(SUM(-change_amount), 0) FROM inventory_history "
                                 "WHERE created_at >= ? AND change_amount < 0");
        summary.adjustments = number("SELECT COUNT(*) FROM inventory_history "
                                     "WHERE created_at >= ? AND change_type = 'MANUAL_ADJUSTMENT'");
        return summary;
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[InventoryHistory] db_fetch_today_summary failed: ") + e.what());
        return {};
    }
}

std::vector<InventoryChange> db_fetch_history(const HistoryQuery& query) {
    try {
        std::optional<std::string> pattern;
        if (const auto search = given(query.search)) {
            pattern = "%" + *search + "%";
        }
        db::DatabaseManager db;
        // The values stand in the order of ?1 to ?5; the search pattern is bound once, although ?4
        // is used for both the name and the reference.
        const auto rows = db.fetch_all(HISTORY_SQL, {given(query.change_type), given(query.date_from),
                                                     given(query.date_to), pattern, query.limit});
        std::vector<InventoryChange> changes;
        changes.reserve(rows.size());
        for (const db::Row& row : rows) {
            changes.push_back(inventory_logger::change_of(row));
        }
        return changes;
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[InventoryHistory] db_fetch_history failed: ") + e.what());
        return {};
    }
}

bool db_product_exists(long long product_id) {
    try {
        db::DatabaseManager db;
        return db.fetch_one("SELECT 1 FROM products WHERE id = ?", {product_id}).has_value();
    } catch (const std::exception& e) {
        applog::error(LOGGER, std::string("[InventoryHistory] db_product_exists failed: ") + e.what());
        return false;
    }
}

} // namespace tallyrook::core::history_db
