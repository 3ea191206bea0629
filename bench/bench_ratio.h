#pragma once
// Runs the registered benchmarks and prints, for every benchmark whose name holds the segment
// "/ours", the ratio of its time per iteration to the benchmark of the same name with "/ref" in
// its place (the reference measured in the same run). Ratios above 1 mean slower than the reference.
namespace lwbench {
int RunWithRatios(int argc, char** argv);
}  // namespace lwbench

#define LW_BENCHMARK_MAIN()                                  \
  int main(int argc, char** argv) {                          \
    return ::lwbench::RunWithRatios(argc, argv);             \
  }
