// The view geometry of SLWPoseRecord: the two forms of the viewing direction, the image axes,
// the angle form, projections and the exported pose.
#include <cmath>
#include <cstring>
#include <utility>

#include "core/runtime/base/d3d_matrix.h"
#include "core/runtime/records/pose_record.h"

namespace lw {

namespace {

// Serves as a limit for plain lengths, for denominators and for squared lengths. Against a squared
// length it means a vector shorter than about 0.0003.
constexpr double kEpsilon = 1e-7;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Uses the first three components only; the fourth word of the pose vectors never enters a
// product.
double Dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The viewing direction of either form.
void ViewDirection(const SLWPoseRecord& pose, double* d) {
  // In the look-at form vViewDir holds a target point, so the eye point is subtracted. The result
  // is not normalised in either form.
  for (int i = 0; i < 3; ++i) {
    d[i] = pose.bFixLookAt != 0 ? pose.vViewDir[i] - pose.vEyePoint[i] : pose.vViewDir[i];
  }
}

// q = s * d - vViewDir for the world point, s = |vViewDir|^2 / (vViewDir . d).
bool OffsetOnImagePlane(const SLWPoseRecord& pose, double x, double y, double z, double* q) {
  // Scales the ray from the eye to the point until it meets the image plane, then takes the offset
  // from the plane's centre direction. With the eye at the origin, vViewDir (0,0,1) and the point
  // (2,1,4), h is 4, s is 0.25 and q is (0.5, 0.25, 0). A point level with the eye has h near 0
  // and no image, hence the refusal. vViewDir must be a direction, so callers rule out the look-at
  // form first.
  const double d[3] = {x - pose.vEyePoint[0], y - pose.vEyePoint[1], z - pose.vEyePoint[2]};
  const double h = Dot3(pose.vViewDir, d);
  if (std::fabs(h) <= kEpsilon) return false;
  const double s = Dot3(pose.vViewDir, pose.vViewDir) / h;
  for (int i = 0; i < 3; ++i) q[i] = s * d[i] - pose.vViewDir[i];
  return true;
}

using Matrix4 = double[4][4];

void Apply(const Matrix4& m, double* v) {
  // The product is built in a temporary because v is both input and output. Vectors are columns,
  // so a translation sits in the last column and is scaled by v[3].
  double r[4];
  for (int i = 0; i < 4; ++i)
    r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] * v[3];
  std::memcpy(v, r, sizeof(r));
}

}  // namespace

int SLWPoseRecord::SwapAxes(SLWPoseRecord* pose) {
  if (IsValid(pose) == 0) return 0;
  // Size, axis, extent and centre belong together per image direction. Swapping only some of them
  // would pair an axis with the other one's scale.
  std::swap(pose->width, pose->height);
  for (int i = 0; i < 4; ++i) std::swap(pose->vDevX[i], pose->vDevY[i]);
  std::swap(pose->vViewSize[0], pose->vViewSize[1]);
  std::swap(pose->vCenter[0], pose->vCenter[1]);
  return 1;
}

int SLWPoseRecord::OpenAngleX(const SLWPoseRecord* pose, double* ratio, double* angle) {
  const int usable = IsValid(pose);
  double a = 0.0, r = 1.0;
  if (usable != 0) {
    // The angle is summed from the two sides of the centre, since an off-centre view is not
    // symmetric. A vViewSize of 2 with centre 0.5 gives atan(1) twice, 90 degrees; with centre 0
    // it gives atan(2), about 63.4 degrees.
    a = (std::atan((1.0 - pose->vCenter[0]) * pose->vViewSize[0]) +
         std::atan(pose->vCenter[0] * pose->vViewSize[0])) *
        kDegreesPerRadian;
    r = pose->vViewSize[0] / pose->vViewSize[1];
  }
  // Both outputs are optional and are written even for an unusable pose, as angle 0 and ratio 1,
  // so the ratio can be used as a divisor.
  if (angle != nullptr) *angle = a;
  if (ratio != nullptr) *ratio = r;
  return usable;
}

int SLWPoseRecord::OpenAngleY(const SLWPoseRecord* pose, double* angle) {
  const int usable = IsValid(pose);
  double a = 0.0;
  if (usable != 0) {
    // Same two-sided sum as in OpenAngleX, on the vertical extent: size 1 with centre 1 gives 0
    // plus 45 degrees.
    a = (std::atan((1.0 - pose->vCenter[1]) * pose->vViewSize[1]) +
         std::atan(pose->vCenter[1] * pose->vViewSize[1])) *
        kDegreesPerRadian;
  }
  if (angle != nullptr) *angle = a;
  return usable;
}

