/*
 * Checks backing up, listing and restoring the shop database against real files. Tests that touch
 * the disk first create a TempDataDir, in which the live database is inventory.db and the copies
 * go to Backups. They prepare a live file or a source file, call the backup functions, which
 * return a success flag with a message, and compare the message, the folder's files and the
 * products left. Where a time-stamped name is expected, the zone and the clock are fixed before
 * the copy is made, because the name is built from local time.
 */
#include <sqlite3.h>

#include <fstream>

#include <gtest/gtest.h>

#include "documents/backup_manager.h"
#include "platform/launch.h"
#include "records/dashboard_queries.h"
#include "storage/clock.h"
#include "storage/db_manager.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
namespace backup = core::backup;
using tallyrook::test::TempDataDir;

namespace {

// Backup names carry the local time: the tests that read them run in Dhaka,
// six hours east of UTC, so a name that used UTC would show.
constexpr const char* BACKUP_ZONE = "Asia/Dhaka";

// For example, at(20, 30, 5) adds 72000 + 1800 + 5 = 73805 seconds to midnight. That is 20:30:05
// UTC, but 02:30:05 on May 20 in Dhaka; from hour 18 on, the local date is the next day.
core::clock::TimePoint at(int hour, int minute, int second) {
    // 2025-05-19 in UTC.
    return core::clock::TimePoint(std::chrono::seconds(1747612800 + hour * 3600 + minute * 60 + second));
}

// The manager is local, so it is gone again before a test copies, restores or overwrites the file.
// Opening it also brings the tables up to date, which is why a count works right after an old file
// was restored.
long long product_count() {
    core::db::DatabaseManager db;
    return db.count_rows("products");
}

void add_product(const std::string& name) {
    core::db::DatabaseManager db;
    db.execute_query("INSERT INTO products (product_name, buying_price, selling_price, quantity) VALUES (?, 1, 2, 3)",
                     {name});
}

// A shop database as an early release left it: the core tables only.
void make_old_shop_file(const fs::path& path) {
    // No DatabaseManager here: it would bring the schema up to date, and the file has to stay at
    // the old level for the upgrade test.
    core::db::NFCConnection c(path);
    // products must stay the first table created. SQLite keeps its schema on page 1, so the root
    // of this table lands on page 2, the place that the damaged-file test overwrites.
    c.execute("CREATE TABLE products (id INTEGER PRIMARY KEY, product_name TEXT, category TEXT, buying_price REAL, "
              "selling_price REAL, quantity INTEGER)");
    c.execute("CREATE TABLE invoices (id INTEGER PRIMARY KEY, invoice_number TEXT, customer_name TEXT, "
              "total_amount REAL, created_at TEXT)");
    c.execute("CREATE TABLE invoice_items (id INTEGER PRIMARY KEY, invoice_id INTEGER, product_id INTEGER, "
              "quantity INTEGER, unit_price REAL, subtotal REAL)");
    c.execute("CREATE TABLE sales (id INTEGER PRIMARY KEY, product_id INTEGER, quantity_sold INTEGER, "
              "total_price REAL, sold_at TEXT)");
}

// Sorted because a directory iterator promises no order. Hidden names are included, so a leftover
// temporary copy would show up, and a missing folder throws instead of giving an empty list.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BackupSize, Formats) {
    // The unit is chosen before rounding: 1048575 is one byte short of 1048576, so it is still
    // divided by 1024, and 1023.999 prints as 1024.0 KB. KB values have one decimal, MB values
    // two.
    const std::pair<unsigned long long, std::string> cases[] = {
        {0, "0 B"},           {1023, "1023 B"},          {1024, "1.0 KB"},
        {1048575, "1024.0 KB"}, {1048576, "1.00 MB"},     {5242880, "5.00 MB"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(backup::format_size(bytes), text) << bytes;
    }
}

TEST(Backup, WithoutADatabaseThereIsNothingToCopy) {
    TempDataDir dir;
    auto [ok, message] = backup::create_backup();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Database file not found.\nExpected: " + (dir.path() / "inventory.db").string());
}

TEST(Backup, CreatesAConsistentNamedCopyAndListsIt) {
    TempDataDir dir;
    test::ScopedZone zone(BACKUP_ZONE);
    add_product("Rice");
    // 20:30:05 UTC is 02:30:05 the next morning in Dhaka.
    core::clock::FixedClock fixed(at(20, 30, 5));
    auto [ok, message] = backup::create_backup();
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(message, "Backup created successfully:\ninventory_backup_20250520_023005.db");

    auto list = backup::get_backup_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].filename, "inventory_backup_20250520_023005.db");
    EXPECT_EQ(list[0].path, dir.path() / "Backups" / "inventory_backup_20250520_023005.db");
    // Just the layout is checked, not the moment: 20 characters, with two spaces at positions 10
    // and 11 between the day and the time.
    EXPECT_EQ(list[0].date_created.size(), std::string("2025-05-19  15:30:05").size());
    EXPECT_EQ(list[0].date_created.substr(10, 2), "  ");

    // With create off, a missing copy is an error rather than a new empty database, and read_only
    // keeps the check from changing the file.
    core::db::NFCConnection copy(list[0].path, {.read_only = true, .create = false});
    EXPECT_EQ(copy.fetch_one("SELECT product_name FROM products")->text(0), "Rice");
}

