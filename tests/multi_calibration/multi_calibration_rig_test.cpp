// The multi-projector calibration measured against the virtual rig's ground truth, on each rig
// file here: the core linked into the test with the rig active (the same rig instance the core
// calibrates, so its truth is at hand), the calibration asked for and the front end played as a
// host does it. Then each display's stored record is compared with the rig as the single
// calibration's record is, the overlap's registration and flat white through the stored
// compound are measured, the compound is exported silently as a warp/blend file and as an MPCDI
// package, and both are read back with readers of the formats alone.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/export/export_scheduler.h"
#include "platform/rig/rig_file.h"
#include "platform/rig/virtual_rig.h"
#include "tests/export_rig/export_requester.h"
#include "tests/multi_calibration/multi_calibration_request.h"
#include "tests/multi_calibration/multi_rig_measures.h"
#include "tests/single_calibration/front_end_player.h"
#include "tests/single_calibration/rig_calibration.h"
#include "tests/single_calibration/rig_calibration_test.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 20'000;
constexpr uint32_t kExportWait = 120'000;
constexpr uint32_t kCalibrationMs = 40 * 60 * 1000;
constexpr int32_t kFormatMpcdi = 7;

struct RigCase {
  const char* name;
  const char* file;
  double rmsLimit, maxLimit;  // per display, content pixels
  // The worst step of flat white between neighbouring content pixels. Where four displays meet
  // the ramps of both overlaps add up: that rig's figure is printed and only held to a blend that
  // works at all (without one the step is near 90%).
  double whiteStepLimit;
};

class MultiCalibrationOnTheRig : public RigCalibrationTest,
                                 public ::testing::WithParamInterface<RigCase> {
 protected:
  void SetUp() override {
    lwos::rig::RigModel model;
    std::string why;
    ASSERT_TRUE(lwos::rig::LoadRigFile(GetParam().file, &model, &why)) << why;
    StartOn(model);
  }
  void TearDown() override {
    if (requester_ != nullptr) {
      int error = 0;
      lw::GlobalCoreRuntime->agentRegistry.Remove(requester_.get(), kWait, &error);
      requester_.reset();
    }
    RigCalibrationTest::TearDown();
  }

  std::unique_ptr<testing_support::TestAgent> requester_;
};

TEST_P(MultiCalibrationOnTheRig, CalibratesExportsAndMatchesTheRigsTruth) {
  const RigCase& rigCase = GetParam();
  const size_t projectors = rig_->projectorCount();
  lw::testing_support::FrontEndPlayer player(host_.hwnd,
                                             {&LWBehaviourRequest, &LWSetInteractNotify});
  std::vector<int32_t> ids;
  for (size_t p = 0; p < projectors; ++p) ids.push_back(static_cast<int32_t>(p));
  lw::testing_support::AskForMultiCalibration(&player, ids, ContentRatio(rig_->model()));
  const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
  ASSERT_TRUE(run.ended) << "the session did not end";
  ASSERT_TRUE(run.endedWell) << "the session failed";
  std::printf("%s: the calibration took %.0f s (%.0f s a display)\n", rigCase.name, run.seconds,
              run.seconds / projectors);

  const StoredCompound stored = TakeStoredCompound(*rig_, kWait);
  ASSERT_TRUE(stored.found) << stored.fault;
  EXPECT_EQ(stored.compounds, 1);
  ASSERT_EQ(stored.displays.size(), projectors);
  for (const StoredCompound::Display& d : stored.displays) EXPECT_TRUE(d.member) << d.id;
  const MultiRigFigures& figures = stored.figures;
  PrintFigures(rigCase.name, figures);
  ASSERT_EQ(figures.displays.size(), projectors);
  for (const DisplayFigures& d : figures.displays) {
    EXPECT_GT(d.geometry.samples, 10000u) << "the map covers projector " << d.projector;
    EXPECT_LT(d.geometry.rmsContent, rigCase.rmsLimit) << d.projector;
    EXPECT_LT(d.geometry.maxContent, rigCase.maxLimit) << d.projector;
  }
  EXPECT_GT(figures.overlapCells, 100u) << "the displays overlap";
  EXPECT_LT(figures.overlapRms, 0.5);
  EXPECT_GT(figures.white.samples, 10000u);
  EXPECT_LT(figures.white.worstStep, rigCase.whiteStepLimit);

  const std::string picture = base_ + "/flat_white_camera.png";
  EXPECT_TRUE(WriteCameraView(rig_.get(), stored.white, picture));

  // The exports, read back from the files alone.
  ASSERT_EQ(RegisterExportClasses(), 1);
  requester_ =
      testing_support::StartExportRequester(lw::GlobalCoreRuntime, "TEST_MULTI_EXPORTS", kWait);
  ASSERT_NE(requester_, nullptr);
  const std::string lbx = base_ + "/compound.lbx";
  ASSERT_EQ(ExportCompound(requester_.get(), stored.compoundId, lbx,
                           testing_support::kExportFormatLbx, kExportWait),
            1);
  const LbxCheck lbxCheck = CheckLbx(lbx, stored, rig_->model().camera.intrinsics.width);
  ASSERT_TRUE(lbxCheck.fault.empty()) << lbxCheck.fault;
  for (size_t b = 0; b < lbxCheck.warpOff.size(); ++b) {
    std::printf(
        "%s, warp/blend file, display %d: warp within %.4f content px, blend within "
        "%.2f/255\n",
        rigCase.name, stored.displays[b].id, lbxCheck.warpOff[b], lbxCheck.blendOff[b] * 255);
    EXPECT_LT(lbxCheck.warpOff[b], 0.01) << b;
    EXPECT_LE(lbxCheck.blendOff[b], 1.0 / 255 + 1e-4) << b;
  }
  const std::string folder = base_ + "/mpcdi/";
  std::filesystem::create_directories(folder);
  ASSERT_EQ(ExportCompound(requester_.get(), stored.compoundId, folder + "compound", kFormatMpcdi,
                           kExportWait),
            1);
  const std::string package = FindPackage(folder);
  ASSERT_FALSE(package.empty()) << "no MPCDI package written";
  const MpcdiCheck mpcdi = CheckMpcdi(package);
  std::printf("%s, MPCDI package: %zu regions, %zu warp files, %zu alpha maps\n", rigCase.name,
              mpcdi.regions, mpcdi.warps, mpcdi.alphas);
  EXPECT_TRUE(mpcdi.fault.empty()) << mpcdi.fault;
  EXPECT_EQ(mpcdi.regions, projectors);
  EXPECT_EQ(mpcdi.warps, projectors);
  EXPECT_EQ(mpcdi.alphas, projectors);
}

const RigCase kRigs[] = {
    {"TwoSideBySide", LW_MULTI_RIG_DIR "/two_projectors_rig.xml", 0.5, 1.5, 0.02},
    {"ThreeOnACylinder", LW_MULTI_RIG_DIR "/three_projectors_cylinder_rig.xml", 1.0, 3.0, 0.02},
    {"FourTwoByTwo", LW_MULTI_RIG_DIR "/four_projectors_2x2_rig.xml", 0.5, 1.5, 0.05},
};

std::string RigName(const ::testing::TestParamInfo<RigCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Rigs, MultiCalibrationOnTheRig, ::testing::ValuesIn(kRigs), RigName);

}  // namespace
}  // namespace LWRunTimeEnvironement
