#pragma once
// Rasters addressed through their row pointers (one pointer per line, as a plane buffer holds
// them): window means and neighbourhood tests on float and 8-bit rasters, and line drawing into
// float rows. maxX and maxY are the last valid column and line.
#include <cstdint>

namespace lw {

// Line `line` of a float raster.
inline float* FloatRow(uint8_t* const* rows, int line) {
  return reinterpret_cast<float*>(rows[line]);
}

// Mean of 1..4 channels over the window x +- radiusX, y +- radiusY (clipped to 0..maxX, 0..maxY)
// of the pixels whose weight is above threshold.
int MaskedWindowMean(float* means, int x, int y, int radiusX, int radiusY, int maxX, int maxY,
                     uint8_t* const* weightRows, uint8_t* const* valueRows, int channels,
                     float threshold);
// The same window mean written into dst, returning the number of pixels whose mask value
// (float rows) is above limit; dst is left as it is when there is none (0, also for bad
// arguments).
int WindowMeanMasked(uint8_t* const* maskRows, int radiusY, int radiusX, float* dst, int x, int y,
                     int maxX, int maxY, uint8_t* const* valueRows, int channels, float limit);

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

// The geometry step's names for the neighbourhood tests and line drawing.
inline int WindowHasLowValue(int x, int radiusX, float threshold, int y, uint8_t* const* rows,
                             int maxX, int maxY, int radiusY) {
  return AnyAtOrBelowInWindow(x, radiusX, threshold, y, rows, maxX, maxY, radiusY);
}
inline int Window3x3HasLowValue(int maxX, int x, float threshold, int y, uint8_t* const* rows,
                                int maxY) {
  return AnyAtOrBelowAround(maxX, x, threshold, y, rows, maxY);
}
inline int DrawLineFloat(int y0, int x0, uint8_t* const* rows, int width, int height, int x1,
                         int y1, float value) {
  return DrawLineInFloatRows(y0, x0, rows, width, height, x1, y1, value);
}

// The 8-neighbours of (x, y) whose value is above threshold in a one-channel float raster, as
// (x, y) pairs into out (room for 8 pairs), clipped to 0..maxX, 0..maxY. Their number.
int EdgePixelNeighbours(int x, int y, uint8_t* const* rows, int maxX, int maxY, float threshold,
                        int32_t out[16]);

}  // namespace lw
