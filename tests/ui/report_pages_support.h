#pragma once

// What the Reports and Inventory history page tests share: rows written as the
// sale and void transactions write them, at times the test chooses; a shop
// zone east of UTC; and tallyrook-cli run on the same data and clock.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "storage/db_manager.h"

namespace tallyrook::ui::testing {

// The shop is in Dhaka's zone, written as a POSIX zone (no tzdata needed).
inline const char* const SHOP_ZONE = "<+06>-6";

// Puts the process in a time zone until the object goes.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        old_ ? ::setenv("TZ", old_->c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    std::optional<std::string> old_;
};

inline long long exec_sql(const std::string& sql, const core::db::Params& params = {}) {
    core::db::DatabaseManager db;
    return db.execute_query(sql, params);
}

inline long long insert_product(const std::string& name, double buying, double selling, long long quantity,
                                bool archived = false) {
    return exec_sql("INSERT INTO products (product_name, category, buying_price, selling_price, quantity, is_archived) "
                    "VALUES (?, 'Groceries', ?, ?, ?, ?)",
                    {name, buying, selling, quantity, archived ? 1 : 0});
}

struct SaleLine {
    long long product_id;
    long long quantity;
    double unit_price;
    double unit_cost;
};

// An invoice with its items and sales rows, numbered "INV-{date}-{id}" unless
// `numbered` is false.
inline long long insert_invoice(const std::string& at, const std::vector<SaleLine>& lines,
                                const std::string& status = "ACTIVE", const std::string& customer = "Rahim Uddin",
                                bool numbered = true) {
    double total = 0.0;
    for (const SaleLine& l : lines) {
        total += l.unit_price * static_cast<double>(l.quantity);
    }
    const long long id = exec_sql(
        "INSERT INTO invoices (customer_name, total_amount, created_at, status) VALUES (?, ?, ?, ?)",
        {customer, total, at, status});
    if (numbered) {
        exec_sql("UPDATE invoices SET invoice_number = ? WHERE id = ?",
                 {"INV-" + at.substr(0, 4) + at.substr(5, 2) + at.substr(8, 2) + "-" + std::to_string(id), id});
    }
    for (const SaleLine& l : lines) {
        const double subtotal = l.unit_price * static_cast<double>(l.quantity);
        exec_sql("INSERT INTO invoice_items (invoice_id, product_id, quantity, unit_price, unit_cost, subtotal) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 {id, l.product_id, l.quantity, l.unit_price, l.unit_cost, subtotal});
        exec_sql("INSERT INTO sales (invoice_id, product_id, quantity_sold, total_price, sold_at) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {id, l.product_id, l.quantity, subtotal, at});
    }
    return id;
}

// A history row as log_inventory_change writes it, at a chosen UTC time and
// with any stored type.
inline long long insert_history(const std::string& at, long long product_id, const std::string& name,
                                long long old_qty, long long new_qty, const std::string& type,
                                std::optional<std::string> reference = std::nullopt,
                                std::optional<std::string> notes = std::nullopt) {
    return exec_sql("INSERT INTO inventory_history (product_id, product_name, old_quantity, new_quantity, "
                    "change_amount, change_type, reference_id, notes, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    {product_id, name, old_qty, new_qty, new_qty - old_qty, type, reference, notes, at});
}

struct CliRun {
    int exit_code = -1;
    QString err;
};

// tallyrook-cli on the data folder, at the fixed UTC moment and in the zone.
inline CliRun run_cli(const QStringList& args, const QString& data_dir, const QString& now_utc, const char* zone) {
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALLYROOK_DATA_DIR"), data_dir);
    env.insert(QStringLiteral("TALLYROOK_NOW"), now_utc);
    env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
    cli.setProcessEnvironment(env);
    cli.start(QStringLiteral(TALLYROOK_CLI_PATH), args);
    CliRun run;
    if (cli.waitForFinished(60000)) {
        run.exit_code = cli.exitCode();
    }
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

inline QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tallyrook::ui::testing
