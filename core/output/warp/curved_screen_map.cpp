/*
 * Finds, per output texel, where a ray through a point of the chord meets the cylinder, and stores
 * content position, depth and validity. FillCurvedScreenMap checks the parameters, MakeScreen
 * derives the geometry from them once, and FillLine writes the map a line at a time. Lines do not
 * depend on each other, but within a line x carries over from texel to texel, so texels must be
 * computed in order.
 */
#include "core/output/warp/curved_screen_map.h"

#include <algorithm>
#include <cmath>

namespace lw {
namespace {

// A 3 x 3 matrix, row by row, applied to column vectors (x, y, 1).
struct Mat3 {
  double m[9];
  Mat3 operator*(const Mat3& b) const {
    Mat3 r{};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) r.m[i * 3 + j] += m[i * 3 + k] * b.m[k * 3 + j];
      }
    }
    return r;
  }
};

// The screen's shape and the 2D correction of the parameter set.
struct Screen {
  double R, K, A, I, J, L, o, Lp, p3;
  bool wide;
  Mat3 T;
};

Screen MakeScreen(const float* pf) {
  double p[kCurvedScreenParamWords];
  std::copy(pf, pf + kCurvedScreenParamWords, p);
  Screen s{};
  s.R = p[0];
  s.wide = p[1] > p[2];
  s.K = p[2] / 0.7;
  s.A = p[1] / 0.7;
  s.I = p[3] / 2;
  s.J = std::sqrt(s.R * s.R - s.I * s.I);
  // With p[23] at 0 this L makes m equal A / K at the chord's middle: R 1000, chord 800, K 428.6
  // and A 571.4 give L = 83.5 * 3 = 250.5 and m = 333.9 / 250.5 = 1.33.
  s.L = (s.R - s.J) * s.K / std::fabs(s.K - s.A) + p[23] * s.K * 0.25;
  s.o = p[24] * (s.wide ? s.K : s.A) * 0.25 + p[12];
  s.Lp = s.wide ? s.J - s.L : s.J + s.L;
  s.p3 = p[3];
  const double theta = p[25] / 30;
  const Mat3 roll{
      {std::cos(theta), -std::sin(theta), 0, std::sin(theta), std::cos(theta), 0, 0, 0, 1}};
  const Mat3 scale{{1 - p[16] / 20, 0, 0, 0, 1 - p[17] / 20, 0, 0, 0, 1}};
  const Mat3 shear{{1, p[20] / 10, 0, p[21] / 10, 1, 0, 0, 0, 1}};
  const Mat3 translate{{1, 0, -p[14] * s.I / 20, 0, 1, -p[15] * s.I / 20, 0, 0, 1}};
  s.T = roll * scale * shear * translate;
  return s;
}

// One line of the map across the screen at fraction `across` (0..1), its n texels `step`
// floats apart; `along` gives the fraction along the line of texel k.
void FillLine(const Screen& s, const float* p, double across, int32_t n, double alongScale,
              bool swapped, float* out, int64_t step) {
  const double sPos = (across - 0.5) * s.p3;
  // The ray through sPos meets the circle at x; with the numbers in MakeScreen the chord's end
  // gives x = 400 and m = 1.
  double x =
      (s.Lp * s.L - std::sqrt(s.L * s.L * s.R * s.R - (s.Lp * s.Lp - s.R * s.R) * sPos * sPos)) *
      (s.wide ? -sPos : sPos) / (sPos * sPos + s.L * s.L);
  const double m = (std::sqrt(std::fabs(s.R * s.R - x * x)) - s.Lp) / (s.wide ? s.L : -s.L);
  const double height = s.wide ? s.K : s.A;
  for (int32_t k = 0; k < n; ++k, out += step) {
    const double f = k * alongScale;
    const double Y = ((f - 0.5) * s.K + s.o) * m - s.o;
    const double x1 = Y * x * p[22] / s.A / s.I / 10 + x;
    const double y1 = Y * x1 * p[19] / s.A / 10 + Y;
    const double x2 = (f * p[18] * 0.0002 + 1) * x1;
    const double* t = s.T.m;
    const double X = t[0] * x2 + t[1] * y1 + t[2], Yh = t[3] * x2 + t[4] * y1 + t[5],
                 W = t[6] * x2 + t[7] * y1 + t[8];
    const double u = X / W, v = Yh / W;
    const double a = u / s.p3 + 0.5, b = v / height + 0.5;
    const double depth = (std::sqrt(std::fabs(s.R * s.R - u * u)) - s.J) / s.p3;
    const bool valid = a >= 0 && a <= 1 && b >= 0 && b <= 1;
    const float texel[4] = {static_cast<float>(swapped ? b : a),
                            static_cast<float>(swapped ? a : b), static_cast<float>(depth),
                            valid ? 1.0f : 0.0f};
    // A radius under half the chord makes J NaN, which reaches every texel and yields zeros here,
    // while the caller still returns true.
    const bool finite =
        std::all_of(texel, texel + 4, [](float value) { return std::isfinite(value); });
    for (int c = 0; c < 4; ++c) out[c] = finite ? texel[c] : 0.0f;
    x = x2;  // each step along the line starts from the last one's corrected position
  }
}

}  // namespace

bool FillCurvedScreenMap(const float* p, int32_t count, int32_t w, int32_t h, float* out) {
  if (p == nullptr || out == nullptr || count < kCurvedScreenParamWords || w < 2 || h < 2 ||
      !std::all_of(p, p + kCurvedScreenParamWords, [](float v) { return std::isfinite(v); })) {
    return false;
  }
  const Screen s = MakeScreen(p);
  const bool rows = p[6] != 0.0f;  // lines along the rows, the values swapped
  const int32_t lines = rows ? h : w, n = rows ? w : h;
  const int64_t rowFloats = int64_t{w} * 4;
  for (int32_t line = 0; line < lines; ++line) {
    // Dividing by lines - 1 puts the outer lines on the chord's ends, hence the minimum side of 2;
    // the 1 / n along a line stops one step short of 1.
    const double across = static_cast<double>(line) / (lines - 1);
    float* first = rows ? out + line * rowFloats : out + int64_t{line} * 4;
    FillLine(s, p, across, n, 1.0 / n, rows, first, rows ? 4 : rowFloats);
  }
  return true;
}

}  // namespace lw
