#include "bench/bench_ratio.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lwbench {
namespace {

// Median of the repetitions of one benchmark: on a shared machine single runs of the same work
// scatter widely, and the median is what one slow or fast repetition does not move.
double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  return n % 2 == 1 ? times[n / 2] : 0.5 * (times[n / 2 - 1] + times[n / 2]);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal: scripts/bench keeps the output in files.
  RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      Result& result = Note(run);
      if (run.run_type == Run::RT_Iteration) {
        result.times[run.repetition_index] = run.GetAdjustedRealTime();
      } else if (run.aggregate_name == "median") {
        result.median = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    // In the order the benchmarks were registered, however the runs were interleaved.
    std::vector<std::pair<std::pair<int64_t, int64_t>, std::string>> order;
    for (const auto& [name, result] : results_) order.emplace_back(result.position, name);
    std::sort(order.begin(), order.end());
    bool any = false;
    for (const auto& [position, name] : order) {
      const auto pos = name.find("/ours");
      if (pos == std::string::npos) continue;
      // "X/ours/part" is measured against "X/ref/part", else against "X/ref" (one reference
      // for the parts of one job).
      std::string ref = name;
      ref.replace(pos, 5, "/ref");
      auto it = results_.find(ref);
      if (it == results_.end() && pos + 5 < name.size() && name[pos + 5] == '/') {
        ref = name.substr(0, pos) + "/ref";
        it = results_.find(ref);
      }
      if (it == results_.end()) continue;
      const Result& ours = results_.at(name);
      if (!(it->second.Time() > 0.0) || !(ours.Time() >= 0.0)) continue;
      const double median = ours.Time() / it->second.Time();
      if (!any) {
        std::printf("\nratio to reference (time ours / time ref; min-max over repetitions):\n");
        std::printf("  %-60s %-50s %7s  %s\n", "benchmark", "reference", "median", "min-max");
      }
      any = true;
      const auto [low, high] = RatioRange(ours, it->second, median);
      std::printf("  %-60s %-50s %7.2f  %.2f-%.2f\n", name.c_str(), ref.c_str(), median, low, high);
    }
    std::fflush(stdout);
  }

 private:
  struct Result {
    std::map<int64_t, double> times;  // by repetition
    double median = -1.0;             // the library's own median, when only aggregates are reported
    std::pair<int64_t, int64_t> position;  // family and instance: the registration order
    double Time() const {
      if (median >= 0.0) return median;
      if (times.empty()) return -1.0;
      std::vector<double> all;
      for (const auto& [repetition, time] : times) all.push_back(time);
      return Median(std::move(all));
    }
  };

  // The ratios of the repetitions taken pairwise (repetition i of ours against repetition i of
  // the reference); the median's ratio alone when there are no pairs.
  static std::pair<double, double> RatioRange(const Result& ours, const Result& ref,
                                              double median) {
    double low = median, high = median;
    bool first = true;
    for (const auto& [repetition, time] : ours.times) {
      const auto it = ref.times.find(repetition);
      if (it == ref.times.end() || !(it->second > 0.0)) continue;
      const double ratio = time / it->second;
      low = first ? ratio : std::min(low, ratio);
      high = first ? ratio : std::max(high, ratio);
      first = false;
    }
    return {low, high};
  }

  Result& Note(const Run& run) {
    Result& result = results_[run.run_name.str()];
    result.position = {run.family_index, run.per_family_instance_index};
    return result;
  }

  std::map<std::string, Result> results_;
};

}  // namespace

int RunWithRatios(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}

}  // namespace lwbench
