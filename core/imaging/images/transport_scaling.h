#pragma once
// Shrinking an image for transport (reduced calibration sets, image channels to front ends): the
// image is divided by the largest whole factor that keeps it at least the minimum size in both
// directions.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Width and height after the transport reduction: both divided by max(1, min(width / minWidth,
// height / minHeight)); a minimum that is not positive counts as 400 (width) or 300 (height).
void TransportImageSize(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight,
                        int32_t* scaledWidth, int32_t* scaledHeight);

// For an image of positive size whose pixel format is not 33..35: when the transport size
// differs, every plane is replaced by an area-resampled plane of that size (planes without data
// stay empty). 1 scaled; 0 nothing to do; -1 on failure (a format the resampler cannot hold, no
// memory), the image unchanged.
int ScaleImageForTransport(SLWImage* image, int32_t minWidth, int32_t minHeight);

}  // namespace lw
