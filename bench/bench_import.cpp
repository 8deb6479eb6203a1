// Times a whole product import (read, validate, write, history) of a generated
// 20,000-row CSV and XLSX file against the plainest load of the same rows:
// the CSV bytes split at commas and line breaks and inserted with one prepared
// statement in one transaction into the same database. The ratio says what
// the import's checks and bookkeeping cost on any machine.
//
// Two more comparisons: the import of a 100,000-row workbook against
// openpyxl (Debian's python3-openpyxl, read-only mode) merely reading the same
// workbook, and the peak memory per row of importing a 1,000,000-row CSV.

#include "documents/import_manager.h"
#include "storage/db_manager.h"
#include "storage/paths.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

// Also the count that each 20,000-row run must reach to be accepted.
constexpr int ROWS = 20000;
constexpr double RATIO_GOAL = 5.0;
constexpr int XLSX_ROWS = 100000;
// Measured time over reference time: 0.2 asks the whole import to take at most a fifth of the time
// openpyxl needs to read the workbook.
constexpr double OPENPYXL_GOAL = 0.2;
constexpr int MEMORY_ROWS = 1000000;
// At 1,000,000 rows this allows 300,000,000 bytes of added peak memory.
constexpr double BYTES_PER_ROW_GOAL = 300.0;

struct Item {
    std::string name;
    std::string category;
    double buying;
    double selling;
    long long quantity;
};

