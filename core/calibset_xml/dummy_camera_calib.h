#pragma once
// The generated calibration of a display that has no camera: the display itself as projector,
// a placeholder camera, an all-white projector mask over the display and a 2 x 2 grid spanning
// the content.
#include <cstdint>

#include "core/imaging/records/calib_records.h"

namespace lw {

// The resource id of the placeholder camera (the largest int32).
inline constexpr int32_t kDummyCameraResId = 0x7FFFFFFF;

// Clears the record and builds it for the display: camera "Camera DUMMY", origin "generated",
// geometric correction 0, colour correction 3, render feature 1, a projector mask of the
// display's size with a 128-pixel high white bitmap, and a 2 x 2 grid of view ratio
// viewW / viewH (topology 2 with the interpolation when withGrid, else the five-point list).
// 1; 0 for a missing record or display, a negative resID, an empty uidStr, a display or view
// without positive size; -1 when the mask cannot be made (record cleared).
int MakeDummyCameraCalib(const SLWDeviceInfo* display, SLWCalibData* record, int withGrid,
                         int32_t viewW, int32_t viewH, uint32_t interpolation);

}  // namespace lw
