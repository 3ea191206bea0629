#pragma once
// The map of a curved (cylindrical) screen that image job 10 draws through: per pixel of the
// output the position on the screen's content (x, y in 0..1), the depth behind the chord and a
// validity, computed on the CPU from the screen's parameter set.
#include <cstdint>

namespace lw {

// The words of the parameter set the map reads (p0 .. p28; p6 the orientation word).
inline constexpr int32_t kCurvedScreenParamWords = 29;

// Fills out (w x h texels of four floats, row by row) from the parameter set p (count words):
// with orientation word 0 each column is one position across the screen and the rows run down
// it; otherwise the roles of rows and columns are exchanged and the first two values of each
// texel swapped. A texel is (x, y, depth, 1) when x and y lie in 0..1, else its validity is 0;
// a texel whose values are not finite is (0, 0, 0, 0). False (out untouched) for fewer than
// kCurvedScreenParamWords words, a non-finite word, or a side below 2.
bool FillCurvedScreenMap(const float* p, int32_t count, int32_t w, int32_t h, float* out);

}  // namespace lw
