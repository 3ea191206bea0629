// The strip and line sweeps of the geometry step on their own, with a test bench in the step's
// place: the bench shows each pattern and takes the camera's frames of it one plane at a time
// (the camera of geometry_test_support.h), so that the sweeps run exactly as in the step, only
// without threads. Checked: the patterns, the strip each camera pixel holds after the coarse
// sweeps against the view's truth, the boundary rules of both methods, and the coordinates of
// the fine sweeps.
#include "core/steps/geometry/geometry_sweeps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include <opencv2/imgproc.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/steps/devices/auto_threshold_step.h"
#include "core/steps/geometry/geometry_test_support.h"
#include "platform/rig/rig_render.h"
#include "platform/rig/virtual_rig.h"

namespace lw {
namespace {

using LWRunTimeEnvironement::ThresholdWords;
using LWRunTimeEnvironement::geometry_testing::CameraValue;
using LWRunTimeEnvironement::geometry_testing::kBlack;
using LWRunTimeEnvironement::geometry_testing::MapScore;
using LWRunTimeEnvironement::geometry_testing::ProjectorPoint;
using LWRunTimeEnvironement::geometry_testing::RigSeenAt;
using LWRunTimeEnvironement::geometry_testing::ScoreCameraMap;
using LWRunTimeEnvironement::geometry_testing::SeenAt;

constexpr int32_t kCameraWidth = 96;
constexpr int32_t kCameraHeight = 64;

void Make(SLWImage* image, int32_t width, int32_t height, int32_t format, int32_t planes) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "bench", width, height, format, planes, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
}

class SweepBench : public IGeomStepServices {
 public:
  using Camera = std::function<float(const SLWImage* shown, int32_t x, int32_t y)>;

  SweepBench(int32_t method, int32_t lineWidth, int32_t projectorWidth = 256,
             int32_t projectorHeight = 128) {
    m.methDesc.SetDefaults();
    m.methDesc.tCorrGeom = method;
    m.geomParam.SetDefaults();
    m.thresholdCtrl.settings[3] = lineWidth;
    ThresholdWords::SetFloat(&m.thresholdCtrl, ThresholdWords::kThreshold, 0.3f);
    ThresholdWords::SetFloat(&m.thresholdCtrl, ThresholdWords::kMeasured, 0.3f);
    m.patternGrey = 0.8f;
    m.projectorWidth = projectorWidth;
    m.projectorHeight = projectorHeight;
    m.cameraWidth = kCameraWidth;
    m.cameraHeight = kCameraHeight;
    const size_t pixels = static_cast<size_t>(kCameraWidth) * kCameraHeight;
    m.accumulators.assign(pixels, {});
    m.stripIndexX.assign(pixels, {});
    m.stripIndexY.assign(pixels, {});
    Make(&m.pattern, projectorWidth, projectorHeight, LW_PF_GREY8, 1);
    Make(&m.patternLine, std::max(projectorWidth, projectorHeight), 1, LW_PF_GREY8, 1);
    Make(&m.capture, kCameraWidth, kCameraHeight, LW_PF_FLOAT_GREY, 3);
    Make(&m.binarised, kCameraWidth, kCameraHeight, LW_PF_FLOAT_GREY, 1);
    Make(&m.reference, kCameraWidth, kCameraHeight, LW_PF_FLOAT_GREY, 2);
    Make(&m.cameraToProjector, kCameraWidth, kCameraHeight, LW_PF_FLOAT_RGB, 1);
    SLWImage::FillPlaneValue(&m.reference, 0, kBlack);
  }

  int ShowPatternImage() override {
    ++shows;
    shown.CopyFrom(m.pattern);
    return 1;
  }
  int ShowGrey(int32_t) override { return 1; }
  int ShowProgressPicture() override { return 1; }
  int CaptureFrame(GeomCapture kind, int*) override {
    ++frames;
    SLWImageBuffer* plane = SLWImage::GetPlane(&m.capture, m.capturePlane);
    if (plane == nullptr) return -1;
    if (frame) {
      frame(shown, reinterpret_cast<float*>(plane->data));
    } else {
      for (int32_t y = 0; y < kCameraHeight; ++y) {
        auto* row = reinterpret_cast<float*>(plane->data + y * m.capture.desc.BytPerLn);
        for (int32_t x = 0; x < kCameraWidth; ++x) row[x] = camera(&shown, x, y);
      }
    }
    if (++m.capturePlane < m.capture.planes.count) return 0;
    return BinariseCapture(&m, kind) == 1 ? 1 : -1;
  }
  int ArmCameraSettle() override { return 1; }
  void StopCamera() override {}
  int RenderCalibMap(SLWMapRenderRequest*) override { return 1; }
  int RaiseProgress(int32_t) override { return 1; }
  int WriteEndStatus() override { return 1; }
  LWRunTimeEnvironement::CLWInterOb* SessionLink() override { return nullptr; }
  void AdvanceWorkflowStep() override {}

