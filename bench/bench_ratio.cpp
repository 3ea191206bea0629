#include "bench/bench_ratio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace lwbench {
namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      order_.push_back(run.benchmark_name());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatios() const {
    bool any = false;
    for (const std::string& name : order_) {
      const auto pos = name.find("/ours");
      if (pos == std::string::npos) continue;
      std::string ref = name;
      ref.replace(pos, 5, "/ref");
      const auto it = times_.find(ref);
      if (it == times_.end() || it->second <= 0.0) continue;
      if (!any) std::printf("\nratio to reference (time ours / time ref):\n");
      any = true;
      std::printf("  %-60s %6.2f\n", name.c_str(), times_.at(name) / it->second);
    }
    std::fflush(stdout);
  }

 private:
  std::map<std::string, double> times_;
  std::vector<std::string> order_;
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
