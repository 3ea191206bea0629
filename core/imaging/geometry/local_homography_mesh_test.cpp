/*
 * Builds synthetic grid images from a known mapping, turns them into a sector mesh with
 * BuildLocalHomographyMesh, renders the mesh with LocalHomographyMeshToMap and compares the
 * resulting pixels with the mapping evaluated directly. Since the exact answer is known
 * everywhere, the accuracy tests need no stored reference data. Other tests alter single grid
 * points, sector normals or arguments, then check the sector fields, the return codes and which
 * pixels stay empty. A mesh has to be built before it can be mapped, and building again into the
 * same mesh replaces its earlier content. The last test exercises the point collection and pair
 * matrices on their own.
 */
#include "core/imaging/geometry/local_homography_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

#include "core/imaging/geometry/grid_completion.h"
#include "core/imaging/geometry/homography_fit.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

using Mapping = std::function<void(double u, double v, double* x, double* y)>;

// A projective map of normalised projector coordinates into the camera.
const double kH[9] = {0.8, 0.1, 0.05, -0.05, 0.9, 0.08, 0.1, -0.15, 1.0};
// Over the unit square w runs from 0.85 to 1.1, so the division never meets zero. The centre (0.5,
// 0.5) gives w = 0.975 and lands at about (0.513, 0.518).
void Projective(double u, double v, double* x, double* y) {
  const double w = kH[6] * u + kH[7] * v + kH[8];
  *x = (kH[0] * u + kH[1] * v + kH[2]) / w;
  *y = (kH[3] * u + kH[4] * v + kH[5]) / w;
}

// A grid image of width x height entries at even projector positions (margin 0.05), each
// textured by the mapping and used.
void MakeGridImage(SLWImage* image, int32_t width, int32_t height, const Mapping& mapping) {
  // The fatal assertions return from the enclosing function, which GoogleTest allows only in
  // functions returning void; the image is therefore handed back through a pointer.
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "grid", width, height, LW_PF_WARP_GRID, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(image, &desc, 1), 1);
  SLWImageBuffer* plane = image->planes.data[0];
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      auto* e = reinterpret_cast<SLWGridEntry*>(plane->rows[r]) + c;
      InitGridEntry(e);
      // Both dimensions must be at least 2, because the spacing divides by width - 1 and height -
      // 1. Seven columns give steps of 0.15: 0.05, 0.2, up to 0.95.
      const double u = 0.05 + 0.9 * c / (width - 1);
      const double v = 0.05 + 0.9 * r / (height - 1);
      double x = 0.0;
      double y = 0.0;
      mapping(u, v, &x, &y);
      e->fUse = 1;
      e->Position = {static_cast<float>(u), static_cast<float>(v), 0.0f};
      e->Texture = {static_cast<float>(x), static_cast<float>(y), 0.0f};
    }
  }
}

// Takes the row first and the column second, the reverse of Pixel. The result points into the
// image, so tests change grid points through it in place.
SLWGridEntry* Entry(SLWImage* image, int32_t r, int32_t c) {
  return reinterpret_cast<SLWGridEntry*>(image->planes.data[0]->rows[r]) + c;
}

// Three floats per pixel: the camera x, the camera y and a flag that is 1 for a mapped pixel and 0
// for an empty one.
void MakeMap(SLWImage* map, int32_t w, int32_t h) {
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "map", w, h, LW_PF_FLOAT_RGB, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(map, &desc, 1), 1);
}

// BytPerLn is in bytes, so the row offset is added to the byte pointer before the cast; only then
// does 3 * x count floats.
const float* Pixel(const SLWImage& map, int32_t x, int32_t y) {
  return reinterpret_cast<const float*>(map.planes.data[0]->data +
                                        static_cast<size_t>(y) * map.desc.BytPerLn) +
         3 * x;
}

// Largest distance of the map's pixels from the projective mapping; every pixel is mapped.
void WorstDistanceFromProjective(const SLWImage& map, int32_t w, int32_t h, double* worst) {
  *worst = 0.0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float* p = Pixel(map, x, y);
      // An empty pixel would otherwise be compared as if it mapped to (0, 0), so the flag is
      // checked before the distance.
      ASSERT_EQ(p[2], 1.0f) << x << ", " << y;
      double ex = 0.0;
      double ey = 0.0;
      // A pixel stands for its upper left corner, x / w, not for its centre. Using (x + 0.5) / w
      // here would add a constant offset to each measured distance.
      Projective(static_cast<double>(x) / w, static_cast<double>(y) / h, &ex, &ey);
      *worst = std::max({*worst, std::fabs(p[0] - ex), std::fabs(p[1] - ey)});
    }
  }
}

