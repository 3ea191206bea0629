/*
 * Derives a viewing pose from an eye point and an image of 3D positions. SurveyPoints finds the
 * bounding box and the row or column with the most usable pixels; the box centre gives the viewing
 * direction. AlignToDirection moves the eye to the origin and turns that direction onto +z,
 * LineRoll then adds a turn about z, and ProjectedExtent measures the view size in the finished
 * orientation. The order matters, because the later steps project points through the transform
 * built so far.
 */
#include "core/formats/view_pose_from_point_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/imaging/geometry/numerics.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

constexpr double kTiny = 1e-7;
// Compared with a squared distance, so points closer than about 0.00032 to the eye are left out.
constexpr float kMinEyeDistance2 = 1.0000000116860974e-7f;
constexpr double kMargin = 2.02;  // twice the larger half-extent, and 1 % more
constexpr double kMaxViewSize = 230.0;

// A 3 x 3 rotation and a translation, applied to column vectors: p' = R (p + t).
struct Transform {
  double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  double t[3] = {0, 0, 0};

  void Apply(const float* p, double* out) const {
    const double q[3] = {p[0] + t[0], p[1] + t[1], p[2] + t[2]};
    for (int i = 0; i < 3; ++i) out[i] = r[i][0] * q[0] + r[i][1] * q[1] + r[i][2] * q[2];
  }
  // The new rotation is multiplied from the left, so it acts after those already held; the
  // translation stays the first step.
  void Rotate(const double (&m)[3][3]) {  // R := m R
    // The product needs a separate array, since r is still being read while the elements are
    // computed.
    double n[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        n[i][j] = m[i][0] * r[0][j] + m[i][1] * r[1][j] + m[i][2] * r[2][j];
    }
    std::memcpy(r, n, sizeof r);
  }
};

// The map's pixels as (validity, position) pairs.
struct PointMap {
  // Holds a reference and raw plane pointers, so it must not outlive the image.
  const SLWImageDesc& desc;
  const uint8_t* validity;
  const uint8_t* position;

  const float* Position(int32_t x, int32_t y) const {
    // Lines are BytPerLn bytes apart, so the line offset is added to the byte pointer before the
    // cast to floats.
    return reinterpret_cast<const float*>(position + size_t(y) * desc.BytPerLn) + 3 * x;
  }
  bool Valid(int32_t x, int32_t y) const {
    return reinterpret_cast<const float*>(validity + size_t(y) * desc.BytPerLn)[3 * x + 2] > 0.5f;
  }
  bool TakesPart(int32_t x, int32_t y, const float* eye) const {
    if (!Valid(x, y)) return false;
    const float* p = Position(x, y);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return false;
    const float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
    return dx * dx + dy * dy + dz * dz >= kMinEyeDistance2;
  }
};

// The first value sets both ends; later ones lower the minimum, or else raise the maximum.
template <typename T>
void Extend(bool first, T v, T* lo, T* hi) {
  // After the first value the minimum never exceeds the maximum, so a later value can move one end
  // at most.
  if (first) {
    *lo = *hi = v;
  } else if (v < *lo) {
    *lo = v;
  } else if (v > *hi) {
    *hi = v;
  }
}

// The map's best-filled line and its bounding box; false when no pixel takes part.
struct Survey {
  bool column = false;
  int32_t line = 0, count = 0;
  float lo[3] = {}, hi[3] = {};
};

bool SurveyPoints(const PointMap& map, const float* eye, Survey* s) {
  const int32_t w = map.desc.Width, h = map.desc.Height;
  std::vector<int32_t> rows(size_t(h), 0), cols(size_t(w), 0);
  bool any = false;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      if (!map.TakesPart(x, y, eye)) continue;
      ++rows[size_t(y)];
      ++cols[size_t(x)];
      const float* p = map.Position(x, y);
      for (int i = 0; i < 3; ++i) Extend(!any, p[i], &s->lo[i], &s->hi[i]);
      any = true;
    }
  }
  if (!any) return false;
  const auto bestRow = std::max_element(rows.begin(), rows.end());  // the first of equal ones
  const auto bestCol = std::max_element(cols.begin(), cols.end());
  // On a tie the row wins, because the column needs a strictly higher count.
  s->column = *bestCol > *bestRow;
  s->line = int32_t(s->column ? bestCol - cols.begin() : bestRow - rows.begin());
  s->count = s->column ? *bestCol : *bestRow;
  return true;
}

