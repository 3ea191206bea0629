/*
 * Turns a screen model into an object that rays can be cast against and that maps between content
 * coordinates and 3D points. Create picks an implementation by the model's kind: the flat and
 * curved ones solve equations in an orthonormal frame, while the mesh one copies the triangles,
 * builds a tree in its constructor and casts a ray to find a content point. Queries change no
 * member, so their results depend on the model and the arguments alone. A mesh kept in a file has
 * to go through LoadMeshFile before Create sees the model.
 */
#include "platform/rig/rig_screen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/models/imported_scene.h"

namespace lwos::rig {
namespace {

// Model angles are in degrees and the trigonometric functions work in radians: multiply on the way
// in, divide on the way out.
constexpr double kDegree = CV_PI / 180.0;

// v must not be zero: the division would give non-finite components that spread into the frame or
// normal built from it.
cv::Vec3d Unit(const cv::Vec3d& v) {
  return v / cv::norm(v);
}

// The right, up and front axes of a curved or flat screen, orthonormal (front = up x right).
struct Frame {
  cv::Vec3d right, up, front;
  // The model's up direction is kept and right is bent to fit it, so right need not be exactly
  // perpendicular, but it must not be parallel to up. With right (1, 0, 0) and up (0, 1, 0), front
  // comes out as (0, 0, -1).
  explicit Frame(const ScreenModel& m) {
    up = Unit(m.up);
    // Removing the part along up this way needs up to have unit length already, hence the order of
    // these lines.
    right = Unit(m.right - up * m.right.dot(up));
    front = up.cross(right);
  }
};

class PlaneScreen final : public Screen {
 public:
  explicit PlaneScreen(const ScreenModel& m) : m_(m), f_(m) {}
  bool Intersect(const cv::Vec3d& o, const cv::Vec3d& d, double minT, double* t,
                 cv::Vec3d* normal) const override {
    // Solves front . (o + t * d - centre) = 0 for t; a ray almost parallel to the plane counts as
    // a miss.
    const double denominator = f_.front.dot(d);
    if (std::abs(denominator) < 1e-12) return false;
    const double hit = f_.front.dot(m_.centre - o) / denominator;
    // The negated comparison makes a NaN a miss as well.
    if (!(hit > minT)) return false;
    *t = hit;
    *normal = f_.front;
    return true;
  }
  bool ContentPoint(double u, double v, cv::Vec3d* p) const override {
    *p = m_.centre + f_.right * ((u - 0.5) * m_.width) + f_.up * ((0.5 - v) * m_.height);
    return true;
  }
  // Inverse of ContentPoint. The result is not clamped, so a point beside the rectangle gives a
  // coordinate outside 0..1. With a width of 4, a point 1 to the right of the centre has u = 0.75.
  cv::Vec2d ContentOf(const cv::Vec3d& p) const override {
    const cv::Vec3d q = p - m_.centre;
    return {q.dot(f_.right) / m_.width + 0.5, 0.5 - q.dot(f_.up) / m_.height};
  }

