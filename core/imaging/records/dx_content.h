#pragma once
// The content record of a display output's data set (the content, overlay-request and
// overlay-image layers): what changed, where the image comes from, the content flags and colour
// factors, the upload's rectangles, the placement block and content geometry a writer hands
// over, the event of a synchronised hand-over, the image, the warp grid and the mask.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_records.h"
#include "core/runtime/records/correction_records.h"
#include "platform/os/types.h"

namespace LWRunTimeEnvironement {

// fChanged: which parts of the record changed.
inline constexpr uint32_t kContentImageChanged = 0x01;
inline constexpr uint32_t kContentParamsChanged = 0x02;
inline constexpr uint32_t kContentGeometryChanged = 0x04;
// A freshly reset record asks for everything to be rebuilt.
inline constexpr uint32_t kContentResetChanges = 0x07;

// tSource of the content layer (overlay requests: 0 none, 3 grid, 5 point markers).
inline constexpr int32_t kContentSourcePlanes = 1;
inline constexpr int32_t kContentSourceImageObject = 2;
inline constexpr int32_t kContentSourceGeometry = 4;
inline constexpr int32_t kOverlaySourceGrid = 3;
inline constexpr int32_t kOverlaySourcePoints = 5;

// fImage.
inline constexpr uint32_t kContentUsePlacement = 0x01;
inline constexpr uint32_t kContentGeometryNoFrame = 0x02;

// fContent.
inline constexpr uint32_t kContentConversionA = 0x04;
inline constexpr uint32_t kContentShowOverlay = 0x08;
inline constexpr uint32_t kContentBorder = 0x10;
inline constexpr uint32_t kContentAntiAlias = 0x20;
inline constexpr uint32_t kContentConversionB = 0x40;
inline constexpr uint32_t kContentStatic = 0x100;
inline constexpr uint32_t kContentJobFlags = 0x77;  // the bits kept with the content job

// fGeometry.
inline constexpr uint32_t kGeometryCalibId = 0x01;
inline constexpr uint32_t kGeometryWarpGrid = 0x02;
inline constexpr uint32_t kGeometrySecondGrid = 0x04;
inline constexpr uint32_t kGeometryColourMaps = 0x08;
inline constexpr uint32_t kGeometryRecord = 0x10;
inline constexpr uint32_t kGeometryPlacement = 0x20;
inline constexpr uint32_t kGeometryMask = 0x40;

// The content placement a writer hands over: a mode word and four floats.
struct SLWContentPlacement {
  int32_t mode = 0;
  float values[4] = {0.0f, 0.0f, 1.0f, 1.0f};
};

struct SLWDxContent {
  uint32_t fChanged = kContentResetChanges;
  int32_t tSource = 0;
  uint32_t fImage = 0;
  uint32_t fContent = 0;
  uint32_t fGeometry = 0;
  lw::SLWColorFactors colorFactors = lw::SLWColorFactors::Defaults();
  float gamma = 1.0f;
  float subKind2Factor = 0.0f;
  int32_t iUploadParam = 0;
  int32_t bAspectFromCalib = 0;
  int32_t bDelivered = 0;
  float subRect[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float secondRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t calibId = 0;
  // Source of tSource 2: pixels the writer keeps alive while the record is read, not owned.
  const void* pImageObject = nullptr;
  lw::SLWImageDesc imageObjectDesc{};
  SLWContentPlacement placement;
  float geometry[4] = {0.0f, 0.5f, 0.2f, 0.5f};
  lwos::HANDLE syncHandle = nullptr;  // not owned
  lw::SLWImage image;                 // source of tSource 1 (its first plane)
  lw::SLWWarpGrid grid;
  lw::SLWMask mask;

  SLWDxContent() = default;
  SLWDxContent(const SLWDxContent&) = delete;
  SLWDxContent& operator=(const SLWDxContent&) = delete;

  // The reset state: image, grid and mask freed, every part marked changed, the defaults above.
  void Reset();
  // What a copy handed to an agent other than the output carries: nothing marked changed.
  void ClearRequests() {
    fChanged = 0;
    fImage = 0;
  }
  // A deep copy of source (a null source resets). 1; 0 when memory runs out, the record then
  // left reset.
  int CopyFrom(const SLWDxContent* source);
};

// The name the calibration side knows the record by.
using SLWDisplayCalibState = SLWDxContent;

}  // namespace LWRunTimeEnvironement