// Records what is reported and lets a test choose the two values that govern reporting: whether
// the receiver is active and how many steps it wants. The counters are never reset, so each
// measurement uses a fresh object.
struct CountingProgress : SLWMeshProgress {
  bool active = true;
  int32_t steps = 0;
  int32_t reported = 0;
  int32_t calls = 0;
  bool IsActive() const override { return active; }
  int32_t StepCount() const override { return steps; }
  void ReportSteps(int32_t n) override {
    reported += n;
    ++calls;
  }
};

// Every grid point follows the same homography, so whichever points a sector uses, its own fit has
// to reproduce it, and so does the blend of several sectors. Any larger deviation comes from the
// mesh code, not from the data.
TEST(LocalHomographyMesh, MapOfOneHomographyIsThatHomography) {
  constexpr int32_t kW = 160;
  constexpr int32_t kH2 = 120;
  // The result must be the same whether a sector keeps one hypothesis or three, since all of them
  // describe one mapping here.
  for (int32_t hypotheses : {1, 3}) {
    SLWImage grid;
    MakeGridImage(&grid, 7, 6, Projective);
    SLWGeometricCorrectionParam param;
    param.qHomoHypothesis = hypotheses;
    param.qStagePerSector = 2;
    SLWLocalHomographyMesh mesh;
    CountingProgress progress;
    ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, kW, kH2, 640.0f, 480.0f, &progress, param), 1);
    // The build reports one step even though this receiver asks for none; StepCount matters only
    // for the map.
    EXPECT_EQ(progress.reported, 1);
    EXPECT_EQ(mesh.valid, 1);
    EXPECT_EQ(mesh.columns, 7);
    EXPECT_EQ(mesh.rows, 6);
    EXPECT_EQ(mesh.sectorCount, 42);
    EXPECT_EQ(mesh.hypotheses, hypotheses);
    int valid = 0;
    for (int32_t r = 0; r < 6; ++r) {
      for (int32_t c = 0; c < 7; ++c) {
        const SLWMeshSector* s = mesh.Sector(r, c);
        valid += s->valid;
        // Sector (r, c) has the grid points r, r + 1 and c, c + 1 as corners. Those in row or
        // column 0 and those past the last grid line get no homography, which leaves rows 1..4 and
        // columns 1..5 of the 6 x 7 mesh, 4 x 5 = 20 sectors.
        EXPECT_EQ(s->valid, r >= 1 && r <= 4 && c >= 1 && c <= 5 ? 1 : 0) << r << ", " << c;
        EXPECT_EQ(s->normal[2], 0.0f) << "no normals without the erase switch";
      }
    }
    EXPECT_EQ(valid, 20);
    SLWImage map;
    MakeMap(&map, kW, kH2);
    ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 3, 0.6f, 0, nullptr), 1);
    double worst = 0.0;
    // A fatal assertion inside the helper ends only the helper. The wrapper ends the test as well,
    // so a partly computed worst value is never judged.
    ASSERT_NO_FATAL_FAILURE(WorstDistanceFromProjective(map, kW, kH2, &worst));
    EXPECT_LT(worst, 1e-4) << hypotheses << " hypotheses";
  }
}