TEST(BackupList, NewestFirstByModificationTimeNotByName) {
    TempDataDir dir;
    EXPECT_TRUE(backup::get_backup_list().empty());
    const fs::path folder = dir.path() / "Backups";
    fs::create_directories(folder);
    test::write_file(folder / "zzz_old.db", "x");
    test::write_file(folder / "aaa_new.db", "xy");
    test::write_file(folder / "notes.txt", "not listed");
    // A folder must be skipped even though its name ends in .db.
    fs::create_directories(folder / "sub.db");
    const auto now = fs::file_time_type::clock::now();
    // The two files were written moments apart, so their times are set by hand. Sorting by
    // descending name would put zzz_old.db first; by time, aaa_new.db leads with 1 hour against
    // 48.
    fs::last_write_time(folder / "zzz_old.db", now - std::chrono::hours(48));
    fs::last_write_time(folder / "aaa_new.db", now - std::chrono::hours(1));

    auto list = backup::get_backup_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].filename, "aaa_new.db");
    EXPECT_EQ(list[0].size, "2 B");
    EXPECT_EQ(list[1].filename, "zzz_old.db");
}

// The Dashboard's "Last Backup" line: the day of the newest file of the list.
TEST(LastBackupLabel, NamesTheDayOfTheNewestFileByModificationTime) {
    TempDataDir dir;
    test::ScopedZone zone(BACKUP_ZONE);
    EXPECT_EQ(core::dashboard_queries::get_last_backup_label(), "No backups found");
    const fs::path folder = dir.path() / "Backups";
    fs::create_directories(folder);
    EXPECT_EQ(core::dashboard_queries::get_last_backup_label(), "No backups found");
    test::write_file(folder / "inventory_backup_20990101_000000.db", "x");
    test::write_file(folder / "auto_backup_before_restore_20000101_000000.db", "x");
    // 2025-03-05 10:00 UTC is 16:00 in Dhaka; the name plays no part.
    const auto base = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1741168800)));
    // The file named for 2099 is made 30 days older than the one named for 2000. Choosing by name
    // would therefore give February 03, 2025 instead of the expected March 05.
    fs::last_write_time(folder / "inventory_backup_20990101_000000.db", base - std::chrono::hours(24 * 30));
    fs::last_write_time(folder / "auto_backup_before_restore_20000101_000000.db", base);
    EXPECT_EQ(core::dashboard_queries::get_last_backup_label(), "March 05, 2025");
}

TEST(LastBackupLabel, ReadsOnlyAWholeDateAtTheStart) {
    // Surrounding spaces and a missing time are accepted, but the date needs four, two and two
    // digits and must exist in the calendar: 2024-02-29 passes, while 2025-02-29 has the right
    // shape and is refused because 2025 is no leap year.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"2025-03-05  14:22:01", "March 05, 2025"},
        {"  1999-12-31  23:59:59 ", "December 31, 1999"},
        {"2024-02-29", "February 29, 2024"},
        {"2025-02-29  10:00:00", std::nullopt},
        {"2025-13-01  10:00:00", std::nullopt},
        {"2025-3-5  10:00:00", std::nullopt},
        {"05/03/2025", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, label] : cases) {
        EXPECT_EQ(core::dashboard_queries::long_date_label(text), label) << text;
    }
}

