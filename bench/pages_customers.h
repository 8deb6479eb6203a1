#pragma once

// The Customers page as the user meets it: construction, with the customer
// list and every customer's figures over the active invoices, until the page
// is laid out and painted once; on a register of 50,000 customers with
// 300,000 invoices and on one of 100 customers with 600 invoices. The large
// register may cost at most three times the small one. A search typed on the
// large register (one reload) is timed beside it.
//
// The registers are written once into cache folders and reused.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QPixmap>

#include "bench_support.h"
#include "pages/customers_page.h"
#include "storage/db_manager.h"
#include "storage/paths.h"
#include "storage/time_utils.h"
#include "widgets/table_panel.h"

namespace tallyrook::bench::customers_page {

namespace fs = std::filesystem;

inline constexpr const char* BENCH_50K = "BM_customers_page_50k";
inline constexpr const char* BENCH_100 = "BM_customers_page_100";
inline constexpr const char* BENCH_SEARCH = "BM_customers_search_50k";

// Six invoices a customer on average, as in both registers.
inline constexpr long long INVOICES_PER_CUSTOMER = 6;

inline fs::path cache_root() {
    const char* root = std::getenv("TALLYROOK_BENCH_DB");
    return root != nullptr && *root != '\0' ? fs::path(root) : fs::path("/tmp/tallyrook-bench-db");
}

// `customers` customers (a third with Bengali names, most with a phone, some
// with an e-mail, one in fifty archived) and six times as many invoices spread
// over a year, one in two hundred voided. Written in one transaction when the
// cache lacks it.
inline fs::path register_shop(long long customers) {
    const fs::path folder = cache_root() / ("pages-customers-" + std::to_string(customers));
    const fs::path marker = folder / "complete";
    if (fs::exists(marker) && fs::exists(folder / "inventory.db")) {
        return folder;
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    core::paths::set_data_dir(folder);
    core::db::reset_schema_cache();
    const long long invoices = customers * INVOICES_PER_CUSTOMER;
    std::printf("Generating %lld customers with %lld invoices in %s ...\n", customers, invoices, folder.c_str());
    std::fflush(stdout);

    static const char* const FIRST_EN[] = {"Rahim", "Karim", "Ayesha", "Nusrat", "Tanvir", "Farhana", "Imran", "Sadia"};
    static const char* const LAST_EN[] = {"Ahmed", "Hossain", "Rahman", "Islam", "Chowdhury", "Khan", "Sarker"};
    static const char* const NAMES_BN[] = {"রহিম উদ্দিন", "করিম মিয়া", "আয়েশা বেগম", "নুসরাত জাহান", "তানভীর হাসান"};

    std::mt19937_64 random(7);
    core::db::DatabaseManager db;
    core::db::Transaction transaction(db.connection(), core::db::Transaction::Mode::Immediate);
    {
        core::db::Statement insert(db.connection(),
                                   "INSERT INTO customers (name, phone, email, address, notes, is_archived, created_at) "
                                   "VALUES (?, ?, ?, ?, NULL, ?, '2025-01-01 08:00:00')");
        for (long long i = 0; i < customers; ++i) {
            const std::string name = i % 3 == 2 ? std::string(NAMES_BN[i % 5]) + " " + std::to_string(i)
                                                : std::string(FIRST_EN[i % 8]) + " " + LAST_EN[(i / 8) % 7] + " " +
                                                      std::to_string(i);
            const core::db::Value phone =
                i % 10 == 9 ? core::db::Value() : core::db::Value("017" + std::to_string(10000000 + i));
            const core::db::Value email =
                i % 4 == 0 ? core::db::Value("customer" + std::to_string(i) + "@example.com") : core::db::Value();
            insert.execute({name, phone, email, std::string("Dhaka"), i % 50 == 49 ? 1 : 0});
        }
    }
    {
        core::db::Statement insert(db.connection(),
                                   "INSERT INTO invoices (invoice_number, customer_name, customer_id, total_amount, "
                                   "created_at, status) VALUES (?, 'x', ?, ?, ?, ?)");
        std::uniform_int_distribution<long long> who(1, customers);
        std::uniform_int_distribution<int> cents(1000, 500000);
        for (long long i = 1; i <= invoices; ++i) {
            // Invoices are written in time order, as the point of sale writes them.
            const long long second = 1735718400 + i * (365LL * 86400 / invoices);
            const auto stamp = core::time_utils::utc_text_of_seconds(second).value_or("2025-06-01 12:00:00");
            insert.execute({"INV-" + std::to_string(i), who(random), cents(random) / 100.0, stamp,
                            std::string(i % 200 == 0 ? "VOIDED" : "ACTIVE")});
        }
    }
    transaction.commit();
    std::ofstream(marker) << "ok\n";
    return folder;
}

inline void use_register(const fs::path& folder) {
    core::paths::set_data_dir(folder);
    core::db::reset_schema_cache();
    // The one-time schema check of the process happens here, not in a timed run.
    core::db::DatabaseManager db;
}

// Builds the page, lays it out and paints it once.
inline ui::CustomersPage* build_page() {
    auto* page = new ui::CustomersPage(nullptr);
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

inline void construct(benchmark::State& state, long long customers) {
    use_register(register_shop(customers));
    // Untimed: the first page of the process also loads fonts and icons.
    delete build_page();
    settle();
    long long listed = 0;
    for (auto _ : state) {
        ui::CustomersPage* page = build_page();
        listed = page->model()->rowCount();
        delete page;
        settle();
    }
    state.counters["listed"] = static_cast<double>(listed);
}

inline void search(benchmark::State& state) {
    use_register(register_shop(50000));
    std::unique_ptr<ui::CustomersPage> page(build_page());
    // Matches the Karims by name, about a sixth of the register.
    page->table_panel()->set_search_term(QStringLiteral("karim"));
    for (auto _ : state) {
        page->reload();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
    }
    state.counters["listed"] = static_cast<double>(page->model()->rowCount());
    page.reset();
    settle();
}

} // namespace tallyrook::bench::customers_page

namespace tallyrook::bench {

// Rounds alternate the two sizes, so a change in the machine's load weighs on both.
inline void register_customers_benchmarks() {
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark(customers_page::BENCH_100,
                                     [](benchmark::State& s) { customers_page::construct(s, 100); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5);
        benchmark::RegisterBenchmark(customers_page::BENCH_50K,
                                     [](benchmark::State& s) { customers_page::construct(s, 50000); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5);
    }
    benchmark::RegisterBenchmark(customers_page::BENCH_SEARCH, customers_page::search)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(1.0);
}

inline std::vector<Comparison> customers_comparisons() {
    return {{"pages.customers_50k_vs_100", customers_page::BENCH_50K, customers_page::BENCH_100, 3.0}};
}

} // namespace tallyrook::bench
