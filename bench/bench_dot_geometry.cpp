// The dot method on one 1920 x 1080 camera frame of the virtual rig's first 1920 x 1080
// projector. The dot phase (outline image, contours, ellipses, node lookup of one
// pattern's dots) against OpenCV's SimpleBlobDetector on the same binarised frame (one
// threshold, white blobs: the same blobs found); the centres of both against the rig's truth
// are shown as counters (rms_px). Then the computation (local-homography mesh and the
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
#include "core/steps/geometry/geometry_dots.h"
#include "core/steps/geometry/strip_partition.h"
#include "platform/rig/virtual_rig.h"

namespace {

constexpr int kW = 1920, kH = 1080;

struct Scene {
  lw::SLWGeomMeasure m;
  cv::Mat binary8;                 // the binarised frame as 8-bit
  std::vector<cv::Point2d> truth;  // camera centres of the shown dots the camera sees
  lw::SLWImage normalisedGrid;     // every dot found, normalised (the computation's input)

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

  // Where the camera sees projector pixel (x, y) of projector 0.
  bool Truth(double x, double y, cv::Point2d* camera) const {
    cv::Vec3d surface;
    return rig->geometry().ProjectorPixelToSurface(0, {x, y}, &surface) &&
           rig->geometry().SurfaceToCamera(surface, camera);
  }
  cv::Mat Take(const cv::Mat& pattern) {
    std::vector<cv::Mat> frames(rig->projectorCount());
    for (size_t p = 0; p < frames.size(); ++p) {
      frames[p] = cv::Mat(kH, kW, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    }
    if (!pattern.empty()) cv::cvtColor(pattern, frames[0], cv::COLOR_GRAY2BGRA);
    for (size_t p = 0; p < frames.size(); ++p) rig->Present(p, frames[p]);
    cv::Mat bgr, grey, out;
    for (uint32_t i = 0; i <= rig->model().camera.latencyFrames; ++i) rig->TakeFrame(&bgr);
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    grey.convertTo(out, CV_32F, 1.0 / 255.0);
    return out;
  }

  std::shared_ptr<lwos::rig::VirtualRig> rig;

  // Pattern 1 of a 1920 x 1080 projector of the virtual rig taken by its 1920 x 1080 camera and
  // binarised at half of each pixel's signal above the dark frame.
  Scene() {
    std::string error;
    rig = lwos::rig::VirtualRig::Create(lwos::rig::DefaultRig(), &error);
    const lwos::rig::ProjectorLookup& look = rig->geometry().lookups()[0];
    cv::Mat mapX, mapY;
    cv::convertMaps(look.mapXY, look.mapFrac, mapX, mapY, CV_32FC1);
    mapX *= static_cast<float>(1 << look.level);
    mapY *= static_cast<float>(1 << look.level);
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
        const size_t i = static_cast<size_t>(y) * kW + x;
        if (look.light.at<float>(y, x) <= 0.0f) continue;
        m.stripIndexX[i].strip = StripOf(m.stripsX, true, mapX.at<float>(y, x));
        m.stripIndexY[i].strip = StripOf(m.stripsY, false, mapY.at<float>(y, x));
      }
    }
    lw::BuildDotGrid(&m);
    lw::DrawDotPattern(&m, 1, 255);
    const lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&m.pattern, 0);
    cv::Mat pattern(kH, kW, CV_8UC1, plane->data, m.pattern.desc.BytPerLn);
    const cv::Mat dark = Take(cv::Mat());
    const cv::Mat lit = Take(cv::Mat(kH, kW, CV_8UC1, cv::Scalar(255)));
    const cv::Mat frame = Take(pattern);
    cv::Mat relative = (frame - dark) / cv::max(lit - dark, 1e-3);
    relative.setTo(0.0f, lit - dark < 0.05);
    binary8 = relative >= 0.5;
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "bin", kW, kH, lw::LW_PF_FLOAT_GREY, 1, 0, 0, 0);
    lw::SLWImage::Create(&m.binarised, &desc, 0);
    cv::Mat bin(kH, kW, CV_32FC1, m.binarised.planes[0]->data, m.binarised.desc.BytPerLn);
    binary8.convertTo(bin, CV_32F, 1.0 / 255.0);
    lw::CopyImage(&m.dotGrid, &normalisedGrid);
    for (int32_t i = 1; i < m.dotGrid.desc.Height; ++i) {
      for (int32_t k = 1; k < m.dotGrid.desc.Width; ++k) {
        const lw::SLWGridEntry* n = lw::DotGridNode(&m.dotGrid, i, k);
        const int32_t x = static_cast<int32_t>(n->Position.X),
                      y = static_cast<int32_t>(n->Position.Y);
        cv::Point2d c;
        const bool seen = Truth(x, y, &c) && c.x > 20 && c.y > 20 && c.x < kW - 20 && c.y < kH - 20;
        if (seen && pattern.at<uint8_t>(y, x) == 255) truth.push_back(c);
        // The computation's dot grid: every seen node found at its camera position.
        lw::SLWGridEntry* g = lw::DotGridNode(&normalisedGrid, i, k);
        g->fUse = seen ? lw::kDotFound : 0;
        g->Texture = {static_cast<float>(c.x / kW), static_cast<float>(c.y / kH), 5.0f};
        g->Position.X /= kW;
        g->Position.Y /= kH;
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
    sum += std::min(best, 5.0) * std::min(best, 5.0);  // a dot not found counts as 5 px off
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
    benchmark::DoNotOptimize(
        lw::GenerateP2CMapFromMesh(&map, param.P2CGenFltSz, &mesh, param.P2CGenSigma, 1, nullptr));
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
      if ((n->fUse & lw::kDotFound) == 0) continue;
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
