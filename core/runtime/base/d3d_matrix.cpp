#include "core/runtime/base/d3d_matrix.h"

#include <cmath>
#include <cstring>

#include <glm/geometric.hpp>

namespace lw::d3d {

Matrix LookAtRH(const glm::dvec3& eye, const glm::dvec3& at, const glm::dvec3& up) {
  const glm::dvec3 z = glm::normalize(eye - at);
  const glm::dvec3 x = glm::normalize(glm::cross(up, z));
  const glm::dvec3 y = glm::cross(z, x);
  Matrix m(1.0);
  for (int i = 0; i < 3; ++i) {
    m[i][0] = x[i];
    m[i][1] = y[i];
    m[i][2] = z[i];
    m[i][3] = 0.0;
  }
  m[3][0] = -glm::dot(x, eye);
  m[3][1] = -glm::dot(y, eye);
  m[3][2] = -glm::dot(z, eye);
  m[3][3] = 1.0;
  return m;
}

Matrix PerspectiveOffCenterRH(double l, double r, double b, double t, double zn, double zf) {
  Matrix m(0.0);
  m[0][0] = 2.0 * zn / (r - l);
  m[1][1] = 2.0 * zn / (t - b);
  m[2][0] = (l + r) / (r - l);
  m[2][1] = (t + b) / (t - b);
  m[2][2] = zf / (zn - zf);
  m[2][3] = -1.0;
  m[3][2] = zn * zf / (zn - zf);
  return m;
}

Matrix OrthoOffCenterLH(double l, double r, double b, double t, double zn, double zf) {
  Matrix m(0.0);
  m[0][0] = 2.0 / (r - l);
  m[1][1] = 2.0 / (t - b);
  m[2][2] = 1.0 / (zf - zn);
  m[3][0] = (l + r) / (l - r);
  m[3][1] = (t + b) / (b - t);
  m[3][2] = zn / (zn - zf);
  m[3][3] = 1.0;
  return m;
}

Matrix PerspectiveFovLH(double fovY, double aspect, double zn, double zf) {
  Matrix m(0.0);
  const double yScale = 1.0 / std::tan(fovY / 2.0);
  m[0][0] = yScale / aspect;
  m[1][1] = yScale;
  m[2][2] = zf / (zf - zn);
  m[2][3] = 1.0;
  m[3][2] = -zn * zf / (zf - zn);
  return m;
}

void ToFloats(const Matrix& m, float out[16]) {
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) out[row * 4 + col] = static_cast<float>(m[row][col]);
  }
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix m(0.0);
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
      m[i][j] = sum;
    }
  }
  return m;
}

Matrix RotationYawPitchRoll(double yaw, double pitch, double roll) {
  Matrix z(1.0), x(1.0), y(1.0);
  const double cr = std::cos(roll), sr = std::sin(roll);
  z[0][0] = cr, z[0][1] = sr, z[1][0] = -sr, z[1][1] = cr;
  const double cp = std::cos(pitch), sp = std::sin(pitch);
  x[1][1] = cp, x[1][2] = sp, x[2][1] = -sp, x[2][2] = cp;
  const double cy = std::cos(yaw), sy = std::sin(yaw);
  y[0][0] = cy, y[0][2] = -sy, y[2][0] = sy, y[2][2] = cy;
  return Multiply(Multiply(z, x), y);
}

glm::dvec3 Vec3TransformCoord(const glm::dvec3& v, const Matrix& m) {
  double out[4];
  for (int j = 0; j < 4; ++j) out[j] = v.x * m[0][j] + v.y * m[1][j] + v.z * m[2][j] + m[3][j];
  return glm::dvec3(out[0], out[1], out[2]) / out[3];
}

Matrix PerspectiveFovRH(double fovY, double aspect, double zn, double zf) {
  Matrix m(0.0);
  const double yScale = 1.0 / std::tan(fovY / 2.0);
  m[0][0] = yScale / aspect;
  m[1][1] = yScale;
  m[2][2] = zf / (zn - zf);
  m[2][3] = -1.0;
  m[3][2] = zn * zf / (zn - zf);
  return m;
}

void Float16To32Array(float* out, const uint16_t* in, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint32_t h = in[i];
    const uint32_t sign = (h & 0x8000u) << 16;
    const uint32_t exponent = (h >> 10) & 0x1Fu;
    uint32_t mantissa = h & 0x3FFu;
    uint32_t bits = 0;
    if (exponent == 0x1F) {
      bits = sign | 0x7F800000u | (mantissa << 13);
    } else if (exponent != 0) {
      bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa != 0) {  // subnormal: normalise
      int32_t e = 113;
      while ((mantissa & 0x400u) == 0) {
        mantissa <<= 1;
        --e;
      }
      bits = sign | (static_cast<uint32_t>(e) << 23) | ((mantissa & 0x3FFu) << 13);
    } else {
      bits = sign;
    }
    std::memcpy(&out[i], &bits, 4);
  }
}

void Float32To16Array(uint16_t* out, const float* in, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t f = 0;
    std::memcpy(&f, &in[i], 4);
    const auto sign = static_cast<uint16_t>((f >> 16) & 0x8000u);
    const uint32_t abs = f & 0x7FFFFFFFu;
    uint16_t h = 0;
    if (abs > 0x7F800000u) {
      h = static_cast<uint16_t>(0x7E00u | ((abs >> 13) & 0x3FFu));
    } else if (abs >= 0x477FF000u) {  // rounds to or beyond the largest half: infinity
      h = 0x7C00u;
    } else if (abs >= 0x38800000u) {  // normal
      const uint32_t rounded = abs - 0x38000000u + 0xFFFu + ((abs >> 13) & 1u);
      h = static_cast<uint16_t>(rounded >> 13);
    } else if (abs > 0x33000000u) {  // subnormal
      const uint32_t exponent = abs >> 23;
      const uint32_t mantissa = (abs & 0x7FFFFFu) | 0x800000u;
      const uint32_t shift = 126 - exponent;  // 14 .. 24
      const uint32_t half = mantissa >> shift;
      const uint32_t rest = mantissa & ((1u << shift) - 1u);
      const uint32_t middle = 1u << (shift - 1);
      h = static_cast<uint16_t>(half +
                                ((rest > middle || (rest == middle && (half & 1u))) ? 1 : 0));
    }
    out[i] = static_cast<uint16_t>(sign | h);
  }
}

}  // namespace lw::d3d
