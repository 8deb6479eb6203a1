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
    EXPECT_TRUE(fs::is_regular_file(fs::path(info["resource_dir"].get<std::string>()) / "assets" / "fonts" / "NotoSans-Regular.ttf"));
}

TEST(CliInfo, WorkLandsInTheSameLogAndNotOnTheTerminal) {
    TempDataDir dir;
    auto r = run_cli({"info"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Data folder:     " + dir.path().string()), std::string::npos) << r.out;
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