// Isolated interior points dropped and refilled by the directional estimate, as the geometry
// estimation step does: the map stays close to the homography.
TEST(LocalHomographyMesh, MapAfterRefilledPoints) {
  constexpr int32_t kW = 120;
  constexpr int32_t kH2 = 90;
  SLWImage grid;
  // Dense enough that the linear texture extrapolation of a refilled point is within the bound.
  MakeGridImage(&grid, 21, 21, Projective);
  auto* const* rows = reinterpret_cast<SLWGridEntry* const*>(grid.planes.data[0]->rows);
  // Along at least one axis any two holes are eight or more grid steps apart, so the estimates
  // hardly depend on one another.
  const int32_t kHoles[4][2] = {{4, 4}, {7, 12}, {13, 3}, {16, 16}};
  // All holes are cleared before the first estimate, so that no estimate can draw on a point that
  // is about to be dropped.
  for (const auto& h : kHoles) Entry(&grid, h[0], h[1])->fUse = 0;
  SLWGridPointEstimator estimator;
  for (const auto& h : kHoles) {
    SLWGridNeighbourhood nb;
    ASSERT_EQ(ClassifyGridGap(2, &nb, h[0], h[1], rows, 20, 20, 4), 1);
    ASSERT_EQ(EstimateGridPoint(20, &estimator, &nb, rows, 20, 30.0), 1);
    SLWGridEntry* e = Entry(&grid, h[0], h[1]);
    e->Position = estimator.result.Position;
    e->Texture = estimator.result.Texture;
    // Bit 0 is the value MakeGridImage gives an ordinary point; the additional bit tells the
    // refilled ones apart. Without a nonzero value here the holes would remain unused.
    e->fUse = 0x21;
  }
  SLWGeometricCorrectionParam param;
  param.qStagePerSector = 2;
  SLWLocalHomographyMesh mesh;
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, kW, kH2, 1.0f, 1.0f, nullptr, param), 1);
  SLWImage map;
  MakeMap(&map, kW, kH2);
  ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 3, 0.6f, 0, nullptr), 1);
  double worst = 0.0;
  ASSERT_NO_FATAL_FAILURE(WorstDistanceFromProjective(map, kW, kH2, &worst));
  // Ten times looser than for the untouched grid, because the refilled textures are linear
  // extrapolations of a projective mapping.
  EXPECT_LT(worst, 1e-3);
}

// A cylinder section seen by a camera beside the projector: no single homography describes it;
// the mesh's sectors follow it much more closely.
TEST(LocalHomographyMesh, CylinderMapCloserThanTheGridHomography) {
  // Follows a projector ray to the cylinder and projects the point hit into the camera. The ray
  // through (u, v) is t * (dx, dy, 1), with v running downwards and y upwards.
  const Mapping cylinder = [](double u, double v, double* x, double* y) {
    const double f = 1.0 / std::tan(30.0 * 3.14159265358979 / 180.0);  // fov 60
    const double dx = (u - 0.5) * 2.0 / f;
    const double dy = (0.5 - v) * 2.0 / f;
    const double zc = 4.0;
    const double radius = 3.0;
    const double a = dx * dx + 1.0;
    // Putting the ray into x^2 + (z - 4)^2 = 9 gives a * t^2 - 8 * t + 7 = 0, and the smaller root
    // is the side facing the projector. In the middle dx = 0 and a = 1, so t = 4 - 3 = 1. At the
    // edges a is 1.333 and the root's argument is still about 6.67, so t is real for every u in
    // 0..1.
    const double t = (zc - std::sqrt(zc * zc - a * (zc * zc - radius * radius))) / a;
    const double px = t * dx - 0.8;  // camera 0.8 to the right, 0.3 up, turned to the patch
    const double py = t * dy - 0.3;
    const double pz = t;
    const double yaw = -0.15;
    const double cx = std::cos(yaw) * px + std::sin(yaw) * pz;
    const double cz = -std::sin(yaw) * px + std::cos(yaw) * pz;
    *x = 0.5 + cx / cz * f / 2.0;
    *y = 0.5 - py / cz * f / 2.0;
  };
  constexpr int32_t kW = 128;
  constexpr int32_t kH2 = 96;
  SLWImage grid;
  MakeGridImage(&grid, 11, 9, cylinder);
  SLWGeometricCorrectionParam param;
  param.qStagePerSector = 1;
  SLWLocalHomographyMesh mesh;
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, kW, kH2, 1.0f, 1.0f, nullptr, param), 1);
  SLWImage map;
  MakeMap(&map, kW, kH2);
  // Clipping is off, so mapped positions outside 0..1 are kept and can be compared like the
  // others.
  ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 1, 0.6f, 0, nullptr), 1);
  // The single homography of every used grid point.
  SLWGridEntryArray entries;
  // The reference fit sees the same 99 points as the mesh, so the comparison measures the model
  // and not the data.
  entries.Init();
  for (int32_t r = 0; r < 9; ++r) {
    for (int32_t c = 0; c < 11; ++c) entries.PushBack(*Entry(&grid, r, c));
  }
  cv::Mat single;
  ASSERT_EQ(FindGridHomography(&entries, &single), 1);
  double meshSum = 0.0;
  double singleSum = 0.0;
  int count = 0;
  // Over the measured area (the grid spans 0.05 .. 0.95).
  for (int32_t y = 7; y < kH2 - 7; ++y) {
    for (int32_t x = 7; x < kW - 7; ++x) {
      const double u = static_cast<double>(x) / kW;
      const double v = static_cast<double>(y) / kH2;
      double ex = 0.0;
      double ey = 0.0;
      cylinder(u, v, &ex, &ey);
      const float* p = Pixel(map, x, y);
      ASSERT_EQ(p[2], 1.0f);
      meshSum += (p[0] - ex) * (p[0] - ex) + (p[1] - ey) * (p[1] - ey);
      // Reads all nine coefficients through the pointer to the first row, which relies on the
      // matrix being 3 x 3, of floats and stored without gaps between rows.
      const float* m = single.ptr<float>(0);
      const double w = m[6] * u + m[7] * v + m[8];
      const double sx = (m[0] * u + m[1] * v + m[2]) / w;
      const double sy = (m[3] * u + m[4] * v + m[5]) / w;
      singleSum += (sx - ex) * (sx - ex) + (sy - ey) * (sy - ey);
      ++count;
    }
  }
  // Both sums cover the same 114 x 82 pixels, so the ratio of the two values does not depend on
  // the sampling.
  const double meshRms = std::sqrt(meshSum / count);
  const double singleRms = std::sqrt(singleSum / count);
  std::printf("cylinder map RMS: mesh %.3g, single homography %.3g\n", meshRms, singleRms);
  // The bound is relative to the single fit, so it still holds a meaning if the shape of the
  // cylinder is changed.
  EXPECT_LT(meshRms, 0.5 * singleRms);
}

