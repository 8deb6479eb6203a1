/*
 * Tries a list of output paths against the guard that keeps exports off the shop's own data. For
 * each path, refusal must give the expected reason, or an empty text when writing is allowed, and
 * require_writable must agree by throwing or not. The database, a backup and a link are put in a
 * temporary data folder first, so the paths meet real files.
 */
#include <gtest/gtest.h>

#include "storage/output_guard.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
namespace guard = core::output_guard;

namespace {

TEST(OutputGuard, TheShopsOwnFilesAndNonFilesAreRefused) {
    test::TempDataDir dir;
    const fs::path db = dir.path() / "inventory.db";
    test::write_file(db, "live");
    test::write_file(dir.path() / "Backups" / "inventory_backup_1.db", "copy");
    fs::create_symlink(db, dir.path() / "link.pdf");
    fs::create_directories(dir.path() / "Backups" / "sub");

    struct Case {
        fs::path path;
        const char* reason; // empty: may be written
    };
    // The -journal, -wal and -shm names are refused though no such files exist here. Backups is
    // closed to report.csv as well as to a backup, but the folder sub inside it is open.
    const Case cases[] = {
        {db, "it is the shop's database."},
        {dir.path() / "." / "inventory.db", "it is the shop's database."},
        {dir.path() / "link.pdf", "it is the shop's database."},
        {fs::path(db.string() + "-journal"), "it is the shop's database journal."},
        {fs::path(db.string() + "-wal"), "it is the shop's database journal."},
        {fs::path(db.string() + "-shm"), "it is the shop's database journal."},
        {dir.path() / "Backups" / "inventory_backup_1.db", "the backups folder holds only the shop's backups."},
        {dir.path() / "Backups" / "report.csv", "the backups folder holds only the shop's backups."},
        {"/dev/null", "it is not a regular file."},
        {dir.path(), "it is not a regular file."},
        {dir.path() / "invoice.pdf", ""},
        {dir.path() / "Backups" / "sub" / "report.csv", ""},
        {dir.path() / "config.json", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const std::string reason = guard::refusal(c.path);
        if (std::string(c.reason).empty()) {
            EXPECT_EQ(reason, "");
            EXPECT_NO_THROW(guard::require_writable(c.path));
        } else {
            // The message shows the path as it was passed in: for link.pdf it names the link, not
            // the database it leads to.
            EXPECT_EQ(reason, "Cannot write to " + c.path.string() + ":\n" + c.reason);
            EXPECT_THROW(guard::require_writable(c.path), guard::OutputRefused);
        }
    }
}

} // namespace
