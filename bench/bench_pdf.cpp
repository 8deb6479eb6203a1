// Times the invoice PDF: one of 5 lines and one of 60 lines (four pages), from
// the records to a temporary file, as every sale does. The 60-line invoice is also written by
// ReportLab (bench/reportlab_invoice60.py, same layout and Latin texts, Noto
// Sans embedded) and the medians are compared.
//
// Then the Reports page's PDF of the "all" period on the full-size shop
// (bench_shop.h, about a million sales rows), the report read once before the
// timing: it is set against the 60-line invoice saved the same way (a file
// replaced atomically where the user chose), so both measure writing only.
// The two take turns, a few repetitions at a time: this shared machine's
// speed changes by a third within a minute, and measured one after the other
// the two sides of the ratio often fell in different phases.

#include "bench_shop.h"
#include "documents/invoice_pdf.h"
#include "documents/pdf.h"
#include "documents/report_export.h"
#include "records/reports_db.h"
#include "storage/config.h"
#include "storage/currency.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
namespace inv = tallyrook::core::invoice_pdf;
namespace pdf = tallyrook::core::pdf;
namespace records = tallyrook::core::records;

namespace {

constexpr double RATIO_GOAL = 1.0;
constexpr double REPORT_RATIO_GOAL = 10.0;
constexpr int REPETITIONS = 9;
// The saved invoice and the report alternate in this many turns, together
// making REPETITIONS repetitions of each.
constexpr int TURNS = 3;
constexpr int REFERENCE_RUNS = 15;

// The same lines the reference script builds.
records::InvoicePreview sample_invoice(int count) {
    records::InvoicePreview preview;
    double total = 0.0;
    for (int i = 0; i < count; ++i) {
        records::InvoiceLine line;
        line.product_name = i % 7 == 3 ? "Hand-woven cotton saree with printed border and matching blouse piece, size " +
                                             std::to_string(i + 1)
                                       : "Cotton Saree model " + std::to_string(i + 1);
        line.quantity = i % 5 + 1;
        line.unit_price = 125.5 + i * 10;
        line.subtotal = static_cast<double>(line.quantity) * line.unit_price;
        total += line.subtotal;
        preview.lines.push_back(line);
    }
    preview.invoice.id = 7;
    preview.invoice.invoice_number = "INV-20260524-7";
    preview.invoice.customer_name = "Rahim Uddin";
    preview.invoice.customer_phone = "+880 1711-000000";
    preview.invoice.customer_address = "House 12, Road 5, Dhanmondi, Dhaka 1205";
    preview.invoice.created_at = "2026-05-24 09:15:00";
    preview.invoice.total_amount = total;
    return preview;
}

fs::path output_path(const std::string& name) {
    return fs::temp_directory_path() / ("tallyrook-bench-" + std::to_string(::getpid()) + "-" + name);
}

// The path every sale takes: a fresh temporary file for the viewer.
void run_temp_invoice(benchmark::State& state, int count) {
    tallyrook::core::currency::set_currency_symbol("$");
    const records::InvoicePreview preview = sample_invoice(count);
    for (auto _ : state) {
        const fs::path path = inv::generate_temp_invoice_pdf(preview.invoice, preview.lines);
        fs::remove(path);
    }
}

void BM_Invoice5(benchmark::State& state) {
    run_temp_invoice(state, 5);
}
BENCHMARK(BM_Invoice5)->Unit(benchmark::kMillisecond)->Repetitions(REPETITIONS);

void BM_Invoice60(benchmark::State& state) {
    run_temp_invoice(state, 60);
}
BENCHMARK(BM_Invoice60)->Unit(benchmark::kMillisecond)->Repetitions(REPETITIONS);

// Saving where the user chose replaces the file atomically and waits for the
// disk (fsync), which the reference does not: shown for information only.
void BM_Invoice60Saved(benchmark::State& state) {
    tallyrook::core::currency::set_currency_symbol("$");
    const records::InvoicePreview preview = sample_invoice(60);
    const fs::path out = output_path("saved60.pdf");
    for (auto _ : state) {
        inv::generate_invoice_pdf(preview.invoice, preview.lines, out);
    }
    std::error_code ec;
    fs::remove(out, ec);
}

// The full report of the "all" period as the Reports page holds it once loaded.
void BM_ReportAll1M(benchmark::State& state) {
    static const auto loaded = [] {
        tallyrook::bench::open_full_shop();
        struct Loaded {
            tallyrook::core::reports_db::FullReport report;
            long long threshold;
        };
        return Loaded{tallyrook::core::reports_db::get_full_report("all"),
                      tallyrook::core::config::get_low_stock_threshold()};
    }();
    tallyrook::core::currency::set_currency_symbol("$");
    const fs::path out = output_path("report_all.pdf");
    for (auto _ : state) {
        tallyrook::core::report_export::generate_report_pdf(loaded.report, "All Time", out, loaded.threshold);
    }
    state.counters["low_stock_rows"] = static_cast<double>(loaded.report.low_stock.size());
    std::error_code ec;
    fs::remove(out, ec);
}

void register_turns() {
    for (int turn = 0; turn < TURNS; ++turn) {
        benchmark::RegisterBenchmark("BM_Invoice60Saved", BM_Invoice60Saved)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(REPETITIONS / TURNS);
        benchmark::RegisterBenchmark("BM_ReportAll1M", BM_ReportAll1M)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(REPETITIONS / TURNS);
    }
}

struct Median {
    double wall_ms = -1.0;
    double cpu_ms = -1.0;
};

// Prints as usual and keeps the time per document of every repetition of
// every benchmark, a benchmark registered for several turns under one name.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                const double n = static_cast<double>(run.iterations);
                auto& samples = samples_[run.run_name.function_name];
                samples.wall_ms.push_back(run.real_accumulated_time / n * 1000.0);
                samples.cpu_ms.push_back(run.cpu_accumulated_time / n * 1000.0);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The medians over all repetitions; negative times when the benchmark did not run.
    Median median(const std::string& name) const {
        const auto it = samples_.find(name);
        if (it == samples_.end() || it->second.wall_ms.empty()) {
            return {};
        }
        return {middle(it->second.wall_ms), middle(it->second.cpu_ms)};
    }

private:
    struct Samples {
        std::vector<double> wall_ms;
        std::vector<double> cpu_ms;
    };
    static double middle(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    }
    std::map<std::string, Samples> samples_;
};

