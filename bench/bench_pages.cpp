// Times the pages as the user meets them. The Products page: construction,
// with its reads of the database, until it is laid out and painted once, on a
// shop of 100 and one of 100,000 products, and one applied search on the large
// shop; the large page may cost at most five times the small one, and a search
// no more than building the page. The Sales page's search keystroke comes from
// pages_sales.h.
//
// The shops are generated once into cache folders and reused.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>

#include "bench_support.h"
#include "pages/products_page.h"
#include "pages_reports.h"
#include "pages_dashboard.h"
#include "pages_customers.h"
#include "pages_invoices.h"
#include "pages_sales.h"
#include "records/demo_data.h"
#include "shell/application.h"
#include "storage/db_manager.h"
#include "storage/paths.h"

namespace fs = std::filesystem;
namespace core = tallyrook::core;
namespace ui = tallyrook::ui;

namespace {

// The size of the content area of a 1400 x 800 window beside the sidebar.
constexpr int PAGE_WIDTH = 1180;
constexpr int PAGE_HEIGHT = 800;

// Matches the oils by name and the "Cooking Oil" category: about a tenth of
// the demo catalogue, in English and in Bengali rows alike.
const QString SEARCH_TERM = QStringLiteral("oil");

fs::path cache_root() {
    const char* root = std::getenv("TALLYROOK_BENCH_DB");
    return root != nullptr && *root != '\0' ? fs::path(root) : fs::path("/tmp/tallyrook-bench-db");
}

// A shop of `products` products and nothing else, generated when missing.
fs::path products_shop(long long products) {
    const fs::path folder = cache_root() / ("pages-products-" + std::to_string(products));
    const fs::path marker = folder / "complete";
    if (!fs::exists(marker) || !fs::exists(folder / "inventory.db")) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        core::paths::set_data_dir(folder);
        core::db::reset_schema_cache();
        std::printf("Generating %lld products in %s ...\n", products, folder.c_str());
        std::fflush(stdout);
        core::demo_data::DemoOptions options;
        options.products = products;
        options.customers = 0;
        options.invoices = 0;
        core::demo_data::generate(options);
        std::ofstream(marker) << "ok\n";
    }
    return folder;
}

void use_shop(const fs::path& folder) {
    core::paths::set_data_dir(folder);
    core::db::reset_schema_cache();
    // The one-time schema check of the process happens here, not in a timed run.
    core::db::DatabaseManager db;
}

void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Builds the page, lays it out and paints it once.
ui::ProductsPage* build_page() {
    auto* page = new ui::ProductsPage(nullptr);
    page->resize(PAGE_WIDTH, PAGE_HEIGHT);
    page->show();
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(page->grab());
    return page;
}

void construct_page(benchmark::State& state, const fs::path& folder) {
    use_shop(folder);
    // Untimed: the first page of the process also loads fonts, renders icons
    // and grows the heap.
    delete build_page();
    settle();
    for (auto _ : state) {
        ui::ProductsPage* page = build_page();
        delete page;
        settle();
    }
}

void BM_products_page_100(benchmark::State& state) {
    construct_page(state, products_shop(100));
}

void BM_products_page_100k(benchmark::State& state) {
    construct_page(state, products_shop(100000));
}

// One applied search: the page narrows what it has read and repaints.
void search_page(benchmark::State& state, const fs::path& shop) {
    use_shop(shop);
    ui::ProductsPage* page = build_page();
    page->apply_search(SEARCH_TERM);
    for (auto _ : state) {
        page->apply_search(SEARCH_TERM);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->grab());
    }
    state.counters["listed"] = static_cast<double>(page->model()->rowCount());
    delete page;
    settle();
}

void BM_products_search_100(benchmark::State& state) {
    search_page(state, products_shop(100));
}

void BM_products_search_100k(benchmark::State& state) {
    search_page(state, products_shop(100000));
}

// The benchmarks of a comparison take turns, several rounds each, so that a
// change in the machine's load during the run weighs on both sides alike. The
// means over all rounds are compared.
constexpr int ROUNDS = 5;
constexpr double ROUND_SECONDS = 0.5;

void register_rounds(const std::vector<std::pair<const char*, void (*)(benchmark::State&)>>& benchmarks) {
    for (int round = 0; round < ROUNDS; ++round) {
        for (const auto& [name, fn] : benchmarks) {
            benchmark::RegisterBenchmark(name, fn)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(ROUND_SECONDS);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Freed memory stays with the process for reuse, as in a program that
    // has been running a while. Left to glibc's sliding thresholds, whether
    // the 100,000 products of one construction land in memory the process
    // already holds or in fresh pages (faulted in one by one) depends on what
    // ran before: after the Sales benchmarks the same construction took three
    // times as long.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
    static QDir runtime(QDir::temp().filePath(QStringLiteral("tallyrook-bench-runtime")));
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime.mkpath(QStringLiteral("."));
        QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::Application app(argc, argv);

    tallyrook::bench::register_invoices_benchmarks();
    tallyrook::bench::register_sales_benchmarks();
    tallyrook::bench::register_reports_benchmarks();
    tallyrook::bench::register_dashboard_benchmarks();
    tallyrook::bench::register_customers_benchmarks();
    register_rounds({{"BM_products_page_100", BM_products_page_100},
                     {"BM_products_page_100k", BM_products_page_100k},
                     {"BM_products_search_100", BM_products_search_100},
                     {"BM_products_search_100k", BM_products_search_100k}});
    // Each comparison: measured ÷ reference, both by benchmark name.
    std::vector<tallyrook::bench::Comparison> comparisons = tallyrook::bench::sales_comparisons();
    for (const auto& c : tallyrook::bench::reports_comparisons()) {
        comparisons.push_back(c);
    }
    std::ranges::copy(tallyrook::bench::dashboard_comparisons(), std::back_inserter(comparisons));
    std::ranges::copy(tallyrook::bench::customers_comparisons(), std::back_inserter(comparisons));
    for (const auto& comparison : tallyrook::bench::invoices_comparisons()) {
        comparisons.push_back(comparison);
    }
    comparisons.push_back({"pages.products_100k_vs_100", "BM_products_page_100k", "BM_products_page_100", 3.0});
    comparisons.push_back(
        {"pages.products_search_100k_vs_100", "BM_products_search_100k", "BM_products_search_100", 3.0});
    return tallyrook::bench::run_and_compare_all(argc, argv, comparisons);
}
