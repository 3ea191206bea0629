// The intrinsic calibration over the views of a record (20 views of a 9 x 6 board, points
// projected through a known camera) against cv::calibrateCamera on the same points: the cost of
// collecting the views from the record around the same solve.
#include <benchmark/benchmark.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <vector>

#include "bench/bench_ratio.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/records/intrinsic_chessboard.h"

namespace {

// Twenty synthetic views of one board, held twice: in objects and images for cv::calibrateCamera,
// and as warp grids in record for CalibrateIntrinsics. Both benchmarks build their own copy from
// the same formulas, so the two solves start from equal points.
struct Views {
  std::vector<std::vector<cv::Point3f>> objects;
  std::vector<std::vector<cv::Point2f>> images;
  lw::SLWIntrinsicCalibRecord record;

  Views() {
    const cv::Mat K = (cv::Mat_<double>(3, 3) << 1400, 0, 960, 0, 1400, 540, 0, 0, 1);
    const cv::Mat D = (cv::Mat_<double>(5, 1) << -0.1, 0.02, 0.001, -0.001, 0.0);
    lw::SLWImageDesc desc;
    // The record's pattern image has the 1920 x 1080 size that the reference passes as cv::Size;
    // the two must stay equal for the solves to match.
    lw::SLWImageDesc::Set(&desc, nullptr, 1920, 1080, lw::LW_PF_BGR24, 1, 0, 0, -1);
    lw::SLWImage::Create(&record.patternImage, &desc, 0);
    record.bActive = 1;
    for (int v = 0; v < 20; ++v) {
      std::vector<cv::Point3f> object;
      // A board of 9 x 6 squares has 8 x 5 inner corners, so each view carries 40 points, 30 units
      // apart in the plane z = 0.
      for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 8; ++j) object.emplace_back(float(j * 30), float(i * 30), 0.0f);
      }
      // The tilt has to change between views, since parallel board planes add no new constraint on
      // the intrinsics. View 0 gets (0, 0.3, 0).
      const cv::Vec3d r(0.3 * std::sin(v * 0.7), 0.3 * std::cos(v * 1.3), 0.05 * v);
      const cv::Vec3d t(-100 + 5 * v, -60 + 3 * (v % 5), 700 + 10 * v);
      std::vector<cv::Point2f> image;
      cv::projectPoints(object, r, t, K, D, image);
      auto* grid = new lw::SLWWarpGrid();
      grid->points.Resize(int32_t(object.size()));
      for (size_t k = 0; k < object.size(); ++k) {
        lw::SLWGridEntry& e = grid->points.data[k];
        lw::InitGridEntry(&e);
        // Position takes the board point and Texture the pixel where it was seen.
        e.Position = {object[k].x, object[k].y, 0.0f};
        e.Texture.X = image[k].x;
        e.Texture.Y = image[k].y;
      }
      record.views.PushBack(grid);
      objects.push_back(object);
      images.push_back(image);
    }
  }
};

void CalibrateOurs(benchmark::State& state) {
  Views views;
  for (auto _ : state) {
    if (lw::CalibrateIntrinsics(&views.record) != 1) {
      state.SkipWithError("CalibrateIntrinsics failed");
      break;
    }
    benchmark::DoNotOptimize(views.record.calibError);
  }
}

void CalibrateRef(benchmark::State& state) {
  Views views;
  for (auto _ : state) {
    // Flags of 0 mean that no initial guess is read from K and D; both are outputs, made afresh on
    // each pass.
    cv::Mat K = cv::Mat::eye(3, 3, CV_64F), D = cv::Mat::zeros(5, 1, CV_64F);
    std::vector<cv::Mat> r, t;
    benchmark::DoNotOptimize(
        cv::calibrateCamera(views.objects, views.images, cv::Size(1920, 1080), K, D, r, t, 0));
  }
}

}  // namespace

BENCHMARK(CalibrateOurs)->Name("CalibrateIntrinsics/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(CalibrateRef)->Name("CalibrateIntrinsics/ref")->Unit(benchmark::kMillisecond);

LW_BENCHMARK_MAIN()