int SLWPoseRecord::ToLookAt(SLWPoseRecord* pose, int32_t scaleByEye) {
  if (IsValid(pose) == 0) return 0;
  // A pose already in look-at form is left alone and counts as success; adding the eye point twice
  // would move the target.
  if (pose->bFixLookAt != 0) return 1;
  double s = 1.0;
  if (scaleByEye != 0) {
    // Picks how far ahead of the eye the target goes. Beyond distance 1 from the origin it is the
    // eye's own distance: eye (0,0,-5) looking along (0,0,1) gets s = 5 and the target (0,0,0). An
    // eye practically at the origin gets 1000, and in between the direction keeps its length.
    const double e = Dot3(pose->vEyePoint, pose->vEyePoint);
    if (e > 1.0) {
      s = std::sqrt(e);
    } else if (e < kEpsilon) {
      s = 1000.0;
    }
  }
  for (int i = 0; i < 3; ++i) pose->vViewDir[i] = pose->vViewDir[i] * s + pose->vEyePoint[i];
  pose->vViewDir[3] = 1.0;
  pose->bFixLookAt = 1;
  return 1;
}

// Makes vDevY a unit vector perpendicular to the viewing direction, in either form of the pose.
// Its 0 returns come before the first write, so a failed call leaves the pose unchanged;
// ResolveLookAt relies on that.
int SLWPoseRecord::FixUpVector(SLWPoseRecord* pose, int32_t rebuildDevX) {
  if (IsValid(pose) == 0) return 0;
  double d[3];
  ViewDirection(*pose, d);
  const double n = Dot3(d, d);
  if (n < kEpsilon) return 0;
  // Removes the part of vDevY that runs along d. For d (0,0,2) and vDevY (0,1,1), g is -0.5 and y
  // becomes (0,1,0).
  const double g = -Dot3(pose->vDevY, d) / n;
  double y[3];
  for (int i = 0; i < 3; ++i) y[i] = pose->vDevY[i] + g * d[i];
  // vDevY was parallel to the view or zero, so a perpendicular is made by swapping two components
  // of d and negating one. Each branch includes the largest component, which keeps the length
  // below from being 0. For d (0,0,1) the third branch gives (-1,0,0).
  if (Dot3(y, y) < kEpsilon) {
    const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    if (ay > ax && ay < az) {
      y[0] = d[2], y[1] = 0.0, y[2] = -d[0];
    } else if (ay > ax) {
      y[0] = d[1], y[1] = -d[0], y[2] = 0.0;
    } else if (ax < az) {
      y[0] = -d[2], y[1] = 0.0, y[2] = d[0];
    } else {
      y[0] = -d[1], y[1] = d[0], y[2] = 0.0;
    }
  }
  const double length = std::sqrt(Dot3(y, y));
  for (int i = 0; i < 3; ++i) pose->vDevY[i] = y[i] / length;
  pose->vDevY[3] = 1.0;
  // vDevX is vDevY turned by a quarter about the viewing direction, passed as sine 1 and cosine 0.
  // About (0,0,1), the vector (0,-1,0) becomes (1,0,0), the same pair of axes DerivePoseFromAngles
  // starts from. The axis has to be normalised first, because RotateAboutAxis expects unit length.
  if (rebuildDevX != 0) {
    const double dn = std::sqrt(n);
    const double axis[3] = {d[0] / dn, d[1] / dn, d[2] / dn};
    const double centre[3] = {0.0, 0.0, 0.0};
    double point[4];
    std::memcpy(point, pose->vDevY, sizeof(point));
    RotateAboutAxis(axis, pose->vDevX, point, centre, 1.0, 0.0);
  }
  return 1;
}

