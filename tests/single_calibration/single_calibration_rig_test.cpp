// The first whole calibration measured against the virtual rig's ground truth: the core linked
// into the test with the default rig active (the same rig instance the core calibrates, so its
// truth is at hand), the calibration asked for and the front end played as a host does it, and
// then the stored record compared with the rig: where the record says each projector pixel is
// seen by the camera against where the rig's camera sees the screen point that pixel lights,
// in camera pixels and in content pixels (the record's content rectangle 1920 pixels across).
// The default rig's record is then exported as a warp/blend file and read back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/agents/controller_stack.h"
#include "core/agents/data_set.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/api/core_runtime.h"
#include "core/api/core_start.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/behaviour_requests.h"
#include "core/api/startup/app_frontend_data.h"
#include "core/export/task/export_scheduler.h"
#include "core/export/writers/warp_blend_reader_test_support.h"
#include "core/imaging/content/content_cache_store.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/input/dsh_camera_agent.h"
#include "core/output/correction/lw_correction_agent.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/output_data_set_classes.h"
#include "core/runtime/process/library_startup.h"
#include "core/runtime/records/interaction_desc.h"
#include "core/sessions/single/single_calib_session.h"
#include "core/steps/helper/calib_helper_step.h"
#include "platform/gfx/headless_context.h"
#include "platform/gfx/x11_window.h"
#include "platform/os/messages.h"
#include "platform/rig/rig_activation.h"
#include "platform/rig/virtual_rig.h"
#include "tests/export_rig/export_requester.h"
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
// The export's warp points against the stored map.
constexpr float kExportedWarp = 1e-4f;
constexpr uint32_t kExportMs = 60'000;  // only reached when something is broken

class SingleCalibrationAccuracy : public RigCalibrationTest {
 protected:
  void SetUp() override { StartOn(lwos::rig::DefaultRig()); }
  void TearDown() override {
    if (requester_ != nullptr) {
      int error = 0;
      lw::GlobalCoreRuntime->agentRegistry.Remove(requester_.get(), kWait, &error);
      requester_.reset();
    }
    RigCalibrationTest::TearDown();
  }

  struct Limits {
    double rms, max;   // content pixels
    double colourRms;  // full scale
  };
  void Measure(const char* rigName, const Limits& limits);
  void ExportStoredRecord();