  // Runs a sweep until it finishes; its last result.
  int Run(int (*sweep)(SLWGeomMeasure*, IGeomStepServices*, GeomAxis, int*), GeomAxis axis) {
    int error = 0;
    for (int calls = 0; calls < 100000; ++calls) {
      const int done = sweep(&m, this, axis, &error);
      if (done != 0) return done;
    }
    return 0;
  }

  SLWGeomMeasure m;
  SLWImage shown;
  Camera camera = &CameraValue;
  // A whole frame at once (grey 0..1, rows of kCameraWidth), used instead of camera when set.
  std::function<void(const SLWImage& shown, float* grey)> frame;
  int shows = 0;
  int frames = 0;
};

// The strip holding a projector coordinate and its distance to the nearest strip edge (strip k
// covers columns start_k .. start_k+1 - 1, so its edges lie half a pixel before them).
struct TrueStrip {
  int32_t strip = 0;
  double edgeDistance = 0.0;
};

TrueStrip StripOf(const SLWArray<SLWStripEntry>& strips, GeomAxis axis, double at, int32_t length) {
  TrueStrip t;
  if (at < -0.5 || at >= length - 0.5) return t;
  for (int32_t k = 1; k < strips.count; ++k) {
    const double start = axis == GeomAxis::kX ? strips.data[k].x : strips.data[k].y;
    const double next = k + 1 < strips.count
                            ? (axis == GeomAxis::kX ? strips.data[k + 1].x : strips.data[k + 1].y)
                            : length;
    if (at >= start - 0.5 && at < next - 0.5) {
      t.strip = k;
      t.edgeDistance = std::min(at - (start - 0.5), (next - 0.5) - at);
    }
  }
  return t;
}

struct StripScore {
  int counted = 0;
  int right = 0;
  int offByTwo = 0;
};

using Truth = std::function<bool(int32_t x, int32_t y, ProjectorPoint* seen)>;

bool ViewTruth(int32_t x, int32_t y, ProjectorPoint* seen) {
  *seen = SeenAt(x, y);
  return true;
}

// Counts the camera pixels more than margin projector pixels from a strip edge.
StripScore ScoreStrips(const SweepBench& bench, GeomAxis axis, const Truth& truthOf = &ViewTruth,
                       double margin = 1.5) {
  const SLWGeomMeasure& m = bench.m;
  const bool y = axis == GeomAxis::kY;
  const auto& strips = y && m.methDesc.tCorrGeom == 2 ? m.stripsY : m.stripsX;
  const auto& index = y && m.methDesc.tCorrGeom == 2 ? m.stripIndexY : m.stripIndexX;
  StripScore score;
  for (int32_t i = 0; i < kCameraHeight; ++i) {
    for (int32_t j = 0; j < kCameraWidth; ++j) {
      // The pixels that see the projector over 1.5 px inside its edges (the other axis's
      // strips end there too).
      ProjectorPoint seen{};
      if (!truthOf(j, i, &seen) || seen.x < 1.0 || seen.y < 1.0 ||
          seen.x >= m.projectorWidth - 2.0 || seen.y >= m.projectorHeight - 2.0) {
        continue;
      }
      const double at = y ? seen.y : seen.x;
      const TrueStrip truth = StripOf(strips, axis, at, y ? m.projectorHeight : m.projectorWidth);
      if (truth.strip == 0 || truth.edgeDistance <= margin) continue;
      const SLWStripIndex& record = index[static_cast<size_t>(i) * kCameraWidth + j];
      const int32_t held = record.strip;
      ++score.counted;
      // A boundary pixel holds the later of the two strips that lit it: where a band reaches
      // beyond its strip, pixels near the edge are the earlier strip's.
      score.right += held == truth.strip || (record.boundary != 0 && held == truth.strip + 1);
      score.offByTwo += std::abs(held - truth.strip) >= 2 ? 1 : 0;
    }
  }
  return score;
}

TEST(CoarseStripSweep, EveryCameraPixelAwayFromAStripEdgeHoldsItsStrip) {
  struct Case {
    int32_t method;
    int32_t lineWidth;
    int32_t frames;  // per pattern
  };
  for (const Case c : {Case{2, 1, 3}, Case{2, 5, 3}, Case{1, 1, 3}, Case{1, 5, 1}}) {
    SCOPED_TRACE(testing::Message() << "method " << c.method << ", line width " << c.lineWidth
                                    << ", " << c.frames << " frames");
    SweepBench bench(c.method, c.lineWidth);
    Make(&bench.m.capture, kCameraWidth, kCameraHeight, LW_PF_FLOAT_GREY, c.frames);
    ASSERT_EQ(bench.Run(&CoarseStripSweep, GeomAxis::kX), 1);
    // 256 pixels: 16 strips of 16, each shown once and taken as that many frames.
    ASSERT_EQ(bench.m.stripsX.count, 17);
    EXPECT_EQ(bench.m.stripsX.data[2].x, 16.0f);
    EXPECT_EQ(bench.shows, 16);
    EXPECT_EQ(bench.frames, 16 * c.frames);
    const StripScore x = ScoreStrips(bench, GeomAxis::kX);
    EXPECT_GT(x.counted, 3000);
    EXPECT_GE(x.right, 0.995 * x.counted) << x.right << " of " << x.counted;
    EXPECT_EQ(x.offByTwo, 0);
    std::printf("X strips: %d of %d pixels\n", x.right, x.counted);
    if (c.method != 2) continue;
    ASSERT_EQ(bench.Run(&CoarseStripSweep, GeomAxis::kY), 1);
    // 128 rows have no divisor from 10 up near the root: 10 strips of 12, the first 8 of 13.
    ASSERT_EQ(bench.m.stripsY.count, 11);
    EXPECT_EQ(bench.m.stripsY.data[2].y, 13.0f);
    EXPECT_EQ(bench.m.stripsY.data[10].y, 8 * 13.0f + 12.0f);
    EXPECT_EQ(bench.m.stripsY.data[1].innerStart, 2.0f);
    EXPECT_EQ(bench.m.stripsY.data[1].innerEnd, 11.0f);
    const StripScore y = ScoreStrips(bench, GeomAxis::kY);
    EXPECT_GE(y.right, 0.995 * y.counted) << y.right << " of " << y.counted;
    EXPECT_EQ(y.offByTwo, 0);
    // The X records survive the Y sweep.
    EXPECT_EQ(ScoreStrips(bench, GeomAxis::kX).right, x.right);
  }
}

// One 256 x 128 projector throwing a 2000 x 1000 mm image onto a wall from 3 m, its middle seen
// by the bench's camera from 4.2 m with the rig's response, light fall-off and vignetting (harder:
// more vignetting, camera noise and lens distortion).
lwos::rig::RigModel BenchRig(bool harder) {
  lwos::rig::RigModel model;
  lwos::rig::ProjectorModel p;
  p.name = "projector";
  p.pose.position = {0, 0, 3000};
  p.intrinsics.width = 256;
  p.intrinsics.height = 128;
  p.intrinsics.fx = p.intrinsics.fy = 384;
  p.vignetting = harder ? 0.3 : 0.1;
  model.projectors.push_back(p);
  model.screen.width = 4000;
  model.screen.height = 3000;
  model.camera.pose.position = {100, 200, 4200};
  model.camera.intrinsics.width = kCameraWidth;
  model.camera.intrinsics.height = kCameraHeight;
  // About 1.8 projector pixels to a camera pixel; the camera sees the middle of the image.
  model.camera.intrinsics.fx = model.camera.intrinsics.fy = 300;
  if (harder) {
    model.camera.readNoise = model.camera.shotNoise = 1.5;
    model.camera.intrinsics.distortion = {-0.08, 0.01, 0, 0, 0};
  }
  return model;
}

// The bench's camera on a rig: frames rendered from the shown pattern, the dark reference of a
// black frame, thresholds of half the pattern's signal at the camera's centre.
class RigCamera {
 public:
  explicit RigCamera(bool harder) {
    std::string why;
    rig = lwos::rig::VirtualRig::Create(BenchRig(harder), &why);
    EXPECT_NE(rig, nullptr) << why;
    if (rig == nullptr) return;
    renderer = std::make_unique<lwos::rig::RigRenderer>(
        rig->model(), std::shared_ptr<const lwos::rig::RigGeometry>(rig, &rig->geometry()));
  }
  void Render(const SLWImage* shown, float* grey) {
    cv::Mat bgra(128, 256, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    if (shown != nullptr && shown->planes.count > 0) {
      cv::cvtColor(cv::Mat(128, 256, CV_8UC1, shown->planes[0]->data,
                           static_cast<size_t>(shown->desc.BytPerLn)),
                   bgra, cv::COLOR_GRAY2BGRA);
    }
    cv::Mat out;
    renderer->Render({bgra}, rig->Settings(), number++, &out);
    for (int32_t y = 0; y < kCameraHeight; ++y)
      for (int32_t x = 0; x < kCameraWidth; ++x)
        grey[y * kCameraWidth + x] = out.at<cv::Vec3b>(y, x)[1] / 255.0f;
  }
  void Attach(SweepBench* bench) {
    bench->frame = [this](const SLWImage& shown, float* grey) { Render(&shown, grey); };
    Render(nullptr, reinterpret_cast<float*>(bench->m.reference.planes[0]->data));
    const cv::Point centre(kCameraWidth / 2, kCameraHeight / 2);
    const double lit = rig->renderer().PredictCode({{204, 204, 204}}, rig->Settings(), centre)[1];
    const double dark = rig->renderer().PredictCode({{0, 0, 0}}, rig->Settings(), centre)[1];
    const auto threshold = static_cast<float>(0.5 * (lit - dark) / 255.0);
    ThresholdWords::SetFloat(&bench->m.thresholdCtrl, ThresholdWords::kMeasured, threshold);
    ThresholdWords::SetFloat(&bench->m.thresholdCtrl, ThresholdWords::kThreshold, threshold);
  }
  Truth TruthOf() const {
    return [this](int32_t x, int32_t y, ProjectorPoint* seen) {
      return RigSeenAt(rig->geometry(), x, y, seen);
    };
  }

  std::shared_ptr<lwos::rig::VirtualRig> rig;
  std::unique_ptr<lwos::rig::RigRenderer> renderer;
  uint64_t number = 0;
};

TEST(CoarseStripSweep, OnTheRigEveryCameraPixelAwayFromAStripEdgeHoldsItsStrip) {
  for (const bool harder : {false, true}) {
    SCOPED_TRACE(harder ? "harder rig" : "default rig");
    RigCamera camera(harder);
    ASSERT_NE(camera.rig, nullptr);
    SweepBench bench(2, 5);
    camera.Attach(&bench);
    ASSERT_EQ(bench.Run(&CoarseStripSweep, GeomAxis::kX), 1);
    ASSERT_EQ(bench.Run(&CoarseStripSweep, GeomAxis::kY), 1);
    for (const GeomAxis axis : {GeomAxis::kX, GeomAxis::kY}) {
      // 1.5 camera pixels from an edge.
      const StripScore s = ScoreStrips(bench, axis, camera.TruthOf(), 1.5 * 1.8);
      std::printf("%s rig, %s strips: %d of %d camera pixels, %d off by two\n",
                  harder ? "harder" : "default", axis == GeomAxis::kX ? "X" : "Y", s.right,
                  s.counted, s.offByTwo);
      EXPECT_GT(s.counted, 3000);
      EXPECT_GE(s.right, 0.995 * s.counted);
      EXPECT_EQ(s.offByTwo, 0);
    }
  }
}

TEST(FineLineSweep, OnTheRigBothMethodsFindTheProjectorCoordinates) {
  for (const bool harder : {false, true}) {
    for (const int32_t method : {1, 2}) {
      SCOPED_TRACE(testing::Message()
                   << (harder ? "harder" : "default") << " rig, method " << method);
      RigCamera camera(harder);
      ASSERT_NE(camera.rig, nullptr);
      SweepBench bench(method, 5);
      camera.Attach(&bench);
      // The line method sweeps X coarse and fine, then Y; the dot method both coarse first.
      for (int32_t k = 0; k < 4; ++k) {
        const bool coarse = method == 1 ? k % 2 == 0 : k < 2;
        const GeomAxis axis = method == 1 ? (k < 2 ? GeomAxis::kX : GeomAxis::kY)
                                          : (k % 2 == 0 ? GeomAxis::kX : GeomAxis::kY);
        ASSERT_EQ(bench.Run(coarse ? &CoarseStripSweep : &FineLineSweep, axis), 1);
      }
      ComputeCameraToProjector(&bench.m);
      const auto* map = reinterpret_cast<const float*>(bench.m.cameraToProjector.planes[0]->data);
      const MapScore s =
          ScoreCameraMap(map, kCameraWidth, kCameraHeight, 256, 128, false, camera.TruthOf());
      std::printf("%s rig, method %d: projector coordinates %.3f px RMS, %.3f max over %d\n",
                  harder ? "harder" : "default", method, s.rms, s.worst, s.counted);
      EXPECT_GT(s.counted, 3000);
      EXPECT_LE(s.missing, s.counted / 200);
      EXPECT_LT(s.rms, harder ? 1.0 : 0.5);
    }
  }
}

TEST(CoarseStripSweep, TheCameraMaskKeepsItsPixelsDark) {
  SweepBench bench(1, 5);
  // The left half of the camera image is masked out.
  auto* mask = reinterpret_cast<float*>(bench.m.reference.planes[1]->data);
  for (int32_t i = 0; i < kCameraHeight; ++i)
    for (int32_t j = 0; j < kCameraWidth; ++j) mask[i * kCameraWidth + j] = j < 48 ? 0.0f : 1.0f;
  bench.m.bSecondReference = 1;
  ASSERT_EQ(bench.Run(&CoarseStripSweep, GeomAxis::kX), 1);
  int left = 0, right = 0;
  for (int32_t i = 0; i < kCameraHeight; ++i) {
    for (int32_t j = 0; j < kCameraWidth; ++j) {
      const bool held = bench.m.stripIndexX[static_cast<size_t>(i) * kCameraWidth + j].strip != 0;
      (j < 48 ? left : right) += held ? 1 : 0;
    }
  }
  EXPECT_EQ(left, 0);
  EXPECT_GT(right, 1500);
}

TEST(CoarseStripSweep, APixelLitByTwoStripsFollowsTheMethodsBoundaryRule) {
  // Camera pixel (0, 0) sees two projector columns; every other pixel stays dark.
  struct Case {
    int32_t method;
    int32_t columnA, columnB;  // strips of 16 columns: 5 and 17 are strips 1 and 2
    int32_t strip, boundary;
  };
  const Case cases[] = {
      {2, 5, 17, 2, 1},                    // neighbours: the later one with the boundary flag
      {2, 5, 53, 1, 0},                    // strips 1 and 4: the first is kept
      {1, 5, 17, 2, 1}, {1, 5, 53, 4, 1},  // the line method takes every later strip
      {2, 5, 5, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.method << ": " << c.columnA << ", " << c.columnB);
    SweepBench bench(c.method, 1);
    bench.m.geomParam.bExtAreaDetection = 0;  // the smoothing would drown a single pixel
    bench.camera = [&](const SLWImage* shown, int32_t x, int32_t y) {
      if (x != 0 || y != 0) return kBlack;
      const SLWImageBuffer* p = shown->planes[0];
      return kBlack + 0.8f * std::max(p->data[c.columnA], p->data[c.columnB]) / 255.0f;
    };
    ASSERT_EQ(bench.Run(&CoarseStripSweep, GeomAxis::kX), 1);
    EXPECT_EQ(bench.m.stripIndexX[0].strip, c.strip);
    EXPECT_EQ(bench.m.stripIndexX[0].boundary, c.boundary);
    EXPECT_EQ(bench.m.stripIndexX[1].strip, 0);
  }
}

// The lit projector columns of the pattern's first row (or rows of its first column).
std::vector<int32_t> Lit(const SLWGeomMeasure& m, GeomAxis axis) {
  std::vector<int32_t> lit;
  const SLWImageBuffer* p = m.pattern.planes[0];
  const int32_t n = axis == GeomAxis::kX ? m.projectorWidth : m.projectorHeight;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t v = axis == GeomAxis::kX ? p->data[i] : p->data[i * m.pattern.desc.BytPerLn];
    if (v != 0) lit.push_back(i);
  }
  return lit;
}

TEST(GeometryPatterns, BandsAndCombsReachHalfTheLineWidthAroundTheirPositions) {
  SweepBench bench(2, 5);  // reach 2
  SLWGeomMeasure& m = bench.m;
  ASSERT_EQ(BuildBandPattern(&m, GeomAxis::kX, 16.0, 16.0), 1);
  std::vector<int32_t> lit = Lit(m, GeomAxis::kX);
  ASSERT_EQ(lit.size(), 20u);
  EXPECT_EQ(lit.front(), 14);
  EXPECT_EQ(lit.back(), 33);
  EXPECT_EQ(m.pattern.planes[0]->data[m.pattern.desc.BytPerLn * 100 + 20], 204) << "every row";
  ASSERT_EQ(BuildBandPattern(&m, GeomAxis::kY, 0.0, 13.0), 1);
  lit = Lit(m, GeomAxis::kY);
  EXPECT_EQ(lit, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));