// Runs the reference script and returns its medians, negative when Python or
// ReportLab is missing.
Median reportlab_median() {
    const std::string script = TALLYROOK_REPORTLAB_SCRIPT;
    const fs::path out = output_path("reportlab60.pdf");
    std::vector<std::string> args = {"/usr/bin/python3",
                                     script,
                                     (pdf::font_dir() / pdf::FONT_REGULAR_FILE).string(),
                                     (pdf::font_dir() / pdf::FONT_BOLD_FILE).string(),
                                     out.string(),
                                     std::to_string(REFERENCE_RUNS)};
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    char capture[] = "/tmp/tallyrook-bench-out-XXXXXX";
    const int fd = ::mkstemp(capture);
    ::unlink(capture);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Median median;
    if (rc == 0) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::string text;
        char buffer[512];
        ::lseek(fd, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<size_t>(n));
        }
        const auto wall = text.find("median_ms=");
        const auto cpu = text.find("median_cpu_ms=");
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && wall != std::string::npos &&
            cpu != std::string::npos) {
            median.wall_ms = std::strtod(text.c_str() + wall + 10, nullptr);
            median.cpu_ms = std::strtod(text.c_str() + cpu + 14, nullptr);
        }
    }
    ::close(fd);
    std::error_code ec;
    fs::remove(out, ec);
    return median;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    register_turns();
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto print = [](const char* name, const Median& m) {
        if (m.wall_ms > 0.0) {
            std::printf("median %s = %.3f ms (cpu %.3f ms)\n", name, m.wall_ms, m.cpu_ms);
        }
    };
    const Median invoice60 = reporter.median("BM_Invoice60");
    const Median invoice60_saved = reporter.median("BM_Invoice60Saved");
    const Median report_all = reporter.median("BM_ReportAll1M");
    print("pdf.invoice5", reporter.median("BM_Invoice5"));
    print("pdf.invoice60", invoice60);
    print("pdf.invoice60_saved_with_fsync", reporter.median("BM_Invoice60Saved"));
    print("pdf.report_all_1m", report_all);
    // Both saved atomically where the user chose, the data already read. CPU
    // time, as below: the wall clock also counts the disk's flush and the other
    // processes of a shared machine.
    const auto report_line = [&] {
        if (report_all.cpu_ms <= 0.0 || invoice60_saved.cpu_ms <= 0.0) {
            std::printf("ratio pdf.report_all_1m_vs_invoice60 = n/a (goal <= %g): both benchmarks must run\n",
                        REPORT_RATIO_GOAL);
            return;
        }
        std::printf("wall clock: pdf.report_all_1m / pdf.invoice60_saved = %.3f\n",
                    report_all.wall_ms / invoice60_saved.wall_ms);
        std::printf("ratio pdf.report_all_1m_vs_invoice60 = %.3f (goal <= %g)\n",
                    report_all.cpu_ms / invoice60_saved.cpu_ms, REPORT_RATIO_GOAL);
    };
    const Median reference = reportlab_median();
    print("reportlab.invoice60", reference);
    if (invoice60.cpu_ms <= 0.0 || reference.cpu_ms <= 0.0) {
        std::printf("ratio pdf.invoice60_vs_reportlab = n/a (goal <= %g): %s\n", RATIO_GOAL,
                    invoice60.cpu_ms <= 0.0 ? "BM_Invoice60 did not run" : "python3-reportlab is not available");
        report_line();
        return 0;
    }
    // The ratio compares CPU time: on a shared machine the wall clock also
    // counts the time other processes held the cores, which differs between
    // the two runs. The wall-clock ratio is printed beside it.
    std::printf("wall clock: pdf.invoice60 / reportlab.invoice60 = %.3f\n", invoice60.wall_ms / reference.wall_ms);
    std::printf("ratio pdf.invoice60_vs_reportlab = %.3f (goal <= %g)\n", invoice60.cpu_ms / reference.cpu_ms,
                RATIO_GOAL);
    report_line();
    return 0;
}