// The index in each name keeps the names distinct, so an import that skips duplicates still takes
// every row. No text holds a comma, a quote or a line break, which the unquoted CSV and the
// reference's splitting at commas both rely on.
std::vector<Item> items(int count = ROWS) {
    // Mixed case, Bengali and stray spaces give the import's category handling something to do.
    static const char* const categories[] = {"electronics", "Home and garden", "\u0996\u09BE\u09A6\u09CD\u09AF",
                                             "Stationery", "  office   supplies "};
    std::vector<Item> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // One name in ten in Bengali, as a shop in Bangladesh would have.
        std::string name =
            i % 10 == 0 ? "\u09AA\u09A3\u09CD\u09AF " + std::to_string(i) : "Product " + std::to_string(i);
        // Prices run from 0.25 to 499.25 and are not zero, while every thousandth quantity is. Row
        // 3 costs 3.25 and sells at 4.875: the workbook stores that number as it is, the CSV its
        // two-decimal text 4.88.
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

void write_csv(const fs::path& path, const std::vector<Item>& rows) {
    std::ofstream csv(path, std::ios::binary);
    csv << "Product Name,Category,Buying Price,Selling Price,Quantity\r\n";
    for (const Item& item : rows) {
        csv << item.name << ',' << item.category << ',' << money(item.buying) << ',' << money(item.selling) << ','
            << item.quantity << "\r\n";
    }
}

void write_xlsx(const fs::path& path, const std::vector<Item>& rows) {
    lxw_workbook* workbook = workbook_new(path.c_str());
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Products");
    const char* const headers[] = {"Product Name", "Category", "Buying Price", "Selling Price", "Quantity"};
    for (lxw_col_t c = 0; c < 5; ++c) {
        worksheet_write_string(sheet, 0, c, headers[c], nullptr);
    }
    // Row 0 holds the headers, so item r goes to sheet row r + 1.
    for (lxw_row_t r = 0; r < rows.size(); ++r) {
        const Item& item = rows[r];
        worksheet_write_string(sheet, r + 1, 0, item.name.c_str(), nullptr);
        worksheet_write_string(sheet, r + 1, 1, item.category.c_str(), nullptr);
        worksheet_write_number(sheet, r + 1, 2, item.buying, nullptr);
        worksheet_write_number(sheet, r + 1, 3, item.selling, nullptr);
        worksheet_write_number(sheet, r + 1, 4, static_cast<double>(item.quantity), nullptr);
    }
    // Closing is what writes the file and frees the workbook. A run on a broken workbook would
    // measure nothing, so a failure ends the program.
    if (workbook_close(workbook) != LXW_NO_ERROR) {
        std::abort();
    }
}

// A data folder with a database and the two files, for the whole run.
class Fixture {
public:
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "tallyrook-bench-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string itself, so the pattern holds the
        // real folder name afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir_ = pattern;
        // The data folder has to be set before the manager is created, so that the schema goes
        // into the temporary database. plain_insert depends on that file too, since it opens the
        // database without permission to create it.
        paths::set_data_dir(dir_);
        { db::DatabaseManager create_schema; }

        write_csv(csv_path(), items());
        write_xlsx(xlsx_path(), items());
        write_xlsx(xlsx100k_path(), items(XLSX_ROWS));
    }
    ~Fixture() {
        // The override is lifted before the folder goes. The error code overload keeps a failed
        // removal from throwing out of the destructor.
        paths::set_data_dir(std::nullopt);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    fs::path csv_path() const { return dir_ / "products.csv"; }
    fs::path xlsx_path() const { return dir_ / "products.xlsx"; }
    fs::path xlsx100k_path() const { return dir_ / "products100k.xlsx"; }
    fs::path csv1m_path() const { return dir_ / "products1m.csv"; }
    const fs::path& dir() const { return dir_; }

private:
    fs::path dir_;
};

// Built on first use, so the files are generated before the first timing loop and not at
// registration. The folder is removed when the process exits normally.
Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// Without this, a second run would find every name already present, skip all rows and report 0
// imported.
void clear_products() {
    db::DatabaseManager manager;
    manager.execute_query("DELETE FROM products");
    manager.execute_query("DELETE FROM inventory_history");
}

// Read, validate, import: what the CLI does, in one go.
long long import_file(const fs::path& path) {
    return im::import_file(path, im::DuplicateMode::Skip).summary.imported;
}

// The same in the import dialog's three steps, with the preview between them.
long long import_in_steps(const fs::path& path) {
    // The rows outlive the inner block, but the raw sheet, the column mapping and the name maps
    // are freed at its end and take no memory during the import itself.
    std::vector<im::ValidatedRow> rows;
    {
        const im::SheetData data = im::read_file(path);
        const im::DetectedColumns columns = im::detect_column_mapping(data.headers);
        const im::NameMaps names = im::load_name_maps();
        rows = im::parse_and_validate(data.rows, columns.mapping, names.active, names.archived);
    }
    return im::import_products(rows, im::DuplicateMode::Skip).imported;
}

// Emptying the tables is kept off the clock. The imported count is compared with the expected one
// in every iteration, so a fast but incomplete import ends as an error instead of a good time. The
// import function is a parameter so that the one-go and the stepwise path run under the same loop.
void run_import(benchmark::State& state, const fs::path& path, long long expected = ROWS,
                long long (*import)(const fs::path&) = import_file) {
    for (auto _ : state) {
        state.PauseTiming();
        clear_products();
        state.ResumeTiming();
        if (import(path) != expected) {
            state.SkipWithError("not every row was imported");
            break;
        }
    }
}

void BM_ImportCsv20k(benchmark::State& state) {
    run_import(state, fixture().csv_path());
}
// A fixed number of iterations replaces the library's own search for one, which would repeat these
// slow imports more often.
BENCHMARK(BM_ImportCsv20k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportXlsx20k(benchmark::State& state) {
    run_import(state, fixture().xlsx_path());
}
BENCHMARK(BM_ImportXlsx20k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ImportXlsx100k(benchmark::State& state) {
    run_import(state, fixture().xlsx100k_path(), XLSX_ROWS);
}
BENCHMARK(BM_ImportXlsx100k)->Unit(benchmark::kMillisecond)->Iterations(3);

// For information: the dialog reads and checks for its preview, then imports.
void BM_ImportXlsx100kInSteps(benchmark::State& state) {
    run_import(state, fixture().xlsx100k_path(), XLSX_ROWS, import_in_steps);
}
BENCHMARK(BM_ImportXlsx100kInSteps)->Unit(benchmark::kMillisecond)->Iterations(3);

// openpyxl reading every value of the same workbook in its read-only mode,
// timed inside Python so the interpreter's start is not counted against it.
void BM_OpenpyxlRead100k(benchmark::State& state) {
    const std::string script = "import sys, time\n"
                               "from openpyxl import load_workbook\n"
                               "start = time.perf_counter()\n"
                               "wb = load_workbook(sys.argv[1], read_only=True)\n"
                               "n = 0\n"
                               "for row in wb.active.iter_rows(values_only=True):\n"
                               "    n += 1\n"
                               "wb.close()\n"
                               "print(time.perf_counter() - start, n)\n";
    // The shell gets the script between single quotes, so the script itself may not contain one.
    // The workbook path arrives as sys.argv[1].
    const std::string command = "/usr/bin/python3 -c '" + script + "' '" + fixture().xlsx100k_path().string() + "'";
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        double seconds = -1.0;
        long long rows = 0;
        // A run counts when Python printed both numbers, ended with status 0 and saw 100,001 rows:
        // the 100,000 products and the header row.
        if (pipe == nullptr || std::fscanf(pipe, "%lf %lld", &seconds, &rows) != 2 || ::pclose(pipe) != 0 ||
            rows != XLSX_ROWS + 1) {
            state.SkipWithError("openpyxl (python3-openpyxl) did not read the workbook");
            break;
        }
        // Hands over the time taken inside Python. It becomes the reported time because the
        // benchmark is registered with UseManualTime.
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_OpenpyxlRead100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

// The second number in statm is the resident size in pages. The first, the total size, is read
// just to get past it. With 4096-byte pages, 1,000 resident pages give 4,096,000 bytes.
long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// The peak memory an import of a 1,000,000-row CSV adds, per row: measured in
// a child process, whose peak is its own.
double bytes_per_row_1m() {
    // The generated rows are a temporary that is destroyed when this statement ends, so they are
    // not live when the child is forked.
    write_csv(fixture().csv1m_path(), items(MEMORY_ROWS));
    clear_products();
    int fds[2];
    if (::pipe(fds) != 0) {
        return -1.0;
    }
    // The child sends its result as one double through the pipe and leaves by _exit, which skips
    // the fixture's destructor: that would delete the folder the parent still uses. If the fork
    // fails, the parent's path below finds the pipe empty and returns -1.0.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // Taken before the import, so that what the child inherited from the parent is subtracted
        // from its peak.
        const long before = resident_bytes();
        const long long imported = import_file(fixture().csv1m_path());
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        // Linux gives ru_maxrss in kilobytes, while the starting value is in bytes.
        const double added = static_cast<double>(usage.ru_maxrss) * 1024.0 - static_cast<double>(before);
        const double result = imported == MEMORY_ROWS ? added / MEMORY_ROWS : -1.0;
        [[maybe_unused]] const auto written = ::write(fds[1], &result, sizeof result);
        ::_exit(0);
    }
    ::close(fds[1]);
    double result = -1.0;
    // The parent has closed its own write end by now, so a child that dies without writing makes
    // this read return 0 instead of waiting forever. A short read counts as a failure.
    if (::read(fds[0], &result, sizeof result) != sizeof result) {
        result = -1.0;
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code ec;
    // Removed after waitpid, when the child can no longer be reading it.
    fs::remove(fixture().csv1m_path(), ec);
    return result;
}

// The reference: no decoding, quoting, trimming, validation, NFC or history.
void plain_insert(const fs::path& csv_path, const fs::path& db_path) {
    std::ifstream in(csv_path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();

    sqlite3* connection = nullptr;
    sqlite3_open_v2(db_path.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    // One transaction around all rows. Otherwise each insert would commit by itself, and the
    // reference would mostly measure commits.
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
        // A last line without a line break runs to the end of the data.
        if (end == std::string::npos) {
            end = bytes.size();
        }
        std::string_view line(bytes.data() + pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        fields.clear();
        std::size_t start = 0;
        // For "Product 3,Stationery,3.25,4.88,3" the first comma is at 9, so the next field starts
        // at 10. After the fourth comma none is found, and the remaining "3" becomes the fifth
        // field before the loop ends.
        while (true) {
            const std::size_t comma = line.find(',', start);
            fields.emplace_back(
                line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
            if (comma == std::string_view::npos) {
                break;
            }
            start = comma + 1;
        }
        // Every line must give five fields, as write_csv's lines do. SQLITE_TRANSIENT makes SQLite
        // copy the text, so the binding does not depend on strings that the next line replaces.
        sqlite3_bind_text(insert, 1, fields[0].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, fields[1].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, std::strtod(fields[2].c_str(), nullptr));
        sqlite3_bind_double(insert, 4, std::strtod(fields[3].c_str(), nullptr));
        sqlite3_bind_int64(insert, 5, std::strtoll(fields[4].c_str(), nullptr, 10));
        sqlite3_step(insert);
        // A stepped statement must be reset before it can be bound and run again. Old bindings
        // survive the reset, but all five are replaced for each row.
        sqlite3_reset(insert);
        pos = end + 1;
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one open.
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
    // plain_insert reports no errors, so the row count stands in for them. The table was emptied
    // before each iteration and holds just the last one's rows: 20,000, not five times that.
    db::DatabaseManager manager;
    if (manager.count_rows("products") != ROWS) {
        state.SkipWithError("the plain insert lost rows");
    }
}
BENCHMARK(BM_PlainInsert20k)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    // The names must match the registered benchmarks, measured one first and its reference second.
    const int status = tallyrook::bench::run_and_compare_all(
        argc, argv,
        {{"import.csv20k_vs_plain_insert", "BM_ImportCsv20k", "BM_PlainInsert20k", RATIO_GOAL},
         {"import.xlsx100k_vs_openpyxl", "BM_ImportXlsx100k", "BM_OpenpyxlRead100k", OPENPYXL_GOAL}});
    // Runs after the timed benchmarks and needs none of them. Its figure is printed but does not
    // affect the exit status, which comes from the two comparisons alone.
    const double per_row = bytes_per_row_1m();
    if (per_row < 0) {
        std::printf("ratio import.bytes_per_row_1m = n/a (goal <= %g): the import did not finish\n",
                    BYTES_PER_ROW_GOAL);
    } else {
        std::printf("ratio import.bytes_per_row_1m = %.0f (goal <= %g)\n", per_row, BYTES_PER_ROW_GOAL);
    }
    return status;
}
