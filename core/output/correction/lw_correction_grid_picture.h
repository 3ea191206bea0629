#pragma once
// The picture of a warp grid that a correction agent shows while a user adjusts it: a white
// band 5 pixels wide along every row and column of a regular grid (highlighted where a point's
// use word asks), the point marker on every selected point, over black or over the content's
// own image. A grid that cannot be drawn shows a checkerboard instead.
#include <cstdint>

#include "core/imaging/grid/warp_grid.h"
#include "core/imaging/images/image.h"

namespace lw {

// Use-word bits of a grid point in the picture.
inline constexpr int32_t kGridPointSelected = 0x01;
inline constexpr int32_t kGridRowHighlight = 0x08;
inline constexpr int32_t kGridColumnHighlight = 0x10;

// The 512 x 512 checkerboard of 32-pixel squares (3 channels, top-left square white). 1, 0.
int MakeCheckerboard(SLWImage* image);

// Draws grid into image for an output of width x height. overContent keeps an image that has a
// size, 8-bit channels and at least 3 channels (else the standard pattern, wide when the output
// is nearer 16:9 than 4:3 or has no size, is loaded into it); otherwise the image becomes a black
// 4-channel picture of the output's size (1920 x 1080 when either is 0). A grid that is not
// regular with more than one row and column and all its points, or a missing marker, gives the
// checkerboard. 1 drawn, 2 checkerboard, 0 failure.
int DrawGridPicture(const SLWWarpGrid& grid, int32_t width, int32_t height, bool overContent,
                    SLWImage* image);

// Whether a w x h output is nearer 16:9 than 4:3 (also when it has no height).
bool IsWideOutput(int32_t width, int32_t height);

}  // namespace lw