  std::unique_ptr<testing_support::TestAgent> requester_;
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

// The stored record exported as the front end's dialog asks for it silently (category 21, code
// 26: the maps unchanged, a warp/blend file in the test's folder) and the file read back: one
// warp block whose points are the record's warp map, and no blend image (a single display does
// not blend). A failed export reopens its dialog, which is closed as a front end would close it.
void SingleCalibrationAccuracy::ExportStoredRecord() {
  cv::Mat map;
  int32_t display = -1;
  {
    StoredRecord stored;
    ASSERT_TRUE(stored.Take()) << "no single calibration stored";
    map = ProjectorMap(*stored.record);
    display = stored.record->PrjInfo.resID;
  }
  ASSERT_FALSE(map.empty()) << "the record has no warp map";
  using namespace testing_support;
  requester_ = StartExportRequester(lw::GlobalCoreRuntime, "TEST_EXPORT_REQUESTER", kWait);
  ASSERT_NE(requester_, nullptr);
  const std::string path = base_ + "/single.lbx";
  ASSERT_EQ(RequestExport(*requester_, kExportTargetDisplay, display, path,
                          kExportSilent | kExportNoVirtualCanvas, kExportFormatLbx, kWait),
            1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExportMs);
  bool reopened = false;
  while (ExportAnswers(*requester_).empty() && std::chrono::steady_clock::now() < deadline) {
    lwos::MSG msg{};
    while (lwos::PeekMessage(&msg, host_.hwnd, 0, 0, lwos::PM_REMOVE)) {
      if (msg.message == lw::WM_LW_INTERACTION_BEGIN && msg.wParam == lw::kInteractionExport) {
        reopened = true;
        int err = 0;
        LWSetInteractNotify(static_cast<int32_t>(msg.lParam & 0xFFFF), LW_NOTIFY_ABORT, &err,
                            kWait);
      }
    }
    requester_->WaitForSeen(requester_->Seen().size() + 1, 20);
  }
  EXPECT_FALSE(reopened) << "the export failed and reopened its dialog";
  ASSERT_EQ(ExportAnswers(*requester_), (std::vector<intptr_t>{1}));

  const std::optional<lw::testing::LbxFile> file = lw::testing::ReadLbx(FileContents(path));
  ASSERT_TRUE(file.has_value()) << "not a warp/blend file";
  EXPECT_TRUE(file->combined);
  ASSERT_EQ(file->blocks.size(), 1u);
  EXPECT_EQ(file->blockCount, 1u) << "a single display has no blend image";
  const lw::testing::LbxBlock& block = file->blocks[0];
  EXPECT_TRUE(block.blend.empty());
  ASSERT_EQ(block.width, static_cast<uint32_t>(map.cols));
  ASSERT_EQ(block.height, static_cast<uint32_t>(map.rows));
  // Points valid in the record carry its positions; the others are invalid in the file too
  // (their positions mean nothing).
  float largest = 0;
  size_t off = 0, valid = 0, validity = 0;
  for (int r = 0; r < map.rows; ++r) {
    for (int c = 0; c < map.cols; ++c) {
      const float* p = &block.points[(static_cast<size_t>(r) * map.cols + c) * 4];
      const cv::Vec3f& m = map.at<cv::Vec3f>(r, c);
      validity += (m[2] > 0.5f) != (p[2] > 0.5f);
      if (m[2] <= 0.5f) continue;
      ++valid;
      for (int k = 0; k < 3; ++k) {
        const float d = std::fabs(p[k] - m[k]);
        largest = std::max(largest, d);
        off += !(d <= kExportedWarp);
      }
    }
  }
  std::printf(
      "default rig, export: %d x %d warp points, %zu valid, largest difference %.3g, %zu of "
      "other validity\n",
      map.cols, map.rows, valid, largest, validity);
  ASSERT_GT(valid, 10000u);
  EXPECT_EQ(off, 0u) << "warp values off the stored map by more than " << kExportedWarp;
  EXPECT_EQ(validity, 0u) << "points valid in the file and not in the record, or the reverse";
}

TEST_F(SingleCalibrationAccuracy, TheRecordOfTheDefaultRigMatchesItsTruth) {
  Measure("default", {0.5, 1.5, 0.02});
  if (HasFatalFailure()) return;
  ExportStoredRecord();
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

// A single calibration's standard relay ends while the session runs (the session, its
// controller, gives it back and no one waits for it): the session ends with it, cleanly.
class SingleCalibrationRelay : public RigCalibrationTest {
 protected:
  void SetUp() override { StartOn(lwos::rig::DefaultRig()); }
};

TEST_F(SingleCalibrationRelay, TheEndOfItsStandardRelayEndsTheSessionCleanly) {
  constexpr uint32_t kWait = 20'000;  // ms; only reached when something is broken
  SLWUMA_BehaviourRequest request;
  request.category = 2;
  request.code = 5;
  request.params[3] = 0x3;  // a front end taking part
  int err = 0;
  ASSERT_GE(LWBehaviourRequest(request, &err, 0, kWait), 0) << err;
  lwos::MSG msg{};
  ASSERT_TRUE(lw::testing_support::WaitForMessage(
      host_.hwnd,
      [](const lwos::MSG& m) {
        return m.message == lw::WM_LW_INTERACTION_BEGIN &&
               m.wParam == lw::testing_support::kInteractionStandard;
      },
      &msg, kWait))
      << "the session opened no standard interaction";
  lw::SLWCoreRuntime* runtime = lw::GlobalCoreRuntime;
  auto* session = static_cast<CLWSessionAgent*>(
      runtime->agentRegistry.FindByType(CLWSA_SingleCalib::kAgentType, kWait, nullptr));
  ASSERT_NE(session, nullptr);
  ASSERT_NE(session->agentGuiStd, nullptr);
  const int32_t sessionId = session->entityId;
  SLWClientLinkRequest giveBack;  // to no controller
  EXPECT_EQ(SendClientLinkRequest(session, session->agentGuiStd, &giveBack), 1) << giveBack.error;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWait);
  while (runtime->agentRegistry.FindById(sessionId, 100, nullptr) != nullptr &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(runtime->agentRegistry.FindById(sessionId, 100, nullptr), nullptr)
      << "the session outlived its relay";
}

}  // namespace
}  // namespace LWRunTimeEnvironement
