#pragma once
// Building a camera's undistortion record (image_operations.h) from its intrinsics, once per
// camera resolution, for UndistortImage and UndistortImageInto to remap each frame through.
#include "core/imaging/images/image.h"
#include "core/imaging/images/image_operations.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

// Resets record, then builds its maps (destination geometry: for every corrected pixel the
// source x and y, from the camera matrix [fx 0 cx; 0 fy cy; 0 0 1] and the distortion k1, k2,
// p1, p2, k3), the corrected picture in the source's layout and the headers of the source and
// destination pictures. 1 built; 0 refused (missing arguments, sizes other than the intrinsic
// resolution, a format without a vision-library header, a focal length that is zero or not a
// number, or any parameter that is not finite), the record left reset; -1 memory short, the
// record reset.
int InitUndistortMaps(const SLWImageDesc* srcDesc, SLWUndistortMaps* record,
                      const SLWIntrinsicParameter* intrinsics, const SLWImageDesc* dstDesc);

}  // namespace lw
