#pragma once
// Sampling point maps (point_maps.h): filling a map's holes from its valid neighbours and
// resampling a map at the cells of a grid.
#include <cstdint>

#include "core/imaging/images/image.h"

namespace lw {

// Grid point written by SampleMapGrid: x, y and z (1 valid, 0 invalid).
struct SLWGridSample {
  float x, y, z;
};
static_assert(sizeof(SLWGridSample) == 12);

// Fills points whose validity is at or below threshold with the mean of at least two
// neighbours above it, in passes until a pass fills nothing. fillValidity must be above
// threshold.
int FillMapHoles(SLWImage* image, float threshold, float fillValidity);

// Resamples a point map at the cell centres of a grid of columns x rows corners into
// (columns - 1) x (rows - 1) points, row by row: a point is valid (z 1) when the map point at
// the sample and its right and lower neighbours are valid (validity above 0.5, as 1 of a
// measured point or 2 of an identity fill), else (-1, -1, 0); valid
// points are interpolated, with widen stretched by 1.02 about the centre, and mapped to
// ((x - offsetX) / scaleX, (y - offsetY) / scaleY). 1; 0 for a map without data, fewer than 2
// columns or rows, or a scale of about 0.
int SampleMapGrid(SLWImage* image, SLWGridSample* out, int columns, int rows, float scaleX,
                  float scaleY, float offsetX, float offsetY, int widen);

// As SampleMapGrid, then the invalid points filled from their valid neighbours. 1 when every
// point ends valid.
int SampleMapToGrid(SLWImage* image, SLWGridSample* out, int columns, int rows, float scaleX,
                    float scaleY, float offsetX, float offsetY, int widen);

// The inverse of a point map on a grid of columns x rows points (row by row, three floats each):
// point (j, i) stands at the content position (offsetX + j / (columns - 1) x (1 - 1 / width) x
// sizeX, offsetY + i / (rows - 1) x (1 - 1 / height) x sizeY); it gets the pixel position
// (column, row, 1) of the valid map point (validity above 0.5) whose content position is
// nearest, moved by the local linear fit to its valid right or left and lower or upper
// neighbours; it is invalid (0, 0, 0) when that position lies more than 2 pixels from the
// nearest point or the map has no valid point. 1; 0 for a map without data or fewer than 2
// columns or rows.
int SampleInverseGrid(const SLWImage* image, float* out, int columns, int rows, float sizeX,
                      float sizeY, float offsetX, float offsetY);

}  // namespace lw