 private:
  ScreenModel m_;
  Frame f_;
};

// Cylinder and sphere sections, seen from inside or outside.
class CurvedScreen final : public Screen {
 public:
  explicit CurvedScreen(const ScreenModel& m) : m_(m), f_(m) {}
  bool Intersect(const cv::Vec3d& o, const cv::Vec3d& d, double minT, double* t,
                 cv::Vec3d* normal) const override {
    const cv::Vec3d q = o - m_.centre;
    // In the cylinder's case only the components across its axis count.
    const cv::Vec3d qa = sphere() ? q : q - f_.up * q.dot(f_.up);
    const cv::Vec3d da = sphere() ? d : d - f_.up * d.dot(f_.up);
    // Coefficients of the quadratic for |qa + t * da| = radius. Dropping the axis part from both
    // vectors leaves t unchanged, so the roots still measure distance along the full ray.
    const double a = da.dot(da), b = 2 * qa.dot(da), c = qa.dot(qa) - m_.radius * m_.radius;
    const double disc = b * b - 4 * a * c;
    // a vanishes for a ray along the cylinder's axis, which would make the roots divide by zero; a
    // negative discriminant means that the ray passes the surface by.
    if (a < 1e-18 || disc < 0) return false;
    const double root = std::sqrt(disc);
    // The nearer root comes first because a is positive. From the centre of a sphere of radius 2
    // the roots are -2 and 2, and with minT 0 the second one is taken.
    for (double hit : {(-b - root) / (2 * a), (-b + root) / (2 * a)}) {
      if (!(hit > minT)) continue;
      const cv::Vec3d p = o + d * hit;
      const cv::Vec2d uv = ContentOf(p);
      // A hit on the part of the surface that the section leaves out is skipped rather than ending
      // the search, so a ray can pass through the opening and meet the far side.
      if (uv[0] < 0 || uv[0] > 1 || uv[1] < 0 || uv[1] > 1) continue;
      *t = hit;
      const cv::Vec3d r = p - m_.centre;
      *normal = Unit(sphere() ? r : r - f_.up * r.dot(f_.up));
      return true;
    }
    return false;
  }
  bool ContentPoint(double u, double v, cv::Vec3d* p) const override {
    // Azimuth 0 lies along front and grows towards right. v = 0 is the top: elevationEnd on a
    // sphere, half the height above the centre on a cylinder.
    const double az = (m_.begin + u * (m_.end - m_.begin)) * kDegree;
    const cv::Vec3d around = f_.right * std::sin(az) + f_.front * std::cos(az);
    if (sphere()) {
      const double el = (m_.elevationEnd - v * (m_.elevationEnd - m_.elevationBegin)) * kDegree;
      *p = m_.centre + (around * std::cos(el) + f_.up * std::sin(el)) * m_.radius;
    } else {
      *p = m_.centre + around * m_.radius + f_.up * ((0.5 - v) * m_.height);
    }
    return true;
  }
  cv::Vec2d ContentOf(const cv::Vec3d& p) const override {
    const cv::Vec3d q = p - m_.centre;
    const double x = q.dot(f_.right), z = q.dot(f_.front), y = q.dot(f_.up);
    // atan2 gives -180..180, so the angle is shifted into the full turn that starts at begin. For
    // a section from 170 to 190 degrees, a point at -175 becomes 185 and u = 0.75; without the
    // shift it would fall outside.
    double az = std::atan2(x, z) / kDegree;
    while (az < m_.begin) az += 360;
    while (az >= m_.begin + 360) az -= 360;
    const double u = (az - m_.begin) / (m_.end - m_.begin);
    if (sphere()) {
      const double el = std::atan2(y, std::hypot(x, z)) / kDegree;
      return {u, (m_.elevationEnd - el) / (m_.elevationEnd - m_.elevationBegin)};
    }
    return {u, 0.5 - y / m_.height};
  }

 private:
  bool sphere() const { return m_.kind == ScreenKind::kSphere; }
  ScreenModel m_;
  Frame f_;
};

// Triangles in a bounding-volume hierarchy (median splits, up to four triangles a leaf).
class MeshScreen final : public Screen {
 public:
  // Needs at least one triangle, which Create checks, and vertex indices within range. The overall
  // box grows from vertices that triangles use, so stray vertices do not stretch the content
  // space.
  explicit MeshScreen(const ScreenModel& m) : vertices_(m.vertices), triangles_(m.triangles) {
    low_ = high_ = vertices_[static_cast<size_t>(triangles_[0][0])];
    for (const cv::Vec3i& t : triangles_) {
      for (int i = 0; i < 3; ++i) Grow(vertices_[static_cast<size_t>(t[i])], &low_, &high_);
    }
    // The tree permutes order_ and leaves triangles_ and centroids_ in place, so a triangle's
    // index stays the same throughout.
    order_.resize(triangles_.size());
    std::iota(order_.begin(), order_.end(), 0);
    centroids_.reserve(triangles_.size());
    for (const cv::Vec3i& t : triangles_) centroids_.push_back((V(t[0]) + V(t[1]) + V(t[2])) / 3);
    nodes_.reserve(2 * triangles_.size());
    Build(0, triangles_.size());
  }
  bool Intersect(const cv::Vec3d& o, const cv::Vec3d& d, double minT, double* t,
                 cv::Vec3d* normal) const override {
    // A zero component gives an infinity here, which HitsBox copes with in its slab comparisons.
    const cv::Vec3d inv(1 / d[0], 1 / d[1], 1 / d[2]);
    double best = INFINITY;
    int bestTriangle = -1;
    uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
      const Node& n = nodes_[stack[--top]];
      // Passing the best hit so far as the upper limit prunes boxes that begin behind it.
      if (!HitsBox(n, o, inv, minT, best)) continue;
      if (n.count > 0) {
        for (uint32_t i = n.first; i < n.first + n.count; ++i) {
          double hit = 0;
          if (HitsTriangle(order_[i], o, d, &hit) && hit > minT && hit < best) {
            best = hit;
            bestTriangle = static_cast<int>(order_[i]);
          }
        }
      } else if (top + 2 <= 64) {
        // Median splits halve the range, so the depth grows with the logarithm of the triangle
        // count, and popping one node to push two adds one entry per level; 64 entries are ample
        // for 32-bit indices.
        stack[top++] = n.first;
        stack[top++] = n.first + 1;
      }
    }
    if (bestTriangle < 0) return false;
    // The normal's side follows the winding of the triangle, not the side the ray came from.
    const cv::Vec3i& tri = triangles_[static_cast<size_t>(bestTriangle)];
    *t = best;
    *normal = Unit((V(tri[1]) - V(tri[0])).cross(V(tri[2]) - V(tri[0])));
    return true;
  }
  bool ContentPoint(double u, double v, cv::Vec3d* p) const override {
    // Content is the mesh's x and y extent seen along -z. The ray starts one unit above the
    // highest vertex, so where layers overlap the one with the largest z is found; a gap in the
    // mesh gives false.
    const cv::Vec3d from(low_[0] + u * (high_[0] - low_[0]), high_[1] - v * (high_[1] - low_[1]),
                         high_[2] + 1);
    double t = 0;
    cv::Vec3d n;
    if (!Intersect(from, {0, 0, -1}, 0, &t, &n)) return false;
    *p = from + cv::Vec3d(0, 0, -t);
    return true;
  }
  cv::Vec2d ContentOf(const cv::Vec3d& p) const override {
    // The lower limit on the extent avoids a division by zero for a mesh that is flat in x or y.
    return {(p[0] - low_[0]) / std::max(high_[0] - low_[0], 1e-9),
            (high_[1] - p[1]) / std::max(high_[1] - low_[1], 1e-9)};
  }

