#pragma once
// A benchmark main that prints, after the usual table, the ratio of each
// measured benchmark to its reference measured in the same run: real time
// per iteration of one over the other. A ratio whose two benchmarks did not
// both run (a filter left one out, one failed) is not printed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct Ratio {
  std::string measured;   // benchmark names as the table shows them
  std::string reference;
  // Items each iteration handles: the ratio is then per item.
  double measuredItems = 1;
  double referenceItems = 1;
};

class RatioReporter final : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations == 0) continue;
      // Every repetition's run, or with --benchmark_report_aggregates_only
      // only their mean (whose time is the mean over repetitions of the
      // same iteration count).
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (run.run_type != Run::RT_Iteration && !mean) continue;
      Total& total = (mean ? means_ : totals_)[run.run_name.str()];
      total.seconds += run.real_accumulated_time;
      total.iterations += static_cast<double>(run.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Real seconds per iteration, or a negative value when it did not run.
  double secondsPerIteration(const std::string& name) const {
    for (const auto* totals : {&totals_, &means_}) {
      const auto found = totals->find(name);
      if (found != totals->end()) return found->second.seconds / found->second.iterations;
    }
    return -1;
  }

private:
  struct Total {
    double seconds = 0;
    double iterations = 0;
  };
  std::map<std::string, Total> totals_;
  std::map<std::string, Total> means_;
};

inline int runWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const Ratio& ratio : ratios) {
    const double measured = reporter.secondsPerIteration(ratio.measured) / ratio.measuredItems;
    const double reference = reporter.secondsPerIteration(ratio.reference) / ratio.referenceItems;
    if (measured <= 0 || reference <= 0) continue;
    if (ratio.measuredItems != 1 || ratio.referenceItems != 1) {
      std::printf("per item: %s %.1f us, %s %.1f us\n", ratio.measured.c_str(), measured * 1e6, ratio.reference.c_str(),
                  reference * 1e6);
    }
    std::printf("ratio %s / %s = %.2f%s\n", ratio.measured.c_str(), ratio.reference.c_str(), measured / reference,
                ratio.measuredItems != 1 || ratio.referenceItems != 1 ? " per item" : "");
  }
  return 0;
}

}  // namespace bench
