#pragma once

// One keystroke in the Sales page's product search: the key event reaches the
// entry, the page filters the catalogue it loaded and shows the suggestions,
// and the event loop lays out and paints the popup. Timed on a shop of 20,000
// sellable products and on one of 100; the large shop may cost at most five
// times the small one, so typing stays instant however big the catalogue.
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

#include "bench_support.h"
#include "pages/sales_page.h"
#include "storage/db_manager.h"
#include "storage/paths.h"
#include "widgets/suggestion_popup.h"

namespace tallyrook::bench::sales_page {

namespace fs = std::filesystem;

inline constexpr const char* BENCH_20K = "BM_sales_search_20k";
inline constexpr const char* BENCH_100 = "BM_sales_search_100";

// The search alternates between these: typing "c" after "ri" narrows the rice
// and turmeric lines to the rice ones, Backspace widens them again.
inline const QString SEARCH_BASE = QStringLiteral("ri");
inline constexpr char SEARCH_NARROWING_KEY = 'c';

inline fs::path cache_root() {
    const char* root = std::getenv("TALLYROOK_BENCH_DB");
    return root != nullptr && *root != '\0' ? fs::path(root) : fs::path("/tmp/tallyrook-bench-db");
}

// A shop whose `count` products are all in stock and active, a third of them
// with Bengali names, written in one transaction when the cache lacks it.
inline fs::path sales_shop(long long count) {
    const fs::path folder = cache_root() / ("pages-sales-" + std::to_string(count));
    const fs::path marker = folder / "complete";
    if (fs::exists(marker) && fs::exists(folder / "inventory.db")) {
        return folder;
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    core::paths::set_data_dir(folder);
    core::db::reset_schema_cache();
    std::printf("Generating %lld sellable products in %s ...\n", count, folder.c_str());
    std::fflush(stdout);

    static const char* const ITEMS_EN[] = {"Miniket Rice", "Basmati Rice", "Red Lentils",    "Mustard Oil",
                                           "Sugar",        "Black Tea",    "Cream Biscuits", "Turmeric Powder",
                                           "Bath Soap",    "Toothpaste",   "Exercise Book",  "Ball Pen"};
    static const char* const ITEMS_BN[] = {"মিনিকেট চাল", "মসুর ডাল", "সরিষার তেল", "চিনি", "হলুদ গুঁড়া", "সাবান"};
    static const char* const BRANDS[] = {"Pran", "ACI", "Teer", "Fresh", "Radhuni", "Square", "Meghna", "Akij"};
    static const char* const SIZES[] = {"250g", "500g", "1kg", "5kg"};

    core::db::DatabaseManager db;
    core::db::Transaction transaction(db.connection(), core::db::Transaction::Mode::Immediate);
    core::db::Statement insert(db.connection(),
                               "INSERT INTO products (product_name, category, buying_price, selling_price, quantity, "
                               "created_at, is_archived) VALUES (?, ?, ?, ?, ?, ?, 0)");
    for (long long i = 0; i < count; ++i) {
        const std::string brand = BRANDS[i % 8];
        const std::string size = SIZES[(i / 8) % 4];
        const std::string name = i % 3 == 2 ? std::string(ITEMS_BN[(i / 3) % 6]) + " " + size + " #" + std::to_string(i)
                                            : brand + " " + ITEMS_EN[i % 12] + " " + size + " #" + std::to_string(i);
        const double cost = 20.0 + static_cast<double>(i % 400);
        insert.execute(
            {name, std::string("Groceries"), cost, cost * 1.2, 1 + i % 250, std::string("2026-01-01 08:00:00")});
    }
    transaction.commit();
    std::ofstream(marker) << "ok\n";
    return folder;
}

// A key as the keyboard delivers it: press then release, through the
// application's event dispatch, so the page's event filter sees both.
inline void press_key(QLineEdit* entry, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(entry, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(entry, &release);
}

inline void search_keystroke(benchmark::State& state, long long products) {
    core::paths::set_data_dir(sales_shop(products));
    core::db::reset_schema_cache();
    // Untimed: the page reads and keys its catalogue once, when it is built.
    auto page = std::make_unique<ui::SalesPage>(nullptr);
    page->resize(1180, 800);
    page->show();
    QCoreApplication::processEvents();
    auto* entry = page->findChild<QLineEdit*>(QStringLiteral("product_search"));
    entry->setFocus();
    entry->setText(SEARCH_BASE);
    press_key(entry, Qt::Key_I, QString()); // a release that filters, with nothing typed
    QCoreApplication::processEvents();

    bool narrowed = false;
    long long shown = 0;
    for (auto _ : state) {
        if (narrowed) {
            press_key(entry, Qt::Key_Backspace, QString());
        } else {
            press_key(entry, Qt::Key_C, QString(QChar(QLatin1Char(SEARCH_NARROWING_KEY))));
        }
        narrowed = !narrowed;
        // The popup's layout and paint happen on the event loop: part of the keystroke.
        QCoreApplication::processEvents();
        shown += page->product_popup()->count();
    }
    if (!page->product_popup()->is_shown()) {
        state.SkipWithError("the suggestions were not shown");
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kAvgIterations);
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace tallyrook::bench::sales_page

namespace tallyrook::bench {

inline void register_sales_benchmarks() {
    using sales_page::search_keystroke;
    benchmark::RegisterBenchmark(sales_page::BENCH_20K, [](benchmark::State& s) { search_keystroke(s, 20000); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(2.0);
    benchmark::RegisterBenchmark(sales_page::BENCH_100, [](benchmark::State& s) { search_keystroke(s, 100); })
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime()
        ->MinTime(2.0);
}

inline std::vector<Comparison> sales_comparisons() {
    return {{"pages.sales_search_20k_vs_100", sales_page::BENCH_20K, sales_page::BENCH_100, 5.0}};
}

} // namespace tallyrook::bench
