#pragma once
// The intrinsic calibration of one display's camera with chessboards: the set-up (pattern,
// brightness, margin), the camera pose through which image points become 3D positions, the
// result, and one grid per accepted view holding the expected corners at their measured
// positions.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

struct SLWIntrinsicCalibHeader {
  int32_t bActive;
  int32_t brightValue;
  int32_t patternIndex;
  int32_t margin;
  SLWPoseRecord pose;
  SLWIntrinsicParameter result;
  int32_t bResult;
  double calibError;
};
static_assert(sizeof(SLWIntrinsicCalibHeader) == 504);

struct SLWIntrinsicCalibRecord : SLWIntrinsicCalibHeader {
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWIntrinsicCalibHeader));
  SLWArray<int32_t> patternSizes;
  SLWList<SLWWarpGrid> views;
  SLWImage patternImage;
  SLWWarpGrid expectedCorners;
  SLWIntrinsicCalibRecord* next = nullptr;
  SLWIntrinsicCalibRecord* previous = nullptr;

  // Head zeroed, pattern sizes with room for 5, no views.
  SLWIntrinsicCalibRecord();
  SLWIntrinsicCalibRecord(const SLWIntrinsicCalibRecord&) = delete;
  SLWIntrinsicCalibRecord& operator=(const SLWIntrinsicCalibRecord&) = delete;

  // Pattern sizes, views and expected corners freed, the pattern image reset, the head zeroed.
  static void Clear(SLWIntrinsicCalibRecord* record);

  // Stores a view: each expected corner i takes as its position the point where the viewing
  // ray of image point (points[2i], points[2i + 1]) meets the plane z = 0 through the record's
  // pose, and a copy of the expected-corner grid is appended to the views. 0 when the record is
  // not active, has no expected corners, count differs from their number or points holds fewer
  // than 4 x count values (nothing changed); -1 when a point cannot be mapped (the corners
  // mapped so far keep their new positions) or the copy cannot be made.
  static int AddView(SLWIntrinsicCalibRecord* record, const SLWArray<float>* points, int32_t count);
};

}  // namespace lw