int SLWPoseRecord::ResolveLookAt(SLWPoseRecord* pose) {
  if (IsValid(pose) == 0) return 0;
  if (pose->bFixLookAt == 0) return 1;
  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = pose->vViewDir[i] - pose->vEyePoint[i];
  const double n = Dot3(d, d);
  // Eye and target coincide, so there is no direction to recover and the pose stays in look-at
  // form.
  if (n < kEpsilon) return 0;
  // Kept so that a failure further down can put the target point back.
  double saved[4];
  std::memcpy(saved, pose->vViewDir, sizeof(saved));
  const double length = std::sqrt(n);
  for (int i = 0; i < 3; ++i) pose->vViewDir[i] = d[i] / length;
  pose->vViewDir[3] = 1.0;
  // The flag has to change before FixUpVector runs; otherwise the eye point would be subtracted
  // from a vector that is already a direction.
  pose->bFixLookAt = 0;
  if (FixUpVector(pose, 1) == 0) {
    std::memcpy(pose->vViewDir, saved, sizeof(saved));
    pose->bFixLookAt = 1;
    return 0;
  }
  // Takes out the rounding left by the chain of matrix products, so vDevX has unit length like
  // vDevY.
  const double xLength = std::sqrt(Dot3(pose->vDevX, pose->vDevX));
  for (int i = 0; i < 3; ++i) pose->vDevX[i] /= xLength;
  pose->vDevX[3] = 1.0;
  return 1;
}

int SLWPoseRecord::ProjectToPixel(const SLWPoseRecord* pose, double* out, double x, double y,
                                  double z) {
  if (out == nullptr || IsValid(pose) == 0 || pose->bFixLookAt != 0) return 0;
  double q[3];
  if (!OffsetOnImagePlane(*pose, x, y, z, q)) return 0;
  // Turns the offset into a fraction of the image, then into pixels: an offset of 0.5 on an extent
  // of 2 with centre 0.5 and width 1920 gives (0.25 + 0.5) * 1920 = 1440. The vertical term is
  // subtracted because pixel rows grow against vDevY.
  out[0] = (Dot3(pose->vDevX, q) / pose->vViewSize[0] + pose->vCenter[0]) * pose->width;
  out[1] = (pose->vCenter[1] - Dot3(pose->vDevY, q) / pose->vViewSize[1]) * pose->height;
  return 1;
}

int SLWPoseRecord::ProjectToViewPlane(const SLWPoseRecord* pose, double* out, double x, double y,
                                      double z) {
  // Tests bValid directly, as the result stays in image plane units and needs neither the pixel
  // size nor the view size.
  if (out == nullptr || pose == nullptr || pose->bValid == 0 || pose->bFixLookAt != 0) return 0;
  double q[3];
  if (!OffsetOnImagePlane(*pose, x, y, z, q)) return 0;
  out[0] = Dot3(pose->vDevX, q);
  out[1] = Dot3(pose->vDevY, q);
  return 1;
}

int SLWPoseRecord::PixelToGround(const SLWPoseRecord* pose, double* out, double u, double v) {
  if (out == nullptr || IsValid(pose) == 0 || pose->bFixLookAt != 0) return 0;
  // Inverts the mapping of ProjectToPixel: pixel 1440 of 1920 with centre 0.5 and extent 2 gives
  // the offset 0.5 again. The ray is then the viewing direction plus both offsets along their
  // axes.
  const double a = (u / pose->width - pose->vCenter[0]) * pose->vViewSize[0];
  const double b = (pose->vCenter[1] - v / pose->height) * pose->vViewSize[1];
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = pose->vViewDir[i] + a * pose->vDevX[i] + b * pose->vDevY[i];
  // A ray parallel to the ground plane z = 0 never meets it, and the division below would blow up.
  // Otherwise an eye at height 3 with r[2] = -0.5 reaches the ground at t = 6.
  if (std::fabs(r[2]) <= kEpsilon) return 0;
  const double t = -pose->vEyePoint[2] / r[2];
  out[0] = pose->vEyePoint[0] + t * r[0];
  out[1] = pose->vEyePoint[1] + t * r[1];
  out[2] = 0.0;
  return 1;
}

