// The colour step on the virtual rig through the real display output and camera agent: the
// session holds the rig's true correspondences (as a perfect geometry step would leave them),
// the step shows its levels on the output, the rig's camera sees them on the wall, and the
// two-level planes of the projector map are compared with the rig's noise-free captures at
// each display pixel's true camera position.
#include "core/steps/colour/estimate_color_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/records/option_records.h"
#include "core/steps/frame/display_levels.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

using step_testing::kWait;

class EstimateColorRigTest : public step_testing::RigStepFixture<CLWDS_SingleCalib> {
 protected:
  // The brightness step's level, the method and the true maps: projector-map plane 0 holds
  // each display pixel's camera position, camera-map planes 3 and 1 each camera pixel's display
  // position (both 0..1, valid 1); camera-map plane 0 the rig's black (the dark reference).
  enum class Method { kTwoLevel, kExternal, kMultiLevel };
  void SetSession(float level, Method method = Method::kTwoLevel) {
    const lwos::rig::RigGeometry& g = rig->geometry();
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    const lwos::rig::Intrinsics& prj = rig->model().projectors[kProjector].intrinsics;
    lw::SLWAutoBrightParam bright;
    bright.fFullPrjBrightness = level;
    lw::SLWMethDesc desc;
    desc.SetDefaults();
    if (method == Method::kExternal) {
      desc.tCorrColor = 2;
      desc.fExtCorrColor = 1;
    } else if (method == Method::kMultiLevel) {
      // The method values a session gives the multi-level model.
      desc.tCorrColor = 1;
      desc.tCorrAmb = 4;
      desc.qImgToB = 3;
      desc.brightDlt = 0.1f;
      desc.fCamColorCut = 2.0f;
      desc.fCamKell = 1.1f;
      desc.fPrjKell = 1.6f;
      desc.minCamCtrlDiff = 10;
    }
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &bright), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelMethod, &desc), 1);
    float* p = MapPlane(3, prj.width, prj.height, 3, 0);
    ASSERT_NE(p, nullptr);
    for (int32_t y = 0; y < prj.height; ++y) {
      for (int32_t x = 0; x < prj.width; ++x, p += 3) {
        cv::Vec3d point;
        cv::Point2d seen;
        const bool valid = g.ProjectorPixelToSurface(kProjector, {double(x), double(y)}, &point) &&
                           g.SurfaceToCamera(point, &seen);
        p[0] = valid ? static_cast<float>(seen.x / cam.width) : 0.0f;
        p[1] = valid ? static_cast<float>(seen.y / cam.height) : 0.0f;
        p[2] = valid ? 1.0f : 0.0f;
      }
    }
    for (int32_t plane : {3, 1}) {
      p = MapPlane(2, cam.width, cam.height, 4, plane);
      ASSERT_NE(p, nullptr);
      for (int32_t y = 0; y < cam.height; ++y) {
        for (int32_t x = 0; x < cam.width; ++x, p += 3) {
          const cv::Vec3d ray = g.camera().Ray({double(x), double(y)});
          double t = 0;
          cv::Vec3d normal;
          cv::Point2d lit;
          const bool valid =
              g.screen().Intersect(g.camera().position(), ray, 1e-6, &t, &normal) &&
              g.SurfaceToProjector(kProjector, g.camera().position() + t * ray, &lit);
          p[0] = valid ? static_cast<float>(lit.x / prj.width) : 0.0f;
          p[1] = valid ? static_cast<float>(lit.y / prj.height) : 0.0f;
          p[2] = valid ? 1.0f : 0.0f;
        }
      }
    }
    p = MapPlane(2, cam.width, cam.height, 4, 0);
    ASSERT_NE(p, nullptr);
    for (int32_t y = 0; y < cam.height; ++y) {
      for (int32_t x = 0; x < cam.width; ++x, p += 3) {
        for (int c = 0; c < 3; ++c) p[c] = static_cast<float>(Truth(x, y, c, 0));
      }
    }
  }
  float* MapPlane(int32_t slot, int32_t width, int32_t height, int32_t planes, int32_t plane) {
    return LayFloatSlotPlane(slot, width, height, planes, plane);
  }
  std::vector<float> ReadPlane(int32_t slot, int32_t plane) { return ReadSlotFloats(slot, plane); }
  // The rig's noise-free code (0..1) of channel c at a camera position, the projector showing
  // grey g (the other black), bilinear between the pixels around it.
  double Truth(double x, double y, int c, uint8_t g) const {
    const std::vector<cv::Vec3b> shown = {{0, 0, 0}, {g, g, g}};
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const auto at = [&](int px, int py) {
      return rig->renderer().PredictCode(shown, rig->Settings(), {px, py})[c] / 255.0;
    };
    return (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
           fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
  }
  // Runs the colour step to its end, which must be done. The output's completion keeps
  // triangles up to four times the default share of the map's size for the rest of the test:
  // on the quarter-size rig the camera reaches only about every second display pixel.
  void RunStep() {
    edgeRestore.Widen(4.0f);
    CLWAgent* step = StartStepMadeBy([&](CLWAgent** made, int* error) {
      return session->CreateEstimateColorAgent("PA_COLOR_SC", cameraSet->entityId,
                                               displaySet->entityId, sessionSet->entityId,
                                               withDialog ? GuiId() : -1, made, error);
    });
    const int32_t end = step != nullptr ? WaitForRigStepEnd(step) : -1;
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(end, AM_CHILD_DONE) << step->exitCode;
  }
  // Runs the step with level 0.6 and compares the planes with the rig's; prints the figures.
  void MeasureTwoLevel(const char* rigName, double rmsLimit, double maxLimit);

  bool withDialog = false;  // the step gets the session's GUI relay and opens its dialog

  // The completion's triangle size widened for the test and put back when the fixture is
  // destroyed, after its TearDown has stopped the step and the output: a step that outlives
  // its wait still reads the option.
  struct EdgeRestore {
    std::optional<float> edge;
    void Widen(float factor) {
      float& option = lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize;
      if (!edge) edge = option;
      option = factor * *edge;
    }
    ~EdgeRestore() {
      if (edge) lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize = *edge;
    }
  } edgeRestore;
};

