// The dot method on the virtual rig: the four dot patterns drawn by the pattern code, shown by
// the rig's first projector and taken by its camera, detected and validated, then the maps
// computed through a real display output's image jobs (message 32 on the test's X server), all
// measured against the rig's truth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>

#include <opencv2/imgproc.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/output/display/dx_display_requests.h"
#include "core/output/render/stand_in_device_test_support.h"
#include "core/steps/geometry/geometry_dot_compute.h"
#include "core/steps/geometry/geometry_dots.h"
#include "core/steps/geometry/geometry_dots_test_support.h"
#include "platform/rig/rig_test_support.h"

namespace LWRunTimeEnvironement {
namespace {

using lw::dots_testing::Distances;
using lw::dots_testing::Plane;

// The rig and the limits of what the dot method must reach on it.
struct RigCase {
  const char* name;
  bool harder;  // camera k1 -0.2 with noise, cylinder screen, second projector at 40% peak
  double dotRms, dotMax, mapRms, mapMax, backRms;
};

// The case by its name in the test list.
void PrintTo(const RigCase& c, std::ostream* out) {
  *out << c.name;
}

lwos::rig::RigModel MakeModel(bool harder) {
  lwos::rig::RigModel model = lwos::rig::DefaultRig();
  if (!harder) return model;
  model.camera.intrinsics.distortion[0] = -0.2;
  model.camera.readNoise = 1.0;
  model.camera.shotNoise = 0.5;
  model.screen.kind = lwos::rig::ScreenKind::kCylinder;
  model.screen.radius = 3000;
  model.screen.centre = {0, 0, 3000};
  for (auto& r : model.projectors[1].response) r.peak = 0.4;
  return model;
}

class DotRigTest : public output_testing::DxDisplayAgentTest,
                   public ::testing::WithParamInterface<RigCase> {
 protected:
  void SetUp() override {
    DxDisplayAgentTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    lw::SetDxOutputDeviceMaker(nullptr);  // the GL device on the output window
    output = MakeOutput(false);
    ASSERT_NE(output, nullptr);
    rig = lwos::rig::test::MakeRig(MakeModel(GetParam().harder));
    ASSERT_NE(rig, nullptr);
    const lwos::rig::ProjectorLookup& look = rig->geometry().lookups()[0];
    cv::convertMaps(look.mapXY, look.mapFrac, mapX, mapY, CV_32FC1);
    const float scale = static_cast<float>(1 << look.level);
    mapX *= scale;
    mapY *= scale;
    light = look.light;
    const auto& cam = rig->model().camera.intrinsics;
    const auto& prj = rig->model().projectors[0].intrinsics;
    lw::dots_testing::PrepareMeasure(&m, prj.width, prj.height, cam.width, cam.height,
                                     [this](double x, double y, cv::Point2d* p) {
                                       const int ix = static_cast<int>(x), iy = static_cast<int>(y);
                                       if (light.at<float>(iy, ix) <= 0.0f) return false;
                                       *p = {mapX.at<float>(iy, ix), mapY.at<float>(iy, ix)};
                                       return true;
                                     });
    dark = Take(cv::Mat());
    cv::Mat white(prj.height, prj.width, CV_8UC1, cv::Scalar(255));
    lit = Take(white);
  }
  // The camera's grey frame (0..1) while projector 0 shows pattern (8-bit; empty: black).
  cv::Mat Take(const cv::Mat& pattern) {
    std::vector<cv::Mat> frames(rig->projectorCount());
    if (!pattern.empty()) cv::cvtColor(pattern, frames[0], cv::COLOR_GRAY2BGRA);
    const cv::Mat bgr = lwos::rig::test::Capture(*rig, frames);
    cv::Mat grey, out;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(out, CV_32F, 1.0 / 255.0);
    return out;
  }
  // Where the camera sees projector pixel (x, y); false where it does not.
  bool Truth(double x, double y, cv::Point2d* camera) const {
    cv::Vec3d surface;
    return rig->geometry().ProjectorPixelToSurface(0, {x, y}, &surface) &&
           rig->geometry().SurfaceToCamera(surface, camera);
  }

  lw::SLWGeomMeasure m;
  std::shared_ptr<lwos::rig::VirtualRig> rig;
  cv::Mat mapX, mapY, light, dark, lit;
  CLWIA_DxDisplay* output = nullptr;
};

TEST_P(DotRigTest, DotsAndMapsMatchTheRigsTruth) {
  const RigCase& limits = GetParam();
  // The frame binarised at half of each pixel's signal above the dark frame.
  lw::dots_testing::TestServices services(&m, [this](const cv::Mat& pattern) {
    const cv::Mat frame = Take(pattern);
    cv::Mat relative = (frame - dark) / cv::max(lit - dark, 1e-3);
    relative.setTo(0.0f, lit - dark < 0.05);
    return relative;
  });
  services.renderer = [this](lw::SLWMapRenderRequest* job) {
    // A whole-frame job on the software renderer takes a while in debug and sanitizer builds.
    lw::SLWCompletion completion;
    if (completion.Create(nullptr) != 1) return 0;
    completion.timeout = 900000;
    completion.payload = job;
    const uint32_t start = lwos::GetTickCount();
    if (CLWAgent::PostMessage(output, kAgentMsgImageJob, reinterpret_cast<intptr_t>(&completion),
                              nullptr, completion.timeout) != 1) {
      return -9;
    }
    const int32_t r = completion.result;
    std::printf("image job %d: %d in %u ms\n", job->kind, r, lwos::GetTickCount() - start);
    return r;
  };
  int error = 0;
  ASSERT_EQ(services.RunPhase(&error), 0) << error;
  const int32_t pw = m.projectorWidth, ph = m.projectorHeight;
  // Dots wholly in view: their disc's rim seen by the camera at every eighth of a turn.
  Distances dots;
  int32_t inView = 0, found = 0;
  for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
      const lw::SLWGridEntry* node = lw::DotGridNode(&m.dotGrid, i, k);
      const double r = std::min(node->TangenteX.distance, node->TangenteY.distance) + 1.0;
      bool whole = true;
      for (int a = 0; a < 8 && whole; ++a) {
        cv::Point2d c;
        whole = Truth(node->Position.X + r * std::cos(a * CV_PI / 4),
                      node->Position.Y + r * std::sin(a * CV_PI / 4), &c) &&
                c.x >= 6 && c.y >= 6 && c.x < m.cameraWidth - 6 && c.y < m.cameraHeight - 6;
      }
      if (!whole) continue;
      ++inView;
      if ((node->fUse & lw::kDotFound) == 0) continue;
      ++found;
      cv::Point2d truth;
      ASSERT_TRUE(Truth(node->Position.X, node->Position.Y, &truth));
      dots.Add(std::hypot(node->Texture.X - truth.x, node->Texture.Y - truth.y));
    }
  }
  std::printf("%s rig, dots: %d of %d in view found, centres %.3f px RMS, %.3f max\n", limits.name,
              found, inView, dots.Rms(), dots.worst);
  ASSERT_GT(inView, 100);
  EXPECT_GE(found, 0.98 * inView);
  EXPECT_LE(dots.Rms(), limits.dotRms);
  EXPECT_LE(dots.worst, limits.dotMax);