// T, A and B of the alignment: the eye to the origin, d onto +z.
Transform AlignToDirection(const float* eye, const double* d) {
  Transform v;
  for (int i = 0; i < 3; ++i) v.t[i] = -double(eye[i]);
  // The length of d in the x-z plane. As d has length 1, s * s + d[1] * d[1] is 1, which makes the
  // second matrix a pure rotation.
  const double s = std::sqrt(d[0] * d[0] + d[2] * d[2]);
  // The first turn takes d to (0, d[1], s) and the second takes that to (0, 0, 1). When d runs
  // straight along y, s is near 0 and the first turn is skipped, as it would divide by s.
  if (s >= kTiny) {
    const double a[3][3] = {{d[2] / s, 0, -d[0] / s}, {0, 1, 0}, {d[0] / s, 0, d[2] / s}};
    v.Rotate(a);
  }
  const double b[3][3] = {{1, 0, 0}, {0, s, -d[1]}, {0, d[1], s}};
  v.Rotate(b);
  return v;
}

// The roll that turns the chosen line's projected direction onto the view's x (row) or y
// (column) axis; false when the line gives no direction.
bool LineRoll(const PointMap& map, const Survey& s, const Transform& v, double (*c)[3]) {
  std::vector<double> px, py;
  SLWLineFit fit{};
  ResetLineFit(&fit);
  const int32_t n = s.column ? map.desc.Height : map.desc.Width;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t x = s.column ? s.line : k, y = s.column ? k : s.line;
    if (!map.Valid(x, y)) continue;
    double p[3];
    v.Apply(map.Position(x, y), p);
    // Projection divides by p[2], so a point level with the eye can't be used. In a row it is
    // skipped; in a column it ends the collection.
    if (std::abs(p[2]) < kTiny) {
      if (s.column) break;
      continue;
    }
    px.push_back(p[0] / p[2]);
    py.push_back(p[1] / p[2]);
    AddLinePoint(&fit, px.back(), py.back());
  }
  if (px.size() < 2 || SolveLineFit(&fit, 2) != 1) return false;
  const double length = std::hypot(fit.dirX, fit.dirY);
  if (length <= kTiny || !std::isfinite(length)) return false;
  double f = fit.dirX / length, e = fit.dirY / length;
  const size_t count = px.size(), third = count / 3;
  // Picks two samples to tell which way the line runs: with 9 points the indices are 3 and 6, with
  // 5 points the first and the last.
  const size_t ia = third < 2 ? 0 : third, ib = third < 2 ? count - 1 : count - third;
  const double along = f * (px[ib] - px[ia]) + e * (py[ib] - py[ia]);
  // A fitted direction may point either way along the line. A row's is turned to follow increasing
  // x, a column's to run against increasing y, so that lower lines of the map lie towards negative
  // view y.
  if (s.column ? -along < 0 : along < 0) {
    f = -f;
    e = -e;
  }
  // The row matrix takes (f, e) to (1, 0), the column matrix takes it to (0, 1).
  const double row[3][3] = {{f, e, 0}, {-e, f, 0}, {0, 0, 1}};
  const double col[3][3] = {{e, -f, 0}, {f, e, 0}, {0, 0, 1}};
  std::memcpy(c, s.column ? col : row, sizeof row);
  return true;
}

// The larger half-extent of the projected points, per view axis; false without points.
bool ProjectedExtent(const PointMap& map, const Transform& v, double* halfX, double* halfY) {
  double lo[2] = {}, hi[2] = {};
  bool any = false;
  for (int32_t y = 0; y < map.desc.Height; ++y) {
    for (int32_t x = 0; x < map.desc.Width; ++x) {
      if (!map.Valid(x, y)) continue;
      double p[3];
      v.Apply(map.Position(x, y), p);
      if (std::abs(p[2]) < kTiny || !std::isfinite(p[0] + p[1] + p[2])) continue;
      for (int i = 0; i < 2; ++i) Extend(!any, p[i] / p[2], &lo[i], &hi[i]);
      any = true;
    }
  }
  *halfX = std::max(std::abs(lo[0]), std::abs(hi[0]));
  *halfY = std::max(std::abs(lo[1]), std::abs(hi[1]));
  return any;
}

