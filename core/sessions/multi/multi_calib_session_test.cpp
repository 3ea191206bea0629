// The multi-projector calibration on real threads: a recording IDLE, the real resource and
// calibration stores, the real GUI relays, stand-in step agents registered under the step
// classes (each ends with the code the test chose), stand-in display outputs, camera and camera
// view, and a watcher of the calibration store that plays IDLE's part there (it gives a stored
// compound its data-set number and tells the session that the sets changed).
#include "core/sessions/multi/multi_calib_session.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/agents/agent_factory.h"
#include "core/agents/data_set_hold.h"
#include "core/agents/data_set_params.h"
#include "core/agents/data_sets/data_set_catalogue.h"
#include "core/agents/data_sets/frontend_data_sets.h"
#include "core/agents/data_sets/gui_data_set.h"
#include "core/agents/session_start_ctrl_data.h"
#include "core/api/core_runtime.h"
#include "core/api/exports/process_interface.h"
#include "core/api/frontend_messages.h"
#include "core/api/requests/gui_relay.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/session_data_sets.h"
#include "core/runtime/records/option_records.h"
#include "core/runtime/records/option_records.h"
#include "core/sessions/compound/compound_pose_pass.h"
#include "core/sessions/frame/calib_session_test_support.h"
#include "core/sessions/frame/session_test_support.h"
#include "core/sessions/multi/multi_calib_test_support.h"
#include "core/sessions/multi/multi_result_test_support.h"
#include "core/steps/frame/step_agent.h"
#include "platform/rig/rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

void SetText16(char16_t (&out)[260], std::u16string_view text) {
  std::fill(std::begin(out), std::end(out), u'\0');
  std::copy(text.begin(), text.end(), out);
}

const char* const kMeasuring[] = {"PA_AUTOBRIGHT_MC", "PA_THRESHOLD_MC", "PA_GEOMETRICS_MC",
                                  "PA_COLOR_MC"};

TEST_F(MultiCalibTest, ARunWithoutFrontEndMeasuresEachDisplayAndStoresItsRecordAndTheCompound) {
  size_t outputs = 0;
  bool view = true;
  std::vector<int32_t> corrections;
  script.afterGeometry = [&] {
    if (corrections.empty()) {
      SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
      lw::SLWMaskLayerList* list = nullptr;
      session->pOwnDs->ReadLocked(frontend.get(), kChannelCorrectionEntriesAddress, &list);
      for (const lw::SLWMaskLayer* e = list != nullptr ? list->head : nullptr; e != nullptr;
           e = e->next) {
        corrections.push_back(e->displayId);
      }
    }
    outputs = session->vDisplays.size();
    view = session->agentCameraView != nullptr;
  };
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 0);
  EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_MC"), 0);
  EXPECT_EQ(script.Runs("PA_LWCORR_MC"), 0);
  EXPECT_EQ(script.Runs("PA_BUBBLEINSPECT_MC"), 0);
  EXPECT_EQ(script.Runs("PA_DEVCONC_MC"), 1) << "the concordance checks every display at once";
  for (const char* step : kMeasuring) EXPECT_EQ(script.Runs(step), 2) << step;
  EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{0, 1}));
  const std::vector<lw::SLWCalibCompound> compounds = Compounds();
  ASSERT_EQ(compounds.size(), 1u);
  EXPECT_EQ(compounds[0].compoundID, session->compoundId);
  for (const lw::SLWCalibCompound& c : Stored()) {
    if ((c.MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) continue;
    EXPECT_NE(c.MethDesc.fExtCalib & lw::kExtCalibCompoundMember, 0u) << c.PrjInfo.resID;
    EXPECT_EQ(c.compoundID, session->compoundId);
  }
  EXPECT_EQ(outputs, 2u) << "one display output per display";
  EXPECT_EQ(corrections, (std::vector<int32_t>{0, 1})) << "a correction entry per display";
  EXPECT_FALSE(view) << "no camera view without the stream shown";
  EXPECT_TRUE(session->vDisplays.empty()) << "the outputs go back with the session's end";
  // Origin 0 asks for no save: the front end is not told to offer one either.
  EXPECT_EQ(SaveOffers(), 0u);
}

// With intermediate data cached each display's maps wait in one cache file in the temporary
// folder until the post-process reads them back: the compound is the same as without.
TEST_F(MultiCalibTest, CachedDisplaysLeaveOneFileEachAndTheCompoundIsStillBuilt) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("lw_mc_cache_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  int error = 0;
  ASSERT_EQ(runtime.frontend.SetTempFolder((folder.string() + "/").c_str(), &error), 1) << error;
  char temp[260] = {};
  ASSERT_EQ(runtime.frontend.GetTempFolder(temp, &error, kWait), 1);
  const int32_t cached = lw::GlobalMultiPrjCalibOptions.bCacheIntermediateData;
  lw::GlobalMultiPrjCalibOptions.bCacheIntermediateData = 1;
  StartSession({});
  const int ended = WaitForEnd();
  lw::GlobalMultiPrjCalibOptions.bCacheIntermediateData = cached;
  ASSERT_EQ(ended, kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 0);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(temp)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("DC_", 0) == 0) files.push_back(name.substr(name.rfind('_') + 1));
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"0.tmp", "1.tmp"}));
  const std::vector<lw::SLWCalibCompound> compounds = Compounds();
  ASSERT_EQ(compounds.size(), 1u);
  EXPECT_EQ(compounds[0].compoundID, session->compoundId);
  std::filesystem::remove_all(folder);
}

// The compounds in the store, newest last, with what the test reads of them: the compound id,
// its grid's points, per display the weight the compound gives it at the middle of the display
// and the sum of both displays' weights at each display pixel (the stand-in maps put the
// same pixel of both displays at the same camera position).
struct CompoundSeen {
  int32_t compoundID = -1;
  uint64_t timeStamp = 0;
  uint32_t renderFeature = 0;
  int32_t cameraWidth = 0;
  std::vector<lw::SLWGridEntry> grid;
  std::vector<float> middleWeights;
  float minSum = 0, maxSum = 0;
};

std::vector<CompoundSeen> ReadCompounds(CLWDataSet* store, CLWAgent* reader) {
  std::vector<CompoundSeen> seen;
  SLWDataSetHold hold(store, false, reader, kWait);
  for (const lw::SLWCalibData* c = static_cast<CLWDS_AbstractResources*>(store)->calibs.head;
       c != nullptr; c = c->next) {
    if ((c->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) continue;
    CompoundSeen s;
    s.compoundID = c->compoundID;
    s.timeStamp = c->timeStamp;
    s.renderFeature = c->MethDesc.fDefRenderFeature;
    s.cameraWidth = c->CamBmp.desc.Width;
    for (int32_t i = 0; i < c->VCDef.points.count; ++i) s.grid.push_back(c->VCDef.points[i]);
    std::vector<cv::Mat> weights;
    for (const lw::SLWCalibDisplayNode* n = c->ScatterCalib.head; n != nullptr; n = n->next) {
      if (lw::SLWImage::GetPlane(&n->calibBMP, 0) == nullptr) continue;
      weights.push_back(lw::PlaneMat(&n->calibBMP, 0));
      const cv::Mat& w = weights.back();
      s.middleWeights.push_back(w.at<cv::Vec3f>(w.rows / 2, w.cols / 2)[0]);
    }
    if (weights.size() == 2 && weights[0].size() == weights[1].size()) {
      std::vector<cv::Mat> first, second;
      cv::split(weights[0], first);
      cv::split(weights[1], second);
      // Inside the covered part, away from its edge.
      const cv::Rect inner(weights[0].cols / 8, weights[0].rows / 8, weights[0].cols * 3 / 4,
                           weights[0].rows * 3 / 4);
      double lo = 0, hi = 0;
      cv::minMaxLoc(cv::Mat(first[0] + second[0])(inner), &lo, &hi);
      s.minSum = static_cast<float>(lo);
      s.maxSum = static_cast<float>(hi);
    }
    seen.push_back(s);
  }
  return seen;
}

// Poses asked and the camera's pose known: the compound weighs every display fully, and each
// display's pose is estimated from its measured map and kept with its device parameters while
// its stored record takes the displacement image (one pixel larger each way).
TEST_F(MultiCalibTest, WithPosesEachDisplaysPoseIsKeptAndItsRecordTakesItsDisplacement) {
  lw::SLWPoseRecord camera{};
  camera.bValid = 1;
  camera.width = kCameraW;
  camera.height = kCameraH;
  camera.vEyePoint[2] = 1000.0;
  camera.vViewDir[2] = -1.0;
  camera.vDevX[0] = 1.0;
  camera.vDevY[1] = 1.0;
  camera.vViewSize[0] = 1.0;
  camera.vViewSize[1] = double(kCameraH) / kCameraW;
  camera.vCenter[0] = camera.vCenter[1] = 0.5;
  int error = 0;
  ASSERT_EQ(runtime.frontend.SetDevicePose(camera, 2, "CAMERA", nullptr, &error, kWait), 1) << error;
  StartSession({.methodBits = 0x10000});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 0);
  const std::vector<CompoundSeen> seen = ReadCompounds(compounds, watcher);
  ASSERT_EQ(seen.size(), 1u);
  for (float w : seen[0].middleWeights) EXPECT_FLOAT_EQ(w, 1.0f);
  int displays = 0;
  SLWDataSetHold hold(compounds, false, watcher, kWait);
  for (const lw::SLWCalibData* c = compounds->calibs.head; c != nullptr; c = c->next) {
    if ((c->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) continue;
    ++displays;
    SCOPED_TRACE(c->PrjInfo.resID);
    EXPECT_EQ(c->Map3DBmp.desc.Width, c->PrjBmp.desc.Width + 1);
    EXPECT_EQ(c->Map3DBmp.desc.Height, c->PrjBmp.desc.Height + 1);
    std::string name;
    ASSERT_TRUE(DisplayParameterName(c->PrjInfo, &name));
    lw::SLWPoseRecord pose{};
    EXPECT_EQ(runtime.frontend.GetDevicePose(&pose, 0, c->PrjBmp.desc.Width, c->PrjBmp.desc.Height,
                                             name.c_str(), nullptr, &error, kWait),
              1);
    EXPECT_EQ(lw::SLWPoseRecord::IsValid(&pose), 1);
    // The stand-in's map is a frontal one: the display looks straight at the screen.
    EXPECT_NEAR(pose.vViewDir[2] / std::sqrt(pose.vViewDir[0] * pose.vViewDir[0] +
                                             pose.vViewDir[1] * pose.vViewDir[1] +
                                             pose.vViewDir[2] * pose.vViewDir[2]),
                -1.0, 1e-3);
  }
  EXPECT_EQ(displays, 2);
}

// Poses asked but no pose known for the camera: the run blends as it does without poses.
TEST_F(MultiCalibTest, WithPosesButNoCameraPoseTheRunBlendsAsUsual) {
  StartSession({.methodBits = 0x10000});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  const std::vector<CompoundSeen> seen = ReadCompounds(compounds, watcher);
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].middleWeights.size(), 2u);
  // Both displays cover the same camera pixels: each takes a share of the light.
  for (float w : seen[0].middleWeights) EXPECT_LT(w, 0.9f);
  SLWDataSetHold hold(compounds, false, watcher, kWait);
  for (const lw::SLWCalibData* c = compounds->calibs.head; c != nullptr; c = c->next) {
    EXPECT_EQ(lw::SLWImage::PlaneCount(&c->Map3DBmp), 0) << c->PrjInfo.resID;
  }
}