  // The Y list of 128 rows: 8 strips of 13, then 2 of 12.
  ASSERT_EQ(bench.Run(&CoarseStripSweep, GeomAxis::kY), 1);
  // Offset 12 lies on the next strip's start for the 12-row strips but the last.
  ASSERT_EQ(BuildCombPattern(&m, GeomAxis::kY, 12.0), 1);
  lit = Lit(m, GeomAxis::kY);
  std::vector<int32_t> expected;
  for (int32_t k = 0; k < 8; ++k)
    for (int32_t r = 13 * k + 10; r <= 13 * k + 14; ++r) expected.push_back(r);
  for (int32_t r = 104 + 12 + 10; r < 128; ++r) expected.push_back(r);  // the last strip's line
  EXPECT_EQ(lit, expected);
  // A negative offset draws only the first strip's line.
  ASSERT_EQ(BuildCombPattern(&m, GeomAxis::kY, -1.0), 1);
  EXPECT_EQ(Lit(m, GeomAxis::kY), (std::vector<int32_t>{0, 1}));

  // The display-area factor map scales every pattern.
  Make(&m.areaMask, m.projectorWidth, m.projectorHeight, LW_PF_FLOAT_GREY, 1);
  SLWImage::FillPlaneValue(&m.areaMask, 0, 0.5f);
  ASSERT_EQ(BuildBandPattern(&m, GeomAxis::kX, 0.0, 16.0), 1);
  EXPECT_EQ(m.pattern.planes[0]->data[m.pattern.desc.BytPerLn * 7 + 3], 102);
}