 private:
  struct Node {
    cv::Vec3d low, high;
    uint32_t first = 0;  // leaf: first index into order_; inner: index of the left child
    uint32_t count = 0;  // 0 for inner nodes
  };
  const cv::Vec3d& V(int i) const { return vertices_[static_cast<size_t>(i)]; }
  static void Grow(const cv::Vec3d& p, cv::Vec3d* low, cv::Vec3d* high) {
    for (int k = 0; k < 3; ++k) {
      (*low)[k] = std::min((*low)[k], p[k]);
      (*high)[k] = std::max((*high)[k], p[k]);
    }
  }
  // Covers order_[begin, end), which must not be empty, and returns the new node's index. Nodes
  // are addressed by index because growing the vector may move them.
  uint32_t Build(size_t begin, size_t end) {
    const uint32_t index = static_cast<uint32_t>(nodes_.size());
    nodes_.emplace_back();
    cv::Vec3d low = V(triangles_[order_[begin]][0]), high = low;
    cv::Vec3d cLow = centroids_[order_[begin]], cHigh = cLow;
    for (size_t i = begin; i < end; ++i) {
      const cv::Vec3i& t = triangles_[order_[i]];
      for (int k = 0; k < 3; ++k) Grow(V(t[k]), &low, &high);
      Grow(centroids_[order_[i]], &cLow, &cHigh);
    }
    nodes_[index].low = low;
    nodes_[index].high = high;
    if (end - begin <= 4) {
      nodes_[index].first = static_cast<uint32_t>(begin);
      nodes_[index].count = static_cast<uint32_t>(end - begin);
      return index;
    }
    // The spread of the centroids picks the axis, since large triangles could make the box wide
    // where there is little to separate.
    const cv::Vec3d extent = cHigh - cLow;
    const int axis =
        extent[0] > extent[1] ? (extent[0] > extent[2] ? 0 : 2) : (extent[1] > extent[2] ? 1 : 2);
    // Splitting by count ends the recursion even when all centroids coincide: 10 triangles become
    // 5 and 5, then 2 and 3, which are leaves.
    const size_t middle = begin + (end - begin) / 2;
    std::nth_element(
        order_.begin() + static_cast<std::ptrdiff_t>(begin),
        order_.begin() + static_cast<std::ptrdiff_t>(middle),
        order_.begin() + static_cast<std::ptrdiff_t>(end),
        [&](uint32_t a, uint32_t b) { return centroids_[a][axis] < centroids_[b][axis]; });
    // Children are stored next to each other so that an inner node needs one index.
    const uint32_t left = static_cast<uint32_t>(nodes_.size());
    // Both slots are taken before recursing; otherwise the left subtree's nodes would land between
    // the siblings.
    nodes_.emplace_back();
    nodes_.emplace_back();
    nodes_[index].first = left;
    BuildInto(left, begin, middle);
    BuildInto(left + 1, middle, end);
    return index;
  }
  void BuildInto(uint32_t slot, size_t begin, size_t end) {
    const uint32_t built = Build(begin, end);
    // Copying is enough, because the node refers to its children or triangles by absolute index.
    nodes_[slot] = nodes_[built];
  }
  static bool HitsBox(const Node& n, const cv::Vec3d& o, const cv::Vec3d& inv, double minT,
                      double maxT) {
    double t0 = minT, t1 = maxT;
    for (int k = 0; k < 3; ++k) {
      double a = (n.low[k] - o[k]) * inv[k], b = (n.high[k] - o[k]) * inv[k];
      if (a > b) std::swap(a, b);
      // The running limit is the first argument on purpose: std::max and std::min return it when
      // the other is NaN, as happens for zero times infinity when the origin lies on a box plane.
      t0 = std::max(t0, a);
      t1 = std::min(t1, b);
      if (!(t0 <= t1)) return false;
    }
    return true;
  }
  // Möller-Trumbore test, hitting from both sides. u and v are weights within the triangle, not
  // content coordinates, and t may be negative, so the caller checks its range.
  bool HitsTriangle(uint32_t index, const cv::Vec3d& o, const cv::Vec3d& d, double* t) const {
    const cv::Vec3i& tri = triangles_[index];
    const cv::Vec3d e1 = V(tri[1]) - V(tri[0]), e2 = V(tri[2]) - V(tri[0]);
    const cv::Vec3d p = d.cross(e2);
    const double det = e1.dot(p);
    if (std::abs(det) < 1e-12) return false;
    const cv::Vec3d s = o - V(tri[0]);
    const double u = s.dot(p) / det;
    if (u < 0 || u > 1) return false;
    const cv::Vec3d q = s.cross(e1);
    const double v = d.dot(q) / det;
    if (v < 0 || u + v > 1) return false;
    *t = e2.dot(q) / det;
    return true;
  }

