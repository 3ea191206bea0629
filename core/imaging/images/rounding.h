#pragma once
// Rounding helpers of the raster and map code.

namespace lw {

// Rounding; halves go away from zero.
int RoundToNearest(double x);
double RoundHalfAway(double x);
double RoundTo4Decimals(double x);
// The integer part, plus 1 when the fractional part is above tolerance, minus 1 when it is below
// -tolerance.
int RoundWithTolerance(double x, double tolerance);

}  // namespace lw
