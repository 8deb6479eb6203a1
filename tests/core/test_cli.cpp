/*
 * Runs the command-line program through run_cli against a temporary data folder and judges it by
 * exit status, stdout, stderr and the files left behind. Status 0 means the work was done, 1 that
 * it was refused with a reason, and 2 that the command was used wrongly. Steps within one test
 * build on each other through the folder: the document test imports, backs up, sells, prints an
 * invoice and then restores, so its order carries meaning.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cli_runner.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
using tallyrook::test::run_cli;
using tallyrook::test::TempDataDir;

namespace {

TEST(CliInfo, JsonNamesTheFoldersOfTheDataDirectory) {
    TempDataDir dir;
    auto r = run_cli({"info", "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info["version"], "1.1.0");
    EXPECT_EQ(info["data_dir"], dir.path().string());
    EXPECT_EQ(info["database"], (dir.path() / "inventory.db").string());
    EXPECT_EQ(info["settings_file"], (dir.path() / "config.json").string());
    EXPECT_EQ(info["logs_dir"], (dir.path() / "logs").string());
    EXPECT_EQ(info["schema_version"], 11);
    EXPECT_EQ(info["rows"]["products"], 0);
    EXPECT_EQ(info["rows"]["inventory_history"], 0);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "inventory.db")) << "info brings a new database up to date";
    EXPECT_TRUE(fs::is_regular_file(fs::path(info["resource_dir"].get<std::string>()) / "database" / "schema.sql"));
}

TEST(CliInfo, WorkLandsInTheSameLogAndNotOnTheTerminal) {
    TempDataDir dir;
    auto r = run_cli({"info"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Data folder:     " + dir.path().string()), std::string::npos) << r.out;
    // The start-up and command lines checked below go to logs/app.log, so stderr stays empty on
    // success.
    EXPECT_EQ(r.err, "");
    const std::string log = test::read_file(dir.path() / "logs" / "app.log");
    EXPECT_NE(log.find("Tallyrook 1.1.0 starting"), std::string::npos);
    EXPECT_NE(log.find("[CLI] info"), std::string::npos);
}

TEST(CliUsage, BadUsageExitsWithTwo) {
    TempDataDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string err_part;
    };
    // The cases cover no command at all, an unknown one, a surplus argument, and a value given to
    // a flag that takes none.
    const Case cases[] = {
        {{}, "Usage:"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"info", "extra"}, "info takes no arguments"},
        {{"info", "--json=yes"}, "option --json takes no value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err_part);
        auto r = run_cli(c.args, dir.path());
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    }
}

} // namespace

namespace {

TEST(CliDocuments, TemplateImportSellInvoiceBackupRestore) {
    TempDataDir dir;
    const std::string xlsx = (dir.path() / "template.xlsx").string();
    auto r = run_cli({"template", xlsx}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    // The template's example row imports as one product into a new data folder.
    r = run_cli({"import", xlsx, "--dry-run", "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto preview = nlohmann::json::parse(r.out);
    EXPECT_EQ(preview["preview"]["total"], 1);
    EXPECT_EQ(preview["preview"]["importable"], 1);
    EXPECT_FALSE(preview.contains("summary")) << "a dry run imports nothing";

    r = run_cli({"import", xlsx, "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["summary"]["imported"], 1);
    r = run_cli({"import", xlsx, "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto again = nlohmann::json::parse(r.out)["summary"];
    EXPECT_EQ(again["imported"], 0) << "re-importing the same file adds nothing";
    EXPECT_EQ(again["skipped"], 1);

    r = run_cli({"backup"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 can only match at the start, so this tests a prefix; the rest of the
    // file name is left open.
    EXPECT_EQ(r.out.rfind("Backup created successfully:\ninventory_backup_", 0), 0u) << r.out;
    r = run_cli({"backups", "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    auto backups = nlohmann::json::parse(r.out);
    ASSERT_EQ(backups.size(), 1u);
    // The path is kept here, before the sale, because the restore further down must go back to
    // this earlier stock.
    const std::string backup_path = backups[0]["path"];

    r = run_cli({"product", "list", "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const long long id = nlohmann::json::parse(r.out)[0]["id"];
    r = run_cli({"sell", "--item", std::to_string(id) + ":2"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string pdf = (dir.path() / "invoice.pdf").string();
    r = run_cli({"invoice", "1", pdf}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_file(pdf).substr(0, 5), "%PDF-");
    // An unknown invoice is a refusal with status 1, not wrong usage, since the arguments
    // themselves are well formed.
    r = run_cli({"invoice", "99", pdf}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Invoice 99 not found.\n");

    // Restoring the backup taken before the sale brings the stock back.
    r = run_cli({"restore", backup_path}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("A safety backup of the previous database was saved as:\nauto_backup_before_restore_"),
              std::string::npos);
    r = run_cli({"product", "list", "--json"}, dir.path());
    // The template's example row has a stock of 50. The sale took 2, leaving 48, so reading 50
    // again shows that the restore replaced the data.
    EXPECT_EQ(nlohmann::json::parse(r.out)[0]["quantity"], 50);

    r = run_cli({"restore", (dir.path() / "missing.db").string()}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Backup file not found:\n" + (dir.path() / "missing.db").string() + "\n");
}

TEST(CliDocuments, ImportRefusalsAreExplained) {
    TempDataDir dir;
    test::write_file(dir.path() / "list.txt", "Name,Price,Qty\nA,1,1\n");
    auto r = run_cli({"import", (dir.path() / "list.txt").string()}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Unsupported file type: '.txt'.\nPlease use .xlsx (Excel) or .csv files.\n");

    // The header has Cost but neither a selling price nor a quantity column, and one message has
    // to name both missing columns.
    test::write_file(dir.path() / "list.csv", "Name,Cost\nA,1\n");
    r = run_cli({"import", (dir.path() / "list.csv").string()}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Required columns not found: Selling Price, Quantity\n");

    // The same file now gives 2 instead of 1: the bad --mode value is reported as wrong usage,
    // ahead of the missing columns.
    r = run_cli({"import", (dir.path() / "list.csv").string(), "--mode", "merge"}, dir.path());
    EXPECT_EQ(r.status, 2);
}

} // namespace
