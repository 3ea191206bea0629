// The multi-projector calibration on the virtual rig, as a front end drives it: the core
// library loaded with dlopen while the rig of two projectors side by side (overlapping by 15%,
// one camera seeing both) is active, LWInit with the front end's window, the calibration asked
// for with a behaviour request (category 2, code 6, a front end taking part with interactive
// steps, both displays named in the option block), and the front end played through the
// interaction exports. Both displays are measured: the store lists each display's record and
// the compound, the session tells the front end to offer the save, and the saved set loaded into
// a fresh core gives the same maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/api/exports/calibration_info.h"
#include "core/api/frontend_messages.h"
#include "tests/multi_calibration/multi_calibration_request.h"
#include "tests/single_calibration/calibration_host.h"
#include "tests/single_calibration/front_end_player.h"

namespace {

using namespace lw::testing_support;

// The question a correction preview opens with.
constexpr uintptr_t kPreviewQuestion = 1;

class MultiCalibrationOnTheRig : public CalibrationHost {
 public:
  MultiCalibrationOnTheRig()
      : CalibrationHost(LW_MULTI_CALIBRATION_RIG, "/tmp/lw-multi-calibration-XXXXXX") {}
};

TEST_F(MultiCalibrationOnTheRig, BothDisplaysAreCalibratedEndToEnd) {
  FrontEndPlayer player(host_.hwnd, {request_, notify_});
  AskForMultiCalibration(&player, {0, 1});
  const CalibrationRun run = player.Run(2 * kCalibrationMs);
  ASSERT_TRUE(run.ended) << "the session did not end";
  EXPECT_TRUE(run.endedWell) << "the session failed";
  EXPECT_TRUE(run.answerFailures.empty()) << run.answerFailures.front();
  // Each display's preview asks its question (the front end goes on), then the compound's
  // preview shows the corrected output.
  EXPECT_EQ(std::count(run.interactions.begin(), run.interactions.end(), kPreviewQuestion), 2);
  EXPECT_EQ(std::count(run.interactions.begin(), run.interactions.end(), kInteractionPreview), 1);
  const bool offered = std::any_of(run.progress.begin(), run.progress.end(), [](const auto& p) {
    return (p.first & 0xFFFF) == 7 && p.second == 1;
  });
  EXPECT_TRUE(offered) << "the front end was not told to offer the save";

  const std::vector<lw::SLWCalibSetInfoEntry> stored = Calibrations();
  ASSERT_EQ(stored.size(), 3u) << "a record per display and the compound";
  size_t displays = 0;
  for (const lw::SLWCalibSetInfoEntry& entry : stored) {
    const std::u16string name(entry.name);
    if (name.find(u"Rig proj") != std::u16string::npos) {
      ++displays;
      EXPECT_EQ(entry.width, 1920);
      EXPECT_EQ(entry.height, 1080);
    }
  }
  EXPECT_EQ(displays, 2u);
  ExpectTheSetSurvivesAFreshCore(stored);
}

// A stopped thread has signalled its end before the system has taken it away: the count is read
// again until it is back or the wait has passed.
size_t SettledThreads(size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
  size_t now = CountEntries("/proc/self/task");
  while (now != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    now = CountEntries("/proc/self/task");
  }
  return now;
}

// LWTerminate while the first display is measured: every agent of the run ends with the core
// (the process has the threads it had before the core started), and a fresh core finds nothing
// half stored.
TEST_F(MultiCalibrationOnTheRig, TerminatedMidRunTheCoreLeavesNoThreadBehind) {
  StopCore();
  const size_t before = CountEntries("/proc/self/task");
  ASSERT_NO_FATAL_FAILURE(StartCore());
  FrontEndPlayer player(host_.hwnd, {request_, notify_});
  AskForMultiCalibration(&player, {0, 1});
  player.stopAt = [](uintptr_t type) { return type == kInteractionMeasuring; };
  const CalibrationRun run = player.Run(kCalibrationMs);
  ASSERT_FALSE(run.interactions.empty());
  ASSERT_EQ(run.interactions.back(), kInteractionMeasuring) << "the measuring never began";
  StopCore();
  EXPECT_EQ(SettledThreads(before), before);
  ASSERT_NO_FATAL_FAILURE(StartCore());
  EXPECT_TRUE(Calibrations().empty());
}

}  // namespace
