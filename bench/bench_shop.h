#pragma once

// The full-size shop the benchmarks share: 20,000 products, 5,000 customers,
// 300,000 invoices over a year and about a million sales rows. It is
// generated once into a cache folder named after its parameters and reused;
// the clock is fixed at the moment it was generated, so the periods always
// cover the same rows.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "records/demo_data.h"
#include "storage/clock.h"
#include "storage/paths.h"

namespace tallyrook::bench {

inline core::demo_data::DemoOptions full_shop_options() {
    core::demo_data::DemoOptions o;
    o.products = 20000;
    o.customers = 5000;
    o.invoices = 300000;
    o.days = 365;
    o.seed = 1;
    return o;
}

inline std::filesystem::path full_shop_folder(const core::demo_data::DemoOptions& o) {
    const char* root = std::getenv("TALLYROOK_BENCH_DB");
    const std::filesystem::path base =
        root != nullptr && *root != '\0' ? std::filesystem::path(root) : std::filesystem::path("/tmp/tallyrook-bench-db");
    return base / ("p" + std::to_string(o.products) + "-c" + std::to_string(o.customers) + "-i" +
                   std::to_string(o.invoices) + "-d" + std::to_string(o.days) + "-s" + std::to_string(o.seed));
}

// Points the data folder at the cached shop (making it when missing) and fixes
// the clock at its generation time.
inline void open_full_shop() {
    namespace fs = std::filesystem;
    const auto options = full_shop_options();
    const fs::path folder = full_shop_folder(options);
    const fs::path marker = folder / "generated_at";
    long long generated_at = 0;
    if (std::ifstream in(marker); in >> generated_at && fs::exists(folder / "inventory.db")) {
        std::printf("Reusing the shop in %s\n", folder.c_str());
    } else {
        fs::remove_all(folder);
        fs::create_directories(folder);
        core::paths::set_data_dir(folder);
        generated_at =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
        core::clock::set_fixed(core::clock::TimePoint(std::chrono::seconds(generated_at)));
        std::printf("Generating the shop in %s ...\n", folder.c_str());
        std::fflush(stdout);
        const auto started = std::chrono::steady_clock::now();
        const auto summary = core::demo_data::generate(options);
        std::printf("Generated %lld invoices, %lld sales rows in %.1f s\n", summary.invoices, summary.sales,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        std::ofstream(marker) << generated_at << "\n";
    }
    core::paths::set_data_dir(folder);
    core::clock::set_fixed(core::clock::TimePoint(std::chrono::seconds(generated_at)));
}

} // namespace tallyrook::bench
