/*
 * Checks the application log from the outside: a test logs, prints or crashes, then reads app.log
 * back from a temporary data folder. applog::setup swaps process-wide stream buffers, so the
 * AppLog fixture calls shutdown after its tests to keep one from leaking into the next. The death
 * tests call setup inside a forked child, and the parent, which never sets the log up, reads the
 * file that the child left behind.
 */
#include <csignal>
#include <pthread.h>
#include <iostream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "storage/applog.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace tallyrook;
namespace applog = core::applog;
using tallyrook::test::TempDataDir;

namespace {

// Records of app.log without their time stamps: "LEVEL   logger: message".
std::vector<std::string> records(const fs::path& dir) {
    std::vector<std::string> out;
    // Compiled once, because building a std::regex is slow. The time stamp must match but is not
    // captured, so expected texts hold no times; lines without a stamp, such as the stack lines
    // below an error, are dropped.
    static const std::regex stamp(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d,\d{3} (.*)$)");
    for (const auto& line : test::split_lines(test::read_file(dir / "logs" / "app.log"))) {
        std::smatch m;
        if (std::regex_match(line, m, stamp)) {
            out.push_back(m[1]);
        }
    }
    return out;
}

applog::SetupOptions quiet() {
    applog::SetupOptions o;
    o.console_mirror = false;
    o.install_handlers = false;
    o.banner = false;
    return o;
}

// TearDown runs before the member dir is destroyed, so the log is shut down while its folder still
// exists. It also runs when a test has already called shutdown or never called setup, so shutdown
// has to accept both.
class AppLog : public ::testing::Test {
protected:
    TempDataDir dir;
    void TearDown() override { applog::shutdown(); }
};

// The level column is seven wide: INFO gets three spaces of padding before the separator, WARNING
// fits exactly, and CRITICAL, with eight letters, pushes the rest one place to the right.
TEST(AppLogLayout, LevelPaddedToSevenAndNeverCut) {
    EXPECT_EQ(applog::format_line("2025-05-19 15:30:00,250", applog::Level::Info, "tallyrook", "hello"),
              "2025-05-19 15:30:00,250 INFO    tallyrook: hello");
    EXPECT_EQ(applog::format_line("2025-05-19 15:30:00,250", applog::Level::Warning, "utils.paths", "w"),
              "2025-05-19 15:30:00,250 WARNING utils.paths: w");
    EXPECT_EQ(applog::format_line("2025-05-19 15:30:00,250", applog::Level::Critical, "tallyrook", "c"),
              "2025-05-19 15:30:00,250 CRITICAL tallyrook: c");
}

TEST_F(AppLog, BannerAndFileLines) {
    applog::SetupOptions o = quiet();
    o.banner = true;
    applog::setup(o);
    applog::warning("database.db_manager", "[DB] something");
    auto lines = records(dir.path());
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "INFO    tallyrook: " + std::string(60, '='));
    EXPECT_EQ(lines[1], "INFO    tallyrook: Tallyrook 1.1.0 starting");
    EXPECT_EQ(lines[3], "INFO    tallyrook: Data dir: " + dir.path().string());
    EXPECT_EQ(lines.back(), "WARNING database.db_manager: [DB] something");
}

TEST_F(AppLog, PrintedLinesBecomeConsoleRecords) {
    applog::setup(quiet());
    std::cout << "a\n\n   \nb\n";
    // Without a line break this text is held back, so the cerr line written after it is recorded
    // first. The later flush does not release it either; the final line break does, as one record
    // with its inner spaces kept.
    std::cout << "pending";
    std::cerr << "oops" << " and " << 42 << std::endl;
    EXPECT_EQ(records(dir.path()), (std::vector<std::string>{"INFO    console: a", "INFO    console: b",
                                                              "ERROR   console: oops and 42"}))
        << "a text without a line break waits";
    std::cout << " leading spaces stay" << std::flush;
    std::cout << "\n";
    auto lines = records(dir.path());
    EXPECT_EQ(lines[3], "INFO    console: pending leading spaces stay");
}

TEST_F(AppLog, ShutdownRestoresTheStreams) {
    std::streambuf* before = std::cout.rdbuf();
    applog::setup(quiet());
    EXPECT_NE(std::cout.rdbuf(), before);
    applog::shutdown();
    EXPECT_EQ(std::cout.rdbuf(), before);
}

