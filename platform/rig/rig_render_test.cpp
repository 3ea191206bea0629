// The rig's camera frames against its own model: a checkerboard found with OpenCV where the
// rig's projection of those projector pixels says, flat greys as the responses predict, light
// adding up in the overlap, the black level and ambient light, shadows on a mesh, repeatable
// noise, latency and exposure, a projector moved to another pose.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/rig/rig_test_support.h"

namespace lwos::rig {
namespace {

using test::Capture;
using test::Checkerboard;
using test::Flat;
using test::MakeRig;

// RMS distance, in camera pixels, between the checkerboard corners OpenCV finds and the rig's
// projection of the corners' projector pixels.
double CheckerboardRms(VirtualRig& rig, size_t projector) {
  const int side = 120;
  const ProjectorModel& p = rig.model().projectors[projector];
  std::vector<cv::Mat> frames(rig.projectorCount());
  frames[projector] = Checkerboard(p, side);
  const cv::Mat frame = Capture(rig, frames);
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  const cv::Size pattern(p.intrinsics.width / side - 3, p.intrinsics.height / side - 3);
  std::vector<cv::Point2f> found;
  // The coarse search on a smoothed copy (sensor noise in the dark makes it crawl), the
  // sub-pixel step on the frame itself.
  cv::Mat smooth;
  cv::GaussianBlur(grey, smooth, {5, 5}, 0);
  if (!cv::findChessboardCorners(
          smooth, pattern, found,
          cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE | cv::CALIB_CB_FAST_CHECK)) {
    return INFINITY;
  }
  cv::cornerSubPix(grey, found, {7, 7}, {-1, -1},
                   {cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 100, 1e-4});
  double sum = 0;
  for (const cv::Point2f& f : found) {
    // The nearest expected corner: OpenCV may list them in either direction.
    double best = INFINITY;
    for (int j = 2; j < pattern.height + 2; ++j) {
      for (int k = 2; k < pattern.width + 2; ++k) {
        cv::Vec3d surface;
        cv::Point2d at;
        if (!rig.geometry().ProjectorPixelToSurface(projector, {k * side - 0.5, j * side - 0.5},
                                                    &surface) ||
            !rig.geometry().SurfaceToCamera(surface, &at)) {
          continue;
        }
        best = std::min(best, std::hypot(at.x - f.x, at.y - f.y));
      }
    }
    sum += best * best;
  }
  return std::sqrt(sum / static_cast<double>(found.size()));
}

TEST(RigFrames, CheckerboardCornersLieWhereTheRigProjectsThem) {
  RigModel plain = DefaultRig();
  plain.camera.readNoise = plain.camera.shotNoise = 0;
  std::shared_ptr<VirtualRig> rig = MakeRig(plain);
  ASSERT_NE(rig, nullptr);
  for (size_t p = 0; p < 2; ++p) {
    const double rms = CheckerboardRms(*rig, p);
    std::printf("checkerboard of projector %zu, no noise or distortion: %.4f px RMS\n", p + 1, rms);
    EXPECT_LT(rms, 0.1) << "projector " << p + 1;
  }

  RigModel rough = DefaultRig();
  rough.camera.intrinsics.distortion = {-0.12, 0.03, 0.001, -0.0008, 0.0};
  rough.projectors[0].intrinsics.distortion = {0.05, -0.01, 0, 0, 0};
  rough.projectors[0].intrinsics.shiftY = 0.2;
  rough.projectors[0].pose.target = {-850, 200, 0};
  rough.camera.readNoise = 1.0;
  rough.camera.shotNoise = 2.0;
  rig = MakeRig(rough);
  ASSERT_NE(rig, nullptr);
  const double rms = CheckerboardRms(*rig, 0);
  std::printf("checkerboard with distortion, lens shift and noise: %.4f px RMS\n", rms);
  EXPECT_LT(rms, 0.3);
}

TEST(RigFrames, AMovedProjectorIsSeenFromItsNewPose) {
  RigModel plain = DefaultRig();
  plain.camera.readNoise = plain.camera.shotNoise = 0;
  std::shared_ptr<VirtualRig> rig = MakeRig(plain);
  ASSERT_NE(rig, nullptr);
  const RigGeometry& before = rig->geometry();
  const cv::Point2d centre(960, 540);
  cv::Vec3d was, is;
  ASSERT_TRUE(before.ProjectorPixelToSurface(0, centre, &was));
  Pose moved = plain.projectors[0].pose;
  moved.position += cv::Vec3d(-300, 250, 200);
  moved.target += cv::Vec3d(150, -100, 0);
  std::string fault;
  ASSERT_TRUE(rig->MoveProjector(0, moved, &fault)) << fault;
  ASSERT_TRUE(rig->geometry().ProjectorPixelToSurface(0, centre, &is));
  EXPECT_GT(cv::norm(is - was), 100.0) << "the centre pixel lands elsewhere";
  cv::Vec3d still;
  ASSERT_TRUE(before.ProjectorPixelToSurface(0, centre, &still)) << "the former geometry stays";
  EXPECT_EQ(cv::norm(still - was), 0.0);
  EXPECT_EQ(rig->model().projectors[0].pose.position, moved.position);
  const double rms = CheckerboardRms(*rig, 0);
  std::printf("checkerboard of the moved projector: %.4f px RMS\n", rms);
  EXPECT_LT(rms, 0.1);

  // Turned away from the screen, or a projector the rig does not have: refused, nothing moves.
  Pose away = moved;
  away.target = moved.position + (moved.position - moved.target);
  EXPECT_FALSE(rig->MoveProjector(0, away, &fault));
  EXPECT_FALSE(fault.empty());
  EXPECT_FALSE(rig->MoveProjector(2, moved, &fault));
  EXPECT_EQ(rig->model().projectors[0].pose.target, moved.target);
  EXPECT_LT(CheckerboardRms(*rig, 0), 0.1);
}

// Camera pixels on a coarse grid where exactly the given projectors reach.
std::vector<cv::Point> PixelsReachedBy(const VirtualRig& rig, std::vector<bool> wanted) {
  std::vector<cv::Point> pixels;
  const auto& lookups = rig.geometry().lookups();
  const cv::Mat& first = lookups[0].light;
  for (int y = 3; y < first.rows - 3; y += 23) {
    for (int x = 3; x < first.cols - 3; x += 23) {
      bool match = true;
      for (size_t p = 0; p < lookups.size(); ++p) {
        // Away from the edge of the reach, where a neighbour's sample would differ.
        bool reached = true;
        for (int d = -2; d <= 2; ++d) {
          reached = reached && lookups[p].light.at<float>(y + d, x + d) > 0 &&
                    lookups[p].light.at<float>(y - d, x + d) > 0;
        }
        const bool none = lookups[p].light.at<float>(y, x) == 0;
        match = match && (wanted[p] ? reached : none);
      }
      if (match) pixels.push_back({x, y});
    }
  }
  return pixels;
}

// Largest difference between the frame and the prediction over the pixels.
double WorstDeviation(const VirtualRig& rig, const cv::Mat& frame,
                      const std::vector<cv::Vec3b>& flat, const CameraSettings& settings,
                      const std::vector<cv::Point>& pixels) {
  double worst = 0;
  for (const cv::Point& at : pixels) {
    const cv::Vec3d want = rig.renderer().PredictCode(flat, settings, at);
    const cv::Vec3b got = frame.at<cv::Vec3b>(at);
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(got[c] - want[c]));
  }
  return worst;
}

TEST(RigFrames, FlatLevelsReadAsTheResponsesPredict) {
  RigModel model = DefaultRig();
  model.projectors[1].response[0] = {1.8, 0.9, 0.004};
  model.projectors[1].mixing = cv::Matx33d(0.9, 0.1, 0, 0.05, 0.9, 0.05, 0, 0.1, 0.9);
  model.camera.gamma = 2.0;
  std::shared_ptr<VirtualRig> rig = MakeRig(model);
  ASSERT_NE(rig, nullptr);
  const CameraSettings settings = rig->Settings();
  const std::vector<cv::Point> onlyFirst = PixelsReachedBy(*rig, {true, false});
  const std::vector<cv::Point> onlySecond = PixelsReachedBy(*rig, {false, true});
  const std::vector<cv::Point> overlap = PixelsReachedBy(*rig, {true, true});
  ASSERT_GT(onlyFirst.size(), 100u);
  ASSERT_GT(onlySecond.size(), 100u);
  ASSERT_GT(overlap.size(), 20u);
  double worst = 0;
  for (int g : {0, 1, 64, 128, 200, 255}) {
    const cv::Vec3b grey(static_cast<uint8_t>(g), static_cast<uint8_t>(g), static_cast<uint8_t>(g));
    for (size_t p = 0; p < 2; ++p) {
      std::vector<cv::Mat> frames(2);
      std::vector<cv::Vec3b> flat(2, cv::Vec3b(0, 0, 0));
      frames[p] = Flat(model.projectors[p], grey);
      flat[p] = grey;
      const cv::Mat frame = Capture(*rig, frames);
      for (const auto* pixels : {&onlyFirst, &onlySecond, &overlap}) {
        worst = std::max(worst, WorstDeviation(*rig, frame, flat, settings, *pixels));
      }
    }
  }
  std::printf("flat levels: largest deviation from the prediction %.3f code values\n", worst);
  EXPECT_LE(worst, 1.0);
}

TEST(RigFrames, OverlapAddsAndBlackLevelAndAmbientShow) {
  RigModel model = DefaultRig();
  model.camera.exposureMs = 200;  // so that the black level reads well above one code
  std::shared_ptr<VirtualRig> rig = MakeRig(model);
  ASSERT_NE(rig, nullptr);
  const CameraSettings settings = rig->Settings();
  const ProjectorModel& a = model.projectors[0];
  const ProjectorModel& b = model.projectors[1];
  const cv::Mat black = Capture(*rig, {});
  const std::vector<cv::Point> overlap = PixelsReachedBy(*rig, {true, true});
  const std::vector<cv::Point> nowhere = PixelsReachedBy(*rig, {false, false});
  const std::vector<cv::Point> onlyFirst = PixelsReachedBy(*rig, {true, false});
  ASSERT_FALSE(nowhere.empty());
  // Outside every projector only ambient light; where a projector shows 0 its black level adds.
  const double ambientCode = rig->renderer().PredictCode({}, settings, nowhere[0])[0];
  EXPECT_NEAR(ambientCode, 255 * model.ambient * model.camera.sensitivity * 20, 1e-9);
  for (const cv::Point& at : nowhere) EXPECT_NEAR(black.at<cv::Vec3b>(at)[1], ambientCode, 1.0);
  for (const cv::Point& at : onlyFirst) {
    EXPECT_GT(black.at<cv::Vec3b>(at)[1], ambientCode + 5) << "the black level shows";
  }
  // In the overlap two projectors' light adds (exposure back at 10 ms: no clipping).
  rig->SetSettings({10, 1});
  const cv::Vec3b dim(128, 128, 128);
  const cv::Mat none = Capture(*rig, {});
  const cv::Mat first = Capture(*rig, {Flat(a, dim)});
  const cv::Mat second = Capture(*rig, {cv::Mat(), Flat(b, dim)});
  const cv::Mat both = Capture(*rig, {Flat(a, dim), Flat(b, dim)});
  for (const cv::Point& at : overlap) {
    const int base = none.at<cv::Vec3b>(at)[1];
    const int sum = first.at<cv::Vec3b>(at)[1] + second.at<cv::Vec3b>(at)[1] - base;
    EXPECT_NEAR(both.at<cv::Vec3b>(at)[1], sum, 2) << at;
    EXPECT_GT(both.at<cv::Vec3b>(at)[1], first.at<cv::Vec3b>(at)[1] + 10) << at;
  }
}

TEST(RigFrames, SurfaceBehindOtherSurfaceOfAMeshIsNotLit) {
  RigModel model = DefaultRig();
  model.projectors.resize(1);
  model.projectors[0].pose = {{0, 0, 3000}, {0, 0, 0}, {0, 1, 0}};
  ScreenModel& s = model.screen;
  s.kind = ScreenKind::kMesh;
  // The wall, and a 400 mm plate 1000 mm in front of it.
  s.vertices = {{-3000, -2000, 0},  {3000, -2000, 0},  {3000, 2000, 0},  {-3000, 2000, 0},
                {-200, -200, 1000}, {200, -200, 1000}, {200, 200, 1000}, {-200, 200, 1000}};
  s.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
  model.camera.pose.position = {1500, 0, 4000};
  std::shared_ptr<VirtualRig> rig = MakeRig(model);
  ASSERT_NE(rig, nullptr);
  const cv::Mat white = Capture(*rig, {Flat(model.projectors[0], {255, 255, 255})});
  const RigGeometry& g = rig->geometry();
  int shadowed = 0, lit = 0;
  for (int y = 0; y < white.rows; y += 7) {
    for (int x = 0; x < white.cols; x += 7) {
      const cv::Vec3d d = g.camera().Ray({double(x), double(y)});
      double t = 0;
      cv::Vec3d n;
      if (!g.screen().Intersect(g.camera().position(), d, 0, &t, &n)) continue;
      const cv::Vec3d point = g.camera().position() + d * t;
      cv::Point2d inProjector;
      if (std::abs(point[2]) > 1 || !g.projector(0).Project(point, &inProjector) ||
          !g.projector(0).InImage(inProjector)) {
        continue;  // the plate itself, or outside the projector's image
      }
      // The wall point lies in the plate's shadow when the projector's ray to it meets the plate.
      // (The plate's shadow on the wall is 1.5 times its size.)
      const double px = point[0] / 1.5, py = point[1] / 1.5;
      const bool shadow = std::abs(px) < 200 && std::abs(py) < 200;
      const bool margin = std::abs(std::abs(px) - 200) > 4 && std::abs(std::abs(py) - 200) > 4;
      if (!margin) continue;
      if (shadow) {
        ++shadowed;
        EXPECT_EQ(white.at<cv::Vec3b>(y, x)[1], 0) << "shadow at " << x << "," << y;
      } else {
        ++lit;
        EXPECT_GT(white.at<cv::Vec3b>(y, x)[1], 30) << "lit at " << x << "," << y;
      }
    }
  }
  EXPECT_GT(shadowed, 50);
  EXPECT_GT(lit, 1000);
}

TEST(RigFrames, SameSeedSameFramesAndLatencyAndExposureAsSet) {
  RigModel model = DefaultRig();
  model.camera.readNoise = 1.5;
  model.camera.shotNoise = 2.0;
  model.camera.latencyFrames = 2;
  std::shared_ptr<VirtualRig> one = MakeRig(model), two = MakeRig(model);
  ASSERT_TRUE(one && two);
  const cv::Vec3b grey(100, 100, 100);
  const std::vector<cv::Mat> frames = {Flat(model.projectors[0], grey),
                                       Flat(model.projectors[1], grey)};
  const cv::Mat a = Capture(*one, frames), b = Capture(*two, frames);
  EXPECT_EQ(cv::norm(a, b, cv::NORM_INF), 0) << "same seed, same inputs: the same bytes";
  cv::Mat c;
  one->TakeFrame(&c);
  EXPECT_GT(cv::norm(a, c, cv::NORM_L1), 0) << "the noise differs from frame to frame";

  // Latency 2: a change shows in the second frame after it.
  model.camera.readNoise = model.camera.shotNoise = 0;
  std::shared_ptr<VirtualRig> rig = MakeRig(model);
  ASSERT_NE(rig, nullptr);
  const cv::Point centre(rig->model().camera.intrinsics.width / 4, 540);
  cv::Mat f;
  rig->Present(0, Flat(model.projectors[0], {200, 200, 200}));
  rig->TakeFrame(&f);
  const int dark = f.at<cv::Vec3b>(centre)[1];
  rig->TakeFrame(&f);
  EXPECT_EQ(f.at<cv::Vec3b>(centre)[1], dark);
  rig->TakeFrame(&f);
  const int bright = f.at<cv::Vec3b>(centre)[1];
  EXPECT_GT(bright, dark + 50);
  // Doubled gain doubles the signal in the next frame and clips at full scale.
  rig->SetSettings({10, 2});
  rig->TakeFrame(&f);
  EXPECT_NEAR(f.at<cv::Vec3b>(centre)[1], std::min(255, 2 * bright), 1);
  rig->SetSettings({40, 1});
  rig->TakeFrame(&f);
  EXPECT_EQ(f.at<cv::Vec3b>(centre)[1], 255);
}

// The default rig with a noise-free camera of that latency and frame rate.
RigModel NoiseFreeCamera(uint32_t latencyFrames, uint32_t fps) {
  RigModel model = DefaultRig();
  model.camera.readNoise = model.camera.shotNoise = 0;
  model.camera.latencyFrames = latencyFrames;
  model.camera.fps = fps;
  return model;
}

// A frame is stamped with the moment the displays were as it shows them: with latency 2, when
// the frame two before it was taken; after a pause, latencyFrames frame times before it.
TEST(RigFrames, AFrameIsStampedWithTheMomentItShowsTheDisplaysOf) {
  const RigModel model = NoiseFreeCamera(2, 100);
  std::shared_ptr<VirtualRig> rig = MakeRig(model);
  ASSERT_NE(rig, nullptr);
  using Clock = std::chrono::steady_clock;
  cv::Mat f;
  std::vector<Clock::time_point> before, exposed;
  for (int i = 0; i < 4; ++i) {
    before.push_back(Clock::now());
    exposed.emplace_back();
    rig->TakeFrame(&f, &exposed.back());
  }
  for (int i = 2; i < 4; ++i) {
    EXPECT_GE(exposed[i], before[i - 2]) << i;
    EXPECT_LE(exposed[i], before[i - 1]) << i;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const Clock::time_point restart = Clock::now();
  rig->RestartFrames();
  Clock::time_point first;
  rig->TakeFrame(&f, &first);
  const Clock::time_point after = Clock::now();
  const auto interval = std::chrono::milliseconds(10);
  EXPECT_GE(first, restart - 2 * interval);
  EXPECT_LE(first, after - 2 * interval);
  EXPECT_GT(first, before[3]) << "the moment lies in the pause";
}

// A camera stream that starts again after a pause shows the displays as they were latencyFrames
// frame times before each of its frames, not as they were when the last stream stopped; a
// change made just before the start still shows late.
TEST(RigFrames, LatencyCountsInFrameTimesAcrossAPauseInTheStream) {
  const RigModel model = NoiseFreeCamera(1, 100);
  std::shared_ptr<VirtualRig> rig = MakeRig(model);
  ASSERT_NE(rig, nullptr);
  const cv::Point centre(rig->model().camera.intrinsics.width / 4, 540);
  const auto green = [&](const cv::Mat& f) { return f.at<cv::Vec3b>(centre)[1]; };
  cv::Mat f;
  rig->TakeFrame(&f);
  const int dark = green(f);
  rig->Present(0, Flat(model.projectors[0], {200, 200, 200}));
  rig->TakeFrame(&f);  // the stream stops after this frame, taken right after the change
  EXPECT_EQ(green(f), dark);
  // The pause: three frame times pass before the stream starts again.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  rig->RestartFrames();
  rig->TakeFrame(&f);
  const int bright = green(f);
  EXPECT_GT(bright, dark + 50) << "the first frame after the pause shows the change";
  // A change just before the start shows in the second frame, as within a stream.
  rig->Present(0, Flat(model.projectors[0], {0, 0, 0}));
  rig->RestartFrames();
  rig->TakeFrame(&f);
  EXPECT_EQ(green(f), bright);
  rig->TakeFrame(&f);
  EXPECT_EQ(green(f), dark);
}

}  // namespace
}  // namespace lwos::rig
