#pragma once
// The few matrix and vector formulas of the Direct3D helper library that poses and the display
// output rely on, with its conventions: row vectors multiplied from the left (v * M), matrices
// stored row by row (m[row][col] here is the library's _(row+1)(col+1)), right-handed look-at
// and off-centre perspective, left-handed yaw-pitch-roll rotation. Results reach pose files and
// exports, so the formulas are kept exactly; GLM holds the values.
#include <cstddef>
#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace lw::d3d {

// m[row][col]; the memory order is the library's (row by row).
using Matrix = glm::dmat4;

// View matrix of an eye at `eye` looking at `at` with the up vector `up` (right-handed).
Matrix LookAtRH(const glm::dvec3& eye, const glm::dvec3& at, const glm::dvec3& up);
// Off-centre perspective projection (right-handed) of the view volume l..r, b..t at zn..zf.
Matrix PerspectiveOffCenterRH(double l, double r, double b, double t, double zn, double zf);
// Off-centre orthographic projection (left-handed) of l..r, b..t onto depth 0..1 over zn..zf.
Matrix OrthoOffCenterLH(double l, double r, double b, double t, double zn, double zf);
// Perspective projection (left-handed) of the vertical field of view fovY and aspect w / h.
Matrix PerspectiveFovLH(double fovY, double aspect, double zn, double zf);
// Perspective projection (right-handed) of the vertical field of view fovY and aspect w / h.
Matrix PerspectiveFovRH(double fovY, double aspect, double zn, double zf);
// a * b in the row-vector convention (a applied first).
Matrix Multiply(const Matrix& a, const Matrix& b);
// The matrix in the library's memory order (row by row) as 16 floats.
void ToFloats(const Matrix& m, float out[16]);
// Rotation by roll about z, then pitch about x, then yaw about y (left-handed, row vectors).
Matrix RotationYawPitchRoll(double yaw, double pitch, double roll);
// (v, 1) * m, divided by the resulting w.
glm::dvec3 Vec3TransformCoord(const glm::dvec3& v, const Matrix& m);

// Half floats (IEEE 754 binary16): n values widened, or narrowed with rounding to nearest even
// (overflow to infinity, NaN kept a NaN).
void Float16To32Array(float* out, const uint16_t* in, size_t n);
void Float32To16Array(uint16_t* out, const float* in, size_t n);

}  // namespace lw::d3d