// The compound's camera view is the camera frame the concordance left, in 8-bit colour.
TEST_F(MultiCalibTest, TheCompoundsCameraViewIsTheCamerasFrameOfTheLitDisplays) {
  script.afterGeometry = [&] {
    // As the concordance publishes it: a float colour frame of the camera's size.
    SLWDataSetHold hold(script.session, true, watcher, kWait);
    lw::SLWImageDesc cameraMap;
    script.session->ReadLocked(watcher, ImageSlotChannelNumber(2, 2), &cameraMap);
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "frame", cameraMap.Width, cameraMap.Height, lw::LW_PF_FLOAT_RGB,
                          1, 0, 0, 0);
    script.session->WriteLocked(watcher, ImageSlotChannelNumber(4, 2), &desc);
    const int32_t first = 0;
    script.session->WriteLocked(watcher, ImageSlotChannelNumber(4, 3), &first);
    lw::SLWImageBuffer* plane = nullptr;
    script.session->ReadLocked(watcher, ImageSlotChannelNumber(4, 1), &plane);
    if (plane == nullptr) return;
    for (int32_t y = 0; y < desc.Height; ++y) {
      auto* p = reinterpret_cast<float*>(plane->data + static_cast<size_t>(y) * desc.BytPerLn);
      for (int32_t i = 0; i < 3 * desc.Width; ++i) p[i] = 0.25f;
    }
    plane->state = 1;
  };
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  SLWDataSetHold hold(compounds, false, watcher, kWait);
  int found = 0;
  for (const lw::SLWCalibData* c = compounds->calibs.head; c != nullptr; c = c->next) {
    if ((c->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) continue;
    ++found;
    ASSERT_EQ(c->CamBmp.desc.tImage, lw::LW_PF_BGR24);
    const cv::Mat view = lw::PlaneMat(&c->CamBmp, 0);
    EXPECT_EQ(view.at<cv::Vec3b>(view.rows / 2, view.cols / 2), cv::Vec3b(64, 64, 64));
  }
  EXPECT_EQ(found, 1);
}

// In the stencil form (camera geometry over the external grid with the validity hypothesis) the
// geometry's validity plane, the fourth projector-map plane, goes with each display's result as
// the second plane of its display-side map, once it is filled; one left unfilled is not taken.
TEST_F(MultiCalibTest, TheStencilFormsFilledValidityPlaneGoesWithTheDisplaysResult) {
  lw::SLWGeometricCorrectionParam geometry;
  int error = 0;
  ASSERT_EQ(runtime.frontend.GetGeometricCorrectionParam(&geometry, &error, kWait), 1) << error;
  geometry.bWithLNSHyp = 1;
  ASSERT_EQ(runtime.frontend.SetGeometricCorrectionParam(geometry, &error, kWait), 1) << error;
  constexpr float kValid = 0.75f;
  for (const bool filled : {true, false}) {
    SCOPED_TRACE(filled ? "filled" : "left unfilled");
    int geometries = 0;
    int32_t planes = -1;
    float validity = 0, map = 0;
    // The first display's validity plane; its result as the second display is measured (the
    // results go once the compound is made).
    script.afterGeometry = [&] {
      SLWDataSetHold hold(script.session, true, watcher, kWait);
      if (geometries++ != 0) {
        if (session->vTargets.empty() || session->vTargets[0].result == nullptr) return;
        const lw::SLWImage& displaySide = session->vTargets[0].result->images[1];
        planes = displaySide.planes.count;
        map = lw::PlaneMat(&displaySide, 0).at<cv::Vec3f>(0, 0)[2];
        if (planes > 1) validity = lw::PlaneMat(&displaySide, 1).at<cv::Vec3f>(0, 0)[0];
        return;
      }
      if (!filled) return;
      lw::SLWImageDesc desc;
      script.session->ReadLocked(watcher, ImageSlotChannelNumber(3, 2), &desc);
      const int32_t fourth = 3;
      script.session->WriteLocked(watcher, ImageSlotChannelNumber(3, 3), &fourth);
      lw::SLWImageBuffer* plane = nullptr;
      script.session->ReadLocked(watcher, ImageSlotChannelNumber(3, 1), &plane);
      if (plane == nullptr) return;
      for (int32_t y = 0; y < desc.Height; ++y) {
        auto* p = reinterpret_cast<float*>(plane->data + static_cast<size_t>(y) * desc.BytPerLn);
        for (int32_t i = 0; i < 3 * desc.Width; ++i) p[i] = kValid;
      }
      plane->state = 1;
    };
    SetOutcomes({});
    StartSession({.methodBits = 0x4});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    EXPECT_EQ(session->exitCode, 0);
    ASSERT_EQ(geometries, 2);
    EXPECT_EQ(planes, filled ? 2 : 1);
    EXPECT_GT(map, 0.5f) << "the map stays the first plane";
    if (filled) {
      EXPECT_EQ(validity, kValid);
    }
    RemoveSession();
    script.afterGeometry = nullptr;
  }
}

// A display's new record keeps the mask drawn for its earlier one, the threshold's pattern
// values and the camera's capture record.
TEST_F(MultiCalibTest, ANewDisplayRecordKeepsTheMaskDrawnForTheEarlierOne) {
  {
    // A whole record of display 0 (the rig's, for a complete one), named apart.
    const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig());
    ASSERT_NE(rig, nullptr);
    testing::RigDisplay made = testing::MakeRigDisplay(*rig, 0);
    lw::SLWCalibData& earlier = *made.record;
    SetText16(earlier.name, u"mask holder");
    ASSERT_EQ(lw::SLWMask::Init(&earlier.PrjMask, 123, 45, 1, 1), 1);
    earlier.PrjMask.state = 1;
    SLWDataSetHold hold(compounds, true, watcher, kWait);
    ASSERT_GE(compounds->WriteLocked(watcher, kChannelCalibEntry, &earlier), 0);
    hold.Unlock(false);
  }
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  SLWDataSetHold hold(compounds, false, watcher, kWait);
  int measured = 0;
  for (const lw::SLWCalibData* c = compounds->calibs.head; c != nullptr; c = c->next) {
    if ((c->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 ||
        std::u16string_view(c->name) == u"mask holder") {
      continue;
    }
    ++measured;
    SCOPED_TRACE(c->PrjInfo.resID);
    const bool first = c->PrjInfo.resID == 0;
    EXPECT_EQ(c->PrjMask._ViewW, first ? 123 : c->PrjInfo.rDimW);
    EXPECT_EQ(c->PrjMask.state, first ? 1 : 0);
    EXPECT_EQ(c->AdditionalCalibParam.pattern.bFilled0, 1);
    EXPECT_FLOAT_EQ(c->AdditionalCalibParam.pattern.areaSize0, session->methDesc.fGeomCorrAreaSz);
  }
  EXPECT_EQ(measured, 2);
}