TEST(FineLineSweep, TheLinesGiveEveryCameraPixelItsProjectorCoordinate) {
  for (const int32_t method : {1, 2}) {
    SCOPED_TRACE(method);
    SweepBench bench(method, 5);
    const auto coarse = &CoarseStripSweep;
    const auto fine = &FineLineSweep;
    if (method == 1) {
      ASSERT_EQ(bench.Run(coarse, GeomAxis::kX), 1);
      ASSERT_EQ(bench.Run(fine, GeomAxis::kX), 1);
      ASSERT_EQ(bench.Run(coarse, GeomAxis::kY), 1);
      ASSERT_EQ(bench.Run(fine, GeomAxis::kY), 1);
    } else {
      ASSERT_EQ(bench.Run(coarse, GeomAxis::kX), 1);
      ASSERT_EQ(bench.Run(coarse, GeomAxis::kY), 1);
      const int before = bench.shows;
      ASSERT_EQ(bench.Run(fine, GeomAxis::kX), 1);
      // Offsets -2 .. 16 + 2 - 1 over the pitch of 16.
      EXPECT_EQ(bench.shows - before, 20);
      ASSERT_EQ(bench.Run(fine, GeomAxis::kY), 1);
    }
    ComputeCameraToProjector(&bench.m);
    const auto* map = reinterpret_cast<const float*>(bench.m.cameraToProjector.planes[0]->data);
    const MapScore s =
        ScoreCameraMap(map, kCameraWidth, kCameraHeight, bench.m.projectorWidth,
                       bench.m.projectorHeight, false, [](int32_t j, int32_t i, ProjectorPoint* p) {
                         *p = SeenAt(j, i);
                         return true;
                       });
    EXPECT_GT(s.counted, 3000);
    EXPECT_EQ(s.missing, 0);
    EXPECT_LT(s.rms, 0.5);
    EXPECT_LT(s.worst, 1.0);
    std::printf("method %d: projector coordinates %.3f px RMS, %.3f max over %d pixels\n", method,
                s.rms, s.worst, s.counted);
  }
}

