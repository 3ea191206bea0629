#pragma once
// The two geometric decisions of the multi-projector session: the compound's content area (the
// largest axis-aligned rectangle of the camera image that the displays cover, as the compound's
// content grid) and the arrangement of displays placed without a camera on a virtual canvas
// (row, column or grid, as the manual multi-projector preset says).
#include <cstdint>
#include <vector>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/manual_compound.h"
#include "core/runtime/records/calibration_defaults.h"
#include "core/runtime/records/manual_mp_records.h"

namespace LWRunTimeEnvironement {

// Flags of a measured display, as the session's display nodes carry them.
inline constexpr uint32_t kNodeCameraMap = 0x1;
inline constexpr uint32_t kNodeMappingPoints = 0x10;
inline constexpr uint32_t kNodePictureSize = 0x80;

// One measured display as the content area reads it.
struct SLWContentSource {
  uint32_t flags = 0;
  int32_t pictureWidth = 0;
  int32_t pictureHeight = 0;
  // Camera-size map: three or more floats per camera pixel, covered where the third is 0.5 or
  // more (flag kNodeCameraMap).
  const lw::SLWImage* cameraMap = nullptr;
  // Mapping points, positions in camera pixels (flag kNodeMappingPoints).
  const lw::SLWGridEntryArray* points = nullptr;
  int32_t displayId = -1;
  int32_t cameraId = -1;
};

// The session's content settings: the content grid's topology (2 a regular grid, else a single
// point) and interpolation, and the method description's content ratio and whether the content
// keeps it.
struct SLWContentGridParams {
  int32_t topology = lw::kGridTopoRegular;
  int32_t interpolation = 0;
  float defCntRatio = 0.0f;
  int32_t bOrthogonalCnt = 0;
};

// The compound's content grid over a camera image of cameraWidth x cameraHeight: centred
// normalised positions (x -0.5..0.5, y up). 1 computed; 0 the fallback grid made (no mapping
// points, no covered rectangle); -1 the fallback failed.
int ComputeContentGrid(const SLWContentGridParams& params,
                       const std::vector<SLWContentSource>& nodes, lw::SLWWarpGrid* grid,
                       int32_t cameraWidth, int32_t cameraHeight);

// The displays placed without a camera (camera number kNoCameraId), each looked up by display
// number in displays, laid out on the preset's canvas: entries rectangles in canvas units, the
// canvas size (and in fill mode the natural ratio) into the preset. 1 arranged; 0 nothing to
// arrange or failure. fill: the preset's fill flag; arrangement 0 row, 1 column, 2 grid.
int ArrangeDisplays(lw::SLWManualMPEntryArray* entries, lw::SLWManualMPPreset* preset,
                    const std::vector<SLWContentSource>& nodes,
                    const std::vector<lw::SLWDeviceInfo>& displays);

// Stable in-place sorts by the entries' rectangle x (respectively y).
void SortEntriesByX(lw::SLWManualMPEntryArray* entries);
void SortEntriesByY(lw::SLWManualMPEntryArray* entries);

}  // namespace LWRunTimeEnvironement
