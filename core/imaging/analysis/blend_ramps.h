#pragma once
// Blend ramp step maps: for every overlap pixel of a region code image, how far it lies from the
// edge where a neighbouring display's own area begins, in the direction its code names.
//
// Region codes: 0 the edge region (the ramp starts next to it), 251 ramp from the left, 252 from
// the right, 253 from above, 254 from below, 255 from all sides; other values lie outside the
// ramp. The ramp value goes into the first channel of each pixel of the float ramp plane; every
// pixel that no ramp reaches reads 1.
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "core/imaging/images/image.h"

namespace lw {

inline constexpr uint8_t kRampEdge = 0;
inline constexpr uint8_t kRampFromLeft = 251;
inline constexpr uint8_t kRampFromRight = 252;
inline constexpr uint8_t kRampFromAbove = 253;
inline constexpr uint8_t kRampFromBelow = 254;
inline constexpr uint8_t kRampAllSides = 255;

// Ramp kinds.
inline constexpr int kRampKindAll = 0;
inline constexpr int kRampKindDistance = 1;
inline constexpr int kRampKindHorizontal = 2;
inline constexpr int kRampKindVertical = 3;

// Calls the member for the kind; 0 for an unknown kind (nothing written).
int ComputeBlendRampMap(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                        int32_t rampPlane, int kind);
// Step members: waves of growth from the seeds next to code-0 pixels; 1, 0 refused, -1 no
// scratch memory. All handles 251..255, Horizontal 251 and 252, Vertical 253 and 254.
int BuildRampMapAll(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                    int32_t rampPlane);
int BuildRampMapHorizontal(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                           int32_t rampPlane);
int BuildRampMapVertical(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                         int32_t rampPlane);
// Every code-255 pixel gets the Euclidean distance to the nearest code-0 pixel that touches a
// code-255 pixel. Fills the ramp plane with 1 as soon as the ramp image is accepted, so a refused
// code image still leaves it at 1. 1, 0 refused, -1 no scratch memory.
int BuildRampMapByDistance(const SLWImage* codeImage, int32_t codePlane, SLWImage* rampImage,
                           int32_t rampPlane);

// Smoothing of a ramp into the raw weight: every pixel gets its ramp value, except that a pixel
// with a code above 250 takes the mean ramp value of the pixels with a code above 250 in its
// 33 x 33 window (clipped) when there are at least 4 and the mean is below its own value. Ramp and
// output planes are one float channel of the code image's size (they may be the same plane).
// 1, 0 refused, -1 no scratch memory.
int SmoothOverlapRamp(const SLWImage* codeImage, int32_t codePlane, const SLWImage* rampImage,
                      int32_t rampPlane, SLWImage* outImage, int32_t outPlane);
void SmoothOverlapRampMat(const cv::Mat& code, const cv::Mat& ramp, cv::Mat& out);

// The same over matrices: code (8-bit, one channel), ramp (float, n channels, same size). The
// caller has checked the layout. 1, 0 unknown kind; throws what OpenCV and allocation throw.
int BlendRampMapMat(const cv::Mat& code, cv::Mat& ramp, int kind);

}  // namespace lw
