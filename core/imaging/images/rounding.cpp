/*
 * Wraps the standard rounding functions and adds a rounding whose threshold the caller sets.
 */
#include "core/imaging/images/rounding.h"

#include <cmath>

namespace lw {

int RoundToNearest(double x) {
  return static_cast<int>(std::lround(x));
}

double RoundHalfAway(double x) {
  return std::round(x);
}

double RoundTo4Decimals(double x) {
  return RoundHalfAway(x * 1e4) / 1e4;
}

int RoundWithTolerance(double x, double tolerance) {
  const double whole = std::trunc(x);
  const double fraction = x - whole;
  int result = static_cast<int>(whole);
  // With tolerance 0.1, 2.3 gives 3 and 2.05 stays 2.
  if (fraction > tolerance) ++result;
  if (fraction < -tolerance) --result;
  return result;
}

}  // namespace lw