// Each display's set-up lays out the buffers its steps measure into: the camera-size grey image,
// the display's mask image from its stencil when the stencil holds a mask of its own (the
// stored record's, here black on its left half), and the capture record the camera has now,
// which the stored records name.
TEST_F(MultiCalibTest, EachDisplaysSetUpLaysOutItsMaskFromItsStencilAndTheCameraImage) {
  {
    const auto rig = lwos::rig::test::MakeRig(testing::SmallDefaultRig());
    ASSERT_NE(rig, nullptr);
    testing::RigDisplay made = testing::MakeRigDisplay(*rig, 0);
    lw::SLWCalibData& earlier = *made.record;
    SetText16(earlier.name, u"stencil holder");
    lw::SLWMask::Clear(&earlier.PrjCalibMask);
    ASSERT_EQ(lw::SLWMask::Init(&earlier.PrjMask, kDisplayW, kDisplayH, 0, 1), 1);
    earlier.PrjMask.state = 1;
    lw::SLWImageBuffer* bitmap = lw::SLWImage::GetFirstPlane(&earlier.PrjMask.MaskBmp);
    ASSERT_NE(bitmap, nullptr);
    const int32_t width = earlier.PrjMask.MaskBmp.desc.Width;
    for (int32_t y = 0; y < bitmap->rowCount; ++y) std::memset(bitmap->rows[y], 0, width / 2);
    SLWDataSetHold hold(compounds, true, watcher, kWait);
    ASSERT_GE(compounds->WriteLocked(watcher, kChannelCalibEntry, &earlier), 0);
    hold.Unlock(false);
  }
  struct Laid {
    lw::SLWImageDesc grey;
    lw::SLWImageDesc mask;
    int left = -1, right = -1;  // mask pixels of its first line
  };
  std::vector<Laid> laid;
  script.afterGeometry = [&] {
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    Laid one;
    session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(1, 2), &one.grey);
    session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(8, 2), &one.mask);
    lw::SLWImageBuffer* plane = nullptr;
    if (one.mask.Width > 0 &&
        session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(8, 1), &plane) == 1 &&
        plane != nullptr && plane->rows != nullptr) {
      one.left = plane->rows[0][2];
      one.right = plane->rows[0][one.mask.Width - 3];
    }
    laid.push_back(one);
  };
  gStandInCaptureMode = 2;
  StartSession({});
  const int ended = WaitForEnd();
  gStandInCaptureMode = kNoStandInCaptureMode;
  ASSERT_EQ(ended, kReportSchedulerEnded) << session->exitCode << " " << Visits();
  ASSERT_EQ(laid.size(), 2u);
  for (const Laid& one : laid) {
    EXPECT_EQ(one.grey.Width, kCameraW);
    EXPECT_EQ(one.grey.Height, kCameraH);
    EXPECT_EQ(one.grey.tImage, lw::LW_PF_GREY8);
    EXPECT_EQ(one.grey.BytPerLn % 4, 0) << "rows padded to 4 bytes";
  }
  EXPECT_EQ(laid[0].mask.Width, kDisplayW) << "display 0's stencil holds its mask";
  EXPECT_EQ(laid[0].mask.Height, kDisplayH);
  EXPECT_EQ(laid[0].mask.tImage, lw::LW_PF_GREY8);
  EXPECT_EQ(laid[0].left, 0);
  EXPECT_EQ(laid[0].right, 255);
  EXPECT_EQ(laid[1].mask.Width, 0) << "display 1 has no stored mask: no mask image";
  SLWDataSetHold hold(compounds, false, watcher, kWait);
  int measured = 0;
  for (const lw::SLWCalibData* c = compounds->calibs.head; c != nullptr; c = c->next) {
    if ((c->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0 ||
        std::u16string_view(c->name) == u"stencil holder") {
      continue;
    }
    ++measured;
    EXPECT_EQ(c->AdditionalCalibParam.CamDevice.iMode, 2) << c->PrjInfo.resID;
  }
  EXPECT_EQ(measured, 2);
}

// The compound the run stores is the post-process's: both displays weighted so that together
// they give one full picture, the blend weights drawn, the camera view of the measured maps'
// size; a second run continues from it (its content grid kept), and a blending-only run makes
// the compound of the stored displays without measuring anything.
TEST_F(MultiCalibTest, TheStoredCompoundBlendsTheDisplaysAndLaterRunsContinueFromIt) {
  // Mid-run a requester asks for the displays' content information (message 39): each display
  // output answers for itself.
  lw::SLWArray<SLWDisplayContentInfo> infos;
  int collected = -2;
  script.afterGeometry = [&] {
    if (collected == -2) collected = CLWAgent::SendRequest(session, 39, &infos, kWait);
  };
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_FALSE(session->previousCalibration.Adopted()) << "nothing stored to continue from";
  EXPECT_EQ(collected, 1);
  ASSERT_EQ(infos.count, 2) << "one record per display output";
  EXPECT_GT(infos[0].rect[2], 0);
  script.afterGeometry = nullptr;
  // The blending showed its progress on both displays, a step a display.
  ASSERT_EQ(session->progressStates.count, 2);
  for (int32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(session->progressStates[i].stepCount, 2) << i;
    EXPECT_GE(session->progressStates[i].stepsDone, 1) << i;
  }
  std::vector<CompoundSeen> seen = ReadCompounds(compounds, watcher);
  ASSERT_EQ(seen.size(), 1u);
  const CompoundSeen first = seen[0];
  EXPECT_NE(first.renderFeature & 0x40u, 0u) << "the blend weights drawn";
  EXPECT_GT(first.cameraWidth, 0);
  ASSERT_EQ(first.middleWeights.size(), 2u) << "a weight map per display";
  // Both displays show the same camera area: in the middle each gives half.
  EXPECT_NEAR(first.middleWeights[0], 0.5f, 0.05f);
  EXPECT_NEAR(first.middleWeights[1], 0.5f, 0.05f);
  EXPECT_NEAR(first.minSum, 1.0f, 0.02f);
  EXPECT_NEAR(first.maxSum, 1.0f, 0.02f);
  ASSERT_GE(first.grid.size(), 4u);
  // The content lies where the displays are seen (the middle 80% of the camera image), not over
  // the whole camera view.
  for (const lw::SLWGridEntry& p : first.grid) {
    EXPECT_LE(std::fabs(p.Position.X), 0.41f);
    EXPECT_LE(std::fabs(p.Position.Y), 0.41f);
  }
  RemoveSession();

  // Measured again: the stored compound is where the run continues from, and the run builds
  // that compound again (its number and content grid kept).
  SetOutcomes({});
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_TRUE(session->previousCalibration.Adopted());
  EXPECT_EQ(session->compoundId, first.compoundID);
  EXPECT_EQ(script.Runs("PA_GEOMETRICS_MC"), 2);
  seen = ReadCompounds(compounds, watcher);
  ASSERT_EQ(seen.size(), 1u) << "the continued compound is replaced, not doubled";
  EXPECT_EQ(seen[0].compoundID, first.compoundID);
  EXPECT_GT(seen[0].timeStamp, first.timeStamp);
  ASSERT_EQ(seen[0].grid.size(), first.grid.size());
  for (size_t i = 0; i < first.grid.size(); ++i) {
    EXPECT_FLOAT_EQ(seen[0].grid[i].Position.X, first.grid[i].Position.X) << i;
    EXPECT_FLOAT_EQ(seen[0].grid[i].Position.Y, first.grid[i].Position.Y) << i;
  }
  const CompoundSeen second = seen[0];
  RemoveSession();

  // Blending only (method class 8): nothing measured, the compound of the stored displays
  // blended anew.
  SetOutcomes({});
  StartSession({.methodClass = 8});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 0);
  for (const char* step : kMeasuring) EXPECT_EQ(script.Runs(step), 0) << step;
  seen = ReadCompounds(compounds, watcher);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].compoundID, session->compoundId);
  EXPECT_GT(seen[0].timeStamp, second.timeStamp);
  ASSERT_EQ(seen[0].middleWeights.size(), 2u);
  EXPECT_NEAR(seen[0].minSum, 1.0f, 0.02f);
  EXPECT_NEAR(seen[0].maxSum, 1.0f, 0.02f);
}

