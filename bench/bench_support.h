#pragma once

// What the benchmark programs share: a reporter that keeps each benchmark's
// mean time, and a main that runs them and prints one comparison line.

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace tallyrook::bench {

// Prints as usual and keeps the total time and iterations of every
// benchmark, so the mean per iteration can be compared after the run.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                Totals& t = totals_[run.run_name.function_name];
                t.seconds += run.real_accumulated_time;
                t.iterations += static_cast<double>(run.iterations);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Mean real time per iteration in seconds; negative when the benchmark did not run.
    double mean_seconds(const std::string& name) const {
        const auto it = totals_.find(name);
        return it == totals_.end() || it->second.iterations == 0 ? -1.0 : it->second.seconds / it->second.iterations;
    }

private:
    struct Totals {
        double seconds = 0.0;
        double iterations = 0.0;
    };
    std::map<std::string, Totals> totals_;
};

// One comparison printed after the run: measured ÷ reference, both by the
// function names of their benchmarks.
struct Comparison {
    std::string name;
    std::string measured;
    std::string reference;
    double goal;
};

// Runs the benchmarks and ends the output with one line per comparison,
// "ratio {name} = {measured / reference} (goal <= {goal})".
inline int run_and_compare_all(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const Comparison& c : comparisons) {
        const double a = reporter.mean_seconds(c.measured);
        const double b = reporter.mean_seconds(c.reference);
        if (a <= 0.0 || b <= 0.0) {
            std::printf("ratio %s = n/a (goal <= %g): both benchmarks must run\n", c.name.c_str(), c.goal);
            continue;
        }
        std::printf("ratio %s = %.2f (goal <= %g)\n", c.name.c_str(), a / b, c.goal);
    }
    return 0;
}

inline int run_and_compare(int argc, char** argv, const char* name, const char* measured, const char* reference,
                           double goal) {
    return run_and_compare_all(argc, argv, {{name, measured, reference, goal}});
}

} // namespace tallyrook::bench