// Pins the pixel rectangles of a mesh so small that a single sector has all four corners to fit
// from.
TEST(LocalHomographyMesh, RectanglesAndTheOneInnerSector) {
  SLWImage grid;
  MakeGridImage(&grid, 3, 3, Projective);
  // Column boundary 100 x 0.125 = 12.5 and row boundary 50 x 0.25 + ... rounded half away.
  Entry(&grid, 1, 1)->Position.X = 0.125f;
  // Only the points in row 1 are moved sideways and only those in column 1 up or down. The others
  // of the same grid line keep 0.5 or 0.95, so the expected borders show which points the borders
  // are read from.
  Entry(&grid, 1, 2)->Position.X = 0.625f;  // 62.5
  Entry(&grid, 1, 1)->Position.Y = 0.25f;   // 50 x 0.25 = 12.5
  Entry(&grid, 2, 1)->Position.Y = 0.75f;   // 37.5
  SLWLocalHomographyMesh mesh;
  SLWGeometricCorrectionParam param;
  param.qStagePerSector = 1;
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, 100, 50, 0.0f, 0.0f, nullptr, param), 1);
  // Halves go away from zero: 12.5 gives 13 and 62.5 gives 63, where rounding to even would give
  // 12 and 62. The first and last borders are the image edges, so neighbouring sectors share a
  // border and together cover all 100 x 50 pixels.
  const int32_t kX[4] = {0, 13, 63, 100};
  const int32_t kY[4] = {0, 13, 38, 50};
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) {
      const SLWMeshSector* s = mesh.Sector(r, c);
      EXPECT_EQ(s->x0, kX[c]);
      EXPECT_EQ(s->x1, kX[c + 1]);
      EXPECT_EQ(s->y0, kY[r]);
      EXPECT_EQ(s->y1, kY[r + 1]);
      EXPECT_EQ(s->valid, r == 1 && c == 1 ? 1 : 0);
    }
  }
  const SLWMeshSector* inner = mesh.Sector(1, 1);
  // Only 4 points around a 3 x 3 grid's inner sector: ring 1 is the block itself.
  ASSERT_NE(inner->homography, nullptr);
  // The centre is the mean of the four corner points, not the middle of the pixel rectangle:
  // (0.125 + 0.625 + 0.5 + 0.95) / 4 = 0.55.
  EXPECT_NEAR(inner->centreX, 0.25f * (0.125f + 0.625f + 0.5f + 0.95f), 1e-6);
  EXPECT_GT(inner->radius, 0.0f);
  // With n = 1 every sector of the 3 x 3 mesh sees the inner one: no pixel is empty.
  SLWImage map;
  MakeMap(&map, 100, 50);
  ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 1, 0.6f, 0, nullptr), 1);
  EXPECT_EQ(Pixel(map, 99, 49)[2], 1.0f);
  // Clipping removes results outside [0, 1).
  ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 1, 0.6f, 1, nullptr), 1);
  for (int32_t y = 0; y < 50; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      const float* p = Pixel(map, x, y);
      // A clipped pixel is marked empty, so only those still flagged as mapped have to satisfy the
      // range.
      if (p[2] == 0.0f) continue;
      EXPECT_GE(p[0], 0.0f);
      EXPECT_LT(p[0], 1.0f);
    }
  }
}

