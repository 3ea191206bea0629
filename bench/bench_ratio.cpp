#include "bench/bench_ratio.h"

#include <benchmark/benchmark.h>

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
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      Result& result = Note(run);
      if (run.run_type == Run::RT_Iteration) {
        result.times.push_back(run.GetAdjustedRealTime());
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
      std::string ref = name;
      ref.replace(pos, 5, "/ref");
      const auto it = results_.find(ref);
      if (it == results_.end()) continue;
      const double ours = results_.at(name).Time(), theirs = it->second.Time();
      if (!(theirs > 0.0) || !(ours >= 0.0)) continue;
      if (!any) std::printf("\nratio to reference (time ours / time ref):\n");
      any = true;
      std::printf("  %-60s %6.2f\n", name.c_str(), ours / theirs);
    }
    std::fflush(stdout);
  }

 private:
  struct Result {
    std::vector<double> times;  // one per repetition
    double median = -1.0;       // the library's own median, when only aggregates are reported
    std::pair<int64_t, int64_t> position;  // family and instance: the registration order
    double Time() const {
      if (median >= 0.0) return median;
      return times.empty() ? -1.0 : Median(times);
    }
  };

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
