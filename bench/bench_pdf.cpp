// Times the invoice PDF: one of 5 lines and one of 60 lines (four pages), from
// the records to a temporary file, as every sale does. The 60-line invoice is also written by
// ReportLab (bench/reportlab_invoice60.py, same layout and Latin texts, Noto
// Sans embedded) and the medians are compared.

#include "documents/invoice_pdf.h"
#include "documents/pdf.h"
#include "storage/currency.h"

#include <benchmark/benchmark.h>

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
constexpr int REPETITIONS = 9;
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
BENCHMARK(BM_Invoice60Saved)->Unit(benchmark::kMillisecond)->Repetitions(REPETITIONS);

struct Median {
    double wall_ms = -1.0;
    double cpu_ms = -1.0;
};

// Prints as usual and keeps the median time per document of every benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && run.iterations > 0) {
                const double n = static_cast<double>(run.iterations);
                medians_[run.run_name.function_name] = {run.real_accumulated_time / n * 1000.0,
                                                        run.cpu_accumulated_time / n * 1000.0};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Negative times when the benchmark did not run.
    Median median(const std::string& name) const {
        const auto it = medians_.find(name);
        return it == medians_.end() ? Median{} : it->second;
    }

private:
    std::map<std::string, Median> medians_;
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
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto print = [](const char* name, const Median& m) {
        if (m.wall_ms > 0.0) {
            std::printf("median %s = %.3f ms (cpu %.3f ms)\n", name, m.wall_ms, m.cpu_ms);
        }
    };
    const Median invoice60 = reporter.median("BM_Invoice60");
    print("pdf.invoice5", reporter.median("BM_Invoice5"));
    print("pdf.invoice60", invoice60);
    print("pdf.invoice60_saved_with_fsync", reporter.median("BM_Invoice60Saved"));
    const Median reference = reportlab_median();
    print("reportlab.invoice60", reference);
    if (invoice60.cpu_ms <= 0.0 || reference.cpu_ms <= 0.0) {
        std::printf("ratio pdf.invoice60_vs_reportlab = n/a (goal <= %g): %s\n", RATIO_GOAL,
                    invoice60.cpu_ms <= 0.0 ? "BM_Invoice60 did not run" : "python3-reportlab is not available");
        return 0;
    }
    // The ratio compares CPU time: on a shared machine the wall clock also
    // counts the time other processes held the cores, which differs between
    // the two runs. The wall-clock ratio is printed beside it.
    std::printf("wall clock: pdf.invoice60 / reportlab.invoice60 = %.3f\n", invoice60.wall_ms / reference.wall_ms);
    std::printf("ratio pdf.invoice60_vs_reportlab = %.3f (goal <= %g)\n", invoice60.cpu_ms / reference.cpu_ms,
                RATIO_GOAL);
    return 0;
}
