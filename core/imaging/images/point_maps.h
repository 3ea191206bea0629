#pragma once
// Point maps: float images whose pixels hold a coordinate pair in 0..1 of a target space and a
// validity value (format 6: x, y, validity; format 7: x, y, validity, 0). A point is valid when
// its validity is above 0.5 unless an operation takes its own threshold.
//
// Besides the map helpers this file holds the neighbourhood tests on float and 8-bit rasters,
// line drawing into float rows and the rounding helpers used with them. Rasters are addressed
// through their row pointers (one pointer per line, as a plane buffer holds them); maxX and maxY
// are the last valid column and line.

#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Grid point written by SampleMapToGrid: x, y and z (1 valid, 0 invalid).
struct SLWGridSample {
  float x, y, z;
};
static_assert(sizeof(SLWGridSample) == 12);

// Bounds {left, top, right, bottom} of the valid points of a format-6 map. With gridX and gridY
// both positive each edge moves outward to the grid (an exact multiple still moves one step).
// 0 and {0, 0, 1, 1} when refused or fewer than 4 points are valid.
int GetMapValidBounds(const SLWImageDesc* desc, uint8_t* const* rows, float* rect, int gridX,
                      int gridY);

// Fills points whose validity is at or below threshold with the mean of at least two
// neighbours above it, in passes until a pass fills nothing. fillValidity must be above
// threshold.
int FillMapHoles(SLWImage* image, float threshold, float fillValidity);

// Writes an identity map (column / width, line / height, or mapped into rect {left, top, right,
// bottom}) of format 6 or 7 into dst laid out as desc says.
int FillIdentityMap(uint8_t* dst, const SLWImageDesc* desc, const float* rect, float validity);

// Resamples a point map at the cell centres of a grid of columns x rows corners into
// (columns - 1) x (rows - 1) points, fills holes from the neighbours and maps each point to
// ((x - offsetX) / scaleX, (y - offsetY) / scaleY). 1 when every point ends valid.
int SampleMapToGrid(SLWImage* image, SLWGridSample* out, int columns, int rows, float scaleX,
                    float scaleY, float offsetX, float offsetY, int widen);

// Plane 0 of a float point map with at least minChannels channels, when its rows cover the
// descriptor's lines and pixels; else null.
SLWImageBuffer* PointMapPlane(SLWImage* image, int minChannels);

// Mean of 1..4 channels over the window x +- radiusX, y +- radiusY (clipped to 0..maxX, 0..maxY)
// of the pixels whose weight is above threshold.
int MaskedWindowMean(float* means, int x, int y, int radiusX, int radiusY, int maxX, int maxY,
                     uint8_t* const* weightRows, uint8_t* const* valueRows, int channels,
                     float threshold);

// Mean xyz of the valid pixels (validity above 0.5) on the border of the window.
int MeanOfWindowBorder(float* out, int radiusX, int x, int y, int maxX, int maxY, int radiusY,
                       uint8_t* const* validityRows, uint8_t* const* xyzRows);

// Neighbourhood tests: 1 when the condition holds, else 0.
int AnyAtOrBelowInWindow(int x, int radiusX, float threshold, int y, uint8_t* const* rows, int maxX,
                         int maxY, int radiusY);
int AnyAtOrBelowAround(int maxX, int x, float threshold, int y, uint8_t* const* rows, int maxY);
int AnyBrightNeighbour(int x, int y, uint8_t* const* rows, int maxX, int maxY);
int AnyFullWhiteAround(int maxX, int x, int y, uint8_t* const* rows, int maxY);
int AnyNeighbourAbove(int x, int y, uint8_t* const* rows, float threshold, int maxX, int maxY);

// 4-connected line of value from (x0, y0) to (x1, y1) into float rows of width x height; pixels
// outside are skipped. 0 when width or height is below 1.
int DrawLineInFloatRows(int y0, int x0, uint8_t* const* rows, int width, int height, int x1, int y1,
                        float value);

// Rounding; halves go away from zero.
int RoundToNearest(double x);
double RoundHalfAway(double x);
double RoundTo4Decimals(double x);
// The integer part, plus 1 when the fractional part is above tolerance, minus 1 when it is below
// -tolerance.
int RoundWithTolerance(double x, double tolerance);

}  // namespace lw
