// The geometry step's dot method end to end on the virtual rig: made through its creator under
// a session data set laid out as the single calibration lays it out, it shows its strips and
// dot patterns on the real display output (its rectangle, its presented frames reaching the
// rig's projector, its image jobs completing the maps), and the real camera agent delivers what
// the rig's camera sees. The dot grid, both maps and the result grid it leaves in the session
// are measured against the rig's truth, on the default and the harder rig, with and without the
// line hypothesis. The rig's camera has the default rig's frame of latency
// (rig_step_test_support.h): the camera agent's first frame after a pattern change can still
// show the pattern before, which the step must give back.
#include "core/steps/geometry/geometry_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/records/option_records.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "core/steps/frame/session_slots.h"
#include "core/steps/geometry/geometry_dots_test_support.h"
#include "core/steps/geometry/geometry_test_support.h"
#include "platform/os/threads.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::dots_testing::Distances;
using step_testing::kWait;

constexpr int32_t kSlotProjectorMap = 3;
constexpr int32_t kSlotDotGrid = 5;
constexpr double kPresentedShift = 0.0;
constexpr uint32_t kGeometryWait = 900000;  // ms; only reached when something is broken

struct DotRun {
  const char* name;
  bool harder;      // camera k1 -0.2 with noise, cylinder screen, the projector at 40% peak
  bool hypothesis;  // bWithLNSHyp: the fine line sweeps as well, merged into the dots
  double dotRms, dotMax, mapRms, mapMax, backRms;
};

void PrintTo(const DotRun& run, std::ostream* out) {
  *out << run.name;
}