// A pixel takes its value from valid sectors within n steps of its own sector; with none in reach
// it is left empty rather than extrapolated.
TEST(LocalHomographyMesh, FarPixelsStayEmpty) {
  SLWImage grid;
  MakeGridImage(&grid, 9, 9, Projective);
  // Only the block around sector (1, 1) is used.
  for (int32_t r = 0; r < 9; ++r) {
    // Points 0..2 contain exactly one full block of corners outside row and column 0, namely 1..2
    // by 1..2, so (1, 1) is the one sector that can be fitted.
    for (int32_t c = 0; c < 9; ++c) Entry(&grid, r, c)->fUse = r <= 2 && c <= 2 ? 1 : 0;
  }
  SLWLocalHomographyMesh mesh;
  SLWGeometricCorrectionParam param;
  param.qStagePerSector = 1;
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, 90, 90, 1.0f, 1.0f, nullptr, param), 1);
  SLWImage map;
  MakeMap(&map, 90, 90);
  ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 1, 0.6f, 0, nullptr), 1);
  // Sector (1, 1) spans pixels 15 to 24 in both directions, so 20 lies inside it.
  EXPECT_EQ(Pixel(map, 20, 20)[2], 1.0f);
  // Pixel 85 is at least six sectors away from the valid one, far outside the reach of n = 1.
  // Empty pixels are zero in all three channels, not just in the flag.
  const float* far = Pixel(map, 85, 85);
  EXPECT_EQ(far[0], 0.0f);
  EXPECT_EQ(far[1], 0.0f);
  EXPECT_EQ(far[2], 0.0f);
}

