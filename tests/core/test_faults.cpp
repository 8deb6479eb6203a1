// The shop under other programs and crashes: several tallyrook-cli processes
// on one data folder, a database another program holds locked, a damaged
// file, a program killed in the middle of a write.

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "cli_runner.h"
#include "documents/backup_manager.h"
#include "documents/import_manager.h"
#include "records/testing_hooks.h"
#include "records_fixture.h"

namespace fs = std::filesystem;
using namespace tallyrook;
namespace backup = core::backup;
namespace db = core::db;
using test::CliResult;

namespace {

// Plain substring search: case and spacing must match exactly.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Tests mix two routes to the same data: in-process calls that set up and inspect rows, and
// separate command-line processes working in the same folder, dir_.
class Faults : public test::RecordsTest {
protected:
    CliResult cli(const std::vector<std::string>& args) { return test::run_cli(args, dir_.path()); }

    // Runs each command in its own process, all at once.
    std::vector<CliResult> cli_at_once(const std::vector<std::vector<std::string>>& commands) {
        // Sized before the first thread starts, so each thread fills its own slot without a lock
        // and the vector never reallocates under them. Results follow the order of the commands,
        // not the order in which they finish.
        std::vector<CliResult> results(commands.size());
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // The index is copied because the loop goes on changing it. The rest is captured by
            // reference, which holds only because the threads are joined before this method
            // returns.
            threads.emplace_back([&, i] { results[i] = cli(commands[i]); });
        }
        for (auto& t : threads) {
            t.join();
        }
        return results;
    }

    // Names run from prefix + 0 to prefix + (rows - 1), so they are distinct and a full import
    // adds one product per row. With 3 rows and the prefix "Tea " they are Tea 0, Tea 1 and Tea 2.
    fs::path write_csv(const std::string& name, int rows, const std::string& prefix = "Item ") {
        std::string text = "Product Name,Selling Price,Quantity\n";
        for (int i = 0; i < rows; ++i) {
            text += prefix + std::to_string(i) + ",2.50,3\n";
        }
        const fs::path path = dir_.path() / name;
        test::write_file(path, text);
        return path;
    }

