#pragma once
// Clean-up of camera frames before and after thresholding: the pre-filter that smooths an
// averaged float frame, and the clean-up of a binarised frame that drops isolated lit pixels
// and fills isolated holes, so that a strip or a line is one solid shape.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

inline constexpr int32_t kCleanMaskLine = 0;
inline constexpr int32_t kCleanMaskArea = 1;

// Plane 0 of a float grey image holding 0 (unlit) and 1 (lit; above 0.5 counts): lit pixels with
// fewer than two lit 4-neighbours go dark, unlit ones with three or more light up, repeated until
// nothing changes (neighbours beyond the image border count as lit). The area variant first
// closes gaps of at most two unlit pixels between lit pixels of a row. 1, 0 refused (not a
// float grey image with its plane).
int CleanBinaryMask(SLWImage* image, int32_t variant);

// Smooths plane 0 of an averaged float grey frame before it is thresholded (a normalised 3 x 3
// box, the border replicated); the size is kept. 1, 0 refused.
int PrefilterCameraImage(SLWImage* image);

}  // namespace lw