  ASSERT_EQ(lw::ValidateDotGrid(&m, &services, &error), 1);
  ASSERT_EQ(lw::ComputeDotGeometry(&m, &services, &error), 1);
  // The projector-to-camera map inside the hull of the found dots.
  std::vector<cv::Point2f> centres;
  for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
      const lw::SLWGridEntry* node = lw::DotGridNode(&m.dotGrid, i, k);
      if ((node->fUse & lw::kDotFound) != 0) {
        centres.emplace_back(node->Position.X * pw, node->Position.Y * ph);
      }
    }
  }
  std::vector<cv::Point2f> hull;
  cv::convexHull(centres, hull);
  const cv::Mat p2c = Plane(&m.projectorToCamera, CV_32FC3);
  Distances map;
  int64_t holes = 0;
  for (int32_t y = 0; y < ph; y += 3) {
    for (int32_t x = 0; x < pw; x += 3) {
      if (cv::pointPolygonTest(hull, cv::Point2f(x, y), false) < 0) continue;
      const cv::Vec3f v = p2c.at<cv::Vec3f>(y, x);
      cv::Point2d truth;
      if (!Truth(x, y, &truth)) continue;
      if (!(v[2] > 0.5f)) {
        ++holes;
        continue;
      }
      map.Add(std::hypot(v[0] * m.cameraWidth - truth.x, v[1] * m.cameraHeight - truth.y));
    }
  }
  std::printf("projector-to-camera map: %.3f px RMS, %.3f max over %lld samples, %lld holes\n",
              map.Rms(), map.worst, static_cast<long long>(map.n), static_cast<long long>(holes));
  EXPECT_LE(map.Rms(), limits.mapRms);
  EXPECT_LE(map.worst, limits.mapMax);
  EXPECT_EQ(holes, 0);
  // The camera-to-projector map where the camera sees the projector well inside the hull. The
  // splat gathers the projector pixels whose camera position lies in [x, x + 1): the truth of
  // camera pixel x is the rig's at x + 0.5.
  const cv::Mat c2p = Plane(&m.cameraToProjector, CV_32FC3);
  Distances back;
  for (int32_t y = 0; y < m.cameraHeight - 1; y += 4) {
    for (int32_t x = 0; x < m.cameraWidth - 1; x += 4) {
      const cv::Rect quad(x, y, 2, 2);
      if (cv::countNonZero(light(quad) > 0.0f) < 4) continue;
      const cv::Point2f p(static_cast<float>(cv::mean(mapX(quad))[0]),
                          static_cast<float>(cv::mean(mapY(quad))[0]));
      if (cv::pointPolygonTest(hull, p, true) < 10) continue;
      const cv::Vec3f v = c2p.at<cv::Vec3f>(y, x);
      if (v[2] > 0.5f) back.Add(std::hypot(v[0] * pw - p.x, v[1] * ph - p.y));
    }
  }
  std::printf("camera-to-projector map: %.3f projector px RMS, %.3f max\n", back.Rms(), back.worst);
  EXPECT_LE(back.Rms(), limits.backRms);
  // The result grid lies inside the camera's view of the display.
  ASSERT_EQ(m.resultGrid.points.count, 4);
  for (int32_t i = 0; i < 4; ++i) {
    const lw::SLWVCVector& p = m.resultGrid.points.data[i].Position;
    const int cx = static_cast<int>((p.X + 0.5f) * m.cameraWidth);
    const int cy = static_cast<int>((0.5f - p.Y) * m.cameraHeight);
    ASSERT_TRUE(cx >= 0 && cy >= 0 && cx < m.cameraWidth && cy < m.cameraHeight);
    EXPECT_GT(light.at<float>(cy, cx), 0.0f) << i;
  }
  EXPECT_EQ(services.lastGrey, 0);
}

INSTANTIATE_TEST_SUITE_P(Rigs, DotRigTest,
                         ::testing::Values(RigCase{"default", false, 0.3, 1.0, 0.3, 1.0, 0.5},
                                           RigCase{"harder", true, 0.5, 1.5, 0.5, 2.0, 1.0}),
                         [](const ::testing::TestParamInfo<RigCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace LWRunTimeEnvironement