TEST(Restore, TextFileIsRefusedAndNothingChanges) {
    TempDataDir dir;
    add_product("Rice");
    // The text is longer than the 16-byte mark that opens an SQLite file, so it is refused for its
    // content and not for being too short.
    test::write_file(dir.path() / "fake.db", "this is just text, long enough to look like a header....");
    auto [ok, message] = backup::restore_backup(dir.path() / "fake.db");
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Invalid backup file.\nThe selected file is not a valid SQLite database.");
    EXPECT_TRUE(backup::get_backup_list().empty()) << "no safety copy";
    EXPECT_EQ(product_count(), 1);

    std::tie(ok, message) = backup::restore_backup(dir.path() / "missing.db");
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "Backup file not found:\n" + (dir.path() / "missing.db").string());
}

TEST(Restore, KeepsOneSafetyCopyAndBringsBackTheSavedData) {
    TempDataDir dir;
    test::ScopedZone zone(BACKUP_ZONE);
    add_product("Rice");
    core::clock::FixedClock fixed(at(9, 0, 0));
    ASSERT_TRUE(backup::create_backup().first);
    add_product("Lentils");
    ASSERT_EQ(product_count(), 2);

    // Moves the fixed clock on by an hour, so the safety copy is stamped 160000 in Dhaka while the
    // backup made at 9:00 UTC keeps 150000.
    core::clock::set_fixed(at(10, 0, 0));
    auto [ok, message] = backup::restore_backup(dir.path() / "Backups" / "inventory_backup_20250519_150000.db");
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(message, "Restore successful.\n\nA safety backup of the previous database was saved as:\n"
                       "auto_backup_before_restore_20250519_160000.db");
    EXPECT_EQ(files_in(dir.path() / "Backups"),
              (std::vector<std::string>{"auto_backup_before_restore_20250519_160000.db",
                                        "inventory_backup_20250519_150000.db"}));
    EXPECT_EQ(product_count(), 1);
    core::db::NFCConnection safety(dir.path() / "Backups" / "auto_backup_before_restore_20250519_160000.db",
                                   {.read_only = true, .create = false});
    EXPECT_EQ(safety.fetch_one("SELECT COUNT(*) FROM products")->integer(0), 2) << "the safety copy holds the old data";
}

TEST(Restore, WithoutALiveDatabaseNoSafetyCopyIsMentioned) {
    TempDataDir dir;
    const fs::path source = dir.path() / "elsewhere.db";
    make_old_shop_file(source);
    auto [ok, message] = backup::restore_backup(source);
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(message, "Restore successful.");
}

TEST(Restore, AnEarlierLevelFileIsBroughtUpToDateByTheNextConnection) {
    TempDataDir dir;
    add_product("Rice"); // this process has set up the schema once already
    const fs::path empty = dir.path() / "empty.db";
    make_old_shop_file(empty);
    // The restored file has the old tables and no rows. The restore must make the process forget
    // that the schema was already set up; otherwise the next manager would skip the upgrade and
    // the version check below would fail.
    ASSERT_TRUE(backup::restore_backup(empty).first);
    EXPECT_EQ(product_count(), 0) << "the tables exist again after the restore";
    core::db::DatabaseManager db;
    EXPECT_EQ(core::db::user_version(db.connection()), core::db::SCHEMA_VERSION);
}

