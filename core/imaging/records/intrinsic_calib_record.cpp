/*
 * Manages the storage of a calibration record and turns measured image points into views. A zeroed
 * head leaves bActive at 0, which AddView refuses, so a record has to be activated before it takes
 * views. AddView overwrites the positions in expectedCorners and then appends a copy, so each view
 * keeps its own measurement while the one grid is reused.
 */
#include "core/imaging/records/intrinsic_calib_record.h"

#include <cstring>
#include <memory>
#include <new>

namespace lw {

SLWIntrinsicCalibRecord::SLWIntrinsicCalibRecord() {
  // Only the header base is zeroed; headerSize and the containers behind it are already
  // constructed and must not be wiped.
  std::memset(static_cast<SLWIntrinsicCalibHeader*>(this), 0, sizeof(SLWIntrinsicCalibHeader));
  try {
    patternSizes.Init();
  } catch (const std::bad_alloc&) {
    patternSizes.Reserve(0, false);
  }
}

void SLWIntrinsicCalibRecord::Clear(SLWIntrinsicCalibRecord* record) {
  if (record == nullptr) return;
  record->patternSizes.Reserve(0, false);
  record->views.Clear();
  SLWImage::Reset(&record->patternImage);
  SLWWarpGrid::Clear(&record->expectedCorners);
  std::memset(static_cast<SLWIntrinsicCalibHeader*>(record), 0, sizeof(SLWIntrinsicCalibHeader));
}

int SLWIntrinsicCalibRecord::AddView(SLWIntrinsicCalibRecord* record, const SLWArray<float>* points,
                                     int32_t count) {
  if (record == nullptr || points == nullptr || record->bActive == 0) return 0;
  SLWWarpGrid& corners = record->expectedCorners;
  if (corners.points.count <= 0 || corners.points.data == nullptr ||
      count != corners.points.count || points->data == nullptr ||
      static_cast<int64_t>(points->count) < 4 * static_cast<int64_t>(count)) {
    return 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    double ground[3];
    if (SLWPoseRecord::PixelToGround(&record->pose, ground, points->data[2 * i],
                                     points->data[2 * i + 1]) != 1) {
      return -1;
    }
    corners.points.data[i].Position = {static_cast<float>(ground[0]), static_cast<float>(ground[1]),
                                       0.0f};
  }
  try {
    // Owned here until the copy has succeeded, so the early return frees the unfinished grid.
    auto view = std::make_unique<SLWWarpGrid>();
    if (SLWWarpGrid::CopyFrom(view.get(), &corners) != 1) return -1;
    record->views.PushBack(view.release());
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return 1;
}

}  // namespace lw
