#pragma once
// Images for front ends: screenshots of the screen with an optional caption, image files loaded
// into a bitmap record fitted to a box and turned by an EXIF orientation code, a rectangle
// fitted to an aspect ratio, and the availability words of the optional features.
#include <cstddef>
#include <cstdint>

#include "core/api/lw_api.h"
#include "platform/os/types.h"

namespace lw {

// A device-dependent bitmap as front ends receive it: bmBits comes from the library's buffer
// allocator and is released with LWFreeMem.
struct BITMAP {
  int32_t bmType;
  int32_t bmWidth;
  int32_t bmHeight;  // positive for bottom-up rows, negative for top-down ones
  int32_t bmWidthBytes;
  uint16_t bmPlanes;
  uint16_t bmBitsPixel;
  void* bmBits;
};
static_assert(offsetof(BITMAP, bmPlanes) == 16);

// Fits the rectangle to the aspect ratio a : b inside itself, centred. 1; 0 when a or b is not
// positive or the rectangle is empty (unchanged).
int ScaleCentered(lwos::RECT* rect, int32_t a, int32_t b);

}  // namespace lw

// Saves the screen (rect null or empty: every monitor) to path, the file type by its extension,
// with the caption tiled over it when not empty; the front-end window is hidden meanwhile. 1
// when the file was written; 0 when the capture or the write failed (no file is left behind).
LW_API int LWMakeScreenShot(const char* path, const lwos::RECT* rect, const char16_t* caption);
// Loads an image file as 24-bit colour into the bitmap, fitted to width x height when both are
// given and the image fits the box or fitAlways is set, then turned by the EXIF orientation
// code (2..8; others leave it). 1; -1 for no bitmap, a file that does not load, a result too
// large for a bitmap or no memory. The seventh argument is not read.
LW_API int LWLoadImage(lw::BITMAP* bitmap, const char* path, int32_t orientation, int32_t width,
                       int32_t height, int32_t fitAlways, int32_t unused);
LW_API int LWScaleCentered(lwos::RECT& rect, int32_t a, int32_t b);

// The optional features: mesh import, media information and the video player are built in; the
// round cave is not; hooks need no installing.
LW_API int LWIsExternMeshImportAPIAvailable();
LW_API int LWIsExternMediaInfoAPIAvailable();
LW_API int LWIsExternVLCAPIAvailable();
LW_API int LWInstallHooks(int32_t unused);
LW_API int LWIsRoundCaveAvailable();
