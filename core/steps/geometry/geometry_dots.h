#pragma once
// The dot method's measurement: one dot in the middle of every cell of the coarse strip grid,
// shown in four interleaved patterns; each pattern's camera frame turned into the outline image
// of its lit blobs, every outline fitted with an ellipse, the ellipse assigned to its grid node
// through the strip indices under its centre; then the dot grid checked (corner grid, neighbour
// or size-range validation).
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "core/steps/geometry/geometry_measure.h"

namespace lw {

// Node (row, column) of a dot grid image (pixel format 34); null outside it or without plane 0.
SLWGridEntry* DotGridNode(SLWImage* grid, int32_t row, int32_t column);
const SLWGridEntry* DotGridNode(const SLWImage* grid, int32_t row, int32_t column);

// The dot grid from the two strip lists: (X list size) x (Y list size) nodes, each node of row
// i >= 1 and column k >= 1 at the centre of strip pair (k, i) with the strips' radii. 1; 0 when a
// list holds no strip or the image cannot be created.
int BuildDotGrid(SLWGeomMeasure* measure);

// Draws dot pattern n (1..4) at grey level grey into measure->pattern (projector size, 8-bit,
// created when it is not): every chosen node a filled circle, unless the display-area mask has
// an unset pixel in the dot's square. 1; 0 for a bad phase, no grid or no pattern image.
int DrawDotPattern(SLWGeomMeasure* measure, int32_t n, uint8_t grey);

// The one-pixel outline around every lit blob of a binarised float frame: 255 where a pixel is
// below 0.5 and some pixel of its 3 x 3 neighbourhood reaches 0.5. ring is 8-bit grey of the
// frame's size (created when it differs). 1; 0 refused.
int BuildRingImage(const SLWImage* binarised, SLWImage* ring);

// One fitted ellipse.
struct SLWDotEllipse {
  float cx = 0.0f, cy = 0.0f;  // camera pixels
  float a = 0.0f, b = 0.0f;    // half width and height
  float angle = 0.0f;          // degrees, as fitted
};

// The ellipse of a contour when it passes the border and size tests of a dot (centre more than
// 4 pixels inside, both half axes at least minDim, the four axis ends inside the image).
bool FitDotEllipse(const std::vector<cv::Point>& contour, int32_t width, int32_t height,
                   float minDim, SLWDotEllipse* out);

// The grid node (row = Y strip, column = X strip) under camera pixel (x, y): the strips of the
// pixel, else of the first pixel of its 3 x 3 neighbourhood (rows first) that has both. false
// when none has.
bool FindDotNode(const SLWGeomMeasure& measure, int32_t x, int32_t y, int32_t* row,
                 int32_t* column);

// The outer contours of an 8-bit image, as cv::findContours (external, simple chains) gives
// them, searched in bands of rows side by side: the image is cut only at rows without a set
// pixel, so no contour crosses a cut. Throws what cv::findContours throws.
void FindOuterContours(const cv::Mat& image, std::vector<std::vector<cv::Point>>* contours);

// Contours of measure->ring, their ellipses and nodes into measure->dotGrid; with debug (a BGR
// image of the camera's size) every kept blob drawn into it. The number of detections kept;
// -1 when the contours cannot be had (error 43).
int DetectDots(SLWGeomMeasure* measure, cv::Mat* debug, int* error);

// The corner grid (four-corner grid of the camera positions of the found nodes nearest to the
// camera's corners) and the normalisation of every node. 1; 0 when no node is found.
int BuildCornerGridAndNormalise(SLWGeomMeasure* measure);

// Erases found nodes whose size does not follow their neighbours' (polynomial along a
// direction inward, else the mean around them); erase (BGR, camera size) receives the erased
// dots when given. The number erased.
int ValidateDotNeighbours(SLWGeomMeasure* measure, cv::Mat* erase);
// Erases found nodes whose half axes lie outside mean x (1 -+ factor). The number erased.
int ValidateDotSizes(SLWGeomMeasure* measure, float factor, cv::Mat* erase);

}  // namespace lw
