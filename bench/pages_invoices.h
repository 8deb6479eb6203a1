#pragma once

// The Invoices page at two sizes of history, 100 invoices and 300,000: its
// construction (the first query, laid out and painted once) and one keystroke
// in its search (the key reaches the entry, the page queries again and the
// list is painted). The search types a phone number's middle digits, as a
// shopkeeper looking up a customer's invoices would; the keystroke alternates
// between one more digit and Backspace. Each large case may cost at most three
// times the small one.
//
// The shops are written once into cache folders and reused.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>

#include "bench_support.h"
#include "pages/invoice_list.h"
#include "pages/invoices_page.h"
#include "records/demo_data.h"
#include "storage/db_manager.h"
#include "storage/paths.h"

namespace tallyrook::bench::invoices_page {

namespace fs = std::filesystem;

inline constexpr const char* PAGE_300K = "BM_invoices_page_300k";
inline constexpr const char* PAGE_100 = "BM_invoices_page_100";
inline constexpr const char* SEARCH_300K = "BM_invoices_search_300k";
inline constexpr const char* SEARCH_100 = "BM_invoices_search_100";

inline fs::path cache_root() {
    const char* root = std::getenv("TALLYROOK_BENCH_DB");
    return root != nullptr && *root != '\0' ? fs::path(root) : fs::path("/tmp/tallyrook-bench-db");
}

// A shop with `invoices` invoices over a year, about one in six of them to
// walk-in customers, generated when the cache lacks it.
inline fs::path invoices_shop(long long invoices) {
    const fs::path folder = cache_root() / ("pages-invoices-" + std::to_string(invoices));
    const fs::path marker = folder / "complete";
    if (!fs::exists(marker) || !fs::exists(folder / "inventory.db")) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        core::paths::set_data_dir(folder);
        core::db::reset_schema_cache();
        std::printf("Generating %lld invoices in %s ...\n", invoices, folder.c_str());
        std::fflush(stdout);
        core::demo_data::DemoOptions options;
        options.products = invoices >= 1000 ? 500 : 60;
        options.customers = invoices >= 1000 ? 3000 : 30;
        options.invoices = invoices;
        options.days = 365;
        core::demo_data::generate(options);
        std::ofstream(marker) << "ok\n";
    }
    return folder;
}

inline void use_shop(const fs::path& folder) {
    core::paths::set_data_dir(folder);
    core::db::reset_schema_cache();
    // The one-time schema check of the process happens here, not in a timed run.
    core::db::DatabaseManager db;
}

inline std::unique_ptr<ui::InvoicesPage> build_page() {
    auto page = std::make_unique<ui::InvoicesPage>(nullptr);
    page->resize(1180, 800);
    page->show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page->grab());
    return page;
}

inline void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

inline void construct_page(benchmark::State& state, long long invoices) {
    use_shop(invoices_shop(invoices));
    // Untimed: the first page of the process also loads fonts and icons.
    build_page().reset();
    settle();
    long long listed = 0;
    for (auto _ : state) {
        auto page = build_page();
        listed = page->model()->rowCount();
        page.reset();
        settle();
    }
    state.counters["listed"] = static_cast<double>(listed);
}

inline void press_key(QLineEdit* entry, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(entry, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(entry, &release);
}

// The middle digits of the phone on the newest invoice that has one.
inline std::string phone_digits() {
    core::db::DatabaseManager db;
    const auto row = db.fetch_one("SELECT customer_phone FROM invoices WHERE customer_phone IS NOT NULL "
                                  "ORDER BY created_at DESC LIMIT 1");
    std::string digits;
    for (char c : row ? row->text(0) : std::string()) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    return digits.size() >= 10 ? digits.substr(4, 5) : std::string("12345");
}

inline void search_keystroke(benchmark::State& state, long long invoices) {
    use_shop(invoices_shop(invoices));
    const std::string digits = phone_digits();
    auto page = build_page();
    QLineEdit* entry = page->search_entry();
    entry->setFocus();
    // Base: four digits; the keystroke adds the fifth, Backspace takes it away.
    entry->setText(QString::fromStdString(digits.substr(0, 4)));
    press_key(entry, Qt::Key_Shift, QString());
    QCoreApplication::processEvents();
    const QChar fifth = QChar::fromLatin1(digits[4]);
    bool narrowed = false;
    long long rows = 0;
    for (auto _ : state) {
        if (narrowed) {
            press_key(entry, Qt::Key_Backspace, QString());
        } else {
            press_key(entry, Qt::Key_0 + (fifth.unicode() - '0'), QString(fifth));
        }
        narrowed = !narrowed;
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
        rows += page->model()->rowCount();
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
    page.reset();
    settle();
}

} // namespace tallyrook::bench::invoices_page

namespace tallyrook::bench {

inline void register_invoices_benchmarks() {
    namespace ip = invoices_page;
    // Turns, several rounds each, so a change in the machine's load weighs on both sides alike.
    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark(ip::PAGE_100, [](benchmark::State& s) { ip::construct_page(s, 100); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
        benchmark::RegisterBenchmark(ip::PAGE_300K, [](benchmark::State& s) { ip::construct_page(s, 300000); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
        benchmark::RegisterBenchmark(ip::SEARCH_100, [](benchmark::State& s) { ip::search_keystroke(s, 100); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
        benchmark::RegisterBenchmark(ip::SEARCH_300K, [](benchmark::State& s) { ip::search_keystroke(s, 300000); })
            ->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
    }
}

inline std::vector<Comparison> invoices_comparisons() {
    return {{"pages.invoices_300k_vs_100", invoices_page::PAGE_300K, invoices_page::PAGE_100, 3.0},
            {"pages.invoices_search_300k_vs_100", invoices_page::SEARCH_300K, invoices_page::SEARCH_100, 3.0}};
}

} // namespace tallyrook::bench