// With the reuse option a selection of exactly the displays of a stored compound continues that
// compound (it is built again under its number), whichever compound the preparation chose; a
// selection of one display more, or the option off, makes a new compound.
TEST_F(MultiCalibTest, ASelectionOfAStoredCompoundsDisplaysContinuesThatCompound) {
  FillResources(3, 1);
  std::vector<int32_t> display;  // the ids the store gave the three displays
  {
    SLWDataSetHold hold(resources, false, idle, kWait);
    SLWDeviceInfoArray listed;
    ASSERT_EQ(resources->ReadLocked(idle, kChannelDisplayResources, &listed), 1);
    for (int32_t i = 0; i < listed.count; ++i) display.push_back(listed[i].resID);
  }
  ASSERT_EQ(display.size(), 3u);
  std::vector<int32_t> chosen;
  script.chooseMulti = [&chosen](CLWDataSet* own, CLWAgent* step) {
    SLWDataSetHold hold(own, true, step, kWait);
    lw::SLWSessionOutputArray* cameras = nullptr;
    own->ReadLocked(step, kChannelOutputEntriesAddress, &cameras);
    if (cameras == nullptr || cameras->count < 1) return;
    lw::SLWSessionEntryArray selection;
    for (int32_t id : chosen) {
      selection.PushBack(lw::SLWSessionEntry{{id, (*cameras)[0].iWords[4], -1, 0}});
    }
    own->WriteLocked(step, kChannelSessionEntries, &selection);
  };
  // Two stored compounds: of the first two displays, and of the last two.
  std::vector<int32_t> stored;
  for (const std::vector<int32_t>& ids :
       {std::vector<int32_t>{display[0], display[1]}, {display[1], display[2]}}) {
    SetOutcomes({});
    StartSession({.displays = ids});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    stored.push_back(session->compoundId);
    RemoveSession();
  }
  ASSERT_EQ(Compounds().size(), 2u);
  const struct {
    const char* what;
    std::vector<int32_t> chosen;
    int32_t reuse;
    int32_t continued;  // the compound continued (-1: a new one)
  } kRows[] = {{"the second compound's displays", {display[2], display[1]}, 1, stored[1]},
               {"one display more", display, 1, -1},
               {"the option off", {display[1], display[2]}, 0, -1}};
  const int32_t reuse = lw::GlobalMultiPrjCalibOptions.bReuseExisting;
  size_t compounds = 2;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    lw::GlobalMultiPrjCalibOptions.bReuseExisting = row.reuse;
    chosen = row.chosen;
    SetOutcomes({});
    // The preparation continues the compound of the preselected first two displays.
    StartSession({.flags = kRunFrontend | kRunInteractive | CLWSA_MultiCalib::kModeSkipPreview,
                  .displays = {display[0], display[1]},
                  .origin = 1});
    const int32_t ended = WaitForEnd();
    lw::GlobalMultiPrjCalibOptions.bReuseExisting = reuse;
    ASSERT_EQ(ended, kReportSchedulerEnded) << session->exitCode << " " << Visits();
    EXPECT_EQ(session->vTargets.size(), row.chosen.size());
    EXPECT_EQ(session->previousCalibration.Adopted(), row.continued >= 0);
    if (row.continued >= 0) {
      EXPECT_EQ(session->compoundId, row.continued);
    } else {
      EXPECT_TRUE(session->compoundId != stored[0] && session->compoundId != stored[1]);
      ++compounds;
    }
    EXPECT_EQ(Compounds().size(), compounds);
    RemoveSession();
  }
}

// What the device selection is offered: every display, and the stored displays adjusted by
// hand without a device (after them, not preselected); of the cameras the one of class 3, else
// the first that is no capture card on the PCI bus.
TEST_F(MultiCalibTest, TheListsOfferTheStoredHandAdjustedDisplaysAndACameraThatIsNoCaptureCard) {
  constexpr int32_t kHandAdjusted = CLWSA_MultiCalib::kFirstDummyDisplay + 3;
  {
    SLWDataSetHold hold(compounds, true, idle, kWait);
    auto* record = new lw::SLWCalibData;
    record->PrjInfo.resID = kHandAdjusted;
    std::memcpy(record->name, u"by hand", 14);
    ASSERT_TRUE(compounds->calibs.PushBack(record));
  }
  const char16_t* const kCard = u"@device:pnp:\\\\?\\pci#ven_1131&dev_7160#capture";
  const char16_t* const kSecondCard = u"@device:pnp:\\\\?\\pci#ven_1131&dev_7161#capture";
  const char16_t* const kUsb = u"@device:pnp:\\\\?\\usb#vid_046d&pid_0825#camera";
  const struct {
    const char* what;
    std::vector<std::pair<const char16_t*, int32_t>> cameras;  // path, class
    size_t offered;                                            // the one preselected
  } kRows[] = {
      {"a capture card and a camera", {{kCard, 2}, {kUsb, 2}}, 1},
      {"and one of class 3 on the card's bus", {{kCard, 2}, {kUsb, 2}, {kSecondCard, 3}}, 2},
      {"ordinary cameras (class 0)", {{kCard, 0}, {kUsb, 0}}, 1}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    {
      SLWDataSetHold hold(resources, true, idle, kWait);
      SLWCaptureResourceList cameraList;
      for (const auto& [path, kind] : row.cameras) {
        auto* camera = new SLWCaptureResource();
        std::memcpy(camera->plain.devicePath, path, std::char_traits<char16_t>::length(path) * 2);
        camera->plain.bPresent = 1;
        camera->plain.tDevClass = kind;
        cameraList.PushBack(camera);
      }
      ASSERT_EQ(resources->WriteLocked(idle, kChannelCaptureResources, &cameraList), 1);
    }
    std::vector<std::pair<int32_t, int32_t>> displays;  // id, selected
    std::vector<int32_t> cameraIds, selectedCameras;
    script.chooseMulti = [&](CLWDataSet* own, CLWAgent* step) {
      {
        SLWDataSetHold hold(own, false, step, kWait);
        lw::SLWSessionDeviceArray* d = nullptr;
        lw::SLWSessionOutputArray* c = nullptr;
        own->ReadLocked(step, kChannelDeviceEntriesAddress, &d);
        own->ReadLocked(step, kChannelOutputEntriesAddress, &c);
        for (int32_t i = 0; d != nullptr && i < d->count; ++i) {
          displays.emplace_back((*d)[i].device.resID, (*d)[i].iWord1);
        }
        for (int32_t i = 0; c != nullptr && i < c->count; ++i) {
          cameraIds.push_back((*c)[i].iWords[4]);
          if ((*c)[i].iWords[3] != 0) selectedCameras.push_back((*c)[i].iWords[4]);
        }
      }
      ChooseListedDisplays(own, step);
    };
    SetOutcomes({});
    StartSession({.flags = kRunFrontend | kRunInteractive | CLWSA_MultiCalib::kModeSkipPreview,
                  .displays = {0},
                  .origin = 1});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    ASSERT_EQ(displays.size(), 3u);
    EXPECT_EQ(displays[2], std::make_pair(kHandAdjusted, 0));
    EXPECT_EQ(displays[0].second, 1) << "the preselected display";
    ASSERT_EQ(cameraIds.size(), row.cameras.size());
    ASSERT_EQ(selectedCameras.size(), 1u);
    EXPECT_EQ(selectedCameras[0], cameraIds[row.offered]);
    RemoveSession();
    ClearRecords();
    {
      SLWDataSetHold hold(compounds, true, idle, kWait);
      auto* record = new lw::SLWCalibData;
      record->PrjInfo.resID = kHandAdjusted;
      std::memcpy(record->name, u"by hand", 14);
      ASSERT_TRUE(compounds->calibs.PushBack(record));
    }
  }
}

// A run that continues a compound measured with the same camera starts the camera in the
// capture mode the compound was measured in.
// The grid a display's record keeps: a run without the user keeps the grid the measurement left
// in the session's warp-grid channel; an interactive run starts each display from a regular 2 x 2
// grid.
TEST_F(MultiCalibTest, OnlyARunWithoutTheUserKeepsTheMeasuredWarpGrid) {
  constexpr int32_t kMeasured = -1;
  const struct {
    const char* what;
    int32_t flags;
    int32_t points;
  } kRows[] = {{"without the user", 0, kMeasured},
               {"interactive", kRunFrontend | kRunInteractive | CLWSA_MultiCalib::kModeSkipPreview,
                4}};
  int32_t measured = 0;
  script.afterGeometry = [&] {
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    lw::SLWWarpGrid grid;
    if (session->pOwnDs->ReadLocked(frontend.get(), kChannelWarpGrid, &grid) == 1) {
      measured = grid.points.count;
    }
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.what);
    SetOutcomes({});
    StartSession({.flags = row.flags, .origin = 1});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    {
      SLWDataSetHold hold(compounds, false, watcher, kWait);
      ASSERT_GT(measured, 4) << "the measurement leaves a grid of its own";
      int records = 0;
      for (const lw::SLWCalibData* c = compounds->calibs.head; c != nullptr; c = c->next) {
        if ((c->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) continue;
        ++records;
        EXPECT_EQ(c->VCDef.points.count, row.points == kMeasured ? measured : row.points)
            << c->PrjInfo.resID;
      }
      EXPECT_EQ(records, 2);
    }
    RemoveSession();
    ClearRecords();
  }
}