class GeometryDotRigTest : public step_testing::RigStepFixture<CLWDS_SingleCalib>,
                           public ::testing::WithParamInterface<DotRun> {
 protected:
  // The step takes only frames exposed after its pattern was presented: the camera's frames as
  // they come.
  GeometryDotRigTest() { cameraPacing = 0.1f; }
  void SetUp() override {
    harder = GetParam().harder;
    RigStepFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    SetSession();
  }

  // The camera pixel position that sees display pixel (x, y) as the output presents it; false
  // where none does.
  bool Seen(double x, double y, cv::Point2d* camera) const {
    cv::Vec3d surface;
    return rig->geometry().ProjectorPixelToSurface(kProjector, {x + shift, y + shift}, &surface) &&
           rig->geometry().SurfaceToCamera(surface, camera);
  }
  // The display pixel position camera position (x, y) sees, as the output presents it; false
  // where it sees none.
  bool Lit(double x, double y, cv::Point2d* display) const {
    const lwos::rig::RigGeometry& g = rig->geometry();
    const cv::Vec3d ray = g.camera().Ray({x, y});
    double t = 0;
    cv::Vec3d normal;
    if (!g.screen().Intersect(g.camera().position(), ray, 1e-6, &t, &normal) ||
        !g.SurfaceToProjector(kProjector, g.camera().position() + t * ray, display)) {
      return false;
    }
    *display -= cv::Point2d(shift, shift);
    return true;
  }
  // The rig's noise-free code (0..1) of channel c at a camera pixel, the projector at grey g.
  double Code(int x, int y, int c, uint8_t g) const {
    return rig->renderer().PredictCode({{0, 0, 0}, {g, g, g}}, rig->Settings(), {x, y})[c] / 255.0;
  }

  // The session as the brightness and threshold steps leave it for the single calibration's
  // dot method: the level (the harder rig's dim projector at full level), the threshold at half
  // the pattern's signal where the display's centre is seen, the rig's black as the dark
  // reference in camera-map plane 0, the maps laid out as the session lays them out.
  void SetSession() {
    const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
    const lwos::rig::Intrinsics& prj = rig->model().projectors[kProjector].intrinsics;
    const float level = harder ? 1.0f : 0.8f;
    cv::Point2d centre;
    ASSERT_TRUE(Seen(prj.width / 2.0, prj.height / 2.0, &centre));
    const auto grey = static_cast<uint8_t>(std::lround(level * 255.0f));
    const cv::Point c(static_cast<int>(centre.x), static_cast<int>(centre.y));
    const auto threshold =
        static_cast<float>(0.5 * (Code(c.x, c.y, 1, grey) - Code(c.x, c.y, 1, 0)));
    lw::SLWAutoBrightParam bright;
    bright.fFullPrjBrightness = level;
    const lw::SLWThresholdCtrl ctrl = geometry_testing::MeasuredThreshold(threshold);
    lw::SLWMethDesc method;
    method.SetDefaults();
    method.tCorrGeom = 2;
    method.tCorrColor = 0;
    method.fExtCalib |= 5;
    lw::SLWGeometricCorrectionParam detail;
    detail.SetDefaults();
    detail.bWithLNSHyp = GetParam().hypothesis ? 1 : 0;
    const lw::SLWSessionProgress progress;
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelAutoBrightParam, &bright), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelThresholdCtrl, &ctrl), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelMethod, &method), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelLevelOfDetail, &detail), 1);
    ASSERT_EQ(sessionSet->WriteLocked(session, kChannelProgress, &progress), 1);
    ASSERT_NE(LayFloatSlotPlane(kSlotProjectorMap, prj.width, prj.height,
                                GetParam().hypothesis ? 5 : 3, 0),
              nullptr);
    float* dark = LayFloatSlotPlane(kSlotCameraMap, cam.width, cam.height, 4, 0);
    ASSERT_NE(dark, nullptr);
    for (int y = 0; y < cam.height; ++y)
      for (int x = 0; x < cam.width; ++x, dark += 3)
        for (int k = 0; k < 3; ++k) dark[k] = static_cast<float>(Code(x, y, k, 0));
  }

  // Runs the step to its end, which must be done. The output's completion keeps triangles up
  // to four times the default share of the map's size meanwhile: on the quarter-size rig the
  // camera reaches only about every second display pixel.
  void RunStep() {
    const float edge = lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize;
    lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize = 4.0f * edge;
    CLWAgent* step = StartStepMadeBy([&](CLWAgent** made, int* error) {
      return session->CreateEstimateGeomAgent("PA_GEOMETRICS_SC", cameraSet->entityId,
                                              displaySet->entityId, sessionSet->entityId, -1, 0,
                                              made, error);
    });
    // Some hundred frames at the camera agent's pace (about one a second between its bursts).
    const int32_t end = step != nullptr ? WaitForRigStepEnd(step, kGeometryWait) : -1;
    lw::GlobalGeometricCorrectionOptions.RelMaxTriangleEdgeSize = edge;
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(end, AM_CHILD_DONE) << step->exitCode;
  }

  // What the step left in the session against the truth: the dots wholly in view (their
  // disc's rim seen at every eighth of a turn, 6 px inside the camera's image), found and their
  // centres where the camera sees their centre pixel; the projector-to-camera map inside the
  // hull of the found dots; the camera-to-projector map where the camera sees the display well
  // inside that hull. The result and corner grids inside the camera's view of the display.
  struct Figures {
    Distances dots, map, back;
    int32_t inView = 0, found = 0;
    int64_t holes = 0;
  };
  void Measure(Figures* f);
  void CheckGrids();
  // Runs the step and measures what it left against the truth within the run's limits.
  void RunAndCheck();

  // The dot grid the step left in the session (its nodes' projector and camera positions
  // normalised); empty when there is none.
  std::vector<lw::SLWGridEntry> DotGrid(int32_t* width, int32_t* height) {
    SLWDataSetHold hold(sessionSet, true, session, kWait);
    lw::SLWImageDesc desc;
    lw::SLWImageBuffer* plane = nullptr;
    const int32_t first = 0;
    sessionSet->ReadLocked(session, ImageSlotChannelNumber(kSlotDotGrid, 2), &desc);
    sessionSet->WriteLocked(session, ImageSlotChannelNumber(kSlotDotGrid, 3), &first);
    sessionSet->ReadLocked(session, ImageSlotChannelNumber(kSlotDotGrid, 1), &plane);
    *width = desc.Width;
    *height = desc.Height;
    if (plane == nullptr || plane->data == nullptr || desc.tImage != lw::LW_PF_WARP_GRID ||
        plane->size < static_cast<size_t>(desc.Width) * desc.Height * sizeof(lw::SLWGridEntry)) {
      return {};
    }
    const auto* nodes = reinterpret_cast<const lw::SLWGridEntry*>(plane->data);
    return {nodes, nodes + static_cast<size_t>(desc.Width) * desc.Height};
  }

  // How far right and down of its pixel the output presents a content pixel (display pixels).
  double shift = 0.0;
};