TEST(Restore, UnwritableBackupsFolderAbortsBeforeAnyChange) {
    TempDataDir dir;
    add_product("Rice");
    const fs::path source = dir.path() / "other.db";
    make_old_shop_file(source);
    // A file where the folder should be: nobody, root included, can write into it.
    test::write_file(dir.path() / "Backups", "in the way");
    auto [ok, message] = backup::restore_backup(source);
    EXPECT_FALSE(ok);
    // rfind with start position 0 can match at the very beginning and nowhere else, so a result of
    // 0 means "starts with". The cause in the middle of the message varies, so its start and its
    // closing sentence are checked separately.
    EXPECT_EQ(message.rfind("Restore aborted \u2014 could not create a safety backup of the current database.\n\n"
                            "Safety backup failed:\n",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("\n\nNo changes have been made."), std::string::npos);
    EXPECT_EQ(product_count(), 1);
}

TEST(Backup, TwoCopiesInOneSecondNeverShareAFile) {
    TempDataDir dir;
    test::ScopedZone zone(BACKUP_ZONE);
    add_product("Rice");
    core::clock::FixedClock fixed(at(15, 30, 5));
    const std::string names[] = {"inventory_backup_20250519_213005.db", "inventory_backup_20250519_213005_2.db",
                                 "inventory_backup_20250519_213005_3.db"};
    for (const std::string& name : names) {
        auto [ok, message] = backup::create_backup();
        ASSERT_TRUE(ok) << message;
        EXPECT_EQ(message, "Backup created successfully:\n" + name);
    }
    // The array is already in the order files_in returns: the names first differ after the
    // seconds, where the dot of .db sorts before the underscore of _2 and _3.
    EXPECT_EQ(files_in(dir.path() / "Backups"), std::vector<std::string>(std::begin(names), std::end(names)));
}

TEST(Restore, UndoingARestoreWithinTheSameSecondDestroysNothing) {
    TempDataDir dir;
    test::ScopedZone zone(BACKUP_ZONE);
    add_product("Rice");
    core::clock::FixedClock fixed(at(9, 0, 0));
    ASSERT_TRUE(backup::create_backup().first);
    add_product("Lentils");

    // Restore the backup, then at once undo it with the safety copy it named.
    auto [ok, message] = backup::restore_backup(dir.path() / "Backups" / "inventory_backup_20250519_150000.db");
    ASSERT_TRUE(ok) << message;
    const fs::path first_safety = dir.path() / "Backups" / "auto_backup_before_restore_20250519_150000.db";
    // This restore reads from the safety copy made in the same second, and needs a safety copy of
    // its own. Reusing the unnumbered name would overwrite the very file being restored, so the
    // new copy has to end in _2.
    std::tie(ok, message) = backup::restore_backup(first_safety);
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(message, "Restore successful.\n\nA safety backup of the previous database was saved as:\n"
                       "auto_backup_before_restore_20250519_150000_2.db");
    EXPECT_EQ(product_count(), 2) << "the undo brought back both products";
    core::db::NFCConnection chosen(first_safety, {.read_only = true, .create = false});
    EXPECT_EQ(chosen.fetch_one("SELECT COUNT(*) FROM products")->integer(0), 2) << "the chosen file is untouched";
}

TEST(Backup, AFailedCopyLeavesNothingBehind) {
    TempDataDir dir;
    test::write_file(dir.path() / "inventory.db", std::string(8192, 'x'));
    auto [ok, message] = backup::create_backup();
    EXPECT_FALSE(ok);
    EXPECT_EQ(message.rfind("Backup failed:\nThe database file is damaged", 0), 0u) << message;
    // files_in throws when the folder is missing, so this also needs Backups to exist after the
    // failed copy.
    EXPECT_TRUE(files_in(dir.path() / "Backups").empty()) << "not even a temporary file";
}

TEST(Backup, ACopyOfADamagedDatabaseSaysSo) {
    TempDataDir dir;
    // The names alone come to about 10 KB, so the rows spread over several pages and the root page
    // overwritten below leads to the others.
    for (int i = 0; i < 200; ++i) {
        add_product("A product name long enough to need several pages " + std::to_string(i));
    }
    long long root = 0;
    long long page_size = 0;
    {
        core::db::DatabaseManager db;
        root = db.fetch_one("SELECT rootpage FROM sqlite_master WHERE name = 'products'")->integer(0);
        page_size = db.fetch_one("PRAGMA page_size")->integer(0);
    }
    {
        // Opening with both in and out keeps the existing content; out alone would empty the file.
        // The scope above has already closed the manager, so the write does not happen under an
        // open connection.
        std::fstream f(dir.path() / "inventory.db", std::ios::in | std::ios::out | std::ios::binary);
        // SQLite counts pages from 1, so page n starts at (n - 1) * page_size; root 2 with
        // 4096-byte pages gives offset 4096. Page 1 stays whole, and with it the file header and
        // the schema.
        f.seekp((root - 1) * page_size);
        const std::string garbage(static_cast<std::size_t>(page_size), '\xFF');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    auto [ok, message] = backup::create_backup();
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find("The database file is damaged"), std::string::npos) << message;
    // Unlike the file of plain text in the test before, a damaged database still yields a copy,
    // which is kept and named in the message.
    EXPECT_NE(message.find("The damaged copy was kept as:\n"), std::string::npos) << message;
}

TEST(BackupList, TemporaryCopiesAreNeverListed) {
    TempDataDir dir;
    const fs::path folder = dir.path() / "Backups";
    fs::create_directories(folder);
    test::write_file(folder / ".inventory_backup_20250519_090000.partial-12-0", "half");
    test::write_file(folder / ".inventory_backup_20250519_090000.partial-12-0-journal", "half");
    // This name ends in .db, so a check of the extension alone would list it; the other two
    // temporary names would already fail that check.
    test::write_file(folder / ".inventory_backup_x.partial-1-0.db", "half");
    test::write_file(folder / "inventory_backup_20250519_090000.db", "whole");
    const auto list = backup::get_backup_list();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].filename, "inventory_backup_20250519_090000.db");
    EXPECT_TRUE(backup::is_temporary_name(".inventory_backup_x.partial-1-0.db"));
    EXPECT_FALSE(backup::is_temporary_name("inventory_backup_20250519_090000.db"));
}