  std::vector<cv::Vec3d> vertices_;
  std::vector<cv::Vec3i> triangles_;
  std::vector<cv::Vec3d> centroids_;
  std::vector<uint32_t> order_;
  std::vector<Node> nodes_;
  cv::Vec3d low_, high_;
};

}  // namespace

// error may be null here.
std::unique_ptr<Screen> Screen::Create(const ScreenModel& model, std::string* error) {
  switch (model.kind) {
    case ScreenKind::kPlane:
      return std::make_unique<PlaneScreen>(model);
    case ScreenKind::kCylinder:
    case ScreenKind::kSphere:
      return std::make_unique<CurvedScreen>(model);
    case ScreenKind::kMesh:
      if (model.triangles.empty()) break;
      return std::make_unique<MeshScreen>(model);
  }
  if (error != nullptr) *error = "screen: mesh has no triangles";
  return nullptr;
}

// Set the model's centre and scale beforehand, as they are baked into the vertices. error must not
// be null. A failed read leaves the model as it was, while a file without triangles has already
// replaced its contents.
bool LoadMeshFile(const std::string& path, ScreenModel* model, std::string* error) {
  using namespace lwos::models;
  ImportedScene scene;
  std::string why;
  if (!ImportModelScene(path, kTriangulate | kJoinIdenticalVertices | kPreTransformVertices, &scene,
                        &why)) {
    *error = "cannot read model file \"" + path + "\": " + why;
    return false;
  }
  model->vertices.clear();
  model->triangles.clear();
  for (const ImportedMesh& mesh : scene.meshes) {
    // Indices count from zero within a mesh: after a first mesh of 8 vertices, index 0 of the
    // second becomes 8.
    const int base = static_cast<int>(model->vertices.size());
    for (size_t v = 0; v < mesh.VertexCount(); ++v) {
      const float* p = &mesh.positions[3 * v];
      model->vertices.push_back(model->centre + cv::Vec3d(p[0], p[1], p[2]) * model->scale);
    }
    for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
      model->triangles.emplace_back(base + static_cast<int>(mesh.triangles[t]),
                                    base + static_cast<int>(mesh.triangles[t + 1]),
                                    base + static_cast<int>(mesh.triangles[t + 2]));
    }
  }
  if (model->triangles.empty()) {
    *error = "model file \"" + path + "\" holds no triangle";
    return false;
  }
  return true;
}

}  // namespace lwos::rig
