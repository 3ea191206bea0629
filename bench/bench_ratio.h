#pragma once
// Runs the registered benchmarks and prints, for every benchmark whose name holds the segment
// "/ours", the ratio of its time per iteration to the benchmark of the same name with "/ref" in
// its place (the reference measured in the same run); "X/ours/part" without an "X/ref/part" is
// measured against "X/ref" (the parts of one job against the job's reference). Ratios above 1
// mean slower than the reference. With repetitions the ratio is that of the medians; on a shared
// machine run for example
//   --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
// so that a busy spell of the machine falls on both sides alike.
namespace lwbench {
int RunWithRatios(int argc, char** argv);
}  // namespace lwbench

#define LW_BENCHMARK_MAIN()                      \
  int main(int argc, char** argv) {              \
    return ::lwbench::RunWithRatios(argc, argv); \
  }