// out := R^T axis, normalised (the view axis in world coordinates), W 1.
void WorldAxis(const Transform& v, int axis, double* out) {
  // Row number axis of R is the same as R^T applied to that unit axis.
  for (int i = 0; i < 3; ++i) out[i] = v.r[axis][i];
  const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  if (length > kTiny) {
    for (int i = 0; i < 3; ++i) out[i] /= length;
  }
  out[3] = 1.0;
}

}  // namespace

int EstimateViewPoseFromPointMap(int32_t validityPlane, const SLWImage* map, SLWPoseRecord* pose,
                                 int32_t positionPlane, const float* eye, float* boxMin,
                                 float* boxMax) {
  if (pose == nullptr) return 0;
  // Clearing the pose first means that each later return of 0 leaves bValid at 0.
  std::memset(pose, 0, sizeof *pose);
  if (boxMin != nullptr) std::memset(boxMin, 0, 3 * sizeof(float));
  if (boxMax != nullptr) std::memset(boxMax, 0, 3 * sizeof(float));
  if (eye == nullptr || map == nullptr || map->desc.Width < 1 || map->desc.Height < 1 ||
      map->desc.tImage != LW_PF_FLOAT_RGB) {
    return 0;
  }
  const SLWImageBuffer* validity = SLWImage::GetPlane(map, validityPlane);
  const SLWImageBuffer* position = SLWImage::GetPlane(map, positionPlane);
  // PointMap reads the planes through raw pointers without checks of its own, so both must match
  // the description first.
  if (!PlaneMatchesDesc(map->desc, validity) || !PlaneMatchesDesc(map->desc, position)) return 0;
  const PointMap points{map->desc, validity->data, position->data};

  Survey survey;
  if (!SurveyPoints(points, eye, &survey)) return 0;
  // The box is handed out before the remaining checks, so it can be filled even when the call
  // returns 0.
  if (boxMin != nullptr) std::memcpy(boxMin, survey.lo, sizeof survey.lo);
  if (boxMax != nullptr) std::memcpy(boxMax, survey.hi, sizeof survey.hi);

  double d[3];
  for (int i = 0; i < 3; ++i) d[i] = (double(survey.lo[i]) + survey.hi[i]) / 2.0 - eye[i];
  const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // With the eye at the centre of the box there is no direction to look in.
  if (length <= kTiny) return 0;
  for (double& c : d) c /= length;

  Transform v = AlignToDirection(eye, d);
  double roll[3][3];
  // Without a usable line the view keeps the orientation from the alignment alone.
  if (survey.count >= 2 && LineRoll(points, survey, v, roll)) v.Rotate(roll);

  double halfX = 0.0, halfY = 0.0;
  if (!ProjectedExtent(points, v, &halfX, &halfY)) return 0;
  pose->vViewSize[0] = std::min(kMargin * halfX, kMaxViewSize);
  pose->vViewSize[1] = std::min(kMargin * halfY, kMaxViewSize);
  // Points that project onto one of the view's axes have no extent across it, and the width below
  // would divide by a zero size.
  if (pose->vViewSize[0] < kTiny || pose->vViewSize[1] < kTiny) return 0;

  pose->height = map->desc.Height;
  // Width follows the view's proportions: a view size of 2 by 1 with 480 lines gives 960.
  pose->width = pose->vViewSize[0] / pose->vViewSize[1] * pose->height;
  pose->vCenter[0] = pose->vCenter[1] = 0.5;
  for (int i = 0; i < 3; ++i) {
    pose->vEyePoint[i] = eye[i];
    pose->vViewDir[i] = d[i];
  }
  pose->vEyePoint[3] = pose->vViewDir[3] = 1.0;
  pose->bFixLookAt = 0;
  // The rotation is orthonormal: its inverse is its transpose, whose columns are the view's
  // axes in world coordinates.
  WorldAxis(v, 1, pose->vDevY);
  WorldAxis(v, 0, pose->vDevX);
  pose->bValid = 1;
  pose->bReadable = 1;
  return 1;
}

}  // namespace lw