// Works on normals set by hand, so that the angles between sectors are known exactly, and
// afterwards on normals the builder estimates itself.
TEST(LocalHomographyMesh, EraseBadSectorsByNormals) {
  SLWImage grid;
  MakeGridImage(&grid, 6, 6, Projective);
  SLWLocalHomographyMesh mesh;
  SLWGeometricCorrectionParam param;
  param.qStagePerSector = 1;
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, 60, 60, 1.0f, 1.0f, nullptr, param), 1);
  // Inner sectors 1..4 x 1..4. Sector (2, 2) turned by 60 degrees against the rest.
  for (int32_t r = 1; r <= 4; ++r) {
    for (int32_t c = 1; c <= 4; ++c) {
      SLWMeshSector* s = mesh.Sector(r, c);
      s->normal[0] = 0.0f;
      s->normal[1] = 0.0f;
      s->normal[2] = 1.0f;
    }
  }
  SLWMeshSector* odd = mesh.Sector(2, 2);
  // The vector is turned about the y axis and keeps length 1, so its dot product with (0, 0, 1) is
  // cos 60 = 0.5.
  odd->normal[0] = std::sin(60.0f * 3.1415927f / 180.0f);
  odd->normal[2] = std::cos(60.0f * 3.1415927f / 180.0f);
  // Sector (4, 4) alone: its neighbours are made invalid.
  mesh.Sector(3, 3)->valid = 0;
  mesh.Sector(3, 4)->valid = 0;
  mesh.Sector(4, 3)->valid = 0;
  mesh.Sector(4, 4)->normal[0] = 1.0f;
  mesh.Sector(4, 4)->normal[2] = 0.0f;
  // A negative limit is refused. The sectors must come out of this call unchanged, as the next one
  // relies on the values set above.
  EXPECT_EQ(EraseBadSectors(-1.0f, &mesh), 0);
  ASSERT_EQ(EraseBadSectors(45.0f, &mesh), 1);
  EXPECT_EQ(odd->valid, 0);
  // The mark tells that a sector was assessed, not that it was bad: the sectors kept in the flat
  // mesh below carry 255 too, while those already invalid stay at 0.
  EXPECT_EQ(odd->mark, 255);
  EXPECT_NEAR(odd->meanAngle, 60.0f * 3.1415927f / 180.0f, 1e-5);
  EXPECT_NEAR(odd->maxAngle, 60.0f * 3.1415927f / 180.0f, 1e-5);
  const SLWMeshSector* beside = mesh.Sector(2, 1);
  EXPECT_EQ(beside->valid, 1);
  // The mean decides, not the maximum. This sector differs from the turned one by 60 degrees,
  // above the limit of 45, but its other neighbours agree with it and pull the mean below the
  // limit.
  EXPECT_GT(beside->maxAngle, 1.0f);
  EXPECT_LT(beside->meanAngle, beside->maxAngle);
  const SLWMeshSector* alone = mesh.Sector(4, 4);
  EXPECT_EQ(alone->valid, 1);
  // With no valid neighbour there is nothing to compare against, so the angle is 0 and the sector
  // is kept, although its normal is at 90 degrees to the rest.
  EXPECT_EQ(alone->meanAngle, 0.0f);
  EXPECT_EQ(mesh.Sector(0, 0)->mark, 0);
  EXPECT_EQ(mesh.Sector(3, 3)->mark, 0);
  // The neighbour comparison on its own.
  float largest = -1.0f;
  // Both outputs start at -1, so the zeros expected below must have been written by the call.
  float mean = -1.0f;
  EXPECT_EQ(CompareNeighbourNormals(5, &largest, &mean, 4, 4, mesh.sectors.rows, 5), 0);
  EXPECT_EQ(largest, 0.0f);
  EXPECT_EQ(mean, 0.0f);

  // With the switch on, the builder estimates every sector's normal: a flat projective view
  // is one plane, so nothing is erased.
  param.bEraseBadSector = 1;
  // The rebuild also restores the sectors erased or invalidated above, so all sixteen inner ones
  // are judged afresh.
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, 60, 60, 640.0f, 480.0f, nullptr, param), 1);
  for (int32_t r = 1; r <= 4; ++r) {
    for (int32_t c = 1; c <= 4; ++c) {
      const SLWMeshSector* s = mesh.Sector(r, c);
      EXPECT_EQ(s->valid, 1) << r << ", " << c;
      EXPECT_EQ(s->mark, 255);
      EXPECT_NEAR(std::hypot(s->normal[0], s->normal[1], s->normal[2]), 1.0f, 1e-5);
    }
  }
}

// The build gets no receiver here, so the counts come from the map alone.
TEST(LocalHomographyMesh, ProgressOfTheMap) {
  SLWImage grid;
  MakeGridImage(&grid, 4, 7, Projective);
  SLWLocalHomographyMesh mesh;
  SLWGeometricCorrectionParam param;
  param.qStagePerSector = 1;
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, 40, 70, 1.0f, 1.0f, nullptr, param), 1);
  SLWImage map;
  MakeMap(&map, 40, 70);
  // Seven rows in three steps: rows 2, 5 and 7 complete a step (2 / 2.33 = 0.857 counts as one).
  CountingProgress progress;
  progress.steps = 3;
  ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 1, 0.6f, 0, &progress), 1);
  EXPECT_EQ(progress.reported, 3);
  EXPECT_EQ(progress.calls, 3);
  // Reporting stops in two ways, by an inactive receiver or by one that asks for no steps. Neither
  // affects the map, which is still written and returns 1.
  CountingProgress idle;
  idle.active = false;
  idle.steps = 3;
  ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 1, 0.6f, 0, &idle), 1);
  EXPECT_EQ(idle.reported, 0);
  CountingProgress none;
  ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 1, 0.6f, 0, &none), 1);
  EXPECT_EQ(none.reported, 0);
}

