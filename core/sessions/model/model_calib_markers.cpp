/*
 * Chooses the reference markers of a calibration and decides whether a camera's earlier
 * observations can be used with them. The run from SelectCalibMarkers is the input of
 * TakeCameraMarkers, which reads the camera's file into the record's grid, matches the points to
 * the run by marker id and leaves the final verdict to CheckMarkers. Points that don't fit are
 * reset, so a record never keeps part of an old measurement.
 */
#include "core/sessions/model/model_calib_markers.h"

#include <cstring>
#include <string>

#include "core/imaging/grid/warp_grid.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

// The marker file's path, empty when the record's name is no plain file name.
std::string MarkerFilePath(const lw::SLW3DMeasureRecord& record, const char* folder) {
  // The length is bounded by the array, so a name filling it without a terminator is still read
  // correctly.
  const std::string name(record.name, strnlen(record.name, sizeof(record.name)));
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos) {
    return {};
  }
  return std::string(folder != nullptr ? folder : "") + name + ".dat";
}

}  // namespace

int SelectCalibMarkers(const lw::SLW3DMarkerArray& markers, int32_t mode, int32_t firstId,
                       int32_t count, std::vector<lw::SLWMarkerPoint>* run, int* error) {
  run->clear();
  int32_t begin = 0;
  int32_t limit = markers.count;
  if (mode != kMarkersAll) {
    // Stands for "not found": an unlisted firstId leaves the loop below nothing to take, and the
    // call fails as too few.
    begin = markers.count;
    for (int32_t i = 0; i < markers.count; ++i) {
      if (markers.data[i].id == firstId) {
        begin = i;
        break;
      }
    }
    limit = count;
  }
  for (int32_t i = begin; i < markers.count && static_cast<int32_t>(run->size()) < limit; ++i) {
    const lw::SLW3DMarker& m = markers.data[i];
    if (mode != kMarkersAll && i > begin && m.id != markers.data[i - 1].id + 1) break;
    lw::SLWMarkerPoint point;
    lw::SLWMarkerPoint::Init(&point);
    point.index = m.id;
    point.x = m.x;
    point.y = m.y;
    point.z = m.z;
    run->push_back(point);
  }
  if (run->size() > 3) return 1;
  run->clear();
  return StepFailure(error, kErrTooFewMarkers);
}

int TakeCameraMarkers(lw::SLW3DMeasureRecord* record, const char* folder,
                      const std::vector<lw::SLWMarkerPoint>& run) {
  if (record == nullptr) return 0;
  const std::string path = MarkerFilePath(*record, folder);
  lw::SLWWarpGrid& grid = record->grid;
  if (!path.empty() && lw::SLW3DMeasureRecord::ReadGridFile(record, path.c_str()) == 1) {
    for (int32_t i = 0; i < grid.points.count; ++i) {
      lw::SLWGridEntry& e = grid.points.data[i];
      for (const lw::SLWMarkerPoint& m : run) {
        // An observation of a marker outside the run keeps its position here; CheckMarkers then
        // rejects the grid.
        if (m.index == e.fPos) e.Texture = {m.x, m.y, m.z};
      }
    }
  }
  // One observation per chosen marker: a marker observed twice leaves another one unobserved.
  for (int32_t i = 0; i < grid.points.count; ++i) {
    // Ids 1, 2, 3, 4, 4 have the right number of points for five markers, yet marker 5 is missing.
    for (int32_t k = 0; k < i; ++k) {
      if (grid.points.data[k].fPos == grid.points.data[i].fPos) {
        lw::InitWarpGrid(&grid);
        return 0;
      }
    }
  }
  return lw::SLW3DMeasureRecord::CheckMarkers(record, run.data(), static_cast<int32_t>(run.size()));
}

}  // namespace LWRunTimeEnvironement