int SLWPoseRecord::RotationMatrices(const SLWPoseRecord* pose, double* matrix, double* inverse) {
  if (matrix == nullptr || pose == nullptr || pose->bCalcParam == 0) return 0;
  // Here vRotation is read as a rotation vector: its direction is the axis and its length the
  // angle in radians. (0, 0, pi/2) gives the rows (0,-1,0), (1,0,0), (0,0,1), a quarter turn about
  // z for column vectors.
  const double* r = pose->vRotation;
  const double theta = std::sqrt(Dot3(r, r));
  // Refuses NaN and infinite components before they can spread through the sine and cosine into
  // the matrix.
  if (!std::isfinite(theta)) return 0;
  double m[9];
  // A zero vector has no axis to divide out and means no rotation.
  if (theta < 1e-300) {
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(m, identity, sizeof(m));
  } else {
    const double k[3] = {r[0] / theta, r[1] / theta, r[2] / theta};
    const double c = std::cos(theta), s = std::sin(theta), c1 = 1.0 - c;
    m[0] = c + c1 * k[0] * k[0];
    m[1] = c1 * k[0] * k[1] - s * k[2];
    m[2] = c1 * k[0] * k[2] + s * k[1];
    m[3] = c1 * k[1] * k[0] + s * k[2];
    m[4] = c + c1 * k[1] * k[1];
    m[5] = c1 * k[1] * k[2] - s * k[0];
    m[6] = c1 * k[2] * k[0] - s * k[1];
    m[7] = c1 * k[2] * k[1] + s * k[0];
    m[8] = c + c1 * k[2] * k[2];
  }
  double inv[9];
  if (inverse != nullptr) {
    // Inverts through cofactors and the determinant. The negated test also refuses a NaN
    // determinant.
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (!(std::fabs(det) > 1e-300)) return 0;
    inv[0] = (m[4] * m[8] - m[5] * m[7]) / det;
    inv[1] = (m[2] * m[7] - m[1] * m[8]) / det;
    inv[2] = (m[1] * m[5] - m[2] * m[4]) / det;
    inv[3] = (m[5] * m[6] - m[3] * m[8]) / det;
    inv[4] = (m[0] * m[8] - m[2] * m[6]) / det;
    inv[5] = (m[2] * m[3] - m[0] * m[5]) / det;
    inv[6] = (m[3] * m[7] - m[4] * m[6]) / det;
    inv[7] = (m[1] * m[6] - m[0] * m[7]) / det;
    inv[8] = (m[0] * m[4] - m[1] * m[3]) / det;
  }
  // The outputs are written only once both results exist, so a failed call leaves the caller's
  // arrays as they were.
  std::memcpy(matrix, m, sizeof(m));
  if (inverse != nullptr) std::memcpy(inverse, inv, sizeof(inv));
  return 1;
}

int ImportPerspViewPose(SLWPoseRecord* pose, const SLWUMA_PerspViewProjectPoseParam* source) {
  if (pose == nullptr) return 0;
  std::memset(pose, 0, sizeof(*pose));
  if (source == nullptr) return 1;
  // Copies everything before vTranslation as one block, which requires both structures to have the
  // same layout up to that field. A field added to one must be added to the other.
  std::memcpy(pose, source, offsetof(SLWPoseRecord, vTranslation));
  // Without calculated parameters, translation and rotation stay 0 from the clearing instead of
  // taking over the source's values.
  if (source->bCalcParam != 0) {
    std::memcpy(pose->vTranslation, source->vTranslation, sizeof(pose->vTranslation));
    std::memcpy(pose->vRotation, source->vRotation, sizeof(pose->vRotation));
  }
  return 1;
}

int ExportPerspViewPose(SLWUMA_PerspViewProjectPoseParam* target, const SLWPoseRecord* pose) {
  if (target == nullptr) return 0;
  std::memset(target, 0, sizeof(*target));
  // An unusable pose still counts as a successful export: the caller gets an all-zero target and
  // must look at its fields, not at the return value, to tell.
  if (SLWPoseRecord::IsValid(pose) == 0) return 1;
  std::memcpy(target, pose, offsetof(SLWPoseRecord, vTranslation));
  if (pose->bCalcParam != 0) {
    std::memcpy(target->vTranslation, pose->vTranslation, sizeof(target->vTranslation));
    std::memcpy(target->vRotation, pose->vRotation, sizeof(target->vRotation));
  }
  target->bRotMatrix = pose->bRotMatrix;
  return 1;
}

