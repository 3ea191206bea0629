#pragma once
// Smoothing of the hard steps a 3D-model blend image keeps where neighbouring weights jump.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Smallest change of a pixel that the blending post-process counts (1/256).
inline constexpr float kEdgeMinChange = 0.00390625f;

// Passes over plane 0 of a float image: every pixel with a neighbour (3 x 3, clipped) whose
// first channel differs from its own by more than stepHeight becomes the binomial mean (1 2 1
// by 1 2 1, divided by the weights inside the image) of its neighbourhood, in every channel,
// when that mean's first channel differs from its own by at least minChange; each pass reads
// the image as the previous one left it. Stops after a pass without change or after passLimit
// passes (0: no limit). Changed pixels are 255 in plane maskPlane of mask (made 8-bit grey of
// the source's size with maskPlane + 1 planes when it is not, and cleared).
// 1 done; 0 refused (no plane 0, not float, stepHeight not above 1e-7, a negative mask plane)
// or no memory.
int SmoothEdgePixels(int32_t maskPlane, SLWImage* source, SLWImage* mask, float stepHeight,
                     uint32_t passLimit, float minChange);

}  // namespace lw