// A second grid of the display's four corners that the geometry leaves goes with the display's
// result; a grid of another form does not.
TEST_F(MultiCalibTest, ACornerGridTheGeometryLeavesGoesWithTheDisplaysResult) {
  int geometries = 0;
  uint32_t firstParts = 0;
  script.afterGeometry = [&] {
    SLWDataSetHold hold(session->pOwnDs, true, frontend.get(), kWait);
    if (geometries++ == 0) {
      lw::SLWWarpGrid corners;
      ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&corners, 1.5f, 4, 0, 2, 2), 1);
      corners.tPtTopo = 4;  // the corners and the centre
      EXPECT_EQ(session->pOwnDs->WriteLocked(frontend.get(), kChannelSecondWarpGrid, &corners), 1);
    } else if (!session->vTargets.empty() && session->vTargets[0].result != nullptr) {
      firstParts = session->vTargets[0].result->partBits;
      lw::SLWWarpGrid regular;
      ASSERT_EQ(lw::SLWWarpGrid::InitRegular(&regular, 1.5f, lw::kGridTopoRegular, 0, 3, 3), 1);
      EXPECT_EQ(session->pOwnDs->WriteLocked(frontend.get(), kChannelSecondWarpGrid, &regular), 1);
    }
  };
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  ASSERT_EQ(geometries, 2);
  EXPECT_NE(firstParts & lw::kCalibTempGrid, 0u) << "the first display's corner grid";
  ASSERT_EQ(session->vTargets.size(), 2u);
  if (session->vTargets[1].result != nullptr) {
    EXPECT_EQ(session->vTargets[1].result->partBits & lw::kCalibTempGrid, 0u);
  }
}

// The preparation lays the front end's manual-preset defaults into the session's preset.
TEST_F(MultiCalibTest, ThePreparationTakesTheManualPresetDefaultsOfTheFrontEnd) {
  lw::SLWManualMPPresetParam defaults;
  defaults.virtualCameraRatio = 2.0f;
  defaults.contentOverlapY = 250.0f;
  defaults.qFixedCounts[0] = 3;
  int error = 0;
  ASSERT_EQ(runtime.frontend.SetManualMPPresetParam(defaults, &error, kWait), 1) << error;
  float contentRatio = 0.0f;
  float margins[4] = {};
  int32_t columns = 0;
  script.afterGeometry = [&] {
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    lw::SLWManualMPPreset preset;
    if (session->pOwnDs->ReadLocked(frontend.get(), kChannelManualMPPreset, &preset) == 1) {
      contentRatio = preset.contentRatio;
      std::copy(std::begin(preset.margins), std::end(preset.margins), margins);
      columns = preset.gridColumns;
    }
  };
  StartSession({});
  const int ended = WaitForEnd();
  ASSERT_EQ(runtime.frontend.SetManualMPPresetParam(lw::SLWManualMPPresetParam{}, &error, kWait),
            1);
  ASSERT_EQ(ended, kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_FLOAT_EQ(contentRatio, 2.0f);
  EXPECT_FLOAT_EQ(margins[0], 100.0f);
  EXPECT_FLOAT_EQ(margins[2], 200.0f) << "the front end's overlap, not the preset's own margin";
  EXPECT_FLOAT_EQ(margins[3], 250.0f);
  EXPECT_EQ(columns, 3);
}

// A run that continues a compound with the compound's camera starts from the camera image the
// compound kept, as the camera still image in floats.
TEST_F(MultiCalibTest, AContinuedRunWithTheSameCameraStartsFromTheCompoundsCameraImage) {
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  RemoveSession();
  {
    SLWDataSetHold hold(compounds, true, idle, kWait);
    for (lw::SLWCalibData* c = compounds->calibs.head; c != nullptr; c = c->next) {
      if ((c->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) continue;
      lw::SLWImageDesc view;
      ASSERT_EQ(lw::SLWImageDesc::Set(&view, nullptr, kCameraW, kCameraH, lw::LW_PF_GREY8, 1, 0,
                                      0, 0),
                1);
      ASSERT_EQ(lw::SLWImage::Create(&c->CamBmp, &view, 1), 1);
      lw::SLWImageBuffer* plane = lw::SLWImage::GetFirstPlane(&c->CamBmp);
      ASSERT_NE(plane, nullptr);
      std::memset(plane->data, 100, plane->size);
      plane->state = 1;
    }
  }
  lw::SLWImageDesc still;
  float value = -1.0f;
  script.afterGeometry = [&] {
    SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
    session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(6, 2), &still);
    lw::SLWImageBuffer* plane = nullptr;
    if (session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(6, 1), &plane) == 1 &&
        plane != nullptr && plane->data != nullptr) {
      std::memcpy(&value, plane->rows[kCameraH / 2] + 4 * (kCameraW / 2), sizeof value);
    }
  };
  SetOutcomes({});
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_TRUE(session->previousCalibration.Adopted());
  EXPECT_EQ(still.Width, kCameraW);
  EXPECT_EQ(still.Height, kCameraH);
  EXPECT_EQ(still.tImage, lw::LW_PF_FLOAT_GREY);
  EXPECT_FLOAT_EQ(value, 100.0f / 255.0f) << "grey levels as floats of 0..1";
}

TEST_F(MultiCalibTest, AContinuedRunCapturesInTheModeOfTheCompoundsCamera) {
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->camera.info.iMode, -5) << "nothing to continue: the default mode";
  RemoveSession();
  {
    SLWDataSetHold hold(compounds, true, idle, kWait);
    for (lw::SLWCalibData* c = compounds->calibs.head; c != nullptr; c = c->next) {
      if ((c->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) == 0) continue;
      c->AdditionalCalibParam.CamDevice.iMode = 7;
      c->AdditionalCalibParam.CamDevice.mode.iDevMode = 3;
    }
  }
  SetOutcomes({});
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_TRUE(session->previousCalibration.Adopted());
  EXPECT_EQ(session->camera.info.iMode, 7);
  EXPECT_EQ(session->camera.info.mode.iDevMode, 3);
}

TEST_F(MultiCalibTest, PreselectedIdsAndTheStreamFlagChooseWhatIsMeasuredAndShown) {
  bool view = false;
  script.afterGeometry = [&] { view = session->agentCameraView != nullptr; };
  StartSession({.flags = 0, .displays = {1}, .showStream = 1});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{1}));
  EXPECT_EQ(Compounds().size(), 1u);
  EXPECT_TRUE(view);
  script.afterGeometry = nullptr;
  RemoveSession();
  ClearRecords();
  // Ids that name no display are passed over: the first display off the front end's monitor.
  StartSession({.flags = 0, .displays = {7, 0x7FFFFFF5}});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{0}));
}

// Mode bits 3 and 4: where the correction preview runs in an interactive run of two displays.
TEST_F(MultiCalibTest, ModeBitsThreeAndFourDecideWhereThePreviewRuns) {
  const struct {
    int32_t bits;
    int previews;
  } kRows[] = {{0, 3}, {0x8, 1}, {0x10, 2}, {0x18, 0}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.bits);
    SetOutcomes({});
    StartSession({.flags = kRunFrontend | kRunInteractive | row.bits, .origin = 1});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    EXPECT_EQ(script.Runs("PA_LWCORR_MC"), row.previews);
    EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_MC"), 1);
    EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(Compounds().size(), 1u);
    RemoveSession();
    ClearRecords();
  }
  // A front-end origin that ends after its last display asks the front end to offer the save.
  EXPECT_EQ(SaveOffers(), 4u);
}

// Where the ends of the step agents lead in an interactive run (44 everywhere else).
struct Route {
  const char* what;
  int32_t flags;
  std::map<std::string, std::vector<int32_t>> outcomes;
  std::map<std::string, int> runs;  // the steps whose run counts are checked
  int32_t message;                  // the error category shown, -1 for a run to its end
};