// Turns the point by moving the centre to the origin, tipping the axis onto z, rotating about z
// and undoing the first steps in reverse order. The axis must have unit length, because d and ky
// serve as cosine and sine of the tilt. The point's fourth component must be 1 for the centre to
// be taken off and added back at full size.
int RotateAboutAxis(const double* axis, double* out, const double* point, const double* centre,
                    double sine, double cosine) {
  if (axis == nullptr || out == nullptr || point == nullptr || centre == nullptr) return 0;
  const double kx = axis[0], ky = axis[1], kz = axis[2];
  const double squared = kx * kx + kz * kz;
  const double d = squared > 0.0 ? std::sqrt(squared) : 0.0;
  // For an axis along y, d is 0: there is no sideways part to turn away and dividing by d would
  // fail. The tilt alone then brings (0,1,0) to (0,0,1).
  const bool turnAboutY = d >= kEpsilon;
  // Working on a copy lets out and point be the same array.
  double v[4] = {point[0], point[1], point[2], point[3]};
  const Matrix4 t1 = {
      {1, 0, 0, -centre[0]}, {0, 1, 0, -centre[1]}, {0, 0, 1, -centre[2]}, {0, 0, 0, 1}};
  const Matrix4 t2 = {
      {1, 0, 0, centre[0]}, {0, 1, 0, centre[1]}, {0, 0, 1, centre[2]}, {0, 0, 0, 1}};
  Matrix4 a = {}, a2 = {};
  if (turnAboutY) {
    const Matrix4 forward = {
        {kz / d, 0, -kx / d, 0}, {0, 1, 0, 0}, {kx / d, 0, kz / d, 0}, {0, 0, 0, 1}};
    const Matrix4 back = {
        {kz / d, 0, kx / d, 0}, {0, 1, 0, 0}, {-kx / d, 0, kz / d, 0}, {0, 0, 0, 1}};
    std::memcpy(a, forward, sizeof(a));
    std::memcpy(a2, back, sizeof(a2));
  }
  const Matrix4 b = {{1, 0, 0, 0}, {0, d, -ky, 0}, {0, ky, d, 0}, {0, 0, 0, 1}};
  const Matrix4 b2 = {{1, 0, 0, 0}, {0, d, ky, 0}, {0, -ky, d, 0}, {0, 0, 0, 1}};
  const Matrix4 c = {{cosine, -sine, 0, 0}, {sine, cosine, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // The order is fixed: each undoing step must meet the coordinates its partner produced, so b2
  // comes before a2 and the centre is added back last.
  Apply(t1, v);
  if (turnAboutY) Apply(a, v);
  Apply(b, v);
  Apply(c, v);
  Apply(b2, v);
  if (turnAboutY) Apply(a2, v);
  Apply(t2, v);
  std::memcpy(out, v, sizeof(v));
  return 1;
}

int DerivePoseFromAngles(SLWPoseRecord* pose) {
  // The negated comparisons also refuse a NaN width or height, which the extent formula below
  // divides by or multiplies with.
  if (pose == nullptr || pose->bCalcParam == 0 || !(pose->width > kEpsilon) ||
      !(pose->height > kEpsilon) || pose->typ != 1) {
    return 0;
  }
  for (int i = 0; i < 3; ++i) pose->vEyePoint[i] = pose->vTranslation[i];
  pose->vEyePoint[3] = 1.0;
  // The helper takes yaw, pitch, roll, while vRotation stores the angles about x, y, z; hence the
  // index order 1, 0, 2. The angles drop to float precision here.
  const d3d::Matrix m = d3d::RotationYawPitchRoll(static_cast<float>(pose->vRotation[1]),
                                                  static_cast<float>(pose->vRotation[0]),
                                                  static_cast<float>(pose->vRotation[2]));
  const auto store = [&m](const glm::dvec3& axis, double* target) {
    const glm::dvec3 v = d3d::Vec3TransformCoord(axis, m);
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector too short to normalise is divided by 1, which avoids a division by zero.
    const double scale = length > kEpsilon ? length : 1.0;
    target[0] = v.x / scale;
    target[1] = v.y / scale;
    target[2] = v.z / scale;
    target[3] = 1.0;
  };
  store(glm::dvec3(0, 0, 1), pose->vViewDir);
  store(glm::dvec3(1, 0, 0), pose->vDevX);
  // The up axis starts as -y. Since ProjectToPixel subtracts along vDevY, pixel rows grow along
  // the camera's +y.
  store(glm::dvec3(0, -1, 0), pose->vDevY);
  // Gives the image extent at distance 1 from fovX in radians: pi/2 gives 2, which OpenAngleX
  // turns back into 90 degrees. The height follows from the pixel aspect: 1920 by 1080 with
  // fovRatio 1 gives 1.125.
  pose->vViewSize[0] = 2.0 * std::tan(pose->fovX / 2.0);
  pose->vViewSize[1] = pose->vViewSize[0] * pose->fovRatio * pose->height / pose->width;
  pose->vCenter[0] = 0.5;
  pose->vCenter[1] = 0.5;
  // Set only after the whole view geometry is filled in. bFixLookAt becomes 0 because vViewDir now
  // holds a direction, which the projection functions require.
  pose->bValid = 1;
  pose->bFixLookAt = 0;
  return 1;
}

}  // namespace lw
