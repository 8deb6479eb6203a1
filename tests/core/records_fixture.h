#pragma once

#include <algorithm>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "storage/applog.h"
#include "storage/db_manager.h"
#include "log_capture.h"
#include "test_support.h"

// Shared by the business-record tests: a fresh database per test, direct
// inserts that bypass the code under test, a whole-database snapshot to prove
// that nothing changed, and the records of a named logger.
namespace tallyrook::test {

// Collects the records of one named logger while it lives.
class LogCapture {
public:
    explicit LogCapture(std::string logger) : logger_(std::move(logger)), sink_(std::make_shared<Sink>()) {
        core::applog::get(logger_)->sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = core::applog::get(logger_)->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> messages(spdlog::level::level_enum level) const { return sink_->messages(level); }

    bool contains(spdlog::level::level_enum level, const std::string& message) const {
        const auto all = messages(level);
        return std::find(all.begin(), all.end(), message) != all.end();
    }

private:
    using Sink = LevelSink;

    std::string logger_;
    std::shared_ptr<Sink> sink_;
};

class RecordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        core::db::reset_schema_cache();
        core::db::DatabaseManager warm_up; // the schema exists before any test statement
    }
    void TearDown() override { core::db::reset_schema_cache(); }

    std::filesystem::path db_file() const { return dir_.path() / "inventory.db"; }

    long long exec(const std::string& sql, const core::db::Params& params = {}) {
        core::db::DatabaseManager db;
        return db.execute_query(sql, params);
    }

    // Statements the program itself never runs (deleting a product that
    // invoices still name) need the foreign keys off.
    void exec_without_foreign_keys(const std::string& sql, const core::db::Params& params = {}) {
        auto connection = core::db::connect_nfc(db_file());
        connection.execute(sql, params);
    }

    core::db::Value scalar(const std::string& sql, const core::db::Params& params = {}) {
        core::db::DatabaseManager db;
        const auto row = db.fetch_one(sql, params);
        return row ? row->at(0) : core::db::Value();
    }

    long long count(const std::string& sql, const core::db::Params& params = {}) {
        return scalar(sql, params).as_integer();
    }

    std::vector<core::db::Row> rows(const std::string& sql, const core::db::Params& params = {}) {
        core::db::DatabaseManager db;
        return db.fetch_all(sql, params);
    }

    long long insert_product(const std::string& name, long long quantity, std::optional<double> buying = 1.0,
                             std::optional<double> selling = 2.0, bool archived = false,
                             std::optional<std::string> category = std::nullopt) {
        return exec(
            "INSERT INTO products (product_name, category, buying_price, selling_price, quantity, is_archived) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            {name, category, buying, selling, quantity, archived});
    }

    long long quantity_of(long long product_id) {
        return count("SELECT quantity FROM products WHERE id = ?", {product_id});
    }

    // Every row of every table, the id counters included.
    std::string snapshot() {
        std::string text;
        for (const char* sql : {"SELECT * FROM products ORDER BY id", "SELECT * FROM invoices ORDER BY id",
                                "SELECT * FROM invoice_items ORDER BY id", "SELECT * FROM sales ORDER BY id",
                                "SELECT * FROM customers ORDER BY id", "SELECT * FROM inventory_history ORDER BY id",
                                "SELECT * FROM sqlite_sequence ORDER BY name"}) {
            text += std::string(sql) + "\n";
            for (const auto& row : rows(sql)) {
                for (std::size_t i = 0; i < row.size(); ++i) {
                    text += core::db::to_string(row.at(i)) + "|";
                }
                text += "\n";
            }
        }
        return text;
    }

    std::string integrity() { return scalar("PRAGMA integrity_check").as_text(); }

    // Runs `work` in a child process and returns how the child ended: the
    // killing signal, or -1 when it exited on its own. The child shares
    // nothing open with this process, like a second run of the program.
    static int run_in_child(const std::function<void()>& work) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            work();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
    }

    TempDataDir dir_;
};

} // namespace tallyrook::test