// Separates two outcomes: arguments that cannot be used return 0, whereas poor grid data returns 1
// and shows only as invalid sectors and empty pixels.
TEST(LocalHomographyMesh, BadInputIsRefusedOrLeavesSectorsInvalid) {
  SLWImage grid;
  MakeGridImage(&grid, 5, 5, Projective);
  SLWGeometricCorrectionParam param;
  param.qStagePerSector = 1;
  SLWLocalHomographyMesh mesh;
  EXPECT_EQ(BuildLocalHomographyMesh(&mesh, &grid, 0, 50, 1, 1, nullptr, param), 0);
  EXPECT_EQ(BuildLocalHomographyMesh(nullptr, &grid, 50, 50, 1, 1, nullptr, param), 0);
  SLWGeometricCorrectionParam noStage = param;
  noStage.qStagePerSector = 0;
  EXPECT_EQ(BuildLocalHomographyMesh(&mesh, &grid, 50, 50, 1, 1, nullptr, noStage), 0);
  SLWImage floatImage;
  MakeMap(&floatImage, 5, 5);
  EXPECT_EQ(BuildLocalHomographyMesh(&mesh, &floatImage, 50, 50, 1, 1, nullptr, param), 0);
  SLWImage thin;
  // Two rows are created because MakeGridImage divides by height - 1; the descriptor is then cut
  // to the single row that has to be refused.
  MakeGridImage(&thin, 5, 1 + 1, Projective);
  thin.desc.Height = 1;
  EXPECT_EQ(BuildLocalHomographyMesh(&mesh, &thin, 50, 50, 1, 1, nullptr, param), 0);
  EXPECT_EQ(mesh.valid, 0);

  // NaN and collinear points make their sectors invalid; nothing throws.
  SLWImage spoilt;
  MakeGridImage(&spoilt, 5, 5, Projective);
  // Among the sectors that can be fitted, point (1, 1) is a corner of sector (1, 1) alone, so one
  // bad value is enough to test that sector.
  Entry(&spoilt, 1, 1)->Texture.X = std::numeric_limits<float>::quiet_NaN();
  // The four corners of sector (3, 3) now share one texture position, and a homography cannot be
  // determined from four pairs with the same target.
  for (int32_t c = 2; c <= 4; ++c) {
    for (int32_t r = 2; r <= 4; ++r) Entry(&spoilt, r, c)->Texture = {0.5f, 0.5f, 0.0f};
  }
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &spoilt, 50, 50, 1, 1, nullptr, param), 1);
  EXPECT_EQ(mesh.Sector(1, 1)->valid, 0);
  EXPECT_EQ(mesh.Sector(3, 3)->valid, 0);
  EXPECT_EQ(mesh.Sector(3, 3)->homography, nullptr);
  // Grid lines out of order: the rectangles between them are empty, nothing is written past
  // the map.
  SLWImage reversed;
  MakeGridImage(&reversed, 5, 5, Projective);
  for (int32_t r = 0; r < 5; ++r) {
    // The grid lines fall at pixels 50, 40, 30, 20 and 10, so sector 1 would run from 40 back to
    // 30.
    for (int32_t c = 0; c < 5; ++c) Entry(&reversed, r, c)->Position.X = 1.0f - 0.2f * c;
  }
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &reversed, 50, 50, 1, 1, nullptr, param), 1);
  SLWImage reversedMap;
  MakeMap(&reversedMap, 50, 50);
  EXPECT_EQ(LocalHomographyMeshToMap(&reversedMap, &mesh, 2, 0.6f, 0, nullptr), 1);
  // No used point at all: every sector invalid, the map all empty.
  SLWImage unused;
  MakeGridImage(&unused, 5, 5, Projective);
  for (int32_t r = 0; r < 5; ++r) {
    for (int32_t c = 0; c < 5; ++c) Entry(&unused, r, c)->fUse = 0;
  }
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &unused, 50, 50, 1, 1, nullptr, param), 1);
  SLWImage map;
  MakeMap(&map, 50, 50);
  ASSERT_EQ(LocalHomographyMeshToMap(&map, &mesh, 2, 0.6f, 0, nullptr), 1);
  EXPECT_EQ(Pixel(map, 25, 25)[2], 0.0f);

  // Map refusals.
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, 50, 50, 1, 1, nullptr, param), 1);
  SLWImage wide;
  // One column more than the 50 the mesh was built for; the map size must match exactly.
  MakeMap(&wide, 51, 50);
  EXPECT_EQ(LocalHomographyMeshToMap(&wide, &mesh, 1, 0.6f, 0, nullptr), 0);
  EXPECT_EQ(LocalHomographyMeshToMap(&map, &mesh, 0, 0.6f, 0, nullptr), 0);
  EXPECT_EQ(LocalHomographyMeshToMap(&map, &mesh, 1, 0.0f, 0, nullptr), 0);
  SLWImage bytes;
  SLWImageDesc desc;
  ASSERT_EQ(SLWImageDesc::Set(&desc, "bytes", 50, 50, LW_PF_BGR24, 1, 0, 0, 0), 1);
  ASSERT_EQ(SLWImage::Create(&bytes, &desc, 1), 1);
  EXPECT_EQ(LocalHomographyMeshToMap(&bytes, &mesh, 1, 0.6f, 0, nullptr), 0);

  // Freeing leaves the header words 0 and no storage; a freed mesh is refused.
  FreeLocalHomographyMesh(&mesh);
  EXPECT_EQ(mesh.valid, 0);
  EXPECT_EQ(mesh.columns, 0);
  EXPECT_EQ(mesh.rows, 0);
  EXPECT_EQ(mesh.sectorCount, 0);
  EXPECT_EQ(mesh.prjW, 0);
  EXPECT_EQ(mesh.prjH, 0);
  EXPECT_EQ(mesh.hypotheses, 0);
  EXPECT_EQ(mesh.sectors.data, nullptr);
  EXPECT_EQ(mesh.sectors.rows, nullptr);
  EXPECT_EQ(LocalHomographyMeshToMap(&map, &mesh, 1, 0.6f, 0, nullptr), 0);
  // A freed mesh can be built again. Releasing the homographies then clears the sectors and the
  // valid flag as well, so the mesh needs another build before use.
  ASSERT_EQ(BuildLocalHomographyMesh(&mesh, &grid, 50, 50, 1, 1, nullptr, param), 1);
  ReleaseCellHomographies(&mesh);
  EXPECT_EQ(mesh.valid, 0);
  EXPECT_EQ(mesh.sectors.data, nullptr);
}