TEST(FineLineSweep, APixelOnAStripEdgeTheNextBandLeftUnlitTakesTheLinesOfBothStrips) {
  // Strips of 16 columns, lines reaching 2 columns: camera pixel (0, 0) sees column a, its
  // neighbour (1, 0) column b; the strip records are planted as the coarse sweep would have left
  // them, the rest of the camera stays dark and unnumbered.
  struct Case {
    int32_t a, stripA, boundaryA;
    int32_t b, stripB, boundaryB;
  };
  const Case cases[] = {
      {15, 1, 0, 16, 2, 1},  // band 2 missed (0, 0): strip 2's first lines are still its own
      {16, 2, 0, 15, 1, 0},  // band 1 missed (0, 0): strip 1's last lines are still its own
      {15, 1, 0, 17, 2, 0}, {8, 1, 0, 9, 1, 0},  // inside a strip
      {16, 2, 1, 15, 1, 0},                      // a boundary pixel keeps the boundary rule
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.a << " in " << c.stripA << ", " << c.b << " in " << c.stripB);
    SweepBench bench(2, 5);
    bench.m.geomParam.bExtAreaDetection = 0;  // the smoothing would drown a single pixel
    bench.m.geomParam.bExtLineDetection = 0;
    ASSERT_EQ(bench.Run(&CoarseStripSweep, GeomAxis::kX), 1);
    ASSERT_EQ(bench.m.stripsX.count, 17);
    std::fill(bench.m.stripIndexX.begin(), bench.m.stripIndexX.end(), SLWStripIndex{});
    bench.m.stripIndexX[0] = {c.stripA, c.boundaryA};
    bench.m.stripIndexX[1] = {c.stripB, c.boundaryB};
    bench.camera = [&](const SLWImage* shown, int32_t x, int32_t y) {
      if (y != 0 || x > 1) return kBlack;
      return kBlack + 0.8f * shown->planes[0]->data[x == 0 ? c.a : c.b] / 255.0f;
    };
    ASSERT_EQ(bench.Run(&FineLineSweep, GeomAxis::kX), 1);
    for (const auto& [pixel, column] : {std::pair{0, c.a}, {1, c.b}}) {
      const SLWGeomAccumulator& acc = bench.m.accumulators[pixel];
      ASSERT_EQ(acc.weightX, 5.0f) << pixel;
      EXPECT_NEAR(acc.sumX / acc.weightX, column, 1e-4) << pixel;
    }
  }
}