const int32_t kFront = kRunFrontend | kRunInteractive | CLWSA_MultiCalib::kModeSkipPreview;
constexpr int32_t kBack = 86;
constexpr int32_t kRepeat = 85;
constexpr int32_t kAbort = 84;
constexpr int32_t kLinkedEnded = 78;
const Route kRoutes[] = {
    {"every step done", kFront, {}, {{"PA_AUTOBRIGHT_MC", 2}, {"PA_LWCORR_MC", 2}}, -1},
    {"back from the device selection has nowhere to go",
     kFront,
     {{"PA_CALIBDEVSEL_MC", {kBack}}},
     {{"PA_DEVCONC_MC", 0}},
     3},
    {"an aborted device selection", kFront, {{"PA_CALIBDEVSEL_MC", {kAbort}}}, {}, 3},
    {"back from the concordance returns to the device selection",
     kFront,
     {{"PA_DEVCONC_MC", {kBack}}},
     {{"PA_CALIBDEVSEL_MC", 2}, {"PA_DEVCONC_MC", 2}},
     -1},
    {"repeat at the concordance shows its message", kFront, {{"PA_DEVCONC_MC", {kRepeat}}}, {}, 6},
    {"a failed first brightness pass goes on without the interactive one, not run before",
     kFront,
     {{"PA_AUTOBRIGHT_MC", {kAbort}}},
     {{"PA_AUTOBRIGHT_MC", 2}, {"PA_THRESHOLD_MC", 2}},
     -1},
    {"back from the threshold runs the interactive brightness pass",
     kFront,
     {{"PA_THRESHOLD_MC", {kBack}}},
     {{"PA_AUTOBRIGHT_MC", 3}, {"PA_THRESHOLD_MC", 3}},
     -1},
    {"an aborted threshold shows its message", kFront, {{"PA_THRESHOLD_MC", {kAbort}}}, {}, 8},
    {"back from the geometry returns to the bubble inspection",
     kFront,
     {{"PA_GEOMETRICS_MC", {kBack}}},
     {{"PA_BUBBLEINSPECT_MC", 1}, {"PA_GEOMETRICS_MC", 3}},
     -1},
    {"repeat at the geometry shows its message", kFront, {{"PA_GEOMETRICS_MC", {kRepeat}}}, {}, 9},
    {"an aborted colour step shows its message", kFront, {{"PA_COLOR_MC", {kAbort}}}, {}, 10},
    {"a linked agent ending restarts at the device selection",
     kFront,
     {{"PA_COLOR_MC", {kLinkedEnded}}},
     {{"PA_CALIBDEVSEL_MC", 2}, {"PA_COLOR_MC", 3}},
     -1},
    {"back from a display's preview measures that display again",
     kFront,
     {{"PA_LWCORR_MC", {kBack}}},
     {{"PA_CALIBDEVSEL_MC", 1},
      {"PA_LWCORR_MC", 3},
      {"PA_BUBBLEINSPECT_MC", 1},
      {"PA_GEOMETRICS_MC", 3}},
     -1},
    {"back from the compound's preview starts the run again",
     kRunFrontend | kRunInteractive | CLWSA_MultiCalib::kModeAllBeforePreview,
     {{"PA_LWCORR_MC", {kBack}}},
     {{"PA_CALIBDEVSEL_MC", 2}, {"PA_LWCORR_MC", 2}, {"PA_GEOMETRICS_MC", 4}},
     -1},
    {"an aborted preview shows its message", kFront, {{"PA_LWCORR_MC", {kAbort}}}, {}, 12},
    {"a run the front end only follows becomes interactive at a failure",
     kRunFrontend,
     {{"PA_GEOMETRICS_MC", {0, kAbort}}},
     {{"PA_GEOMETRICS_MC", 2}},
     9},
};

TEST_F(MultiCalibTest, TheEndsOfTheStepAgentsLeadWhereTheStepTableSays) {
  size_t messages = 0;
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.what);
    SetOutcomes(route.outcomes);
    StartSession({.flags = route.flags, .origin = 1});
    if (route.message >= 0) {
      ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, ++messages, kInteractionMessage))
          << Visits();
      const auto message = ReadOwn<SLWCommandPair>(kChannelCommandCode);
      EXPECT_EQ(message.code, route.message);
      EXPECT_EQ(message.kind, 5);
      // The user closes the session's dialog: the session ends.
      Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
    }
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    for (const auto& [step, runs] : route.runs) EXPECT_EQ(script.Runs(step), runs) << step;
    if (route.message < 0) {
      EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{0, 1}));
      EXPECT_EQ(Compounds().size(), 1u);
    } else {
      EXPECT_TRUE(Compounds().empty()) << "no compound of an unfinished run";
    }
    RemoveSession();
    ClearRecords();
  }
}

// The front end writes member 2 of the session's dialog (the mode block, control type 37) as
// LWSetInteractData does: asked is its request mask, the mode bits its choice.
void ChooseModeBits(CLWAgent* frontEnd, CLWAgent* relay, int32_t asked, int32_t bits) {
  CLWDataSet* gui = nullptr;
  ASSERT_EQ(relay->core->dataSetRegistry.FindByName(relay->name, &gui, kWait, nullptr), 1);
  lw::SLWUMA_GUICtrlData block;
  const lw::SLWUMA_SessionStartInit init{-1, 6, 1, asked, 0x3, bits, 0};
  ASSERT_EQ(lw::CreateGUICtrlInitBuffer(&block, 37, &init, sizeof init), 1);
  SLWGuiMemberAccess access;
  access.index = 2;
  access.pData = &block;
  access.word = 1;
  {
    SLWDataSetHold hold(gui, true, frontEnd, kWait);
    EXPECT_EQ(gui->WriteLocked(frontEnd, kChannelGuiMember, &access), 1);
    hold.Unlock(true);
  }
  lw::FreeGUICtrlData(&block);
}

// A run the front end only follows: as the second display's geometry ends the user makes it
// interactive in the session's dialog. The session takes the bits over, publishes them in its
// mode block, and from then on previews (the second display's and the compound's). Bits not
// asked for change nothing.
TEST_F(MultiCalibTest, ModeBitsTheUserChoosesInTheSessionDialogAreTakenOverMidRun) {
  int geometries = 0;
  int32_t before = -1;
  // On the geometry step's thread before it ends: the change reaches the session first.
  script.afterGeometry = [&] {
    if (++geometries != 2) return;
    before = ReadOwn<lw::SLWSessionStart>(kChannelSessionStart).fOptions;
    ChooseModeBits(frontend.get(), session->agentGuiStd, 0, kRunFrontend | kRunInteractive | 0x8);
    ChooseModeBits(frontend.get(), session->agentGuiStd, 1, kRunFrontend | kRunInteractive);
  };
  StartSession({.flags = kRunFrontend, .origin = 1});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(before, kRunFrontend);
  EXPECT_EQ(ReadOwn<lw::SLWSessionStart>(kChannelSessionStart).fOptions,
            kRunFrontend | kRunInteractive);
  EXPECT_EQ(script.Runs("PA_CALIBDEVSEL_MC"), 0) << "chosen after the selection";
  EXPECT_EQ(script.Runs("PA_LWCORR_MC"), 2) << "the second display's and the compound's preview";
  EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(Compounds().size(), 1u);
}

// A failed step's message answered: the message goes, the session stays in its step with its
// dialog open (nothing stored, nothing reported) until the user closes the session's dialog.
TEST_F(MultiCalibTest, AfterAFailedStepsMessageIsAnsweredClosingTheSessionDialogEndsIt) {
  SetOutcomes({{"PA_THRESHOLD_MC", {kAbort}}});
  StartSession({.flags = kFront, .origin = 1});
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionMessage)) << Visits();
  Answer(session->agentGui, LW_NOTIFY_NEXT);
  // A change of the mode block is no answer either; the session's dialog shows the new block
  // once the session has taken it (and so the message's answer before it).
  constexpr int64_t kModeMemberShown = (int64_t{8} << 16) | 2;
  const size_t shown = frontendLog.Count(lw::WM_LW_INTERACTION_DATA, kModeMemberShown);
  ChooseModeBits(frontend.get(), session->agentGuiStd, 1, kFront | kRunManualFine);
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_DATA, shown + 1, kModeMemberShown));
  for (const loop_testing::Handled& e : idle->log.Entries()) {
    EXPECT_TRUE(e.code != kReportSchedulerEnded && e.code != kReportSchedulerFailed)
        << "the session ended with its message";
  }
  EXPECT_EQ(session->LoadStep(), 12);
  Answer(session->agentGuiStd, LW_NOTIFY_ABORT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_TRUE(Stored().empty()) << "the first display was not measured through";
}

TEST_F(MultiCalibTest, WithoutACameraNothingIsMeasuredAndNothingStored) {
  FillResources(2, 0);
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 5) << "nothing to calibrate";
  EXPECT_EQ(script.Runs("PA_DEVCONC_MC"), 0);
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(session->vDisplays.empty());
}

// A camera that sees only the first display: the second display's geometry fails; the first
// display's record stays, no compound is made, and the session shows the geometry's message.
TEST_F(MultiCalibTest, ACameraThatSeesOneDisplayKeepsThatDisplaysRecordAndShowsTheMessage) {
  SetOutcomes({{"PA_GEOMETRICS_MC", {0, kAbort}}});
  StartSession({.flags = kRunFrontend, .origin = 1});
  ASSERT_TRUE(frontendLog.WaitFor(lw::WM_LW_INTERACTION_BEGIN, 1, kInteractionMessage)) << Visits();
  EXPECT_EQ(ReadOwn<SLWCommandPair>(kChannelCommandCode).code, 9);
  EXPECT_EQ(session->iDisplay, 1);
  EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{0}));
  EXPECT_TRUE(Compounds().empty());
  Answer(session->agentGuiStd, LW_NOTIFY_NEXT);
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded);
  EXPECT_EQ(SaveOffers(), 0u) << "no set to offer";
}

