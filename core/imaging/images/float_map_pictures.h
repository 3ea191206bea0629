#pragma once
// Float maps (point maps, 3D maps, blank maps) written as viewable 8-bit bitmaps for dumps and
// diagnostics: each channel stretched over its own value range among the pixels that count
// (range at least 0.01), the others black.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Plane 0 of a float image of at least three channels, pixels whose weight (third value) is
// above 0: blue x · weight, green y · weight, red 0. 1 written; 0 for bad input, no pixel that
// counts or a file that cannot be written.
int SaveFloatMapPicture(const SLWImage* pointMap, const char* path);
// Plane `plane` of a format-6 image, every pixel: B, G, R and alpha 255.
int SaveFloatBgrPlanePicture(const SLWImage* image, const char* path, int32_t plane);
// Plane 0 of a format-7 image, pixels whose fourth value is above 0.5: B, G, R and alpha 255.
int SaveFloatBgraPicture(const SLWImage* image, const char* path);

}  // namespace lw
