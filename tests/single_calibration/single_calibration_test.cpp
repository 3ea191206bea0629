// The first whole calibration on the virtual rig, as a front end drives it: the core library
// loaded with dlopen while the default rig is active, LWInit with the front end's window, a
// single calibration asked for with a behaviour request (category 2, code 5, a front end taking
// part with interactive steps), and the front end played through the interaction exports: the
// device selection, the pre-calibration message, the concordance and the preview are answered
// next, the measuring steps' interactions are left open until their steps close them, and the
// standard interaction stays open. The session ends normally and the calibration store holds
// one record of the display and camera the selection offered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/agents/data_sets/behaviour_request.h"
#include "core/api/exports/calibration_info.h"
#include "core/api/frontend_messages.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/runtime/base/gui_ctrl_data.h"
#include "platform/os/messages.h"
#include "tests/core_library_test_support.h"
#include "tests/single_calibration/calibration_host.h"
#include "tests/single_calibration/front_end_player.h"

namespace {

using namespace lw::testing_support;

class SingleCalibrationOnTheRig : public lw::testing_support::CalibrationHost {
 public:
  SingleCalibrationOnTheRig() : CalibrationHost("default", "/tmp/lw-single-calibration-XXXXXX") {}
};

TEST_F(SingleCalibrationOnTheRig, TheDefaultRigIsCalibratedEndToEnd) {
  lw::testing_support::FrontEndPlayer player(host_.hwnd, {request_, notify_});
  const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
  ASSERT_TRUE(run.ended) << "the session did not end";
  EXPECT_TRUE(run.endedWell) << "the session failed";
  EXPECT_TRUE(run.answerFailures.empty()) << run.answerFailures.front();
  for (uintptr_t type :
       {lw::testing_support::kInteractionDeviceSelection,
        lw::testing_support::kInteractionConcordance, lw::testing_support::kInteractionMeasuring}) {
    EXPECT_NE(std::find(run.interactions.begin(), run.interactions.end(), type),
              run.interactions.end())
        << type;
  }
  const std::vector<lw::SLWCalibSetInfoEntry> stored = Calibrations();
  ASSERT_EQ(stored.size(), 1u);
  const std::u16string name(stored[0].name);
  // The front end's window lies on none of the rig's displays: the selection offers the first.
  EXPECT_NE(name.find(u"Rig proj 1"), std::u16string::npos)
      << "the display the selection offered: " << std::string(name.begin(), name.end());
  EXPECT_EQ(stored[0].width, 1920);
  EXPECT_EQ(stored[0].height, 1080);

  // Saved, and loaded into a fresh core, the set gives the same record back.
  ExpectTheSetSurvivesAFreshCore(stored);
}

}  // namespace
