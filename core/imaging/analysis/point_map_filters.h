#pragma once
// Numerical tools over point maps and the float images derived from them: bilinear samplers
// (plain, masked, 8-bit), masked window smoothing, the smoothing of export grids, forward
// neighbours for region growing, the test for unset pixels in a rectangle and the displacement
// field between two planes of a point map. Plain functions without state.
//
// Bilinear sampling at (x, y) in pixels: x0 = floor(x), x1 = x0 + 1 except at the last column
// (x1 = x0), likewise y; the value is (1 - fy)((1 - fx) P00 + fx P10) + fy((1 - fx) P01 + fx P11).
// Row-pointer images are arrays of row pointers with n interleaved channels per pixel.
#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "core/imaging/images/image.h"
#include "core/imaging/images/ipl_header.h"
#include "core/runtime/base/array.h"

namespace lw {

// 1 and out[0..n) the bilinear value; 0 and out zeroed when (x, y) lies outside the image.
int SampleMapBilinear(const uint8_t* const* rows, int32_t width, int32_t height, int32_t n, float x,
                      float y, float* out);
// As SampleMapBilinear; with 8-bit mask rows (above 128 inside): 0 and out zeroed when the mask
// at (x0, y0) is outside, and the corners outside take the values of inside ones.
int SampleMapBilinearMasked(const uint8_t* const* rows, const uint8_t* const* maskRows,
                            int32_t width, int32_t height, int32_t n, float x, float y, float* out);
// As SampleMapBilinear over 8-bit rows, each value divided by 255.
int SampleMapBilinearU8(const uint8_t* const* rows, int32_t width, int32_t height, int32_t n,
                        float x, float y, float* out);
// Bilinear value of every channel of a float image header. The caller keeps (x, y) inside; a
// position outside (or a header without float data) gives 0 and a zeroed output rather than a
// read beyond the plane.
int SampleIplBilinear(const SLWIplHeader* image, float x, float y, float* out);
// 0 and out[0] = 0 when the one-channel float mask at (x0, y0) is at or below the threshold;
// else 1 and the bilinear value of every channel, the other corners whose mask is at or below
// the threshold taking the (x0, y0) value. Mask and image have one size.
int SampleIplBilinearMasked(const SLWIplHeader* image, const SLWIplHeader* mask, float x, float y,
                            float threshold, float* out);

// Every pixel whose mask value is above the threshold becomes, per channel, the mean of the
// pixels of its 11 x 11 window (clipped) whose mask is above it, when more than one contributed.
// The mask is width x height float rows. 0 for a null image, a plane outside the plane list, a
// plane that is not float, or no memory.
int SmoothPlaneMasked(SLWImage* image, int32_t plane, const uint8_t* const* maskRows,
                      float threshold);
// The same over matrices: values (one float channel) and mask (one float channel, inside where
// above threshold) of one size; radius 5 for the 11 x 11 window. Throws what OpenCV throws.
void SmoothMatMasked(cv::Mat& values, const cv::Mat& mask, float threshold, int radius);

// Statistical regularisation of a value plane (pixel format 8): plane 1 values, plane 2 mask
// (inside above 0.5), plane 3 the local measure and plane 4 the status (0 outlier, 1 kept, 0.25
// outside) are written; plane 5 must exist. Values of outliers are replaced by the distance-
// weighted mean of the kept pixels around them. threshold gets s x k + e of the values inside
// (0 when there is nothing to do). 1 done (also with nothing to do); 0 refused.
int RegulariseLengths(float* threshold, SLWImage* image, int32_t r, float k);

// Grid of control points (plane 0, four float channels x, y, in-use, reference): every interior
// point in use moves to the mean of its eight reference neighbours in x when it differs by more
// than a, in y when it differs by more than a x height / width. 0 when plane 0 is missing.
int SmoothGridOutliers(SLWImage* grid, float a);

// {column, row, spare} records listed by CollectForwardNeighbours.
struct SLWPixelRef {
  int32_t column;
  int32_t row;
  int32_t spare;
};
using SLWPixelRefArray = SLWArray<SLWPixelRef, WithGrowStep<DefaultElements<SLWPixelRef>, 100>>;

// Lists the right neighbour and the three neighbours of the next row of (c, r) whose float value
// is above t. 1 when one was listed; 0 otherwise, and 0 with the storage freed when the array
// cannot grow.
int CollectForwardNeighbours(int32_t c, int32_t r, const uint8_t* const* rows, int32_t lastColumn,
                             int32_t lastRow, float t, SLWPixelRefArray* out);

// Plane 0 of a three-channel float image becomes (dx / d, dy / d, d), dx and dy plane 0 minus
// plane i, where both are valid ((0, 0, 1e-7) for d at or below 1e-7), and (0, 0, 0) elsewhere.
int ComputeDisplacementField(SLWImage* image, int32_t i);
// A displacement field of that form (plane `plane`) smoothed over a window of the pattern's line
// width: every cell with a displacement (third value above 0) takes the mean displacement vector
// of the cells with one in its lineWidth x lineWidth window (odd, at least 3), back in the
// (direction, length) form. Cells without a displacement stay as they are. 1 done; 0 for an
// image that is not a three-float map with that plane, or a line width below 1.
int SmoothDisplacementField(SLWImage* image, int32_t plane, int32_t lineWidth);

// 1 when the rectangle (clipped to the image) holds an unset pixel: 8-bit not 255, or float at
// or below 1e-7. 0 when every pixel is set or the plane, descriptor or rectangle is unusable
// (one channel of element type 0 or 3 only).
int RegionHasUnsetPixel(const SLWImageBuffer* plane, const SLWImageDesc* desc, int32_t firstRow,
                        int32_t rowCount, int32_t firstColumn, int32_t columnCount);

// Pulls outliers of a point map (plane 0, float, three or more channels) back to their
// neighbours: for every point not on the border whose validity is exactly 1, the mean x and y
// of its eight neighbours of validity exactly 1 replace x when it differs by more than tolerance
// and y when it differs by more than tolerance x height / width. In place, row by row, so later
// points see the earlier replacements. changed (may be null) gets the number of points moved.
// 1 (also for a map too small to have inner points); 0 for no plane or a plane of another kind.
int ClampMapOutliers(SLWImage* image, float tolerance, int64_t* changed = nullptr);

}  // namespace lw
