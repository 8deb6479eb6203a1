#pragma once

// The Reports page on the full-size shop (bench_shop.h, about a million sales
// rows), period "All Time". Its cards show when the constructor returns, after
// the one get_full_report call; the four tables then fill one per turn of the
// event loop. Both are set against get_full_report alone, measured in the same
// run: the page may add at most half the query's time before its cards show,
// and no turn of the table fill may hold the window a quarter as long as the
// query.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "bench_shop.h"
#include "bench_support.h"
#include "pages/reports_page.h"
#include "records/reports_db.h"
#include "shell/busy.h"
#include "storage/clock.h"
#include "storage/db_manager.h"

namespace tallyrook::bench::reports_page {

inline constexpr const char* BENCH_QUERY = "BM_reports_full_report_1m";
inline constexpr const char* BENCH_CARDS = "BM_reports_cards_1m";
inline constexpr const char* BENCH_TURN = "BM_reports_longest_fill_turn_1m";

inline void use_full_shop() {
    open_full_shop();
    core::db::reset_schema_cache();
    core::db::DatabaseManager warm_up; // the schema check of the process, untimed
    // The file's pages read once, so no benchmark pays for the first read from disk.
    benchmark::DoNotOptimize(core::reports_db::get_full_report("all").recent_sales.size());
}

inline void full_report(benchmark::State& state) {
    use_full_shop();
    for (auto _ : state) {
        benchmark::DoNotOptimize(core::reports_db::get_full_report("all").recent_sales.size());
    }
    core::clock::set_fixed(std::nullopt);
}

// The constructor: the report read, every card set, the first table filled.
inline void cards(benchmark::State& state) {
    use_full_shop();
    for (auto _ : state) {
        auto page = std::make_unique<ui::ReportsPage>(nullptr);
        benchmark::DoNotOptimize(page.get());
        state.PauseTiming();
        page.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    core::clock::set_fixed(std::nullopt);
}

// The longest single turn of the event loop while the tables fill and paint.
inline void longest_fill_turn(benchmark::State& state) {
    use_full_shop();
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        auto page = std::make_unique<ui::ReportsPage>(nullptr);
        page->resize(1180, 800);
        page->show();
        double longest = 0.0;
        while (ui::busy::has_pending_steps(page.get())) {
            const auto start = Clock::now();
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            longest = std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
        }
        state.SetIterationTime(longest);
        page.reset();
        QCoreApplication::processEvents();
    }
    core::clock::set_fixed(std::nullopt);
}

} // namespace tallyrook::bench::reports_page

namespace tallyrook::bench {

inline void register_reports_benchmarks() {
    benchmark::RegisterBenchmark(reports_page::BENCH_QUERY, reports_page::full_report)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(reports_page::BENCH_CARDS, reports_page::cards)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(reports_page::BENCH_TURN, reports_page::longest_fill_turn)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(10);
}

inline std::vector<Comparison> reports_comparisons() {
    return {{"pages.reports_cards_vs_full_report", reports_page::BENCH_CARDS, reports_page::BENCH_QUERY, 1.5},
            {"pages.reports_fill_turn_vs_full_report", reports_page::BENCH_TURN, reports_page::BENCH_QUERY, 0.25}};
}

} // namespace tallyrook::bench
