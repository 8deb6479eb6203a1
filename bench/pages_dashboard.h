#pragma once

// The Dashboard is the first page the program shows, so its cost is the
// program's start. Two comparisons:
// - construction of the page with its reads of the database, laid out and
//   painted once, on the demo shop of about a million sales rows against an
//   empty shop: at most twice as long;
// - the whole start of the window program, from starting its process to its
//   first painted window (the Dashboard on the demo shop), against a bare Qt
//   window program started the same way: at most twice as long.
//
// The demo shop is the one bench_queries uses (same cache folder), generated
// once when missing.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPixmap>

#include "bench_support.h"
#include "pages/dashboard_page.h"
#include "records/demo_data.h"
#include "shell/first_paint_probe.h"
#include "storage/db_manager.h"
#include "storage/paths.h"

extern char** environ;

namespace tallyrook::bench::dashboard {

namespace fs = std::filesystem;

inline constexpr const char* BENCH_1M = "BM_dashboard_1m";
inline constexpr const char* BENCH_EMPTY = "BM_dashboard_empty";
inline constexpr const char* BENCH_START = "BM_app_start_1m";
inline constexpr const char* BENCH_START_BARE = "BM_app_start_bare_qt";
inline constexpr int START_TIMEOUT_MS = 30000;

inline fs::path cache_root() {
    const char* root = std::getenv("TALLYROOK_BENCH_DB");
    return root != nullptr && *root != '\0' ? fs::path(root) : fs::path("/tmp/tallyrook-bench-db");
}

// 20,000 products, 5,000 customers, 300,000 invoices over a year: about a
// million sales rows. Named and marked as bench_queries names and marks it.
inline fs::path demo_shop() {
    core::demo_data::DemoOptions o;
    o.products = 20000;
    o.customers = 5000;
    o.invoices = 300000;
    o.days = 365;
    o.seed = 1;
    const fs::path folder = cache_root() / ("p" + std::to_string(o.products) + "-c" + std::to_string(o.customers) + "-i" +
                                            std::to_string(o.invoices) + "-d" + std::to_string(o.days) + "-s" +
                                            std::to_string(o.seed));
    const fs::path marker = folder / "generated_at";
    if (fs::exists(marker) && fs::exists(folder / "inventory.db")) {
        return folder;
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    core::paths::set_data_dir(folder);
    core::db::reset_schema_cache();
    std::printf("Generating the demo shop in %s ...\n", folder.c_str());
    std::fflush(stdout);
    const auto summary = core::demo_data::generate(o);
    std::printf("Generated %lld invoices, %lld sales rows\n", summary.invoices, summary.sales);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    std::ofstream(marker) << now << "\n";
    return folder;
}

// An empty shop: the schema and nothing else.
inline fs::path empty_shop() {
    const fs::path folder = cache_root() / "pages-dashboard-empty";
    fs::create_directories(folder);
    return folder;
}

inline void use_shop(const fs::path& folder) {
    core::paths::set_data_dir(folder);
    core::db::reset_schema_cache();
    // The one-time schema check of the process happens here, not in a timed run.
    core::db::DatabaseManager db;
}

// As the main window builds it: with navigation, laid out and painted once.
inline ui::Dashboard* build_dashboard() {
    auto* page = new ui::Dashboard(nullptr, [](const QString&, const ui::NavigateOptions&) {});
    page->resize(1180, 800);
    page->show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page->grab());
    return page;
}

inline void construct(benchmark::State& state, const fs::path& folder) {
    use_shop(folder);
    // Untimed: the first page of the process also loads fonts and renders icons.
    delete build_dashboard();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (auto _ : state) {
        delete build_dashboard();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Starts the program with the first-paint probe on the offscreen platform and
// returns the seconds until it reported its first paint; negative on failure.
inline double time_start(const char* program, const fs::path& data_dir) {
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0 && entry.rfind("TALLYROOK_DATA_DIR=", 0) != 0) {
            env_text.push_back(entry);
        }
    }
    env_text.push_back("QT_QPA_PLATFORM=offscreen");
    env_text.push_back(std::string(ui::FIRST_PAINT_VARIABLE) + "=1");
    env_text.push_back("TALLYROOK_DATA_DIR=" + data_dir.string());
    std::vector<char*> envp;
    for (std::string& entry : env_text) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) {
        return -1.0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    const auto started = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return -1.0;
    }
    std::string seen;
    char buffer[256];
    double seconds = -1.0;
    for (;;) {
        // A program that never paints is stopped rather than waited for.
        pollfd ready{out[0], POLLIN, 0};
        if (poll(&ready, 1, START_TIMEOUT_MS) <= 0) {
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find(ui::FIRST_PAINT_LINE) != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            break;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}

inline void start_program(benchmark::State& state, const char* program, const fs::path& data_dir) {
    for (auto _ : state) {
        const double seconds = time_start(program, data_dir);
        if (seconds < 0) {
            state.SkipWithError("the program did not report its first paint");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

} // namespace tallyrook::bench::dashboard

namespace tallyrook::bench {

inline void register_dashboard_benchmarks() {
    namespace d = dashboard;
    // Made on first use, before any timing: generating the demo shop takes minutes.
    static const auto demo = [] {
        static const std::filesystem::path folder = d::demo_shop();
        return folder;
    };
    static const auto empty = [] {
        static const std::filesystem::path folder = d::empty_shop();
        return folder;
    };
    // The two sides of each comparison take turns, so a change in the
    // machine's load weighs on both alike.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark(d::BENCH_EMPTY, [](benchmark::State& s) { d::construct(s, empty()); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5);
        benchmark::RegisterBenchmark(d::BENCH_1M, [](benchmark::State& s) { d::construct(s, demo()); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5);
        benchmark::RegisterBenchmark(d::BENCH_START_BARE,
                                     [](benchmark::State& s) { d::start_program(s, TALLYROOK_BARE_QT_PATH, empty()); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(4);
        benchmark::RegisterBenchmark(d::BENCH_START,
                                     [](benchmark::State& s) { d::start_program(s, TALLYROOK_APP_PATH, demo()); })
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(4);
    }
}

inline std::vector<Comparison> dashboard_comparisons() {
    return {{"pages.dashboard_1m_vs_empty", dashboard::BENCH_1M, dashboard::BENCH_EMPTY, 2.0},
            {"app.start_vs_bare_qt", dashboard::BENCH_START, dashboard::BENCH_START_BARE, 2.0}};
}

} // namespace tallyrook::bench
