// The calibration sessions' own work per display: set-up, the launch of each step, the store of
// the display's record, with every step a stand-in that ends at once and stand-ins for the
// display outputs and the camera (the sessions' test runtime). The multi-projector session runs
// two displays and stores their records and the compound; its time per display is measured
// against one run of the single calibration on the same stand-ins.
#include <gtest/gtest.h>

#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/bench_ratio.h"
#include "core/sessions/multi/multi_calib_test_support.h"
#include "core/sessions/single/single_calib_session.h"

namespace LWRunTimeEnvironement::session_testing {
namespace {

constexpr int32_t kDisplays = 2;

// A session runtime set up for the time of one benchmark call (the fixtures' SetUp and TearDown
// outside a test run).
template <typename Fixture>
class Bench : public Fixture {
 public:
  Bench() { Fixture::SetUp(); }
  ~Bench() override { Fixture::TearDown(); }
  void TestBody() override {}
  bool Ready() const { return !::testing::Test::HasFailure(); }
};

class MultiRuns : public MultiCalibTest {
 public:
  // One whole run of both displays; its time.
  double Run() {
    SetOutcomes({});
    const auto begin = std::chrono::steady_clock::now();
    StartSession({.displays = {0, 1}});
    const bool ended = session != nullptr && WaitForEnd() == kReportSchedulerEnded;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    RemoveSession();
    return ended ? seconds : -1;
  }
};

class SingleRuns : public CalibSessionTest {
 public:
  double Run() {
    {
      std::lock_guard<std::mutex> lock(script.mutex);
      script.outcomes.clear();
      script.runs.clear();
    }
    const auto begin = std::chrono::steady_clock::now();
    CLWSAP_SingleCalib param;
    param.tOutputMode = 2;
    CLWSA_SingleCalib* session = StartSessionAgent<CLWSA_SingleCalib>(
        &param, [this](CLWSA_SingleCalib* made) { script.session = made->pOwnDs; });
    const bool ended = session != nullptr && WaitForEnd() == kReportSchedulerEnded;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    RemoveSession();
    return ended ? seconds : -1;
  }
};

template <typename Runs>
void RunSessions(benchmark::State& state, int32_t displays) {
  Bench<Runs> rig;
  if (!rig.Ready()) {
    state.SkipWithError("the session runtime could not be set up");
    return;
  }
  for (auto _ : state) {
    const double seconds = rig.Run();
    if (seconds < 0) {
      state.SkipWithError("the session did not end well");
      return;
    }
    state.SetIterationTime(seconds / displays);
  }
}

void MultiPerDisplay(benchmark::State& state) {
  RunSessions<MultiRuns>(state, kDisplays);
}
BENCHMARK(MultiPerDisplay)
    ->Name("session_overhead/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SinglePerDisplay(benchmark::State& state) {
  RunSessions<SingleRuns>(state, 1);
}
BENCHMARK(SinglePerDisplay)
    ->Name("session_overhead/ref")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace LWRunTimeEnvironement::session_testing

LW_BENCHMARK_MAIN();