struct Errors {
  double sum = 0, max = 0;
  size_t n = 0;
  void Add(double e) {
    sum += e * e;
    max = std::max(max, std::fabs(e));
    ++n;
  }
  double Rms() const { return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0; }
};

void EstimateColorRigTest::MeasureTwoLevel(const char* rigName, double rmsLimit, double maxLimit) {
  constexpr float kLevel = 0.6f;
  SetSession(kLevel);
  RunStep();
  if (HasFatalFailure()) return;
  const std::vector<float> black = ReadPlane(3, 1);
  const std::vector<float> bright = ReadPlane(3, 2);
  const std::vector<float> map = ReadPlane(3, 0);
  const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
  const lwos::rig::Intrinsics& prj = rig->model().projectors[kProjector].intrinsics;
  ASSERT_EQ(black.size(), static_cast<size_t>(prj.width) * prj.height * 3);
  ASSERT_EQ(bright.size(), black.size());
  const uint8_t grey = GreyByteOfLevel(kLevel);
  Errors blackError, brightError;
  for (int32_t i = 0; i < prj.width * prj.height; ++i) {
    const float* m = &map[static_cast<size_t>(i) * 3];
    if (!(m[2] > 0.5f)) continue;
    const double x = m[0] * cam.width, y = m[1] * cam.height;
    // Away from the camera image's edge and from the display's own edge, where the camera
    // pixels mix the lit and the unlit wall.
    if (x < 2 || y < 2 || x > cam.width - 3 || y > cam.height - 3) continue;
    const int32_t dx = i % prj.width, dy = i / prj.width;
    if (dx < 8 || dy < 8 || dx >= prj.width - 8 || dy >= prj.height - 8) continue;
    for (int c = 0; c < 3; ++c) {
      const double k = Truth(x, y, c, 0);
      blackError.Add(black[static_cast<size_t>(i) * 3 + c] - k);
      brightError.Add(bright[static_cast<size_t>(i) * 3 + c] - (Truth(x, y, c, grey) - k));
    }
  }
  ASSERT_GT(brightError.n, 1000u);
  std::printf(
      "two-level colour on the %s rig: black %.4f RMS %.4f max, level above black %.4f "
      "RMS %.4f max (full scale), %zu samples\n",
      rigName, blackError.Rms(), blackError.max, brightError.Rms(), brightError.max, brightError.n);
  EXPECT_LT(blackError.Rms(), rmsLimit);
  EXPECT_LT(blackError.max, maxLimit);
  EXPECT_LT(brightError.Rms(), rmsLimit);
  EXPECT_LT(brightError.max, maxLimit);
}

TEST_F(EstimateColorRigTest, TwoLevelPlanesMatchTheDefaultRigsCaptures) {
  MeasureTwoLevel("default", 0.02, 0.05);
}

TEST_F(EstimateColorRigTest, TheExternalMapCompletedByTheOutputMatchesWhiteLessBlack) {
  SetSession(0.6f, Method::kExternal);
  RunStep();
  if (HasFatalFailure()) return;
  const std::vector<float> external = ReadPlane(3, 0);
  const lwos::rig::RigGeometry& g = rig->geometry();
  const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
  const lwos::rig::Intrinsics& prj = rig->model().projectors[kProjector].intrinsics;
  ASSERT_EQ(external.size(), static_cast<size_t>(prj.width) * prj.height * 3);
  Errors error;
  int32_t unset = 0;
  for (int32_t y = 8; y < prj.height - 8; ++y) {
    for (int32_t x = 8; x < prj.width - 8; ++x) {
      cv::Vec3d point;
      cv::Point2d seen;
      if (!g.ProjectorPixelToSurface(kProjector, {double(x), double(y)}, &point) ||
          !g.SurfaceToCamera(point, &seen) || seen.x < 2 || seen.y < 2 || seen.x > cam.width - 3 ||
          seen.y > cam.height - 3) {
        continue;
      }
      const float* v = &external[(static_cast<size_t>(y) * prj.width + x) * 3];
      if (v[0] < 0.0f) ++unset;

      for (int c = 0; c < 3; ++c)
        error.Add(v[c] - (Truth(seen.x, seen.y, c, 255) - Truth(seen.x, seen.y, c, 0)));
    }
  }
  ASSERT_GT(error.n, 1000u);
  std::printf(
      "external colour on the default rig: white less black %.4f RMS %.4f max (full "
      "scale), %zu samples\n",
      error.Rms(), error.max, error.n);
  EXPECT_EQ(unset, 0) << "the output completed the display pixels no camera pixel reached";
  EXPECT_LT(error.Rms(), 0.02);
  EXPECT_LT(error.max, 0.05);
}