TEST_F(AppLog, RotatesIntoFiveNumberedFiles) {
    applog::setup(quiet());
    const std::string payload(999, 'x');
    // About 13 MB: enough to fill app.log and every numbered file at least once.
    for (int i = 0; i < 13000; ++i) {
        // One record is about 1044 bytes: 38 for stamp, level and logger, up to 5 digits, a space,
        // the payload of 999 and the line break. 13000 of them make some 13.5 MB.
        applog::info("bulk", std::to_string(i) + " " + payload);
    }
    const fs::path logs = dir.path() / "logs";
    for (const char* name : {"app.log", "app.log.1", "app.log.2", "app.log.3", "app.log.4", "app.log.5"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(logs / name));
        EXPECT_LE(fs::file_size(logs / name), applog::MAX_BYTES);
    }
    EXPECT_FALSE(fs::exists(logs / "app.log.6"));
    // Newest first: app.log.1 continues where app.log.2 stopped.
    auto first_number = [&](const char* name) {
        std::string line = test::split_lines(test::read_file(logs / name)).front();
        auto pos = line.find("bulk: ") + 6;
        return std::stoi(line.substr(pos));
    };
    EXPECT_GT(first_number("app.log"), first_number("app.log.1"));
    EXPECT_GT(first_number("app.log.1"), first_number("app.log.2"));
    EXPECT_GT(first_number("app.log.4"), first_number("app.log.5"));
    EXPECT_EQ(records(dir.path()).back().substr(0, 20), "INFO    bulk: 12999 ");
}

TEST_F(AppLog, UnwritableLogFolderMeansNoFileAndNoError) {
    test::write_file(dir.path() / "logs", "a file where the folder should be");
    EXPECT_NO_THROW(applog::setup(quiet()));
    EXPECT_NO_THROW(applog::info("tallyrook", "goes nowhere"));
    std::cout << "printing still works\n";
    EXPECT_TRUE(std::cout.good());
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "logs")) << "nothing was replaced to make room for a log";
}

TEST_F(AppLog, ErrorInAnotherThreadIsLoggedWithItsName) {
    applog::setup(quiet());
    std::thread worker([] {
        // An exception that leaves a std::thread function calls std::terminate and would end the
        // whole test run, so reaching the join below shows that the guard caught it.
        applog::run_thread_guarded("pdf-cleanup", [] { throw std::runtime_error("disk gone"); });
    });
    worker.join();
    const std::string log = test::read_file(dir.path() / "logs" / "app.log");
    EXPECT_NE(log.find("ERROR   tallyrook: Unhandled exception in thread 'pdf-cleanup'\nstd::runtime_error: disk gone\n"
                       "Stack (most recent call first):"),
              std::string::npos)
        << log;
}

using AppLogDeathTest = AppLog;

} // namespace

// Throws through a noexcept frame, the way an error escapes to the top of a
// thread. External linkage, so the stack trace can name the frame.
[[noreturn]] void throw_logic_error() { throw std::logic_error("boom"); }
// The noexcept matters: a plain throw would be caught by the death test macro and would never
// reach std::terminate. Here the exception cannot leave the function, so the terminate handler
// runs while the throwing frame is still on the stack.
void escape_through_noexcept() noexcept { throw_logic_error(); }

namespace {

void setup_with_handlers() {
    applog::SetupOptions o = quiet();
    o.install_handlers = true;
    applog::setup(o);
}

// The "fast" style forks without re-running the program, so the child writes
// into this test's data folder.
TEST_F(AppLogDeathTest, UncaughtExceptionIsRecordedBeforeTheProcessEnds) {
    // GoogleTest restores its flags after each test, so the style has to be set again in each
    // death test.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            setup_with_handlers();
            escape_through_noexcept();
        },
        "");
    const std::string log = test::read_file(dir.path() / "logs" / "app.log");
    EXPECT_NE(log.find("CRITICAL tallyrook: Unhandled exception\nstd::logic_error: boom\nStack"), std::string::npos)
        << log;
    EXPECT_NE(log.find("throw_logic_error()"), std::string::npos) << "the stack still holds the throwing frame\n" << log;
}

TEST_F(AppLogDeathTest, UncaughtExceptionInAnotherThreadNamesTheThread) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            setup_with_handlers();
            std::thread worker([] {
                // Linux allows thread names of at most 15 characters; a longer one makes this call
                // fail and the old name stays. The expected record below carries this name and the
                // level ERROR, not CRITICAL.
                pthread_setname_np(pthread_self(), "importer");
                throw_logic_error();
            });
            worker.join();
        },
        "");
    const std::string log = test::read_file(dir.path() / "logs" / "app.log");
    EXPECT_NE(log.find("ERROR   tallyrook: Unhandled exception in thread 'importer'\nstd::logic_error: boom"),
              std::string::npos)
        << log;
}

TEST_F(AppLogDeathTest, FatalSignalIsRecordedWithTheStack) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(
        {
            setup_with_handlers();
            std::raise(SIGSEGV);
        },
        "");
    const std::string log = test::read_file(dir.path() / "logs" / "app.log");
    EXPECT_NE(log.find("CRITICAL tallyrook: Fatal signal 11 (Segmentation fault), stack:"), std::string::npos) << log;
}

} // namespace
