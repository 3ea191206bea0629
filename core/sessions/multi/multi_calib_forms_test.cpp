// The forms of a display's result in the multi-projector session, on its real threads with
// stand-in steps and devices: the scaled form of both dot-grid methods takes its homography from
// the dot grid and keeps the mask-side map with the result, a scaled measurement keeps its scaled
// map, and the smoothing form smooths the displacement field it stores.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>

#include <cmath>
#include <map>
#include <vector>

#include "core/agents/data_set_hold.h"
#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/records/abstract_resources.h"
#include "core/imaging/records/calib_records.h"
#include "core/imaging/records/transfer_records.h"
#include "core/sessions/multi/multi_calib_session.h"
#include "core/sessions/multi/multi_calib_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using namespace session_testing;

class MultiCalibFormsTest : public MultiCalibTest {
 protected:
  void TearDown() override {
    if (levelChanged) SetLevelOfDetail(0);
    MultiCalibTest::TearDown();
  }
  // The front end's extra-hypothesis switch, which every run takes.
  void SetLevelOfDetail(int32_t extraHypothesis) {
    lw::SLWGeometricCorrectionParam param;
    int error = 0;
    ASSERT_EQ(runtime.frontend.GetGeometricCorrectionParam(&param, &error, kWait), 1) << error;
    param.bExtLoD0Hyp = extraHypothesis;
    ASSERT_EQ(runtime.frontend.SetGeometricCorrectionParam(param, &error, kWait), 1) << error;
    levelChanged = extraHypothesis != 0;
  }
  // What each display's stored record and kept result hold, by display id.
  struct Kept {
    int32_t geometry = -1;
    bool homography = false;
    double roughness = -1.0;  // mean step of the stored displacement between neighbouring cells
    double shift = 0.0;       // mean x of the stored displacement
  };
  std::map<int32_t, Kept> Results() {
    std::map<int32_t, Kept> kept;
    SLWDataSetHold hold(compounds, false, watcher, kWait);
    for (const lw::SLWCalibData* r = compounds->calibs.head; r != nullptr; r = r->next) {
      if ((r->MethDesc.fExtCalib & lw::kExtCalibDisplayCompound) != 0) continue;
      Kept& k = kept[r->PrjInfo.resID];
      k.geometry = r->MethDesc.tCorrGeom;
      k.homography = r->LoD0Plane.bFilled != 0;
      if (lw::SLWImage::GetPlane(&r->PrjBmp, 0) == nullptr) continue;
      const cv::Mat field = lw::PlaneMat(&r->PrjBmp, 0);
      double sum = 0.0, shift = 0.0;
      int count = 0;
      for (int y = 2; y < field.rows - 2; ++y) {
        for (int x = 2; x < field.cols - 3; ++x) {
          const cv::Vec3f a = field.at<cv::Vec3f>(y, x), b = field.at<cv::Vec3f>(y, x + 1);
          sum += std::fabs(a[0] * a[2] - b[0] * b[2]);
          shift += a[0] * a[2];
          ++count;
        }
      }
      k.roughness = count > 0 ? sum / count : -1.0;
      k.shift = count > 0 ? shift / count : 0.0;
    }
    return kept;
  }
  bool levelChanged = false;
};