// The multi-level model on the rig: its levels shown on the output, both display-space planes
// completed by the output where no camera pixel reached (nothing left marked), the ambient
// factors within 0..1, and the level that reaches the common target lower where the projector
// is brighter (towards the image centre); pixels dimmer than the target keep levels above 1, as
// the model leaves them when the output completes the planes.
TEST_F(EstimateColorRigTest, TheMultiLevelModelFillsBothPlanesThroughTheOutput) {
  SetSession(0.6f, Method::kMultiLevel);
  RunStep();
  if (HasFatalFailure()) return;
  const std::vector<float> level = ReadPlane(3, 1);
  const std::vector<float> ambient = ReadPlane(3, 2);
  const lwos::rig::Intrinsics& prj = rig->model().projectors[kProjector].intrinsics;
  ASSERT_EQ(level.size(), static_cast<size_t>(prj.width) * prj.height * 3);
  ASSERT_EQ(ambient.size(), level.size());
  // Inside the part of the display the camera sees whole (its left edge lies on the wall's
  // overlap; the camera sees every display pixel there).
  int outside = 0, above = 0, samples = 0;
  for (int32_t y = 8; y < prj.height - 8; ++y) {
    for (int32_t x = 8; x < prj.width - 8; ++x) {
      const size_t i = (static_cast<size_t>(y) * prj.width + x) * 3;
      for (int c = 0; c < 3; ++c) {
        ++samples;
        if (!(level[i + c] >= 0.0f && ambient[i + c] >= 0.0f && ambient[i + c] <= 1.0f)) ++outside;
        if (level[i + c] > 1.0f) ++above;
      }
    }
  }
  const auto at = [&](int32_t x, int32_t y) {
    return level[(static_cast<size_t>(y) * prj.width + x) * 3];
  };
  const float centre = at(prj.width / 2, prj.height / 2), corner = at(12, 12);
  std::printf(
      "multi-level colour on the rig: level %.3f at the centre, %.3f near a corner; %d of %d "
      "levels above 1, %d values unset or out of range\n",
      centre, corner, above, samples, outside);
  EXPECT_EQ(outside, 0);
  EXPECT_GT(centre, 0.0f);
  EXPECT_LT(centre, corner) << "the brighter centre needs a lower level for the common target";
}

class EstimateColorHarderRigTest : public EstimateColorRigTest {
 protected:
  void SetUp() override {
    harder = true;
    EstimateColorRigTest::SetUp();
  }
};

TEST_F(EstimateColorHarderRigTest, TwoLevelPlanesMatchTheHarderRigsCaptures) {
  MeasureTwoLevel("harder", 0.04, 0.10);
}

// As the single calibration runs it: the step's dialog open while it measures (it shows the
// live camera image), and the camera showing each change one frame late, as the default rig's
// does, its frames coming through the real camera agent in bursts of one frame.
class EstimateColorSessionRigTest : public EstimateColorRigTest {
 protected:
  void SetUp() override {
    withDialog = true;
    lwos::rig::RigModel model = step_testing::SmallNoiseFreeRig();
    model.camera.latencyFrames = 1;
    SetUpRig(model);
  }
};

TEST_F(EstimateColorSessionRigTest, TheLevelsAreCapturedWithTheDialogOpenAndALateCamera) {
  MeasureTwoLevel("default (dialog open, latency 1)", 0.02, 0.05);
}

// An output that presents late, as one on a busy machine does: after each present its thread is
// held for three of the camera's pacing intervals (the test's hook runs on the output's thread),
// so that a level shown meanwhile goes out only then, while the camera goes on taking frames of
// the level before. The output is busy so when the step shows its first level (it presents its
// record's new parameters: no picture of the record yet). Each level's planes still come from
// frames of that level.
class EstimateColorLateOutputRigTest : public EstimateColorRigTest {
 protected:
  static constexpr uint32_t kLateMs = 1500;
  void TearDown() override {
    if (output != nullptr) output->presentHook = nullptr;
    EstimateColorRigTest::TearDown();
  }
};

TEST_F(EstimateColorLateOutputRigTest, ALevelTheOutputPresentsLateIsTakenFromFramesOfIt) {
  output->presentHook = [](CLWIA_DxDisplay*) { lwos::Sleep(kLateMs); };
  ASSERT_EQ(PrepareDisplayOutput(displaySet, session, kWait), 1);
  MeasureTwoLevel("default (the output presenting late)", 0.02, 0.05);
}

}  // namespace
}  // namespace LWRunTimeEnvironement