// Checks which grid points a sector collects as its rings grow, and then how the collected points
// are written as pairs.
TEST(LocalHomographyMesh, SectorPointsGrowInRings) {
  SLWImage grid;
  MakeGridImage(&grid, 9, 9, Projective);
  uint8_t* const* rows = grid.planes.data[0]->rows;
  struct Case {
    int32_t rings, top, left;
    size_t expected;
  };
  // Around the block at rows 4..5, columns 4..5: ring k covers 2k x 2k; near the edge the ring
  // stops at row and column 1 and at the last row and column.
  for (const Case& c : {Case{1, 4, 4, 4}, Case{2, 4, 4, 16}, Case{3, 4, 4, 36}, Case{3, 1, 1, 16},
                        Case{5, 1, 1, 36}, Case{9, 4, 4, 64}}) {
    std::vector<const SLWGridEntry*> list;
    ASSERT_EQ(CollectSectorPoints(&list, c.rings, rows, c.top, c.top + 1, c.left, c.left + 1, 8, 8),
              1);
    EXPECT_EQ(list.size(), c.expected) << c.rings << " rings at " << c.top;
    std::vector<const SLWGridEntry*> sorted = list;
    // Sorting brings equal pointers together, so one pass over neighbours finds a point collected
    // by two rings.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "no repeats";
    for (const SLWGridEntry* e : list) {
      EXPECT_NE(e, Entry(&grid, 0, 4));
      EXPECT_NE(e, Entry(&grid, 4, 0));
    }
  }
  // Only used points are referenced.
  Entry(&grid, 3, 3)->fUse = 0;
  std::vector<const SLWGridEntry*> list;
  ASSERT_EQ(CollectSectorPoints(&list, 2, rows, 4, 5, 4, 5, 8, 8), 1);
  EXPECT_EQ(list.size(), 15u);

  // The pairs go into the finder's rows.
  cv::Mat source(15, 2, CV_32F);
  cv::Mat target(15, 2, CV_32F);
  int32_t row = 0;
  ASSERT_EQ(FillPointPairMatrices(&source, &target, &row, list.data(), 15), 1);
  EXPECT_EQ(row, 15);
  EXPECT_EQ(source.at<float>(3, 1), list[3]->Position.Y);
  EXPECT_EQ(target.at<float>(14, 0), list[14]->Texture.X);
  EXPECT_EQ(FillPointPairMatrices(&source, &target, &row, list.data(), 1), 0) << "full";
}

}  // namespace
}  // namespace lw