void GeometryDotRigTest::Measure(Figures* f) {
  const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
  const lwos::rig::Intrinsics& prj = rig->model().projectors[kProjector].intrinsics;
  const int32_t cw = cam.width, ch = cam.height, pw = prj.width, ph = prj.height;
  int32_t gw = 0, gh = 0;
  const std::vector<lw::SLWGridEntry> grid = DotGrid(&gw, &gh);
  ASSERT_FALSE(grid.empty());
  std::vector<cv::Point2f> centres;
  for (int32_t i = 1; i < gh; ++i) {
    for (int32_t k = 1; k < gw; ++k) {
      const lw::SLWGridEntry& node = grid[static_cast<size_t>(i) * gw + k];
      const double x = node.Position.X * pw, y = node.Position.Y * ph;
      const bool detected = (node.fUse & lw::kDotFound) != 0;
      if (detected) centres.emplace_back(static_cast<float>(x), static_cast<float>(y));
      const double r = std::min(node.TangenteX.distance, node.TangenteY.distance) + 1.0;
      bool whole = true;
      for (int a = 0; a < 8 && whole; ++a) {
        cv::Point2d c;
        whole = Seen(x + r * std::cos(a * CV_PI / 4), y + r * std::sin(a * CV_PI / 4), &c) &&
                c.x >= 6 && c.y >= 6 && c.x < cw - 6 && c.y < ch - 6;
      }
      if (!whole) continue;
      ++f->inView;
      if (!detected) continue;
      ++f->found;
      cv::Point2d truth;
      ASSERT_TRUE(Seen(x, y, &truth));
      f->dots.Add(std::hypot(node.Texture.X * cw - truth.x, node.Texture.Y * ch - truth.y));
    }
  }
  ASSERT_GT(centres.size(), 3u);
  std::vector<cv::Point2f> hull;
  cv::convexHull(centres, hull);
  const std::vector<float> p2c = ReadSlotFloats(kSlotProjectorMap, 0);
  ASSERT_EQ(p2c.size(), static_cast<size_t>(pw) * ph * 3);
  for (int32_t y = 0; y < ph; y += 2) {
    for (int32_t x = 0; x < pw; x += 2) {
      cv::Point2d truth;
      if (cv::pointPolygonTest(hull, cv::Point2f(x, y), false) < 0 || !Seen(x, y, &truth)) continue;
      const float* v = &p2c[(static_cast<size_t>(y) * pw + x) * 3];
      if (v[2] > 0.5f)
        f->map.Add(std::hypot(v[0] * cw - truth.x, v[1] * ch - truth.y));
      else
        ++f->holes;
    }
  }
  // The splat gathers the display pixels whose camera position lies in [x, x + 1): the truth
  // of camera pixel x is the rig's at x + 0.5.
  const std::vector<float> c2p = ReadSlotFloats(kSlotCameraMap, 3);
  ASSERT_EQ(c2p.size(), static_cast<size_t>(cw) * ch * 3);
  for (int32_t y = 0; y < ch; ++y) {
    for (int32_t x = 0; x < cw; ++x) {
      cv::Point2d p;
      if (!Lit(x + 0.5, y + 0.5, &p) ||
          cv::pointPolygonTest(hull, cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)),
                               true) < 10) {
        continue;
      }
      const float* v = &c2p[(static_cast<size_t>(y) * cw + x) * 3];
      if (v[2] > 0.5f) f->back.Add(std::hypot(v[0] * pw - p.x, v[1] * ph - p.y));
    }
  }
}

void GeometryDotRigTest::CheckGrids() {
  const lwos::rig::Intrinsics& cam = rig->model().camera.intrinsics;
  const lwos::rig::Intrinsics& prj = rig->model().projectors[kProjector].intrinsics;
  lw::SLWWarpGrid result, corners;
  {
    SLWDataSetHold hold(sessionSet, false, session, kWait);
    ASSERT_EQ(sessionSet->ReadLocked(session, kChannelWarpGrid, &result), 1);
    ASSERT_EQ(sessionSet->ReadLocked(session, kChannelSecondWarpGrid, &corners), 1);
  }
  const auto inside = [&](double x, double y) {
    cv::Point2d p;
    return x >= 0 && y >= 0 && x < cam.width && y < cam.height && Lit(x, y, &p) && p.x > -1 &&
           p.y > -1 && p.x < prj.width && p.y < prj.height;
  };
  ASSERT_EQ(result.points.count, 4);
  for (int32_t i = 0; i < 4; ++i) {
    const lw::SLWVCVector& p = result.points.data[i].Position;  // centred, y up, 0..1
    EXPECT_TRUE(inside((p.X + 0.5) * cam.width, (0.5 - p.Y) * cam.height)) << "result " << i;
  }
  ASSERT_EQ(corners.points.count, 4);
  for (int32_t i = 0; i < 4; ++i) {
    const lw::SLWVCVector& p = corners.points.data[i].Position;  // camera pixels
    EXPECT_TRUE(inside(p.X, p.Y)) << "corner " << i;
  }
}