// Method class 2 takes its homography from the two maps; classes 3 (0x4) and 4 (0x8000) from the
// dot grid, here seen 0.05 further right than the maps say (the stored displacement shows it),
// and from the display-side map when the grid's points are all out of use. Both dot-grid classes
// keep the mask-side map with the result; a scaled measurement also its scaled map.
TEST_F(MultiCalibFormsTest, BothDotGridMethodsTakeTheGridsHomographyAndKeepItsMap) {
  struct Row {
    const char* what;
    int32_t methodClass;
    uint32_t extCalib;
    bool usableGrid;
    double shift;    // the stored displacement's mean x
    uint32_t parts;  // of the result's scaled map (4) and mask-side map (8)
  };
  const Row kRows[] = {
      {"two maps", 2, 0, true, 0.0, 0},
      {"dot grid 0x4", 3, 0, true, -0.05, 8},
      {"dot grid 0x8000", 4, 0, true, -0.05, 8},
      {"dot grid 0x8000, grid out of use", 4, 0, false, 0.0, 8},
      {"dot grid 0x4, grid out of use", 3, 0, false, 0.0, 8},
      {"dot grid 0x8000, scaled measurement", 4, 0x8, true, -0.05, 12},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    // The first display's kept result, as the second display is measured (the post-process
    // lets the results go).
    int geometries = 0;
    uint32_t firstParts = 0;
    script.afterGeometry = [this, &row, &geometries, &firstParts] {
      if (++geometries == 2 && session->vTargets[0].result) {
        firstParts = session->vTargets[0].result->partBits;
      }
      // The geometry of a scaled measurement fills the scaled map (small, for a quick blend).
      if (session->bScaledMeasurement != 0) {
        WriteScaledMap(session->pOwnDs, session, 2 * kCameraW, 2 * kCameraH);
      }
      SLWDataSetHold hold(session->pOwnDs, true, frontend.get(), kWait);
      lw::SLWImageDesc desc;
      lw::SLWImageBuffer* plane = nullptr;
      const int32_t first = 0;
      session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(5, 2), &desc);
      session->pOwnDs->WriteLocked(frontend.get(), ImageSlotChannelNumber(5, 3), &first);
      session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(5, 1), &plane);
      if (plane == nullptr) return;
      for (int32_t r = 0; r < desc.Height; ++r) {
        auto* points = reinterpret_cast<lw::SLWGridEntry*>(plane->rows[r]);
        for (int32_t c = 0; c < desc.Width; ++c) {
          if (row.usableGrid) {
            points[c].Texture.X += 0.05f;
          } else {
            points[c].fUse = 0;
          }
        }
      }
    };
    SetOutcomes({});
    StartSession({.methodClass = row.methodClass, .extCalib = row.extCalib});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    const std::map<int32_t, Kept> kept = Results();
    ASSERT_EQ(kept.size(), 2u);
    for (const auto& [display, k] : kept) {
      SCOPED_TRACE(display);
      EXPECT_EQ(k.geometry, 2);
      EXPECT_TRUE(k.homography);
      EXPECT_NEAR(k.shift, row.shift, 0.005);
    }
    EXPECT_EQ(geometries, 2);
    EXPECT_EQ(firstParts & 12u, row.parts);
    RemoveSession();
    ClearRecords();
  }
}

// The smoothing form (the extra hypothesis, fExtCalib 0x4000, no dot grid): a projector map with
// a checkerboard of noise is stored with its displacement field smoothed; without 0x4000, or in
// the scaled form, it is stored as measured.
TEST_F(MultiCalibFormsTest, TheSmoothingFormSmoothsTheStoredDisplacementField) {
  ASSERT_NO_FATAL_FAILURE(SetLevelOfDetail(1));
  script.afterGeometry = [this] {
    SLWDataSetHold hold(session->pOwnDs, true, frontend.get(), kWait);
    lw::SLWImageDesc desc;
    lw::SLWImageBuffer* plane = nullptr;
    const int32_t first = 0;
    session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(3, 2), &desc);
    session->pOwnDs->WriteLocked(frontend.get(), ImageSlotChannelNumber(3, 3), &first);
    session->pOwnDs->ReadLocked(frontend.get(), ImageSlotChannelNumber(3, 1), &plane);
    if (plane == nullptr) return;
    for (int32_t y = 0; y < desc.Height; ++y) {
      auto* p = reinterpret_cast<float*>(plane->rows[y]);
      for (int32_t x = 0; x < desc.Width; ++x) p[3 * x] += (x + y) % 2 == 0 ? 0.002f : -0.002f;
    }
  };
  struct Row {
    const char* what;
    int32_t methodClass;
    uint32_t bits;
    bool smoothed;
  };
  const Row kRows[] = {
      {"smoothing form", 2, 0x4000, true},
      {"without 0x4000", 2, 0, false},
      {"scaled form", 4, 0x4000, false},
  };
  std::map<std::string, double> roughness;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    SetOutcomes({});
    StartSession({.methodClass = row.methodClass, .methodBits = row.bits});
    ASSERT_EQ(WaitForEnd(), kReportSchedulerEnded) << session->exitCode << " " << Visits();
    EXPECT_EQ(session->SmoothingForm(), row.smoothed);
    for (const auto& [display, k] : Results()) {
      SCOPED_TRACE(display);
      ASSERT_EQ(k.geometry, 2) << "the homography was found";
      ASSERT_GE(k.roughness, 0.0);
      // The noise steps by 0.004 between neighbours; smoothed, by a small part of that.
      if (row.smoothed) {
        EXPECT_LT(k.roughness, 0.0008);
      } else {
        EXPECT_GT(k.roughness, 0.003);
      }
    }
    RemoveSession();
    ClearRecords();
  }
}

}  // namespace
}  // namespace LWRunTimeEnvironement
