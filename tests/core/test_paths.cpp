/*
 * Checks where the program keeps its data and finds its resources, how it tells a development run
 * from an installed one, and how it writes and migrates files. Most tests build a small tree in
 * temporary folders, point the program at it through environment variables or set_data_dir, and
 * then compare paths and file contents. The environment and the data folder override are shared by
 * the whole process, so changes to them are scoped or reset around each check.
 */
#include <chrono>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "storage/paths.h"
#include "storage/resources.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
using tallyrook::test::ScopedEnv;
using tallyrook::test::TempDataDir;

namespace {

class DataFolderLocation : public ::testing::Test {
protected:
    TempDataDir scratch; // also a place for fake home folders
    // A TempDataDir makes its own folder the data folder. The override has to be cleared after
    // scratch is built, or it would win over the environment variables under test.
    void SetUp() override { core::paths::set_data_dir(std::nullopt); }
};

TEST_F(DataFolderLocation, FollowsOverrideThenEnvironmentThenAppData) {
    const fs::path appdata = scratch.path() / "appdata";
    const fs::path env_dir = scratch.path() / "from-env" / "nested";
    ScopedEnv a("APPDATA", appdata.string());
    {
        ScopedEnv e("TALLYROOK_DATA_DIR", "");
        EXPECT_EQ(core::paths::data_dir(), appdata / "Tallyrook") << "an empty variable is ignored";
    }
    {
        ScopedEnv e("TALLYROOK_DATA_DIR", env_dir.string());
        EXPECT_EQ(core::paths::data_dir(), env_dir);
        EXPECT_TRUE(fs::is_directory(env_dir)) << "a missing folder is created with its parents";
        // The variable still names env_dir here, so this shows that the override outranks it;
        // clearing the override below brings env_dir back.
        core::paths::set_data_dir(scratch.path() / "override");
        EXPECT_EQ(core::paths::data_dir(), scratch.path() / "override");
        core::paths::set_data_dir(std::nullopt);
        EXPECT_EQ(core::paths::data_dir(), env_dir);
    }
}

TEST_F(DataFolderLocation, WithoutAppDataUsesXdgDataHomeThenLocalShare) {
    ScopedEnv e("TALLYROOK_DATA_DIR", std::nullopt);
    ScopedEnv a("APPDATA", std::nullopt);
    {
        ScopedEnv x("XDG_DATA_HOME", (scratch.path() / "xdg").string());
        EXPECT_EQ(core::paths::data_dir(), scratch.path() / "xdg" / "Tallyrook");
    }
    // The inner scope has ended and put back whatever XDG_DATA_HOME the machine had, so it is
    // removed again before the HOME fallback is tried.
    ScopedEnv x("XDG_DATA_HOME", std::nullopt);
    ScopedEnv h("HOME", (scratch.path() / "home").string());
    EXPECT_EQ(core::paths::data_dir(), scratch.path() / "home" / ".local" / "share" / "Tallyrook");
}

TEST(Paths, FilesAndFoldersLiveInTheDataFolder) {
    TempDataDir dir;
    EXPECT_EQ(core::paths::db_path(), dir.path() / "inventory.db");
    EXPECT_EQ(core::paths::config_path(), dir.path() / "config.json");
    EXPECT_EQ(core::paths::logo_path(), dir.path() / "company_logo.png");
    EXPECT_EQ(core::paths::backups_dir(), dir.path() / "Backups");
    EXPECT_EQ(core::paths::logs_dir(), dir.path() / "logs");
    // Looked at only after backups_dir() and logs_dir() were called above: asking for either path
    // must leave its folder in place.
    EXPECT_TRUE(fs::is_directory(dir.path() / "Backups"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "logs"));
}

TEST(Resources, FoundByTheSameRelativeStepAsInstalled) {
    ScopedEnv no_override("TALLYROOK_RESOURCE_DIR", std::nullopt);
    // The test program lives in the build tree's bin/, like an installed program.
    const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    // The ".." is resolved in the text of the path alone, so bin/../share/tallyrook becomes
    // share/tallyrook beside bin.
    EXPECT_EQ(core::resources::resource_root(), (bin / ".." / "share" / "tallyrook").lexically_normal());
    EXPECT_TRUE(fs::is_regular_file(core::resources::resource_path({"database", "schema.sql"})));
    EXPECT_TRUE(fs::is_regular_file(core::resources::resource_path({"assets", "app_icon.png"})));
}

TEST(Paths, TestProgramsRunFromTheBuildTreeAsADevelopmentRun) {
    ScopedEnv no_override("TALLYROOK_RESOURCE_DIR", std::nullopt);
    EXPECT_FALSE(core::paths::is_packaged());
    ASSERT_TRUE(core::paths::project_root().has_value());
    EXPECT_TRUE(fs::is_regular_file(*core::paths::project_root() / "CMakeLists.txt"));
}

// What the resource folder holds decides between an installed program and a
// development run; nothing compiled into the program does.
struct SourceTreeCase {
    const char* name;
    // No value means that no marker file is written, while an empty string means that the file
    // exists and is empty. Both must count as installed.
    std::optional<std::string> marker; // the marker file's text; "{checkout}" stands for an existing folder
    bool development_run;
};

class SourceTreeMarker : public ::testing::TestWithParam<SourceTreeCase> {};

TEST_P(SourceTreeMarker, DecidesWhetherTheProgramIsPackaged) {
    TempDataDir scratch;
    const fs::path resources = scratch.path() / "share" / "tallyrook";
    const fs::path checkout = scratch.path() / "checkout";
    fs::create_directories(resources);
    fs::create_directories(checkout);
    if (GetParam().marker) {
        std::string text = *GetParam().marker;
        if (auto at = text.find("{checkout}"); at != std::string::npos) {
            // 10 is the length of "{checkout}". The folder's real path is known only at run time,
            // so the table carries this placeholder instead.
            text.replace(at, 10, checkout.string());
        }
        tallyrook::test::write_file(resources / core::resources::SOURCE_TREE_FILE, text);
    }
    ScopedEnv env("TALLYROOK_RESOURCE_DIR", resources.string());
    EXPECT_EQ(core::paths::is_packaged(), !GetParam().development_run);
    if (GetParam().development_run) {
        // The marker's text ends in a newline, but the expected path has none, so the line end
        // must be dropped when the marker is read.
        EXPECT_EQ(core::paths::project_root(), checkout);
    } else {
        EXPECT_EQ(core::paths::project_root(), std::nullopt);
        // Without a project root there is nowhere to copy old data from, so an installed program
        // migrates nothing.
        EXPECT_TRUE(core::paths::migrate_legacy_data().empty());
    }
}

// A marker counts only when it names an existing folder by an absolute path: a missing folder, the
// bare name "checkout" and an empty file each leave the program packaged. The lambda turns the
// case name into the test name, which must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Resources, SourceTreeMarker,
    ::testing::Values(SourceTreeCase{"InstalledHasNoMarker", std::nullopt, false},
                      SourceTreeCase{"BuildTreeNamesItsCheckout", "{checkout}\n", true},
                      SourceTreeCase{"CheckoutGone", "/nonexistent/tallyrook-checkout\n", false},
                      SourceTreeCase{"RelativeNameIsNotTrusted", "checkout\n", false},
                      SourceTreeCase{"EmptyMarker", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicWrite, ReplacesWholeFileAndLeavesNoTemporary) {
    TempDataDir dir;
    const fs::path target = dir.path() / "settings.json";
    core::platform::write_file_atomic(target, "first version, longer than the second");
    // The second text is the shorter one, so writing over the old bytes without cutting the file
    // would leave the tail of the first behind.
    core::platform::write_file_atomic(target, "second");
    EXPECT_EQ(test::read_file(target), "second");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(AtomicWrite, DiskFullMidWriteKeepsTheOldFile) {
    TempDataDir dir;
    const fs::path target = dir.path() / "keep.json";
    core::platform::write_file_atomic(target, "old");
    // A file-size limit stands in for a full disk: writes past it fail with
    // EFBIG, whoever runs the test.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again afterwards.
    small.rlim_cur = 8;
    ::setrlimit(RLIMIT_FSIZE, &small);
    // The limit holds for the whole process. EXPECT_THROW goes on after a failure, so the old
    // limit is restored before anything else is written.
    EXPECT_THROW(core::platform::write_file_atomic(target, std::string(4096, 'x')), std::runtime_error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(test::read_file(target), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1) << "the temporary file is removed";
}

} // namespace

namespace {

TEST(LegacyMigration, CopiesOnceAndNeverOverwritesNewerData) {
    TempDataDir data;
    TempDataDir legacy_holder; // a second folder that plays the project root
    // legacy_holder was built last and so became the data folder; this turns it back to data.
    core::paths::set_data_dir(data.path());
    const fs::path root = legacy_holder.path();
    test::write_file(root / "database" / "inventory.db", "legacy db");
    test::write_file(root / "config.json", R"({"theme": "Light"})");
    test::write_file(root / "assets" / "company_logo.png", "logo");
    test::write_file(root / "Backups" / "inventory_backup_20240101_000000.db", "b1");
    test::write_file(root / "Backups" / "notes.txt", "not a backup");
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24 * 30);
    fs::last_write_time(root / "Backups" / "inventory_backup_20240101_000000.db", old_time);
    // The data folder already has newer settings.
    test::write_file(data.path() / "config.json", R"({"theme": "Dark"})");

    auto made = core::paths::migrate_legacy_data_from(root);

    // Three copies: the database, the logo and the one backup. config.json is left out because the
    // data folder has its own, and notes.txt because it is not a backup.
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0], (root / "database" / "inventory.db").string() + " -> " + (data.path() / "inventory.db").string());
    EXPECT_EQ(test::read_file(data.path() / "inventory.db"), "legacy db");
    EXPECT_EQ(test::read_file(data.path() / "config.json"), R"({"theme": "Dark"})");
    EXPECT_EQ(test::read_file(data.path() / "company_logo.png"), "logo");
    const fs::path backup = data.path() / "Backups" / "inventory_backup_20240101_000000.db";
    EXPECT_EQ(test::read_file(backup), "b1");
    EXPECT_EQ(fs::last_write_time(backup), old_time) << "backups keep their age, so their order survives";
    EXPECT_FALSE(fs::exists(data.path() / "Backups" / "notes.txt"));
    EXPECT_TRUE(fs::exists(root / "config.json")) << "legacy files stay where they are";

    EXPECT_TRUE(core::paths::migrate_legacy_data_from(root).empty()) << "a second start copies nothing";
}

} // namespace
