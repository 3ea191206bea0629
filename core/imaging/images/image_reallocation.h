#pragma once
// Re-allocation of a work image that must hold a given pixel format and size.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Keeps the image (result 1) when it holds planes of that pixel format at least as wide and as
// high as asked. Otherwise frees and clears it, lays out one plane of the asked width, height
// and format and allocates it without zeroing: 1, 0 when the layout cannot be made (the image
// stays empty), -1 when the allocation fails. 0 for a missing image.
int EnsureFormatAndSize(SLWImage* image, int32_t format, int32_t width, int32_t height);

// 1 when the image already holds planes of that format at least that large; otherwise it is
// freed and made again as one zeroed plane of that format and size (1; -1 when that fails; 0
// without an image or when the layout is refused).
int EnsureImageSize(SLWImage* image, int32_t format, int32_t width, int32_t height);

}  // namespace lw
