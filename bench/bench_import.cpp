// Times a whole product import (read, validate, write, history) of a generated
// 20,000-row CSV and XLSX file against the plainest load of the same rows:
// the CSV bytes split at commas and line breaks and inserted with one prepared
// statement in one transaction into the same database. The ratio says what
// the import's checks and bookkeeping cost on any machine.

#include "documents/import_manager.h"
#include "storage/db_manager.h"
#include "storage/paths.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace im = tallyrook::core::import_manager;
namespace db = tallyrook::core::db;
namespace paths = tallyrook::core::paths;
namespace fs = std::filesystem;

namespace {

constexpr int ROWS = 20000;
constexpr double RATIO_GOAL = 5.0;

struct Item {
    std::string name;
    std::string category;
    double buying;
    double selling;
    long long quantity;
};

std::vector<Item> items() {
    static const char* const categories[] = {"electronics", "Home and garden", "\u0996\u09BE\u09A6\u09CD\u09AF",
                                             "Stationery", "  office   supplies "};
    std::vector<Item> out;
    out.reserve(ROWS);
    for (int i = 0; i < ROWS; ++i) {
        // One name in ten in Bengali, as a shop in Bangladesh would have.
        std::string name =
            i % 10 == 0 ? "\u09AA\u09A3\u09CD\u09AF " + std::to_string(i) : "Product " + std::to_string(i);
        const double buying = (i % 500) + 0.25;
        out.push_back({std::move(name), categories[i % 5], buying, buying * 1.5, i % 1000});
    }
    return out;
}

std::string money(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// A data folder with a database and the two files, for the whole run.
class Fixture {
public:
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "tallyrook-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir_ = pattern;
        paths::set_data_dir(dir_);
        { db::DatabaseManager create_schema; }

        const std::vector<Item> rows = items();
        std::ofstream csv(csv_path(), std::ios::binary);
        csv << "Product Name,Category,Buying Price,Selling Price,Quantity\r\n";
        for (const Item& item : rows) {
            csv << item.name << ',' << item.category << ',' << money(item.buying) << ',' << money(item.selling) << ','
                << item.quantity << "\r\n";
        }
        csv.close();

        lxw_workbook* workbook = workbook_new(xlsx_path().c_str());
        lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Products");
        const char* const headers[] = {"Product Name", "Category", "Buying Price", "Selling Price", "Quantity"};
        for (lxw_col_t c = 0; c < 5; ++c) {
            worksheet_write_string(sheet, 0, c, headers[c], nullptr);
        }
        for (lxw_row_t r = 0; r < rows.size(); ++r) {
            const Item& item = rows[r];
            worksheet_write_string(sheet, r + 1, 0, item.name.c_str(), nullptr);
            worksheet_write_string(sheet, r + 1, 1, item.category.c_str(), nullptr);
            worksheet_write_number(sheet, r + 1, 2, item.buying, nullptr);
            worksheet_write_number(sheet, r + 1, 3, item.selling, nullptr);
            worksheet_write_number(sheet, r + 1, 4, static_cast<double>(item.quantity), nullptr);
        }
        if (workbook_close(workbook) != LXW_NO_ERROR) {
            std::abort();
        }
    }
    ~Fixture() {
        paths::set_data_dir(std::nullopt);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path csv_path() const { return dir_ / "products.csv"; }
    fs::path xlsx_path() const { return dir_ / "products.xlsx"; }

private:
    fs::path dir_;
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

void clear_products() {
    db::DatabaseManager manager;
    manager.execute_query("DELETE FROM products");
    manager.execute_query("DELETE FROM inventory_history");
}

void run_import(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        state.PauseTiming();
        clear_products();
        state.ResumeTiming();
        const im::SheetData data = im::read_file(path);
        const im::DetectedColumns columns = im::detect_column_mapping(data.headers);
        const auto rows =
            im::parse_and_validate(data.rows, columns.mapping, im::get_existing_names(), im::get_archived_names());
        const im::ImportSummary summary = im::import_products(rows, im::DuplicateMode::Skip);
        if (summary.imported != ROWS) {
            state.SkipWithError("not every row was imported");
            break;
        }
    }
}

void BM_ImportCsv20k(benchmark::State& state) {
    run_import(state, fixture().csv_path());
}
BENCHMARK(BM_ImportCsv20k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportXlsx20k(benchmark::State& state) {
    run_import(state, fixture().xlsx_path());
}
BENCHMARK(BM_ImportXlsx20k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference: no decoding, quoting, trimming, validation, NFC or history.
void plain_insert(const fs::path& csv_path, const fs::path& db_path) {
    std::ifstream in(csv_path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();

    sqlite3* connection = nullptr;
    sqlite3_open_v2(db_path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(connection, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(connection,
                       "INSERT INTO products (product_name, category, buying_price, selling_price, quantity) "
                       "VALUES (?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    std::size_t pos = bytes.find('\n') + 1; // past the header
    std::vector<std::string> fields;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find('\n', pos);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string_view line(bytes.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        fields.clear();
        std::size_t start = 0;
        while (true) {
            const std::size_t comma = line.find(',', start);
            fields.emplace_back(
                line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) {
                break;
            }
            start = comma + 1;
        }
        sqlite3_bind_text(insert, 1, fields[0].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, fields[1].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, std::strtod(fields[2].c_str(), nullptr));
        sqlite3_bind_double(insert, 4, std::strtod(fields[3].c_str(), nullptr));
        sqlite3_bind_int64(insert, 5, std::strtoll(fields[4].c_str(), nullptr, 10));
        sqlite3_step(insert);
        sqlite3_reset(insert);
        pos = end + 1;
    }
    sqlite3_finalize(insert);
    sqlite3_exec(connection, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(connection);
}

void BM_PlainInsert20k(benchmark::State& state) {
    const fs::path csv_path = fixture().csv_path();
    for (auto _ : state) {
        state.PauseTiming();
        clear_products();
        state.ResumeTiming();
        plain_insert(csv_path, paths::db_path());
    }
    db::DatabaseManager manager;
    if (manager.count_rows("products") != ROWS) {
        state.SkipWithError("the plain insert lost rows");
    }
}
BENCHMARK(BM_PlainInsert20k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return tallyrook::bench::run_and_compare(argc, argv, "import.csv20k_vs_plain_insert", "BM_ImportCsv20k", "BM_PlainInsert20k", RATIO_GOAL);
}
