/*
 * Lays out a starting grid of image handles for a run of markers, and turns the handles, once
 * moved, into a camera pose. Both halves share one entry format: Texture carries the marker's
 * place in space, Position its place in the image, with the centre at 0, the edges at 0.5 either
 * way and Y pointing up. LayOutMarkerGrid fills these fields and ComputeMarkerPose reads them back
 * as matched point pairs, so a change to the convention has to be made in both.
 */
#include "core/steps/model_measure.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "core/formats/pose_estimation.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/steps/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr double kTolerance = 1e-7;

// Rounds up only a fractional part above the tolerance.
int32_t CeilTolerant(double value) {
  const double whole = std::floor(value);
  return static_cast<int32_t>(value - whole > kTolerance ? whole + 1.0 : whole);
}

const lw::SLWMarkerDef* FindMarker(const lw::SLW3DMarkerArray& definitions, int32_t id) {
  for (int32_t i = 0; i < definitions.count; ++i) {
    if (definitions.data[i].id == id) return &definitions.data[i];
  }
  return nullptr;
}

}  // namespace

int LayOutMarkerGrid(const lw::SLW3DMarkerArray& definitions, int32_t firstId, int32_t count,
                     double imageAspect, double viewAspect, lw::SLWWarpGrid* grid, int* error) {
  // The negated comparisons also refuse a NaN aspect, which a plain <= test would let through.
  if (grid == nullptr || !(imageAspect > kTolerance) || !(viewAspect > kTolerance))
    return StepFailure(error, kErrMeasureMarkers);
  std::vector<const lw::SLWMarkerDef*> markers;
  for (int32_t i = 0; i < count; ++i) {
    const lw::SLWMarkerDef* marker = FindMarker(definitions, firstId + i);
    // The run ends at the first missing id: with ids 1 to 5 and 7 defined, a request for 1 to 7
    // lays out five markers.
    if (marker == nullptr) break;
    markers.push_back(marker);
  }
  const auto n = static_cast<int32_t>(markers.size());
  if (n < 4) return StepFailure(error, kErrMeasureMarkers);
  // Ten markers have a root of 3.16, which gives 4 columns, and 10 / 4 = 2.5 gives 3 rows, the
  // last one partly filled.
  const int32_t columns = CeilTolerant(std::sqrt(static_cast<double>(n)));
  const int32_t rows = CeilTolerant(static_cast<double>(n) / columns);
  lw::SLWWarpGrid::Clear(grid);
  if (grid->points.Resize(n) != 1) return StepFailure(error, kErrStepNoMemory);
  // Four markers or more mean at least two columns, so the divisor is never zero.
  const double dx = 0.8 / (columns - 1);
  const double dy = rows > 1 ? 0.8 / (rows - 1) : 0.0;
  for (int32_t k = 0; k < n; ++k) {
    lw::SLWGridEntry& e = grid->points.data[k];
    lw::InitGridEntry(&e);
    e.fUse = 0;
    e.fPos = markers[k]->id;
    e.Position = {static_cast<float>(-0.4 + dx * (k % columns)),
                  static_cast<float>(0.4 - dy * (k / columns)), 0.0f};
    e.Texture = {markers[k]->x, markers[k]->y, markers[k]->z};
  }
  grid->qPtRows = static_cast<uint32_t>(rows);
  grid->qPtCols = static_cast<uint32_t>(columns);
  grid->prjRatio = static_cast<float>(imageAspect);
  grid->viewRatio = static_cast<float>(viewAspect);
  grid->tPtTopo = kGridTopoMarkers;
  return 1;
}

int ComputeMarkerPose(const lw::SLWWarpGrid& grid, int32_t width, int32_t height,
                      const lw::SLWIntrinsicParameter* intrinsics, const char* reportPath,
                      lw::SLWPoseRecord* pose, int* error) {
  const int32_t n = grid.points.count;
  if (n <= 3 || grid.points.data == nullptr || width < 1 || height < 1 || pose == nullptr)
    return StepFailure(error, kErrMeasurePoints);
  std::vector<double> world, image;
  world.reserve(3 * static_cast<size_t>(n));
  image.reserve(2 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const lw::SLWGridEntry& e = grid.points.data[i];
    world.insert(world.end(), {e.Texture.X, e.Texture.Y, e.Texture.Z});
    // Turns centred coordinates into pixels from the top left: at 1000 x 800, Position (-0.4, 0.4)
    // becomes (100, 80).
    image.insert(image.end(), {(e.Position.X + 0.5) * width,
                               (0.5 - static_cast<double>(e.Position.Y)) * height});
  }
  const lw::SLWIntrinsicParameter* lens =
      lw::SLWIntrinsicParameter::HasResolution(intrinsics) == 1 ? intrinsics : nullptr;
  lw::XmlTextBuffer report;
  int32_t estimateError = 0;
  if (lw::EstimatePose(reportPath != nullptr ? &report : nullptr, &estimateError, pose,
                       world.data(), image.data(), n, nullptr, lens, width, height) != 1) {
    // The estimator's own error number wins; the general one stands in when it left none.
    return StepFailure(error, estimateError != 0 ? estimateError : kErrMeasurePoints);
  }
  // The report is a by-product: the pose still counts as computed when its file can't be opened.
  if (reportPath != nullptr && reportPath[0] != '\0') {
    if (std::FILE* file = std::fopen(reportPath, "w")) {
      size_t length = 0;
      while (length < static_cast<size_t>(report.count) && report.data[length] != '\0') ++length;
      std::fwrite(report.data, 1, length, file);
      std::fclose(file);
    }
  }
  return 1;
}

bool IsStorablePose(const lw::SLWPoseRecord& pose) {
  return lw::SLWPoseRecord::IsValid(&pose) == 1;
}

}  // namespace LWRunTimeEnvironement
