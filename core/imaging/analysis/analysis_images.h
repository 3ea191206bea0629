#pragma once
// Helpers of the mesh, mask, hole and edge analyses: matrix headers laid over the planes of
// image records (no copies, the analyses work on the plane bytes in place) and the scratch and
// output images they create.
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "core/imaging/images/image.h"

namespace lw {

// A coverage, length or weight counts as present when strictly above this (single precision).
inline constexpr float kAnalysisPresentAbove = 1e-7f;
// Value of a set mask pixel and of a drawn contour.
inline constexpr uint8_t kMaskSetValue = 255;

// OpenCV element type of one pixel of the descriptor: 8-bit, float or 32-bit signed channels
// (channel types 0, 3 and 10), as many as the pixel has; -1 for other channel types.
int AnalysisMatType(const SLWImageDesc& desc);

// Plane index of image as a matrix header over its bytes (line padding is the step), or an
// empty matrix when the plane is missing or its bytes do not hold the descriptor's lines.
cv::Mat PlaneAsMat(const SLWImage* image, int32_t index);

// Creates image with planeCount planes of format (top-down, lines padded as the format pads
// them); 1, or 0 when the layout is refused or memory is short.
int MakeAnalysisImage(SLWImage* image, int32_t width, int32_t height, int32_t format,
                      int32_t planeCount, int zero);

// The plane is present and image has the size and format wanted.
bool HasPlaneOfLayout(const SLWImage* image, int32_t index, int32_t width, int32_t height,
                      int32_t format);

}  // namespace lw
