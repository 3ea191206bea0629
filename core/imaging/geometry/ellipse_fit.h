#pragma once
// The least-squares ellipse through outline points: the conic A x^2 + B xy + C y^2 + D x + E y
// = 1 fitted to the points taken about their mean and scaled to unit spread, then its centre,
// half axes and the angle of the first axis. The five-value normal equations are solved in
// fixed-size arithmetic, which keeps a fit of a few dozen points to well under a microsecond
// (the dot detection fits hundreds of outlines per camera frame).
#include <cstdint>

namespace lw {

struct SLWEllipse {
  double cx = 0, cy = 0;  // centre
  double a = 0, b = 0;    // half axis along the angle, and across it
  double angle = 0;       // degrees, 0 <= angle < 180
};

// points: n (x, y) pairs of int32. true with out filled; false for fewer than 5 points, points
// on a line or a conic that is no ellipse.
bool FitEllipseToPoints(const int32_t* points, int32_t n, SLWEllipse* out);

}  // namespace lw
