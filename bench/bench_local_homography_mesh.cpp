// The dense projector-to-camera map of a local-homography mesh: every pixel of a 1024 x 768
// projector image, the Gaussian-weighted mean over the (2n + 1)^2 sectors around it (n = 3, the
// default). The reference does the same work written plainly with OpenCV on the same threads:
// per pixel, each gathered sector's homography applied as a cv::Matx33d and its Gaussian weight
// from std::exp; its map is checked against ours before timing. A second line gives OpenCV's
// warpPerspective of a three-channel float image of the same size: one homography per pixel,
// a lower bound of what a map of this size costs, not the same work. Last the mesh build from a
// 17 x 13 grid image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_ratio.h"
#include "core/imaging/geometry/local_homography_mesh.h"
#include "core/imaging/images/pixel_formats.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kGridW = 17;
constexpr int kGridH = 13;

void MakeGridImage(lw::SLWImage* image) {
  lw::SLWImageDesc desc;
  lw::SLWImageDesc::Set(&desc, "grid", kGridW, kGridH, lw::LW_PF_WARP_GRID, 1, 0, 0, 0);
  lw::SLWImage::Create(image, &desc, 1);
  for (int r = 0; r < kGridH; ++r) {
    for (int c = 0; c < kGridW; ++c) {
      auto* e = reinterpret_cast<lw::SLWGridEntry*>(image->planes.data[0]->rows[r]) + c;
      lw::InitGridEntry(e);
      const float u = 0.02f + 0.96f * c / (kGridW - 1);
      const float v = 0.02f + 0.96f * r / (kGridH - 1);
      e->fUse = 1;
      e->Position = {u, v, 0.0f};
      // A gently bent surface.
      e->Texture = {0.1f + 0.8f * u + 0.03f * v * v, 0.05f + 0.85f * v + 0.02f * u * u, 0.0f};
    }
  }
}

struct Fixture {
  lw::SLWImage grid;
  lw::SLWLocalHomographyMesh mesh;
  lw::SLWImage map;
  Fixture() {
    MakeGridImage(&grid);
    lw::SLWGeometricCorrectionParam param;
    param.qStagePerSector = 2;
    lw::BuildLocalHomographyMesh(&mesh, &grid, kWidth, kHeight, 1920.0f, 1080.0f, nullptr, param);
    lw::SLWImageDesc desc;
    lw::SLWImageDesc::Set(&desc, "map", kWidth, kHeight, lw::LW_PF_FLOAT_RGB, 1, 0, 0, 0);
    lw::SLWImage::Create(&map, &desc, 1);
  }
};

constexpr int32_t kNeighbours = 3;
constexpr float kSigma = 0.6f;

void BM_MeshMap_ours(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        lw::LocalHomographyMeshToMap(&f.map, &f.mesh, kNeighbours, kSigma, 0, nullptr));
  }
}
BENCHMARK(BM_MeshMap_ours)->Name("MeshMap/ours")->Unit(benchmark::kMillisecond)->UseRealTime();

struct PlainSector {
  cv::Matx33d h;
  double cx, cy, inverseRadius;
};

