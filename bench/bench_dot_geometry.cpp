// The dot method on one 1920 x 1080 camera frame of a 1920 x 1080 projector seen through a
// keystone homography. The dot phase (outline image, contours, ellipses, node lookup of one
// pattern's dots) against OpenCV's SimpleBlobDetector on the same binarised frame (one
// threshold, white blobs: the same blobs found); the centres of both are checked against the
// truth before timing and shown as counters. Then the computation (local-homography mesh and the
// dense projector-to-camera map) against cv::findHomography over the same dots and
// cv::perspectiveTransform of every projector pixel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/geometry/local_homography_mesh.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/steps/geometry_dots.h"
#include "core/steps/strip_partition.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Scene {
  lw::SLWGeomMeasure m;
  cv::Matx33d h;
  cv::Mat binary8;  // the binarised frame as 8-bit
  std::vector<cv::Point2d> truth;  // camera centres of the shown dots
  lw::SLWImage normalisedGrid;     // every dot found, normalised (the computation's input)

  static cv::Point2d Apply(const cv::Matx33d& m, double x, double y) {
    const cv::Vec3d v = m * cv::Vec3d(x, y, 1);
    return {v[0] / v[2], v[1] / v[2]};
  }
  static void Strips(lw::SLWArray<lw::SLWStripEntry>* list, int32_t length, bool x) {
    const auto part = LWRunTimeEnvironement::ComputeStripPartition(length, 1.0f);
    list->Init();
    list->PushBack(lw::SLWStripEntry{});
    float start = 0;
    for (int32_t k = 0; k < part.count; ++k) {
      const float width = static_cast<float>(part.width + (k < part.remainder ? 1 : 0));
      lw::SLWStripEntry e;
      (x ? e.x : e.y) = start;
      e.innerStart = start + 3;
      e.innerEnd = start + width - 3;
      list->PushBack(e);
      start += width;
    }
  }
  static int32_t StripOf(const lw::SLWArray<lw::SLWStripEntry>& list, bool x, double v) {
    for (int32_t k = list.count - 1; k >= 1; --k) {
      if (v >= (x ? list.data[k].x : list.data[k].y)) return k;
    }
    return 0;
  }

  Scene() {
    const cv::Point2f prj[4] = {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}};
    const cv::Point2f cam[4] = {{120, 90}, {1800, 130}, {1760, 1000}, {160, 960}};
    h = cv::Matx33d(cv::getPerspectiveTransform(prj, cam));
    const cv::Matx33d inv = h.inv();
    m.projectorWidth = kW;
    m.projectorHeight = kH;
    m.cameraWidth = kW;
    m.cameraHeight = kH;
    Strips(&m.stripsX, kW, true);
    Strips(&m.stripsY, kH, false);
    m.stripIndexX.resize(static_cast<size_t>(kW) * kH);
    m.stripIndexY.resize(static_cast<size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const cv::Point2d p = Apply(inv, x, y);
        const size_t i = static_cast<size_t>(y) * kW + x;
        const bool in = p.x >= 0 && p.y >= 0 && p.x < kW && p.y < kH;
        m.stripIndexX[i].strip = in ? StripOf(m.stripsX, true, p.x) : 0;
        m.stripIndexY[i].strip = in ? StripOf(m.stripsY, false, p.y) : 0;
      }
    }
    lw::BuildDotGrid(&m);
    lw::DrawDotPattern(&m, 1, 255);
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&m.pattern, 0);
    cv::Mat pattern(kH, kW, CV_8UC1, plane->data, m.pattern.desc.BytPerLn), warped;
    cv::warpPerspective(pattern, warped, cv::Mat(h), {kW, kH}, cv::INTER_LINEAR);
    binary8 = warped >= 128;
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "bin", kW, kH, lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0);
    lw::SLWImage::Create(&m.binarised, &desc, 0);
    cv::Mat bin(kH, kW, CV_32FC1, m.binarised.planes[0]->data, m.binarised.desc.BytPerLn);
    binary8.convertTo(bin, CV_32F, 1.0 / 255.0);
    for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
      for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
        const lw::SLWGridEntry* n = lw::DotGridNode(&m.dotGrid, i, k);
        const int32_t x = static_cast<int32_t>(n->Position.X), y = static_cast<int32_t>(n->Position.Y);
        if (pattern.at<uint8_t>(y, x) == 255) truth.push_back(Apply(h, x, y));
      }
    }
    // The computation's dot grid: every node found at its camera position.
    lw::CopyImage(&m.dotGrid, &normalisedGrid);
    for (int32_t i = 1; i < normalisedGrid.desc.Height; ++i) {
      for (int32_t k = 1; k < normalisedGrid.desc.Width; ++k) {
        lw::SLWGridEntry* n = lw::DotGridNode(&normalisedGrid, i, k);
        const cv::Point2d c = Apply(h, n->Position.X, n->Position.Y);
        n->fUse = lw::kDotFound;
        n->Texture = {static_cast<float>(c.x / kW), static_cast<float>(c.y / kH), 5.0f};
        n->Position.X /= kW;
        n->Position.Y /= kH;
      }
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

double NearestRms(const std::vector<cv::Point2d>& found, const std::vector<cv::Point2d>& truth) {
  double sum = 0;
  for (const cv::Point2d& t : truth) {
    double best = INFINITY;
    for (const cv::Point2d& f : found) best = std::min(best, std::hypot(f.x - t.x, f.y - t.y));
    sum += best * best;
  }
  return std::sqrt(sum / static_cast<double>(truth.size()));
}

std::vector<cv::Point2d> OurCentres(lw::SLWGeomMeasure* m) {
  std::vector<cv::Point2d> out;
  for (int32_t i = 1; i < m->dotGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < m->dotGrid.desc.Width; ++k) {
      const lw::SLWGridEntry* n = lw::DotGridNode(&m->dotGrid, i, k);
      if ((n->fUse & lw::kDotFound) != 0) out.emplace_back(n->Texture.X, n->Texture.Y);
    }
  }
  return out;
}

