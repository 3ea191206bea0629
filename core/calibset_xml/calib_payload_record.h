#pragma once
// The second half of a compound's `CalibSet` element: everything a display (or a display
// compound, or a super compound) needs to be corrected, from its calibration record: the warp
// grid, both masks, the zero-level homography, the pattern and threshold data, the projector,
// camera and 3D-map images, the content-space conversion, one projector topology per display
// node and the colour adjustment.
#include <memory>
#include <vector>

#include "core/imaging/records/calib_compound.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/files/bin_section_map.h"
#include "platform/xml/xml_dom.h"

namespace lw {

// Reduced-set bits: bit 0 drops the camera image's pixels, bit 1 scales it down to the
// image-transport size; bit 0 wins.
inline constexpr int kReducedSetNoCameraPixels = 1;
inline constexpr int kReducedSetScaledCamera = 2;

// What a save owns beyond the records it writes: the stand-in camera images of reduced-set bit
// 0, whose (unfilled) planes the set writer copies; they are released with the save.
struct SLWCalibPayloadSave {
  std::vector<std::unique_ptr<SLWImage>> images;
  // The image-transport size of reduced-set bit 1 (at least 100 each when used).
  int32_t minImageWidth = 640;
  int32_t minImageHeight = 480;
};

// True when the reduced-set bits touch this record's camera image: it has a plane, the method
// description's tCorrGeom is not 5 and its pixel format is not 33, 34 or 35.
bool ReducedSetApplies(const SLWCalibData* record);

// nScatterCalibs on the element; VCDef, PrjMask, PrjCalibMask, LoD0Plane,
// AdditionalCalibParam, PrjBmp, CamBmp, Map3DBmp, cntSpace3DConvert, one ScatterCalib per
// display node, colorAdjustment. Reduced-set bit 0 writes, instead of the camera image, an image
// of its descriptor whose planes are zero and not filled; bit 1 a copy of the camera image scaled
// down to save's transport size. Both images are kept in save; without save, or when the image
// cannot be made, the camera image itself is written. The record is only read. 1; -1 when the
// additional calibration parameters cannot be written (what was appended stays).
int WriteCalibPayload(const SLWCalibData* record, lwos::xml::Node element, int reducedFlags,
                      SLWCalibPayloadSave* save = nullptr);
// Fills the record from the compound (read by ReadCompoundInfo) and the element: stamped now,
// index -1; absent parts are cleared, except the projector and camera images, which are kept;
// display nodes are appended for the compound's suitable entries whose reference is not
// negative; colours default when absent and are nudged. The load's reduced-set bits then apply
// to the camera image (bit 0 frees its planes, bit 1 scales it down). 1; -1 when the additional
// calibration parameters or a projector topology cannot be read or a node cannot be made.
int ReadCalibPayload(SLWCalibData* record, const lwos::xml::Node& element,
                     const SLWCalibCompound* compound, BinSectionMap* blocks, int reducedFlags = 0,
                     int32_t minImageWidth = 640, int32_t minImageHeight = 480);

}  // namespace lw