// The map as one would write it plainly: per pixel, the homography of every valid sector within
// kNeighbours sectors around the pixel's own, weighted by the Gaussian of its distance from that
// sector's centre in radii.
void PlainMeshMap(const lw::SLWLocalHomographyMesh& mesh, cv::Mat* out) {
  const double norm = 1.0f / (2.0f * kSigma * kSigma * 3.1415927f);
  const double k = -1.0f / (2.0f * kSigma * kSigma);
  cv::parallel_for_(cv::Range(0, mesh.rows * mesh.columns), [&](const cv::Range& range) {
    std::vector<PlainSector> near;
    for (int u = range.start; u < range.end; ++u) {
      const int r = u / mesh.columns;
      const int c = u % mesh.columns;
      near.clear();
      for (int rr = std::max(r - kNeighbours, 0); rr <= std::min(r + kNeighbours, mesh.rows - 1);
           ++rr) {
        for (int cc = std::max(c - kNeighbours, 0);
             cc <= std::min(c + kNeighbours, mesh.columns - 1); ++cc) {
          const lw::SLWMeshSector* s = mesh.Sector(rr, cc);
          if (s->valid == 0 || s->homography == nullptr) continue;
          cv::Matx33d h;
          s->homography->convertTo(h, CV_64F);
          near.push_back({h, s->centreX, s->centreY, 1.0 / s->radius});
        }
      }
      const lw::SLWMeshSector* own = mesh.Sector(r, c);
      for (int y = std::max(own->y0, 0); y < std::min(own->y1, mesh.prjH); ++y) {
        auto* row = out->ptr<cv::Vec3f>(y);
        const double vy = static_cast<double>(y) / mesh.prjH;
        for (int x = std::max(own->x0, 0); x < std::min(own->x1, mesh.prjW); ++x) {
          const double vx = static_cast<double>(x) / mesh.prjW;
          double w = 0.0, sx = 0.0, sy = 0.0;
          for (const PlainSector& s : near) {
            const cv::Vec3d p = s.h * cv::Vec3d(vx, vy, 1.0);
            if (p[2] == 0.0) continue;
            const double dx = vx - s.cx, dy = vy - s.cy;
            const double weight =
                norm * std::exp(k * (dx * dx + dy * dy) * s.inverseRadius * s.inverseRadius);
            w += weight;
            sx += weight * p[0] / p[2];
            sy += weight * p[1] / p[2];
          }
          row[x] = w != 0.0 ? cv::Vec3f(static_cast<float>(sx / w), static_cast<float>(sy / w), 1)
                            : cv::Vec3f(0, 0, 0);
        }
      }
    }
  });
}

void BM_MeshMap_ref(benchmark::State& state) {
  Fixture f;
  cv::Mat plain(kHeight, kWidth, CV_32FC3);
  lw::LocalHomographyMeshToMap(&f.map, &f.mesh, kNeighbours, kSigma, 0, nullptr);
  PlainMeshMap(f.mesh, &plain);
  const lw::SLWImageBuffer& plane = *f.map.planes.data[0];
  const cv::Mat ours(kHeight, kWidth, CV_32FC3, plane.data, f.map.desc.BytPerLn);
  if (cv::norm(ours, plain, cv::NORM_INF) > 1e-4) {
    state.SkipWithError("the plain map differs from LocalHomographyMeshToMap's");
    return;
  }
  for (auto _ : state) {
    PlainMeshMap(f.mesh, &plain);
    benchmark::DoNotOptimize(plain.data);
  }
}
BENCHMARK(BM_MeshMap_ref)->Name("MeshMap/ref")->Unit(benchmark::kMillisecond)->UseRealTime();

// Not the same work: the least a map of this size costs, for scale.
void BM_MeshMapLowerBound(benchmark::State& state) {
  cv::Mat source(kHeight, kWidth, CV_32FC3, cv::Scalar(0.25, 0.5, 1.0));
  cv::Mat destination(kHeight, kWidth, CV_32FC3);
  const cv::Matx33d h(0.9, 0.05, 12.0, -0.03, 1.1, 7.0, 0.00005, -0.00002, 1.0);
  for (auto _ : state) {
    cv::warpPerspective(source, destination, h, destination.size(), cv::INTER_LINEAR);
    benchmark::DoNotOptimize(destination.data);
  }
}
BENCHMARK(BM_MeshMapLowerBound)
    ->Name("MeshMapLowerBoundWarpPerspective")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MeshBuild(benchmark::State& state) {
  lw::SLWImage grid;
  MakeGridImage(&grid);
  lw::SLWGeometricCorrectionParam param;
  param.qStagePerSector = 2;
  lw::SLWLocalHomographyMesh mesh;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lw::BuildLocalHomographyMesh(&mesh, &grid, kWidth, kHeight, 1920.0f,
                                                          1080.0f, nullptr, param));
  }
}
BENCHMARK(BM_MeshBuild)->Name("MeshBuild")->Unit(benchmark::kMillisecond);

}  // namespace

LW_BENCHMARK_MAIN();