TEST(Restore, OnlyAWholeCopyOfTheShopIsRestored) {
    TempDataDir dir;
    add_product("Rice");
    const fs::path other = dir.path() / "other_program.db";
    {
        core::db::NFCConnection c(other);
        c.execute("CREATE TABLE notes (x)");
    }
    const fs::path damaged = dir.path() / "damaged.db";
    make_old_shop_file(damaged);
    {
        core::db::NFCConnection c(damaged);
        // One transaction for the 300 inserts; without it SQLite would commit each row on its own,
        // which is much slower.
        c.execute("BEGIN");
        for (int i = 0; i < 300; ++i) {
            c.execute("INSERT INTO products (product_name) VALUES (?)",
                      {"A long enough product name to fill some pages " + std::to_string(i)});
        }
        c.execute("COMMIT");
    }
    {
        // The products table's top page, as the file was first made.
        std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
        // Page 2 begins here when pages are 4096 bytes long. It is the root of products, the first
        // table that make_old_shop_file creates, and a root page keeps its number as the table
        // grows.
        f.seekp(4096);
        const std::string garbage(4096, '\xFF');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    // SQLite opens a file of zero bytes as an empty database, so this one is refused for lacking
    // the shop's tables and not as an invalid SQLite file.
    test::write_file(dir.path() / "zero.db", "");

    struct Case {
        fs::path file;
        std::string message_start;
    };
    const Case cases[] = {
        {dir.path() / "zero.db", "Invalid backup file.\nThe selected file is not a Tallyrook database"},
        {other, "Invalid backup file.\nThe selected file is not a Tallyrook database"},
        {damaged, "Invalid backup file.\nThe selected file is damaged:\n"},
        {dir.path() / "inventory.db", "Invalid backup file.\nThe selected file is the live database itself."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        auto [ok, message] = backup::restore_backup(c.file);
        EXPECT_FALSE(ok);
        EXPECT_EQ(message.rfind(c.message_start, 0), 0u) << message;
        EXPECT_TRUE(backup::get_backup_list().empty()) << "no safety copy";
        EXPECT_EQ(product_count(), 1);
    }
}

TEST(Restore, ALiveFileThatIsNoDatabaseIsKeptAndReplaced) {
    TempDataDir dir;
    test::ScopedZone zone(BACKUP_ZONE);
    const fs::path source = dir.path() / "saved.db";
    make_old_shop_file(source);
    // SQLite cannot read this live file, so the safety copy has to carry over its raw bytes, and
    // the comparison below expects the same 4096 characters. No helper opens the database before
    // the restore replaces it.
    test::write_file(dir.path() / "inventory.db", std::string(4096, 'z'));
    core::clock::FixedClock fixed(at(8, 0, 0));
    auto [ok, message] = backup::restore_backup(source);
    ASSERT_TRUE(ok) << message;
    EXPECT_EQ(message, "Restore successful.\n\nA safety backup of the previous database was saved as:\n"
                       "auto_backup_before_restore_20250519_140000.db");
    EXPECT_EQ(test::read_file(dir.path() / "Backups" / "auto_backup_before_restore_20250519_140000.db"),
              std::string(4096, 'z'));
    EXPECT_EQ(product_count(), 0);
}

// record_open stands in for the real folder opener and has no other way to hand the path it was
// given back to the test.
fs::path g_opened;
void record_open(const fs::path& folder) { g_opened = folder; }

TEST(BackupFolder, OpensTheFolderThroughTheLauncher) {
    TempDataDir dir;
    core::platform::set_folder_opener_for_testing(record_open);
    EXPECT_EQ(backup::open_backup_folder(), (backup::Result{true, ""}));
    EXPECT_EQ(g_opened, dir.path() / "Backups");
    core::platform::set_folder_opener_for_testing(nullptr);
}

TEST(Launch, MissingProgramIsReportedNotIgnored) {
    // A program that cannot be started has to raise an error in the caller, even though the call
    // does not wait for the program to finish.
    EXPECT_THROW(core::platform::spawn_detached({"tallyrook-no-such-program-here"}), std::runtime_error);
}

} // namespace