void GeometryDotRigTest::RunAndCheck() {
  const DotRun& run = GetParam();
  RunStep();
  if (HasFatalFailure()) return;
  // The step can only find what the display output presents: its accuracy is measured against
  // the presented positions (each content pixel at its own place, no shift) and against the
  // content's own pixels.
  Figures own, presented;
  Measure(&own);
  shift = kPresentedShift;
  Measure(&presented);
  if (HasFatalFailure()) return;
  for (const auto& [what, f] :
       {std::pair{"content pixels", &own}, {"presented pixels", &presented}}) {
    std::printf(
        "%s rig, against the %s: dots %d of %d in view found, centres %.3f camera px RMS, %.3f "
        "max; projector-to-camera map %.3f camera px RMS, %.3f max (%lld samples, %lld holes); "
        "camera-to-projector map %.3f projector px RMS, %.3f max (%lld pixels)\n",
        run.name, what, f->found, f->inView, f->dots.Rms(), f->dots.worst, f->map.Rms(),
        f->map.worst, static_cast<long long>(f->map.n), static_cast<long long>(f->holes),
        f->back.Rms(), f->back.worst, static_cast<long long>(f->back.n));
  }
  ASSERT_GT(presented.inView, 50);
  EXPECT_GE(presented.found, 0.98 * presented.inView);
  EXPECT_LE(presented.dots.Rms(), run.dotRms);
  EXPECT_LE(presented.dots.worst, run.dotMax);
  ASSERT_GT(presented.map.n, 1000);
  EXPECT_LE(presented.map.Rms(), run.mapRms);
  EXPECT_LE(presented.map.worst, run.mapMax);
  EXPECT_EQ(presented.holes, 0);
  ASSERT_GT(presented.back.n, 1000);
  EXPECT_LE(presented.back.Rms(), run.backRms);
  CheckGrids();
}

TEST_P(GeometryDotRigTest, DotsAndMapsMatchTheRigsTruth) {
  RunAndCheck();
}

INSTANTIATE_TEST_SUITE_P(
    Rigs, GeometryDotRigTest,
    ::testing::Values(DotRun{"default", false, false, 0.3, 1.0, 0.3, 1.0, 0.6},
                      DotRun{"default_with_lines", false, true, 0.3, 1.0, 0.3, 1.0, 0.6},
                      DotRun{"harder", true, false, 0.5, 1.5, 0.5, 2.0, 1.0},
                      DotRun{"harder_with_lines", true, true, 0.5, 1.5, 0.5, 2.0, 1.0}),
    [](const ::testing::TestParamInfo<DotRun>& info) { return std::string(info.param.name); });

// An output that presents late: after it presented every second picture of the step, its
// present hook holds its thread longer than the step takes to capture that picture's frames, so
// the next pattern reaches the output while it is held and shows only after the camera agent
// delivered one or two frames more (the camera's pacing here is 500 ms, three frames a pattern).
class GeometryDotLateOutputRigTest : public GeometryDotRigTest {
 protected:
  GeometryDotLateOutputRigTest() { cameraPacing = 1.0f; }
  static constexpr uint32_t kLateMs = 2700;
  static inline std::atomic<const CLWDS_DxDisplay*> lateSet{nullptr};
  static inline std::atomic<uint32_t> lastHeld{0};

  static void HoldAfterEverySecondPicture(CLWIA_DxDisplay*) {
    const CLWDS_DxDisplay* set = lateSet.load();
    const uint32_t taken = set != nullptr ? set->qPicturesTaken.load() : 0;
    if (taken % 2 == 1 && lastHeld.exchange(taken) != taken) lwos::Sleep(kLateMs);
  }
  void TearDown() override {
    if (output != nullptr) output->presentHook = nullptr;
    lateSet = nullptr;
    GeometryDotRigTest::TearDown();
  }
};

TEST_P(GeometryDotLateOutputRigTest, PatternsTheOutputPresentsLateAreTakenFromFramesOfThem) {
  lastHeld = 0;
  lateSet = dynamic_cast<const CLWDS_DxDisplay*>(displaySet);
  ASSERT_NE(lateSet.load(), nullptr);
  output->presentHook = &HoldAfterEverySecondPicture;
  RunAndCheck();
}

INSTANTIATE_TEST_SUITE_P(
    Rigs, GeometryDotLateOutputRigTest,
    ::testing::Values(DotRun{"default", false, false, 0.3, 1.0, 0.3, 1.0, 0.6}),
    [](const ::testing::TestParamInfo<DotRun>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace LWRunTimeEnvironement