// A display output that ends mid-run (its display left the list): every device agent is let
// go and the session ends with failure; the store keeps only whole records.
TEST_F(MultiCalibTest, ADisplayThatLeavesMidRunEndsTheSessionAndKeepsTheStoreWhole) {
  CLWAgent* leaving = nullptr;
  script.afterGeometry = [&] {
    if (leaving != nullptr) return;
    FillResources(1, 1);
    leaving = session->vDisplays.back().agent;
    int error = 0;
    runtime.deviceAgentRegistry.RemoveAndStop(leaving, kWait, &error);
    CLWAgent::Destroy(leaving);
  };
  StartSession({});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode << " " << Visits();
  EXPECT_TRUE(session->vDisplays.empty()) << "every display output let go";
  EXPECT_EQ(session->agentCamera, nullptr);
  EXPECT_TRUE(Compounds().empty());
  EXPECT_LE(StoredDisplays().size(), 1u);
}

// The session stopped mid-run (as LWTerminate stops it): its step agents end with it and the
// store holds what was whole before.
TEST_F(MultiCalibTest, StoppedMidRunItLeavesNoStepAgentAndAWholeStore) {
  std::mutex mutex;
  std::condition_variable reachedSecond;
  bool reached = false;
  int geometries = 0;
  script.afterGeometry = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    if (++geometries == 2) {
      script.holdColour = true;  // the second display's colour step runs until the stop
      reached = true;
    }
    reachedSecond.notify_all();
  };
  StartSession({});
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(
        reachedSecond.wait_for(lock, std::chrono::milliseconds(kWait), [&] { return reached; }));
  }
  // IDLE stops and deletes the session while the second display's colour is measured.
  RemoveSession();
  EXPECT_EQ(gLiveSteps.load(), 0) << "no step agent left";
  EXPECT_TRUE(Compounds().empty());
  EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{0})) << "the first display's whole record";
}

// A scaled measurement measures each display in an image 1500 pixels wide per display output,
// between 2000 and 3072, of the camera's proportions; a camera that wide measures at its size.
TEST(MultiCalibScaledMeasurement, TheMeasuringWidthFollowsTheOutputsBetweenItsBounds) {
  const struct {
    int32_t outputs, cameraWidth, cameraHeight;
    bool scaled;
    int32_t width, height;
  } kRows[] = {{1, 1280, 960, true, 2000, 1500}, {2, 1280, 960, true, 3000, 2250},
               {3, 1280, 720, true, 3072, 1728}, {2, 1920, 1081, true, 3000, 1690},
               {1, 2000, 1500, false, 0, 0},     {3, 4000, 3000, false, 0, 0}};
  for (const auto& row : kRows) {
    int32_t width = 0, height = 0;
    EXPECT_EQ(ScaledMeasuringSize(row.outputs, row.cameraWidth, row.cameraHeight, &width, &height),
              row.scaled)
        << row.outputs << " " << row.cameraWidth;
    EXPECT_EQ(width, row.width) << row.outputs << " " << row.cameraWidth;
    EXPECT_EQ(height, row.height) << row.outputs << " " << row.cameraWidth;
  }
}

// The display set-up lays the scaled map out for a scaled measurement of the camera method
// (class 3 with the scaling flag), for the two display outputs of the run; the compound then
// takes the scaled map the geometry left as each display's camera side (here one twice the
// camera's size, so that the blend stays quick).
TEST_F(MultiCalibTest, AScaledMeasurementLaysOutItsMapForTheRunsOutputs) {
  lw::SLWImageDesc scaled;
  script.afterGeometry = [&] {
    if (scaled.Width == 0) {
      SLWDataSetHold hold(session->pOwnDs, false, frontend.get(), kWait);
      session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(7, 2), &scaled);
    }
    // Only the session lays slots out: the map is written in its name.
    WriteScaledMap(session->pOwnDs, session, 2 * kCameraW, 2 * kCameraH);
  };
  StartSession({.methodClass = 3, .extCalib = 0x8});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(scaled.Width, 3000);
  EXPECT_EQ(scaled.Height, 3000 * kCameraH / kCameraW);
  std::vector<CompoundSeen> seen = ReadCompounds(compounds, watcher);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].cameraWidth, 2 * kCameraW) << "the compound's camera is the scaled image";
  ASSERT_EQ(seen[0].middleWeights.size(), 2u);
  for (float w : seen[0].middleWeights) EXPECT_GT(w, 0.0f);
  script.afterGeometry = nullptr;
  RemoveSession();
  // Without the flag the slot stays empty (nothing stored to continue, whose method would keep
  // the flag).
  ClearRecords();
  scaled = lw::SLWImageDesc{};
  SetOutcomes({});
  StartSession({.methodClass = 3});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(scaled.Width, 0);
}

TEST(MultiCalibFileNames, ASetFileNameBecomesABareNameEndingInLws) {
  const struct {
    const char* in;
    int result;
    const char* out;
  } kRows[] = {{"", 0, ""},
               {"C:\\sets\\", 0, ""},
               {"C:\\sets\\wall", 1, "wall.lws"},
               {"/sets/wall", 1, "wall.lws"},
               {"/sets/", 0, ""},
               {"wall.LWS", 1, "wall.LWS"},
               {"wall.lws.bak", 1, "wall.lws.bak.lws"},
               {"hall", 1, "hall.lws"}};
  for (const auto& row : kRows) {
    char name[260] = {};
    std::snprintf(name, sizeof name, "%s", row.in);
    EXPECT_EQ(NormaliseSetFileName(name), row.result) << row.in;
    if (row.result == 1) {
      EXPECT_STREQ(name, row.out) << row.in;
    }
  }
  char full[260];
  std::memset(full, 'a', sizeof full - 1);
  full[sizeof full - 1] = '\0';
  EXPECT_EQ(NormaliseSetFileName(full), 0) << "no room for the extension";
}

// A process-interface task (its member of control type 49 names a relative warp/blend file):
// the session saves its set itself, then asks for the warp/blend file, which IDLE refuses while
// no export task can start; the session still ends well and forgets the file's name.
class MultiCalibTaskTest : public MultiCalibTest {
 protected:
  static constexpr int32_t kFirstMonitor = 11;
  void TearDown() override {
    RemoveSession();
    lw::SLWProcessInterface& task = runtime.processInterface;
    task.bConnected = 0;
    task.currentTask = 0;
    task.payload.clear();
    MultiCalibTest::TearDown();
  }
  // A display entry of the task: a monitor and a split position (row, column, their counts).
  struct TaskDisplay {
    uint32_t monitor;
    int32_t split[4];
  };
  void PlantTask(const char* warpBlendFile, uint32_t flags,
                 const std::vector<TaskDisplay>& displays = {{kFirstMonitor, {-1, -1, 0, 0}},
                                                             {kFirstMonitor + 1, {-1, -1, 0, 0}}},
                 const uint32_t (&created)[2] = {0, 0}) {
    constexpr uint32_t kInit = 284, kEntry = 360;
    const auto size = static_cast<uint32_t>(kInit + kEntry * displays.size());
    std::vector<uint8_t> payload(12 + size, 0);
    const uint32_t table[3] = {1, size, static_cast<uint32_t>(lw::kIpcMemberOutputRequest)};
    std::memcpy(payload.data(), table, sizeof table);
    std::memcpy(payload.data() + 12, warpBlendFile, std::strlen(warpBlendFile));
    std::memcpy(payload.data() + 12 + 260, &flags, sizeof flags);
    std::memcpy(payload.data() + 12 + 264, created, sizeof created);
    for (size_t i = 0; i < displays.size(); ++i) {
      uint8_t* entry = payload.data() + 12 + kInit + kEntry * i;
      std::memcpy(entry, &displays[i].monitor, 4);
      std::memcpy(entry + 8, displays[i].split, sizeof displays[i].split);
    }
    FillResources(2, 1, kFirstMonitor);
    lw::SLWProcessInterface& task = runtime.processInterface;
    task.payload = std::move(payload);
    task.currentTask = lw::kIpcTaskCalibrateOnePc;
    task.bConnected = 1;
  }
};

