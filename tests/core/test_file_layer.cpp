// The file layer every connection opens through: it may hold a run of page
// writes back, so these tests look for the file ever differing from what
// SQLite wrote, as seen by a read, another connection, a rollback or a write
// that fails.

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "storage/db_connection.h"
#include "storage/db_vfs.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
namespace db = core::db;
using tallyrook::test::TempDir;

namespace {

// Rows of about 2,000 bytes, each telling its number, so two fit a page and a
// row read back can be checked against the number it holds.
constexpr const char* ADD_ROWS = "WITH RECURSIVE n(i) AS (SELECT ? UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                                 "INSERT INTO t(i, v) SELECT i, replace(hex(zeroblob(500)), '00', "
                                 "printf('%04d', i % 10000)) FROM n";
constexpr const char* ROWS_AS_WRITTEN = "SELECT count(*), coalesce(sum(v = replace(hex(zeroblob(500)), '00', "
                                        "printf('%04d', i % 10000))), 0) FROM t";

class FileLayer : public ::testing::Test {
protected:
    fs::path path() const { return dir_.path() / "layer.db"; }

    db::NFCConnection open() const { return db::connect_nfc(path()); }

    static void add_rows(const db::NFCConnection& connection, long long first, long long last) {
        connection.execute(ADD_ROWS, {first, last});
    }

    // The rows, and how many of them hold what was written.
    static std::pair<long long, long long> rows(const db::NFCConnection& connection) {
        const auto row = connection.fetch_one(ROWS_AS_WRITTEN);
        return {row->integer(0), row->integer(1)};
    }

    static std::string integrity(const db::NFCConnection& connection) {
        return connection.fetch_one("PRAGMA integrity_check")->text(0);
    }

    // A database of 100 rows, closed.
    void make_database() const {
        const db::NFCConnection connection = open();
        connection.execute("CREATE TABLE t(i INTEGER PRIMARY KEY, v TEXT)");
        add_rows(connection, 1, 100);
    }

    TempDir dir_;
};

// Write system calls this process has made, or -1 where Linux does not count them.
long long write_calls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "syscw:") {
            return value;
        }
    }
    return -1;
}

TEST_F(FileLayer, ALargeCommitGoesDownInFewWrites) {
    make_database();
    const db::NFCConnection connection = open();
    ASSERT_STREQ(sqlite3_vfs_find(nullptr)->zName, "tallyrook");
    // Every page stays in memory until the commit writes them all.
    connection.execute("PRAGMA cache_size = -65536");
    connection.execute("BEGIN IMMEDIATE");
    add_rows(connection, 101, 3100); // about 1,500 new pages, one after another
    const long long before = write_calls();
    if (before < 0) {
        GTEST_SKIP() << "/proc/self/io does not count write calls here";
    }
    connection.execute("COMMIT");
    const long long calls = write_calls() - before;
    // Page by page this is over 1,500 calls; in runs of 16 pages about 100,
    // with the journal's few.
    EXPECT_LT(calls, 300);
    EXPECT_EQ(rows(open()), std::make_pair(3100LL, 3100LL));
}

TEST_F(FileLayer, ATransactionLargerThanTheCacheReadsBackWhatItWrote) {
    make_database();
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "rolled back");
        const db::NFCConnection connection = open();
        // Ten pages of cache: the transaction's pages go to the file while it
        // runs, and are read back from there.
        connection.execute("PRAGMA cache_size = 10");
        connection.execute("BEGIN IMMEDIATE");
        add_rows(connection, 101, 2100);
        connection.execute("UPDATE t SET v = replace(hex(zeroblob(500)), '00', printf('%04d', i % 10000)) "
                           "WHERE i % 7 = 0");
        connection.execute("DELETE FROM t WHERE i BETWEEN 400 AND 420");
        EXPECT_EQ(rows(connection), std::make_pair(2079LL, 2079LL));
        connection.execute(commit ? "COMMIT" : "ROLLBACK");

        const db::NFCConnection other = open();
        EXPECT_EQ(integrity(other), "ok");
        EXPECT_EQ(rows(other), commit ? std::make_pair(2079LL, 2079LL) : std::make_pair(100LL, 100LL));
    }
}

TEST_F(FileLayer, AWriteThatFailsFailsTheCommitAndLosesNothing) {
    make_database();
    const auto size = static_cast<rlim_t>(fs::file_size(path()));
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The file may not grow past 256 KB more: a write beyond that fails
        // (EFBIG) instead of stopping the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{size + 256 * 1024, size + 256 * 1024};
        int status = 2;
        if (::setrlimit(RLIMIT_FSIZE, &limit) == 0) {
            try {
                const db::NFCConnection connection = open();
                connection.execute("PRAGMA cache_size = -65536");
                connection.execute("BEGIN IMMEDIATE");
                add_rows(connection, 101, 3100);
                connection.execute("COMMIT");
                status = 1; // the commit said it succeeded
            } catch (const db::DbError&) {
                status = 0;
            }
        }
        ::_exit(status);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the commit reported success; 2: no file size limit";

    const db::NFCConnection connection = open();
    EXPECT_EQ(integrity(connection), "ok");
    EXPECT_EQ(rows(connection), std::make_pair(100LL, 100LL));
}

} // namespace
