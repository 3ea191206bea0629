// A projector's pose on a 3D screen as the 3D-model treatment computes it: the projector's
// intrinsics from 15 views of a 9 x 6 board (pixels projected through a known lens from board
// poses that differ), then its pose from 60 markers on a dome section with those intrinsics,
// against cv::calibrateCamera and cv::solvePnP (with the reprojection of the markers, which the
// pose's error fields need) on the same points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/intrinsic_chessboard.h"
#include "core/steps/model/model_measure.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kViews = 15;
// The marker formulas lay these out as 6 rows of 10, with the row angle scaled for rows 0 to 5, so
// a change of this count needs a change there too.
constexpr int kMarkers = 60;

// The input of both benchmarks: board views for the intrinsics and markers for the pose, each held
// once as OpenCV vectors and once in the record or grid that our functions read.
struct Points {
  std::vector<std::vector<cv::Point3f>> boards;
  std::vector<std::vector<cv::Point2f>> boardPixels;
  std::vector<cv::Point3d> markers;
  std::vector<cv::Point2d> markerPixels;
  lw::SLWIntrinsicCalibRecord record;
  lw::SLWWarpGrid grid;

  Points() {
    const cv::Matx33d K(1850.0, 0.0, 975.0, 0.0, 1845.0, 560.0, 0.0, 0.0, 1.0);
    const cv::Matx<double, 5, 1> D = cv::Matx<double, 5, 1>::zeros();
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, nullptr, kWidth, kHeight, lw::LW_PF_BGR24, 1, 0, 0, -1);
    lw::SLWImage::Create(&record.patternImage, &desc, 0);
    record.bActive = 1;
    // Boards and markers go through the same K and D, so the intrinsics solved from the boards
    // also explain the marker pixels. With other values for the markers the pose would absorb the
    // difference as an error.
    for (int v = 0; v < kViews; ++v) AddView(K, D, v);
    AddMarkers(K, D);
  }

  void AddView(const cv::Matx33d& K, const cv::Matx<double, 5, 1>& D, int v) {
    std::vector<cv::Point3f> board;
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 8; ++j) board.emplace_back(float(j * 40), float(i * 40), 0.0f);
    }
    const cv::Vec3d r(0.35 * std::sin(v * 0.9), 0.35 * std::cos(v * 1.7), 0.04 * v);
    // The distance grows from 1200 at view 0 to 1550 at view 14, while the rotation above varies
    // the tilt that the intrinsics solve depends on.
    const cv::Vec3d t(-140.0 + 6.0 * v, -80.0 + 4.0 * (v % 4), 1200.0 + 25.0 * v);
    std::vector<cv::Point2f> pixels;
    cv::projectPoints(board, r, t, K, D, pixels);
    auto* view = new lw::SLWWarpGrid();
    view->points.Resize(int32_t(board.size()));
    for (size_t k = 0; k < board.size(); ++k) {
      lw::SLWGridEntry& e = view->points.data[k];
      lw::InitGridEntry(&e);
      // In a board view Position is the point on the board and Texture its pixel; the marker grid
      // below uses the two fields the other way round.
      e.Position = {board[k].x, board[k].y, 0.0f};
      e.Texture.X = pixels[k].x;
      e.Texture.Y = pixels[k].y;
    }
    record.views.PushBack(view);
    boards.push_back(board);
    boardPixels.push_back(pixels);
  }

  // Markers on a dome section 2.5 m in radius, the projector 3 m in front of it.
  void AddMarkers(const cv::Matx33d& K, const cv::Matx<double, 5, 1>& D) {
    for (int m = 0; m < kMarkers; ++m) {
      // m % 10 is the column and m / 10, an integer division, the row. Marker 37 is column 7, row
      // 3, which gives a = 0.25 and b = 0.05.
      const double a = -0.45 + 0.9 * (m % 10) / 9.0, b = -0.25 + 0.5 * (m / 10) / 5.0;
      // The sphere's centre lies at (0, 0, 2500), so a = b = 0 falls on the origin and z grows
      // towards the edges. The markers are therefore not coplanar.
      markers.emplace_back(2500.0 * std::sin(a) * std::cos(b), 2500.0 * std::sin(b),
                           2500.0 * (1.0 - std::cos(a) * std::cos(b)));
    }
    const cv::Vec3d r(0.05, -0.12, 0.02), t(-60.0, 40.0, 3000.0);
    cv::projectPoints(markers, r, t, K, D, markerPixels);
    grid.points.Resize(kMarkers);
    for (int m = 0; m < kMarkers; ++m) {
      lw::SLWGridEntry& e = grid.points.data[m];
      lw::InitGridEntry(&e);
      e.fPos = m;
      // Pixels become fractions of the image measured from its centre, with y pointing up: pixel
      // (960, 540) gives (0, 0) and pixel (0, 0) gives (-0.5, 0.5).
      e.Position = {float(markerPixels[m].x / kWidth - 0.5),
                    float(0.5 - markerPixels[m].y / kHeight), 0.0f};
      e.Texture = {float(markers[m].x), float(markers[m].y), float(markers[m].z)};
    }
    grid.tPtTopo = LWRunTimeEnvironement::kGridTopoMarkers;
  }
};

void ModelPoseOurs(benchmark::State& state) {
  Points points;
  lw::SLWPoseRecord pose;
  for (auto _ : state) {
    int error = 0;
    // The calibration must come first, because the pose reads record.result. If it fails, the ||
    // skips the pose computation and the run ends with an error.
    if (lw::CalibrateIntrinsics(&points.record) != 1 ||
        LWRunTimeEnvironement::ComputeMarkerPose(
            points.grid, kWidth, kHeight, &points.record.result, nullptr, &pose, &error) != 1) {
      state.SkipWithError("the pose computation failed");
      break;
    }
    benchmark::DoNotOptimize(pose.vEyePoint);
  }
}

void ModelPoseRef(benchmark::State& state) {
  Points points;
  for (auto _ : state) {
    cv::Mat K = cv::Mat::eye(3, 3, CV_64F), D = cv::Mat::zeros(5, 1, CV_64F);
    std::vector<cv::Mat> r, t;
    cv::calibrateCamera(points.boards, points.boardPixels, cv::Size(kWidth, kHeight), K, D, r, t,
                        0);
    cv::Vec3d rotation, translation;
    // K and D come straight from the calibration above, as in our path. The false means that
    // rotation and translation are not read as a starting guess.
    cv::solvePnP(points.markers, points.markerPixels, K, D, rotation, translation, false,
                 cv::SOLVEPNP_ITERATIVE);
    std::vector<cv::Point2d> projected;
    cv::projectPoints(points.markers, rotation, translation, K, D, projected);
    benchmark::DoNotOptimize(projected.data());
  }
}

}  // namespace

BENCHMARK(ModelPoseOurs)->Name("ModelPose/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(ModelPoseRef)->Name("ModelPose/ref")->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