TEST(LineSweepMaps, ThePixelsOfOneAxisOnlyStayInvalidAndTheSplatCountsItsCameraPixels) {
  SweepBench bench(1, 5, 4, 2);
  SLWGeomMeasure& m = bench.m;
  Make(&m.projectorToCamera, 4, 2, LW_PF_FLOAT_RGB, 1);
  // Pixels 0 and 1 of row 0 see projector pixel (1, 0); pixel 2 was measured in X only.
  for (int32_t j : {0, 1}) m.accumulators[j] = {0.0f, 0.2f, 2.6f, 1.0f, 2.0f};
  m.accumulators[2] = {0.0f, 0.0f, 3.0f, 0.0f, 1.0f};
  ComputeCameraToProjector(&m);
  const auto* c2p = reinterpret_cast<const float*>(m.cameraToProjector.planes[0]->data);
  EXPECT_FLOAT_EQ(c2p[0], 1.3f);
  EXPECT_FLOAT_EQ(c2p[1], 0.2f);
  EXPECT_EQ(c2p[2], 1.0f);
  EXPECT_EQ(c2p[8], 0.0f) << "one axis only";
  SplatProjectorToCamera(&m);
  EXPECT_FLOAT_EQ(c2p[0], 1.3f / 4);
  EXPECT_FLOAT_EQ(c2p[1], 0.2f / 2);
  const auto* p2c = reinterpret_cast<const float*>(m.projectorToCamera.planes[0]->data);
  EXPECT_FLOAT_EQ(p2c[3], 0.5f / kCameraWidth);  // the mean of camera columns 0 and 1
  EXPECT_FLOAT_EQ(p2c[4], 0.0f);
  EXPECT_EQ(p2c[5], 1.0f);
  EXPECT_EQ(p2c[2], 0.0f) << "nothing seen";
}

}  // namespace
}  // namespace lw