TEST_F(MultiCalibTaskTest, ItSavesItsSetAndTheRefusedWarpBlendRequestStillEndsWell) {
  ASSERT_NO_FATAL_FAILURE(AddAppDataSet());
  PlantTask("wall.lbx", 0);
  StartSession({.flags = 0, .displays = {}, .origin = CLWSA_MultiCalib::kOriginTask});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  const std::vector<SLWUMA_BehaviourRequest> asked = Requests();
  ASSERT_EQ(asked.size(), 2u);
  const std::string folder = session->fileInfo.secondPath;
  EXPECT_EQ(asked[0].category, 22);
  EXPECT_EQ(asked[0].code, 15);
  EXPECT_EQ(asked[0].target, session->entityId);
  EXPECT_EQ(asked[0].params[0], 143);
  EXPECT_EQ(std::string(asked[0].path), folder + session->fileInfo.path);
  EXPECT_EQ(asked[1].category, 21);
  EXPECT_EQ(asked[1].code, 26);
  EXPECT_EQ(asked[1].fFlags, 0x101u);
  EXPECT_EQ(asked[1].params[0], 2) << "the combined warp/blend file";
  EXPECT_EQ(asked[1].params[1], 3) << "of the display compound";
  EXPECT_EQ(asked[1].params[2], session->compoundId);
  EXPECT_EQ(asked[1].idRequester, session->entityId);
  EXPECT_EQ(std::string(asked[1].path), folder + "wall.lbx");
  EXPECT_STREQ(session->answer.savedSet, session->fileInfo.path);
  EXPECT_STREQ(session->answer.warpBlendFile, "") << "a refused export names no file";
  EXPECT_EQ(Compounds().size(), 1u);
  EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{0, 1})) << "both displays the task named";
}

// An absolute Linux path of the task names the warp/blend file as it stands; a bare name goes
// into the set's folder.
TEST_F(MultiCalibTaskTest, AnAbsoluteWarpBlendPathOfTheTaskIsKept) {
  ASSERT_NO_FATAL_FAILURE(AddAppDataSet());
  PlantTask("/exports/wall.lbx", 0);
  StartSession({.flags = 0, .displays = {}, .origin = CLWSA_MultiCalib::kOriginTask});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  const std::vector<SLWUMA_BehaviourRequest> asked = Requests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1].category, 21);
  EXPECT_EQ(std::string(asked[1].path), "/exports/wall.lbx");
}

TEST_F(MultiCalibTaskTest, TheTaskNamesTheDisplaysByMonitorAndAnUnknownMonitorIsRefused) {
  ASSERT_NO_FATAL_FAILURE(AddAppDataSet());
  PlantTask("", 0, {{kFirstMonitor + 1, {-1, -1, 0, 0}}});
  StartSession({.flags = 0, .displays = {0}, .origin = CLWSA_MultiCalib::kOriginTask});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(StoredDisplays(), (std::vector<int32_t>{1})) << "the task's display, not the id's";
  RemoveSession();
  ClearRecords();
  PlantTask("", 0, {{kFirstMonitor, {-1, -1, 0, 0}}, {99, {-1, -1, 0, 0}}});
  StartSession({.flags = 0, .displays = {}, .origin = CLWSA_MultiCalib::kOriginTask});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerFailed) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->exitCode, 7) << "a display entry that matches nothing";
  EXPECT_TRUE(Stored().empty());
}

// The creation time a task's answer gives names the compound to a later task: that task
// calibrates the compound's displays again (not the one monitor its entries name) and replaces
// the compound under its number.
TEST_F(MultiCalibTaskTest, ALaterTaskNamesTheStoredCompoundByTheCreationTimeItsAnswerGave) {
  ASSERT_NO_FATAL_FAILURE(AddAppDataSet());
  PlantTask("", 0x10000);
  StartSession({.flags = 0, .displays = {}, .origin = CLWSA_MultiCalib::kOriginTask});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  const uint32_t created[2] = {session->answer.created[0], session->answer.created[1]};
  const int32_t first = session->compoundId;
  ASSERT_TRUE(created[0] != 0 || created[1] != 0);
  {
    // The time is the stored compound's creation time as a file time.
    const std::vector<lw::SLWCalibCompound> compounds = Compounds();
    ASSERT_EQ(compounds.size(), 1u);
    lwos::FILETIME stored{};
    ASSERT_TRUE(lwos::SystemTimeToFileTime(&compounds[0].tmCreated, &stored));
    EXPECT_EQ(stored.dwLowDateTime, created[0]);
    EXPECT_EQ(stored.dwHighDateTime, created[1]);
  }
  RemoveSession();
  PlantTask("", 0x10000, {{kFirstMonitor + 1, {-1, -1, 0, 0}}}, created);
  StartSession({.flags = 0, .displays = {}, .origin = CLWSA_MultiCalib::kOriginTask});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->bTaskNamedCompound, 1);
  EXPECT_EQ(session->vTargets.size(), 2u) << "the compound's displays";
  const std::vector<lw::SLWCalibCompound> compounds = Compounds();
  ASSERT_EQ(compounds.size(), 1u);
  EXPECT_EQ(compounds[0].compoundID, first) << "the named compound, continued";
  RemoveSession();
  // A time that names nothing: the entries choose, and nothing is continued.
  const uint32_t unknown[2] = {created[0] + 1, created[1]};
  PlantTask("", 0x10000, {{kFirstMonitor + 1, {-1, -1, 0, 0}}}, unknown);
  StartSession({.flags = 0, .displays = {}, .origin = CLWSA_MultiCalib::kOriginTask});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  EXPECT_EQ(session->bTaskNamedCompound, 0);
  EXPECT_EQ(session->vTargets.size(), 1u) << "the display the entry names";
}

// The task's entries name displays by monitor and split position; a name the host gives a
// display that differs from its own becomes a name record, a split part's with its position.
TEST(MultiCalibTaskDisplays, EntriesChooseDisplaysAndNameThoseTheHostCallsOtherwise) {
  SLWDeviceInfoArray displays;
  const auto add = [&](int32_t id, uint32_t monitor, std::array<int32_t, 4> split,
                       std::u16string_view own, int32_t deviceClass = 1) {
    lw::SLWDeviceInfo device{};
    device.resID = id;
    device.iWord0 = static_cast<int32_t>(monitor);
    device.tDevClass = deviceClass;
    device.splitRow = split[0];
    device.splitCol = split[1];
    device.splitRowQ = split[2];
    device.splitColQ = split[3];
    std::copy(own.begin(), own.end(), device.descStr);
    displays.PushBack(device);
  };
  add(0, 5, {0, 0, 0, 0}, u"Front");
  add(1, 6, {0, 0, 1, 2}, u"Side");
  add(2, 6, {0, 1, 1, 2}, u"Side");
  add(3, 7, {0, 0, 0, 0}, u"Unusable", 0);
  const auto entry = [](uint32_t monitor, std::array<int32_t, 4> split, std::u16string_view name) {
    SLWTaskDisplay d;
    d.monitor = monitor;
    std::copy(split.begin(), split.end(), d.split);
    std::copy(name.begin(), name.end(), d.name);
    return d;
  };
  struct Case {
    const char* what;
    std::vector<SLWTaskDisplay> named;
    bool matched;
    std::vector<int32_t> chosen;
    std::vector<std::u16string> names;  // "id:name"
  };
  const Case cases[] = {
      {"a whole monitor, its own name", {entry(5, {-1, -1, 0, 0}, u"Front")}, true, {0}, {}},
      {"a whole monitor of two parts, renamed",
       {entry(6, {0, 0, 0, 0}, u"Wall")},
       true,
       {1, 2},
       {u"1:Wall  [ 0,0 ]", u"2:Wall  [ 0,1 ]"}},
      {"one split part, no name", {entry(6, {0, 1, 1, 2}, u"")}, true, {2}, {}},
      {"a part at no position", {entry(6, {1, 1, 1, 2}, u"")}, false, {}, {}},
      {"an unusable display only", {entry(7, {-1, -1, 0, 0}, u"")}, false, {}, {}},
      {"a display named twice counts once",
       {entry(5, {-1, -1, 0, 0}, u"Stage"), entry(5, {-1, -1, 0, 0}, u"Again")},
       true,
       {0},
       {u"0:Stage"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int32_t> chosen;
    std::vector<SLWDisplayNameItem> names;
    EXPECT_EQ(MatchTaskDisplays(c.named, displays, &chosen, &names), c.matched);
    if (!c.matched) continue;
    EXPECT_EQ(chosen, c.chosen);
    std::vector<std::u16string> got;
    for (const SLWDisplayNameItem& n : names) {
      const std::string id = std::to_string(n.displayId) + ":";
      got.push_back(std::u16string(id.begin(), id.end()) + std::u16string(n.name));
    }
    EXPECT_EQ(got, c.names);
  }
}

TEST_F(MultiCalibTaskTest, ATaskThatAsksForNoExportOnlySavesTheSet) {
  ASSERT_NO_FATAL_FAILURE(AddAppDataSet());
  PlantTask("wall.lbx", 0x10000);
  StartSession({.flags = 0, .displays = {}, .origin = CLWSA_MultiCalib::kOriginTask});
  ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
  const std::vector<SLWUMA_BehaviourRequest> asked = Requests();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].category, 22);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
