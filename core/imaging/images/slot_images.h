#pragma once
// Keeping the image of a frame slot up to date with pictures received from elsewhere (the
// resource images of the networked presenter): the image is laid out anew only when the
// picture's geometry changes, otherwise its bytes are replaced in place.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Stores the picture (bytes laid out as desc, which must describe its own layout consistently)
// in plane 0 of slotImage, creating the image from desc with one plane first when its width,
// height, pixel format or orientation differ or it has no plane. 1 stored; 0 refused or the
// image could not be made.
int UpdateSlotImage(SLWImage* slotImage, const SLWImageDesc* desc, const uint8_t* bytes);

}  // namespace lw