void BM_DotPhase_ours(benchmark::State& state) {
  Scene& s = TheScene();
  int error = 0;
  int kept = 0;
  for (auto _ : state) {
    lw::BuildRingImage(&s.m.binarised, &s.m.ring);
    kept = lw::DetectDots(&s.m, nullptr, &error);
    benchmark::DoNotOptimize(kept);
  }
  state.counters["dots"] = static_cast<double>(OurCentres(&s.m).size());
  state.counters["shown"] = static_cast<double>(s.truth.size());
  state.counters["rms_px"] = NearestRms(OurCentres(&s.m), s.truth);
}
BENCHMARK(BM_DotPhase_ours)->Name("DotPhase/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

cv::Ptr<cv::SimpleBlobDetector> Detector() {
  cv::SimpleBlobDetector::Params p;
  p.minThreshold = 127;
  p.maxThreshold = 128;
  p.thresholdStep = 10;
  p.minRepeatability = 1;
  p.filterByColor = true;
  p.blobColor = 255;
  p.filterByArea = true;
  p.minArea = 20;
  p.maxArea = 1e6f;
  p.filterByCircularity = false;
  p.filterByConvexity = false;
  p.filterByInertia = false;
  return cv::SimpleBlobDetector::create(p);
}

void BM_DotPhase_ref(benchmark::State& state) {
  Scene& s = TheScene();
  cv::Ptr<cv::SimpleBlobDetector> detector = Detector();
  std::vector<cv::KeyPoint> points;
  for (auto _ : state) {
    detector->detect(s.binary8, points);
    benchmark::DoNotOptimize(points.data());
  }
  std::vector<cv::Point2d> centres;
  for (const cv::KeyPoint& k : points) centres.emplace_back(k.pt.x, k.pt.y);
  state.counters["dots"] = static_cast<double>(centres.size());
  state.counters["rms_px"] = NearestRms(centres, s.truth);
}
BENCHMARK(BM_DotPhase_ref)->Name("DotPhase/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Computation_ours(benchmark::State& state) {
  Scene& s = TheScene();
  lw::SLWImage map;
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, "map", kW, kH, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0);
  lw::SLWImage::Create(&map, &desc, 1);
  lw::SLWGeometricCorrectionParam param;
  for (auto _ : state) {
    lw::SLWLocalHomographyMesh mesh;
    lw::BuildLocalHomographyMesh(&mesh, &s.normalisedGrid, kW, kH, kW, kH, nullptr, param);
    benchmark::DoNotOptimize(lw::GenerateP2CMapFromMesh(&map, param.P2CGenFltSz, &mesh,
                                                        param.P2CGenSigma, 1, nullptr));
  }
}
BENCHMARK(BM_Computation_ours)
    ->Name("Computation/ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Computation_ref(benchmark::State& state) {
  Scene& s = TheScene();
  std::vector<cv::Point2f> from, to;
  for (int32_t i = 1; i < s.normalisedGrid.desc.Height; ++i) {
    for (int32_t k = 1; k < s.normalisedGrid.desc.Width; ++k) {
      const lw::SLWGridEntry* n = lw::DotGridNode(&s.normalisedGrid, i, k);
      from.emplace_back(n->Position.X, n->Position.Y);
      to.emplace_back(n->Texture.X, n->Texture.Y);
    }
  }
  cv::Mat pixels(kH, kW, CV_32FC2), out;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) pixels.at<cv::Vec2f>(y, x) = {float(x) / kW, float(y) / kH};
  }
  for (auto _ : state) {
    const cv::Mat homography = cv::findHomography(from, to, 0);
    cv::perspectiveTransform(pixels, out, homography);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_Computation_ref)
    ->Name("Computation/ref")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

LW_BENCHMARK_MAIN();
