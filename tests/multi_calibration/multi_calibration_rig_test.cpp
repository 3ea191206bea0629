// The multi-projector calibration measured against the virtual rig's ground truth: the core
// linked into the test with the rig of two projectors side by side active (the same rig
// instance the core calibrates, so its truth is at hand), the calibration asked for and the
// front end played as a host does it, and then each display's stored record compared with the
// rig as the single calibration's record is: where the record says each projector pixel is seen
// by the camera against where the rig's camera sees the screen point that pixel lights.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/rig_file.h"
#include "platform/rig/virtual_rig.h"
#include "tests/multi_calibration/multi_calibration_request.h"
#include "tests/single_calibration/front_end_player.h"
#include "tests/single_calibration/rig_calibration.h"
#include "tests/single_calibration/rig_calibration_test.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 20'000;
constexpr uint32_t kCalibrationMs = 24 * 60 * 1000;

class MultiCalibrationAccuracy : public RigCalibrationTest {
 protected:
  void SetUp() override {
    lwos::rig::RigModel model;
    std::string why;
    ASSERT_TRUE(lwos::rig::LoadRigFile(LW_MULTI_CALIBRATION_RIG, &model, &why)) << why;
    StartOn(model);
  }
};

TEST_F(MultiCalibrationAccuracy, EachDisplaysRecordMatchesTheRigsTruth) {
  lw::testing_support::FrontEndPlayer player(host_.hwnd,
                                             {&LWBehaviourRequest, &LWSetInteractNotify});
  lw::testing_support::AskForMultiCalibration(&player, {0, 1});
  const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
  ASSERT_TRUE(run.ended) << "the session did not end";
  ASSERT_TRUE(run.endedWell) << "the session failed";

  lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
  ASSERT_NE(runtime, nullptr);
  CLWDataSet* store = nullptr;
  runtime->dataSetRegistry.FindByName(kDataSetNameAbstractResources, &store, kWait, nullptr);
  CLWAgent* idle = runtime->agentRegistry.FindByName("IDLE", kWait, nullptr);
  ASSERT_TRUE(store != nullptr && idle != nullptr);
  SLWDataSetHold hold;
  ASSERT_EQ(hold.Lock(store, false, idle, kWait), 1);
  auto* calibs = static_cast<CLWDS_AbstractResources*>(store);
  size_t measured = 0;
  size_t compounds = 0;
  for (const lw::SLWCalibData* record = calibs->calibs.head; record != nullptr;
       record = record->next) {
    if ((record->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) {
      ++compounds;
      EXPECT_EQ(record->nScatterCalibs(), 2);
      continue;
    }
    // The rig's displays are listed in the order of its projectors.
    const auto projector = static_cast<size_t>(record->PrjInfo.resID);
    ASSERT_LT(projector, rig_->projectorCount());
    const GeometricError e = MeasureProjectorMap(*record, *rig_, projector);
    std::printf(
        "two-projector rig, display %zu, geometry: %zu samples, %.3f camera px RMS (%.3f max), "
        "%.3f content px RMS (%.3f max), mean offset (%.3f, %.3f) camera px; %.0f s\n",
        projector, e.samples, e.rmsCamera, e.maxCamera, e.rmsContent, e.maxContent, e.meanOffset.x,
        e.meanOffset.y, run.seconds);
    EXPECT_GT(e.samples, 10000u) << "the map covers the projector";
    EXPECT_LT(e.rmsContent, 0.5) << projector;
    EXPECT_LT(e.maxContent, 1.5) << projector;
    EXPECT_NE(record->MethDesc.fExtCalib & lw::kExtCalibCompoundMember, 0u);
    ++measured;
  }
  EXPECT_EQ(measured, 2u);
  EXPECT_EQ(compounds, 1u);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
