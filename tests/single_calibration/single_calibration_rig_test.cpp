// The first whole calibration measured against the virtual rig's ground truth: the core linked
// into the test with the default rig active (the same rig instance the core calibrates, so its
// truth is at hand), the calibration asked for and the front end played as a host does it, and
// then the stored record compared with the rig: where the record says each projector pixel is
// seen by the camera against where the rig's camera sees the screen point that pixel lights,
// in camera pixels and in content pixels (the record's content rectangle 1920 pixels across).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/input/dsh_camera_agent.h"
#include "core/output/dx_display_agent.h"
#include "core/output/lw_correction_agent.h"
#include "core/output/output_data_set_classes.h"
#include "core/runtime/library_startup.h"
#include "core/sessions/single_calib_session.h"
#include "core/steps/calib_helper_step.h"
#include "platform/gfx/headless_context.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/virtual_rig.h"
#include "tests/single_calibration/front_end_player.h"
#include "tests/single_calibration/rig_calibration.h"
#include "tests/single_calibration/rig_calibration_test.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr uint32_t kWait = 20'000;
constexpr uint32_t kCalibrationMs = 12 * 60 * 1000;
// Through the output the dots may land this many content pixels further than the record's
// limits, and than the record's own error; flat white through the record stays within this
// share of the projector's own.
constexpr double kThroughOutput = 0.1;
constexpr double kFlatWhite = 0.01;

class SingleCalibrationAccuracy : public RigCalibrationTest {
 protected:
  void SetUp() override { StartOn(lwos::rig::DefaultRig()); }

  struct Limits {
    double rms, max;   // content pixels
    double colourRms;  // full scale
  };
  void Measure(const char* rigName, const Limits& limits);
};

// Calibrates the rig as a front end does and measures the record against the rig's truth:
// geometry in content pixels, the colour planes in full-scale code values.
void SingleCalibrationAccuracy::Measure(const char* rigName, const Limits& limits) {
  lw::testing_support::FrontEndPlayer player(host_.hwnd,
                                             {&LWBehaviourRequest, &LWSetInteractNotify});
  PreviewMeasure preview(rig_, kCalibratedProjector, base_);
  ASSERT_EQ(preview.GiveDots(), 1) << "the dot image is not the test pattern";
  player.onInteraction = [&](uintptr_t type) { preview.OnInteraction(type); };
  const lw::testing_support::CalibrationRun run = player.Run(kCalibrationMs);
  ASSERT_TRUE(run.ended) << "the session did not end";
  ASSERT_TRUE(run.endedWell) << "the session failed";

  StoredRecord stored;
  ASSERT_TRUE(stored.Take()) << "no single calibration stored";
  const GeometricError e = MeasureProjectorMap(*stored.record, *rig_, kCalibratedProjector);
  std::printf(
      "%s rig, geometry: %zu samples, %.3f camera px RMS (%.3f max), %.3f content px RMS (%.3f "
      "max), mean offset (%.3f, %.3f) camera px; %.0f s\n",
      rigName, e.samples, e.rmsCamera, e.maxCamera, e.rmsContent, e.maxContent, e.meanOffset.x,
      e.meanOffset.y, run.seconds);
  ASSERT_GT(e.samples, 10000u) << "the map covers the projector";
  EXPECT_LT(e.rmsContent, limits.rms);
  EXPECT_LT(e.maxContent, limits.max);

  // The brightness step keeps the full level on both rigs (the camera saturates nowhere; the
  // harder rig's dim projector reaches no camera maximum).
  const PhotometricError p = MeasureColourPlanes(*stored.record, *rig_, kCalibratedProjector, 255);
  std::printf(
      "%s rig, colour: %zu samples, black %.4f RMS (%.4f max), white less black %.4f RMS (%.4f "
      "max), full scale\n",
      rigName, p.samples, p.rmsBlack, p.maxBlack, p.rmsBright, p.maxBright);
  ASSERT_GT(p.samples, 10000u);
  EXPECT_LT(p.rmsBlack, limits.colourRms);
  EXPECT_LT(p.rmsBright, limits.colourRms);

  // The corrected output: the dots land within a tenth of a content pixel more than the
  // record's limits and its own error (the output shows the record as it is); flat white is the
  // projector's own white inside the content, black outside.
  preview.Print(rigName);
  ASSERT_TRUE(preview.measured) << "the preview's adjustment never began";
  ASSERT_EQ(preview.failure, "");
  ASSERT_GT(preview.landing.samples, preview.landing.expected * 9 / 10);
  ASSERT_GT(preview.landing.samples, 100u);
  EXPECT_LT(preview.landing.rms, limits.rms + kThroughOutput);
  EXPECT_LT(preview.landing.rms, e.rmsContent + kThroughOutput);
  EXPECT_LT(preview.landing.max, limits.max + kThroughOutput);
  ASSERT_GT(preview.white.inside, 10000u);
  EXPECT_LT(preview.white.maxDeviationInside, kFlatWhite);
  EXPECT_LT(preview.white.maxOutside, kFlatWhite);
}

TEST_F(SingleCalibrationAccuracy, TheRecordOfTheDefaultRigMatchesItsTruth) {
  Measure("default", {0.5, 1.5, 0.02});
}

class SingleCalibrationAccuracyHarder : public SingleCalibrationAccuracy {
 protected:
  void SetUp() override { StartOn(HarderRig()); }
};

TEST_F(SingleCalibrationAccuracyHarder, TheRecordOfTheHarderRigMatchesItsTruth) {
  Measure("harder", {1.0, 3.0, 0.04});
}

// The default rig with the calibrated projector keystoned (raised by 300 mm, looking down at its
// old target) and rolled by 4 degrees.
lwos::rig::RigModel KeystonedRig() {
  lwos::rig::RigModel model = lwos::rig::DefaultRig();
  lwos::rig::Pose& pose = model.projectors[kCalibratedProjector].pose;
  pose.position[1] += 300;
  const double roll = 4 * CV_PI / 180;
  pose.up = {std::sin(roll), std::cos(roll), 0};
  return model;
}

class SingleCalibrationAccuracyKeystoned : public SingleCalibrationAccuracy {
 protected:
  void SetUp() override { StartOn(KeystonedRig()); }
};

TEST_F(SingleCalibrationAccuracyKeystoned, TheRecordOfAKeystonedAndRolledProjectorMatchesItsTruth) {
  Measure("keystoned", {0.5, 1.5, 0.02});
}

}  // namespace
}  // namespace LWRunTimeEnvironement