    // Starts tallyrook-cli without waiting for it.
    pid_t spawn_cli(const std::vector<std::string>& args) {
        // The child never returns into the test: execv replaces it, or _exit ends it with 127
        // without running the exit handlers inherited from the test program. The caller has to
        // reap the child with waitpid.
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            ::setenv("TALLYROOK_DATA_DIR", dir_.path().c_str(), 1);
            // execv takes pointers to mutable characters, so the arguments are copied. The
            // pointers in argv aim into copy and program, which must stay unchanged until the
            // call.
            std::vector<std::string> copy = args;
            std::string program = TALLYROOK_CLI_PATH;
            std::vector<char*> argv{program.data()};
            for (auto& a : copy) {
                argv.push_back(a.data());
            }
            // execv finds the end of the arguments by this null pointer.
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // Works on the live database and on a backup alike. The result is a set, so it tells whether a
    // customer has an invoice, not how many.
    static std::set<std::string> customers_on_invoices(const fs::path& file) {
        std::set<std::string> names;
        db::NFCConnection connection(file, {.read_only = true, .create = false});
        for (const auto& row : connection.fetch_all("SELECT customer_name FROM invoices")) {
            names.insert(row.text(0));
        }
        return names;
    }
};

// Holds the live database's strongest lock, as a program in the middle of
// committing a large change does.
class HeldLock {
public:
    explicit HeldLock(const fs::path& file) : connection_(file) {
        // With a rollback journal, an exclusive transaction shuts out readers as well as writers,
        // so even a plain listing meets the lock. BEGIN IMMEDIATE would still let readers in.
        connection_.execute("BEGIN EXCLUSIVE");
    }
    // An exception leaving a destructor would end the whole test program, so a failed rollback is
    // swallowed here.
    ~HeldLock() {
        try {
            connection_.execute("ROLLBACK");
        } catch (const std::exception&) {
            // Closing the connection rolls back as well.
        }
    }

private:
    // The lock belongs to this connection and so lasts as long as the object. Put the object in a
    // block of its own to release the lock at a known point.
    db::NFCConnection connection_;
};

// ---- Concurrency ----

TEST_F(Faults, ARestoreWhileSalesRunLosesNoConfirmedSale) {
    insert_product("Tea", 100000, 1.0, 2.0);
    // Taken before the first sale, so restoring it removes every sale made until then from the
    // live database. Those sales can survive only in the copy that the restore makes first.
    const auto [made, made_message] = backup::create_backup();
    ASSERT_TRUE(made) << made_message;
    const fs::path chosen = backup::get_backup_list().at(0).path;

    // Each sale names its own customer, which identifies it in either file.
    constexpr int LOOPS = 3;
    constexpr int SALES = 12;
    // One list per seller thread, so appending needs no lock. The test reads the lists only after
    // joining the threads.
    std::vector<std::vector<std::string>> confirmed(LOOPS);
    std::vector<std::thread> sellers;
    for (int loop = 0; loop < LOOPS; ++loop) {
        sellers.emplace_back([&, loop] {
            for (int i = 0; i < SALES; ++i) {
                const std::string customer = "Buyer " + std::to_string(loop) + "-" + std::to_string(i);
                const CliResult r = cli({"sell", "--item", "1:1", "--customer", customer});
                // Only a sale reported as saved has to be found later. One that was refused, for
                // instance while the restore was busy, is not counted as a loss.
                if (r.status == 0 && has(r.out, "Invoice saved successfully.")) {
                    confirmed[loop].push_back(customer);
                }
            }
        });
    }
    const CliResult restored = cli({"restore", chosen.string()});
    // Joined before the assertion below, because a failed ASSERT returns at once and destroying a
    // thread that is still joinable terminates the program.
    for (auto& t : sellers) {
        t.join();
    }
    ASSERT_EQ(restored.status, 0) << restored.err;
    std::smatch match;
    // Captures the run of non-space characters on the line after "saved as:", which is a file name
    // inside Backups. The match points into restored.out, so that string must outlive it.
    ASSERT_TRUE(std::regex_search(restored.out, match, std::regex("saved as:\\n(\\S+)"))) << restored.out;
    const fs::path safety = dir_.path() / "Backups" / match[1].str();

    const std::set<std::string> live = customers_on_invoices(db_file());
    const std::set<std::string> saved = customers_on_invoices(safety);
    int total = 0;
    for (const auto& loop : confirmed) {
        for (const std::string& customer : loop) {
            ++total;
            // A sale from before the restore is in the saved copy and one from after it is in the
            // live file, so either place will do.
            EXPECT_TRUE(live.contains(customer) || saved.contains(customer)) << customer << " was lost";
        }
    }
    // Without a single confirmed sale the loop above would check nothing and the test would pass
    // emptily.
    EXPECT_GT(total, 0);
    EXPECT_EQ(integrity(), "ok");
}

TEST_F(Faults, ParallelAddsOfOneRecordMakeOneRecord) {
    struct Case {
        const char* name;
        std::vector<std::string> command;
        const char* count_sql;
    };
    const Case cases[] = {
        {"product", {"product", "add", "--name", "Kettle", "--selling", "20"}, "SELECT COUNT(*) FROM products"},
        {"customer",
         {"customer", "add", "--name", "Rahim", "--phone", "01711-000000"},
         "SELECT COUNT(*) FROM customers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight identical commands race. One must win and the other seven must exit with 1 and
        // "already exists", so a loser that reports some other error fails the test even when the
        // row count is right.
        const auto results = cli_at_once(std::vector<std::vector<std::string>>(8, c.command));
        int succeeded = 0;
        for (const CliResult& r : results) {
            succeeded += r.status == 0 ? 1 : 0;
            EXPECT_TRUE(r.status == 0 || (r.status == 1 && has(r.err, "already exists"))) << r.status << r.err;
        }
        EXPECT_EQ(succeeded, 1);
        EXPECT_EQ(count(c.count_sql), 1);
    }
}

TEST_F(Faults, TwoImportsOfOneFileAtOnceAddEachNameOnce) {
    const fs::path file = write_csv("list.csv", 400);
    const auto results = cli_at_once({{"import", file.string()}, {"import", file.string()}});
    for (const CliResult& r : results) {
        // Both imports must succeed, although each may meet names that the other has just added.
        EXPECT_EQ(r.status, 0) << r.err;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM products"), 400);
    // Equal total and distinct counts rule out duplicates; two imports that each added everything
    // would give a total of 800.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT product_name) FROM products"), 400);
    // A name met for the second time must leave no history entry either.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_history"), 400);
}

// ---- Busy and damaged ----

TEST_F(Faults, ALockedDatabaseIsReportedAsBusyNeverAsAnEmptyShop) {
    insert_product("Tea", 5);
    exec("INSERT INTO customers (name, phone) VALUES ('Rahim', '017')");
    const fs::path file = write_csv("list.csv", 3, "Tea ");
    const std::string before = snapshot();
    // Declared outside the block so that the results outlive the lock. The checks below, and
    // snapshot() with them, run once the database is free again.
    std::vector<CliResult> results;
    {
        HeldLock lock(db_file());
        results = cli_at_once({{"product", "list"},
                               {"customer", "list"},
                               {"sell", "--item", "1:1"},
                               {"import", file.string()},
                               {"history"}});
    }
    for (const CliResult& r : results) {
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_TRUE(has(r.err, db::BUSY_MESSAGE)) << r.err;
        // A read that failed must not pass for a read that found no rows, nor a locked lookup for
        // a missing record.
        EXPECT_FALSE(has(r.out, "No products yet.") || has(r.out, "No customers found.")) << r.out;
        EXPECT_FALSE(has(r.err, "does not exist")) << r.err;
    }
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Faults, ADamagedDatabaseIsReportedAsDamaged) {
    for (int i = 0; i < 300; ++i) {
        insert_product("Product with a long name to fill pages " + std::to_string(i), i);
    }
    // Both numbers are read while the file is still whole. The schema table sits on page 1, so the
    // products table has a different root page and the file still opens as a database after the
    // damage.
    const long long root = count("SELECT rootpage FROM sqlite_master WHERE name = 'products'");
    const long long page_size = count("PRAGMA page_size");
    {
        // The products table's top page overwritten, as a failing disk might.
        std::fstream f(db_file(), std::ios::in | std::ios::out | std::ios::binary);
        // SQLite numbers pages from 1: page 3 with 4096-byte pages starts at byte (3 - 1) * 4096 =
        // 8192. Opening for both reading and writing keeps the rest of the file, where writing
        // alone would truncate it.
        f.seekp((root - 1) * page_size);
        // 0xFF is not a valid page type in SQLite, so reading this page is reported as corruption.
        // The block closes the stream, which flushes the bytes before the first command runs.
        const std::string garbage(static_cast<std::size_t>(page_size), '\xFF');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }

    const CliResult listed = cli({"product", "list"});
    EXPECT_EQ(listed.status, 1);
    EXPECT_TRUE(has(listed.err, "The database file is damaged")) << listed.err;
    EXPECT_FALSE(has(listed.out, "No products yet.")) << listed.out;

    const CliResult info = cli({"info"});
    EXPECT_EQ(info.status, 1);
    // The integrity line is still printed for a damaged file; only its value must differ from ok.
    EXPECT_TRUE(has(info.out, "Integrity:")) << info.out;
    EXPECT_FALSE(has(info.out, "Integrity:       ok")) << info.out;
    EXPECT_TRUE(has(info.err, "The database file is damaged")) << info.err;

    const CliResult backed_up = cli({"backup"});
    EXPECT_EQ(backed_up.status, 1);
    EXPECT_TRUE(has(backed_up.err, "The database file is damaged")) << backed_up.err;
    EXPECT_FALSE(has(backed_up.out, "Backup created successfully")) << backed_up.out;
}

TEST_F(Faults, AHealthyDatabaseShowsItsIntegrity) {
    const CliResult info = cli({"info"});
    EXPECT_EQ(info.status, 0) << info.err;
    // The same spacing as in the damaged case above. If the layout of the line changes, this check
    // fails, whereas the negative check there would go on passing unnoticed.
    EXPECT_TRUE(has(info.out, "Integrity:       ok\n")) << info.out;
    EXPECT_EQ(info.err, "");
}

// ---- Exit status and outputs ----

TEST_F(Faults, ImportExitStatusTellsWhatHappened) {
    // extra is appended after the file name, in_err is a part of the expected error output, and
    // products is the number of rows left in the table.
    struct Case {
        const char* name;
        std::string csv;
        std::vector<std::string> extra;
        int status;
        const char* in_err;
        long long products;
    };
    // Two good rows and one with a price that is not a number, so a full run adds 2 products and
    // has one error to report.
    const std::string mixed = "Product Name,Selling Price,Quantity\nTea,2,1\nCoffee,3,1\nBroken,abc,1\n";
    const std::string all_bad = "Product Name,Selling Price,Quantity\nTea,x,1\nCoffee,y,1\n";
    const Case cases[] = {
        {"report not writable: the import still counts", mixed,
         {"--errors", (dir_.path() / "missing" / "folder" / "err.csv").string()}, 0,
         "The error report could not be written", 2},
        {"every row failed", all_bad, {}, 1, "No row could be imported.", 0},
        {"report onto the database: refused before importing", mixed,
         {"--errors", db_file().string()}, 1, "it is the shop's database", 0},
        {"report into the backups folder", mixed,
         {"--errors", (dir_.path() / "Backups" / "err.csv").string()}, 1, "backups folder", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database. Tea and Coffee from the first case would otherwise spoil
        // the zero expected in the next.
        exec("DELETE FROM products");
        const fs::path file = dir_.path() / "list.csv";
        test::write_file(file, c.csv);
        std::vector<std::string> args{"import", file.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const CliResult r = cli(args);
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_TRUE(has(r.err, c.in_err)) << r.err;
        // For the refused reports, 0 instead of 2 shows that the refusal came before the good rows
        // were imported.
        EXPECT_EQ(count("SELECT COUNT(*) FROM products"), c.products);
    }
}

TEST_F(Faults, TheFirstImportIntoANewFolderLogsNoFalseError) {
    // A separate data folder that is empty when the import starts, so the command has to set up
    // everything itself.
    const fs::path fresh = dir_.path() / "fresh";
    fs::create_directories(fresh);
    const fs::path file = write_csv("list.csv", 2);
    const CliResult r = test::run_cli({"import", file.string()}, fresh);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string log;
    // Iterating throws if the logs folder is missing, so the test also requires that the import
    // created one.
    for (const auto& entry : fs::directory_iterator(fresh / "logs")) {
        log += test::read_file(entry.path());
    }
    EXPECT_FALSE(has(log, "[Import] ERROR")) << log;
}

TEST_F(Faults, AnInvoiceIsNeverWrittenOverTheShopsFiles) {
    insert_product("Tea", 5);
    // Invoice 1 has to exist, or the commands below could fail for a reason unrelated to their
    // target.
    ASSERT_EQ(cli({"sell", "--item", "1:1"}).status, 0);
    fs::create_directories(dir_.path() / "Backups");
    test::write_file(dir_.path() / "Backups" / "inventory_backup_1.db", "keep");
    const std::string before = snapshot();
    // The journal name is included because SQLite could take a file left there for a journal
    // belonging to the database.
    for (const fs::path& target :
         {db_file(), fs::path(db_file().string() + "-journal"), dir_.path() / "Backups" / "inventory_backup_1.db",
          fs::path("/dev/null"), dir_.path()}) {
        SCOPED_TRACE(target.string());
        const CliResult r = cli({"invoice", "1", target.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.err, "Cannot write to")) << r.err;
    }
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(test::read_file(dir_.path() / "Backups" / "inventory_backup_1.db"), "keep");
    EXPECT_FALSE(fs::exists(db_file().string() + "-journal"));
    // Writing to a temporary file and renaming it over the target could have replaced the device
    // with a regular file.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

// ---- Crashes ----

TEST_F(Faults, AnImportKilledBeforeItsCommitLeavesNothing) {
    insert_product("Tea", 5);
    const fs::path file = write_csv("list.csv", 3000);
    const std::string before = snapshot();
    // Runs in a child process, so the hook is set only there and the kill spares the test program.
    // The import is called directly rather than through the command line because the hook must be
    // set inside the importing process.
    const int signal = run_in_child([&] {
        core::testing_hooks::before_commit = [](std::string_view operation) {
            if (operation == "import_products") {
                ::raise(SIGKILL);
            }
        };
        core::db::reset_schema_cache();
        const auto data = core::import_manager::read_file(file);
        const auto columns = core::import_manager::detect_column_mapping(data.headers);
        const auto rows = core::import_manager::parse_and_validate(data.rows, columns.mapping);
        core::import_manager::import_products(rows, core::import_manager::DuplicateMode::Skip);
    });
    // Shows that the child really got as far as the commit. Had it stopped earlier, the unchanged
    // snapshot would prove nothing.
    ASSERT_EQ(signal, SIGKILL);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(integrity(), "ok");
}

TEST_F(Faults, AfterACrashMidWriteBackupAndRestoreWork) {
    {
        db::DatabaseManager manager;
        // One transaction turns 2000 inserts into a single commit. Each product has a quantity of
        // 1, so the sum to look for later is 2000.
        db::Transaction tx(manager.connection());
        for (int i = 0; i < 2000; ++i) {
            manager.execute_query("INSERT INTO products (product_name, selling_price, quantity) VALUES (?, 2, 1)",
                                  {"Product " + std::to_string(i)});
        }
        tx.commit();
    }
    const auto [kept, kept_message] = backup::create_backup();
    ASSERT_TRUE(kept) << kept_message;
    // The path is kept now because a second backup is made later and index 0 is then read again
    // for that one.
    const fs::path earlier = backup::get_backup_list().at(0).path;
    const int signal = run_in_child([&] {
        // A small page cache makes the change reach the file before its
        // commit, so the crash leaves a hot journal behind.
        db::NFCConnection writer(db_file());
        writer.execute("PRAGMA cache_size = 2");
        writer.execute("BEGIN");
        // Committed in full, this would raise the sum from 2000 to 2000 + 2000 * 100 = 202000. Any
        // sum other than 2000 below means that part of the unfinished change survived.
        writer.execute("UPDATE products SET quantity = quantity + 100");
        ::raise(SIGKILL);
    });
    ASSERT_EQ(signal, SIGKILL);
    // Checked through the file system on purpose: a query on the database would roll the journal
    // back before the backup had a chance to.
    ASSERT_TRUE(fs::exists(db_file().string() + "-journal")) << "the crash left a journal to roll back";

    // Both open the file so that SQLite rolls the journal back first.
    const auto [made, message] = backup::create_backup();
    ASSERT_TRUE(made) << message;
    {
        db::NFCConnection copy(backup::get_backup_list().at(0).path, {.read_only = true, .create = false});
        EXPECT_EQ(copy.fetch_one("SELECT SUM(quantity) FROM products")->integer(0), 2000);
    }
    const auto [restored, restore_message] = backup::restore_backup(earlier);
    EXPECT_TRUE(restored) << restore_message;
    EXPECT_EQ(count("SELECT SUM(quantity) FROM products"), 2000);
    EXPECT_EQ(integrity(), "ok");
}

TEST_F(Faults, KilledImportsAndBackupsAreAllOrNothing) {
    constexpr int ROWS = 20000;
    const fs::path file = write_csv("big.csv", ROWS);
    // Kill times spread over a run; whatever moment a kill hits, the outcome
    // must be whole.
    for (const int delay_ms : {20, 60, 120, 250, 400}) {
        SCOPED_TRACE(delay_ms);
        // A real process killed from outside can stop at any point, not just at a hook. Waiting
        // for it afterwards makes sure it is gone, and its locks with it, before the database is
        // read.
        const pid_t pid = spawn_cli({"import", file.string()});
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const long long products = count("SELECT COUNT(*) FROM products");
        EXPECT_TRUE(products == 0 || products == ROWS) << products;
        EXPECT_EQ(integrity(), "ok");
        // Each round must start from zero, or the 20000 rows of a finished import would make the
        // next round pass whatever it did.
        exec("DELETE FROM products");
    }

    // A database large enough that a copy takes a while.
    {
        db::NFCConnection c(db_file());
        c.execute("CREATE TABLE padding (data BLOB)");
        c.execute("BEGIN");
        // 400 blobs of 65536 bytes come to 26214400 bytes, or 25 MiB, written in one transaction
        // to avoid 400 separate commits.
        for (int i = 0; i < 400; ++i) {
            c.execute("INSERT INTO padding VALUES (zeroblob(65536))");
        }
        c.execute("COMMIT");
    }
    for (const int delay_ms : {5, 15, 40, 100}) {
        SCOPED_TRACE(delay_ms);
        const pid_t pid = spawn_cli({"backup"});
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Whatever is listed is a whole copy; a partial one is never listed.
        for (const auto& entry : backup::get_backup_list()) {
            db::NFCConnection copy(entry.path, {.read_only = true, .create = false});
            EXPECT_EQ(copy.fetch_one("PRAGMA quick_check")->text(0), "ok") << entry.filename;
            // quick_check judges only the structure of the file, so a sound copy with rows missing
            // would pass it. The row count catches that.
            EXPECT_EQ(copy.fetch_one("SELECT COUNT(*) FROM padding")->integer(0), 400) << entry.filename;
        }
    }
}

} // namespace
