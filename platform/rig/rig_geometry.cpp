/*
 * Casts one ray per camera pixel onto the screen, then turns the hits into a remap table and light
 * factors for each projector. Build works in a fixed order: the projectors' reference distances
 * and cosines, the camera rays, then FillLookup per projector over the shared points and normals.
 * LightFactor divides by those references, so they must exist before a table is filled. DeviceView
 * holds the pose and lens arithmetic, and the hiding tests go through Unhidden. The parallel loops
 * write only their own rows and merge their counts through an atomic.
 */
#include "platform/rig/rig_geometry.h"

#include <atomic>
#include <cmath>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace lwos::rig {
namespace {

// Works on normalised image coordinates, before focal length and centre. k is in OpenCV's order:
// two radial terms, two tangential, then the third radial. With k[0] = 0.1 and the rest 0, (0.5,
// 0) has r2 = 0.25 and radial = 1.025, so it moves to (0.5125, 0).
cv::Point2d Distort(const std::array<double, 5>& k, const cv::Point2d& p) {
  const double r2 = p.x * p.x + p.y * p.y;
  const double radial = 1 + r2 * (k[0] + r2 * (k[1] + r2 * k[4]));
  return {p.x * radial + 2 * k[2] * p.x * p.y + k[3] * (r2 + 2 * p.x * p.x),
          p.y * radial + k[2] * (r2 + 2 * p.y * p.y) + 2 * k[3] * p.x * p.y};
}

// Newton's method on the distortion, started at the distorted point; converges to well below
// 1e-12 for the lenses a rig models.
cv::Point2d Undistort(const std::array<double, 5>& k, const cv::Point2d& d) {
  cv::Point2d p = d;
  for (int i = 0; i < 20; ++i) {
    const cv::Point2d f = Distort(k, p) - d;
    if (std::abs(f.x) + std::abs(f.y) < 1e-15) break;
    const double h = 1e-7;
    // The Jacobian's columns come from forward differences; subtracting d and f leaves Distort(p +
    // h) - Distort(p).
    const cv::Point2d fx = (Distort(k, {p.x + h, p.y}) - d - f) / h;
    const cv::Point2d fy = (Distort(k, {p.x, p.y + h}) - d - f) / h;
    const double det = fx.x * fy.y - fy.x * fx.y;
    // A near-singular Jacobian would throw the step far off, so the estimate reached so far is
    // returned.
    if (std::abs(det) < 1e-18) break;
    p.x -= (f.x * fy.y - fy.x * f.y) / det;
    p.y -= (fx.x * f.y - f.x * fx.y) / det;
  }
  return p;
}

}  // namespace

DeviceView::DeviceView(const Pose& pose, const Intrinsics& intrinsics)
    : position_(pose.position), intrinsics_(intrinsics) {
  // A pose that yields no rotation falls back to looking along the world axes, so rotation_ is
  // never left unset.
  if (!PoseRotation(pose, &rotation_)) rotation_ = cv::Matx33d::eye();
}

bool DeviceView::Project(const cv::Vec3d& point, cv::Point2d* pixel) const {
  const cv::Vec3d q = rotation_ * (point - position_);
  // Depth is tested before the division, so a point in the lens plane cannot divide by zero; pixel
  // stays untouched on false.
  if (q[2] <= 1e-9) return false;
  cv::Point2d n(q[0] / q[2], q[1] / q[2]);
  if (intrinsics_.Distorted()) n = Distort(intrinsics_.distortion, n);
  *pixel = {intrinsics_.fx * n.x + intrinsics_.cx(), intrinsics_.fy * n.y + intrinsics_.cy()};
  return true;
}

cv::Vec3d DeviceView::Ray(const cv::Point2d& pixel) const {
  cv::Point2d n((pixel.x - intrinsics_.cx()) / intrinsics_.fx,
                (pixel.y - intrinsics_.cy()) / intrinsics_.fy);
  if (intrinsics_.Distorted()) n = Undistort(intrinsics_.distortion, n);
  // rotation_ takes world to device, so its transpose, the inverse of a rotation, brings the
  // direction back.
  const cv::Vec3d d = rotation_.t() * cv::Vec3d(n.x, n.y, 1);
  return d / cv::norm(d);
}

bool DeviceView::InImage(const cv::Point2d& p) const {
  // Pixel centres lie on whole numbers, so a width of 1920 spans -0.5 to 1919.5.
  return p.x >= -0.5 && p.y >= -0.5 && p.x <= intrinsics_.width - 0.5 &&
         p.y <= intrinsics_.height - 0.5;
}

RigGeometry::RigGeometry(const RigModel& model, std::shared_ptr<Screen> screen)
    : screen_(std::move(screen)), camera_(model.camera.pose, model.camera.intrinsics) {
  for (const ProjectorModel& p : model.projectors) {
    projectors_.emplace_back(p.pose, p.intrinsics);
    vignetting_.push_back(p.vignetting);
  }
}

// The product of the two dot products is positive only when both lie on the same side, whichever
// way the normal points; an edge-on view gives 0 and is refused. Only the path from the light is
// tested for hiding, as FillLookup's points come from the camera's own rays.
bool RigGeometry::Visible(const cv::Vec3d& from, const cv::Vec3d& point, const cv::Vec3d& normal,
                          const cv::Vec3d& viewer) const {
  // Light and eye on the same side of the surface.
  if (normal.dot(from - point) * normal.dot(viewer - point) <= 0) return false;
  return Unhidden(from, point);
}

bool RigGeometry::Unhidden(const cv::Vec3d& from, const cv::Vec3d& point) const {
  const cv::Vec3d towards = point - from;
  const double distance = cv::norm(towards);
  double t = 0;
  cv::Vec3d n;
  // The ray must meet the screen no nearer than the point, less a tolerance for rounding, or the
  // surface would hide itself. At distance 3000 the slack is 0.003 + 0.001, so a hit at 2999.997
  // still counts.
  return screen_->Intersect(from, towards / distance, 0, &t, &n) &&
         t >= distance * (1 - 1e-6) - 1e-3;
}

bool RigGeometry::ProjectorPixelToSurface(size_t p, const cv::Point2d& pixel,
                                          cv::Vec3d* point) const {
  return RayToSurface(projectors_[p], pixel, point);
}

bool RigGeometry::CameraPixelToSurface(const cv::Point2d& pixel, cv::Vec3d* point) const {
  return RayToSurface(camera_, pixel, point);
}

bool RigGeometry::RayToSurface(const DeviceView& v, const cv::Point2d& pixel,
                               cv::Vec3d* point) const {
  const cv::Vec3d d = v.Ray(pixel);
  double t = 0;
  cv::Vec3d n;
  if (!screen_->Intersect(v.position(), d, 0, &t, &n)) return false;
  *point = v.position() + d * t;
  return true;
}

bool RigGeometry::SurfaceToProjector(size_t p, const cv::Vec3d& point, cv::Point2d* pixel) const {
  const DeviceView& v = projectors_[p];
  // The order matters: InImage needs the pixel Project writes, and the ray cast comes last. The
  // pixel may be written even when the answer is false.
  return v.Project(point, pixel) && v.InImage(*pixel) && Unhidden(v.position(), point);
}

bool RigGeometry::SurfaceToCamera(const cv::Vec3d& point, cv::Point2d* pixel) const {
  return camera_.Project(point, pixel) && camera_.InImage(*pixel) &&
         Unhidden(camera_.position(), point);
}

// The factor is relative to the projector's reference point: at equal incidence, twice the
// reference distance gives a quarter of the light. The normal is taken to have unit length.
double RigGeometry::LightFactor(size_t p, const cv::Vec3d& point, const cv::Vec3d& normal) const {
  const DeviceView& v = projectors_[p];
  const cv::Vec3d towards = point - v.position();
  const double distance = cv::norm(towards);
  const double cosine = std::abs(normal.dot(towards)) / distance;
  cv::Point2d pixel;
  double vignette = 1;
  if (vignetting_[p] > 0 && v.Project(point, &pixel)) {
    const Intrinsics& in = v.intrinsics();
    const double hx = in.width * 0.5, hy = in.height * 0.5;
    const double dx = (pixel.x - in.cx()) / hx, dy = (pixel.y - in.cy()) / hy;
    // With a centred lens a corner has dx and dy of 1, so a vignetting of 0.3 leaves 0.7 there.
    vignette = 1 - vignetting_[p] * (dx * dx + dy * dy) * 0.5;
  }
  const double d = referenceDistance_[p] / distance;
  return cosine / referenceCosine_[p] * d * d * std::max(vignette, 0.0);
}

void RigGeometry::FillLookup(size_t p, const cv::Mat& points, const cv::Mat& normals) {
  const int w = points.cols, h = points.rows;
  cv::Mat mapX(h, w, CV_32F), mapY(h, w, CV_32F);
  ProjectorLookup& lookup = lookups_[p];
  lookup.light.create(h, w, CV_32F);
  std::atomic<int64_t> reached{0};
  const DeviceView& v = projectors_[p];
  cv::parallel_for_(cv::Range(0, h), [&](const cv::Range& rows) {
    int64_t count = 0;
    for (int y = rows.start; y < rows.end; ++y) {
      const cv::Vec3d* point = points.ptr<cv::Vec3d>(y);
      const cv::Vec3d* normal = normals.ptr<cv::Vec3d>(y);
      float* mx = mapX.ptr<float>(y);
      float* my = mapY.ptr<float>(y);
      float* light = lookup.light.ptr<float>(y);
      for (int x = 0; x < w; ++x) {
        // Unreached pixels point outside the image and must still do so after the scaling below:
        // at level 3, -16 becomes -2.
        mx[x] = my[x] = -16;
        light[x] = 0;
        // Build marks camera rays that miss the screen with NaN; their normals must not be read.
        if (!std::isfinite(point[x][0])) continue;
        cv::Point2d pixel;
        if (!v.Project(point[x], &pixel) || !v.InImage(pixel) ||
            !Visible(v.position(), point[x], normal[x], camera_.position())) {
          continue;
        }
        mx[x] = static_cast<float>(pixel.x);
        my[x] = static_cast<float>(pixel.y);
        light[x] = static_cast<float>(LightFactor(p, point[x], normal[x]));
        ++count;
      }
    }
    reached += count;
  });
  // Projector pixels per camera pixel, from the spacing of neighbouring camera pixels' samples.
  std::vector<float> spacing;
  for (int y = 1; y < h; y += 16) {
    for (int x = 1; x < w; x += 16) {
      if (lookup.light.at<float>(y, x) > 0 && lookup.light.at<float>(y, x - 1) > 0 &&
          lookup.light.at<float>(y - 1, x) > 0) {
        // Geometric mean of the horizontal and vertical steps: 2 across and 8 down give 4.
        spacing.push_back(std::sqrt(std::hypot(mapX.at<float>(y, x) - mapX.at<float>(y, x - 1),
                                               mapY.at<float>(y, x) - mapY.at<float>(y, x - 1)) *
                                    std::hypot(mapX.at<float>(y, x) - mapX.at<float>(y - 1, x),
                                               mapY.at<float>(y, x) - mapY.at<float>(y - 1, x))));
      }
    }
  }
  lookup.level = 0;
  if (!spacing.empty()) {
    // The median keeps a few stretched samples at folds or edges from setting the level. A
    // footprint of 5 passes 2 and 4 but not 8, giving level 2; level 3 is the limit.
    std::nth_element(spacing.begin(), spacing.begin() + spacing.size() / 2, spacing.end());
    const float footprint = spacing[spacing.size() / 2];
    while (lookup.level < 3 && footprint >= static_cast<float>(2 << lookup.level)) ++lookup.level;
  }
  if (lookup.level > 0) {
    // pyrDown centres output pixel i on input pixel 2i.
    const float scale = 1.0f / static_cast<float>(1 << lookup.level);
    // The maps must be scaled before convertMaps packs them into fixed point. At level 2, position
    // 100 becomes 25.
    mapX *= scale;
    mapY *= scale;
  }
  cv::convertMaps(mapX, mapY, lookup.mapXY, lookup.mapFrac, CV_16SC2);
  cv::Mat reachedPixels;
  cv::findNonZero(lookup.light > 0, reachedPixels);
  lookup.reach = reachedPixels.empty() ? cv::Rect() : cv::boundingRect(reachedPixels);
  lookup.reachedShare = static_cast<double>(reached.load()) / (static_cast<double>(w) * h);
}

std::unique_ptr<RigGeometry> RigGeometry::Build(const RigModel& model,
                                                std::shared_ptr<Screen> screen,
                                                std::string* error) {
  std::unique_ptr<RigGeometry> g(new RigGeometry(model, std::move(screen)));
  // The reference of each projector's light factor: where its principal ray meets the screen
  // (the screen's centre when it misses).
  for (size_t p = 0; p < g->projectors_.size(); ++p) {
    const DeviceView& v = g->projectors_[p];
    const Intrinsics& in = v.intrinsics();
    const cv::Vec3d d = v.Ray({in.cx(), in.cy()});
    double t = 0;
    cv::Vec3d n;
    cv::Vec3d at = model.screen.centre;
    if (g->screen_->Intersect(v.position(), d, 0, &t, &n)) {
      at = v.position() + d * t;
    } else {
      g->screen_->ContentPoint(0.5, 0.5, &at);
      // This cross product need not have unit length, hence the division by the normal's norm
      // below.
      n = model.screen.right.cross(model.screen.up);
    }
    const cv::Vec3d towards = at - v.position();
    g->referenceDistance_.push_back(cv::norm(towards));
    // The floor of 1e-3 keeps LightFactor from dividing by zero when the principal ray only grazes
    // the screen.
    g->referenceCosine_.push_back(
        std::max(std::abs(n.dot(towards)) / (cv::norm(n) * cv::norm(towards)), 1e-3));
  }
  const Intrinsics& ci = model.camera.intrinsics;
  cv::Mat points(ci.height, ci.width, CV_64FC3), normals(ci.height, ci.width, CV_64FC3);
  g->screenMask_ = cv::Mat::zeros(ci.height, ci.width, CV_8U);
  std::atomic<int64_t> seen{0};
  cv::parallel_for_(cv::Range(0, ci.height), [&](const cv::Range& rows) {
    int64_t count = 0;
    for (int y = rows.start; y < rows.end; ++y) {
      cv::Vec3d* point = points.ptr<cv::Vec3d>(y);
      cv::Vec3d* normal = normals.ptr<cv::Vec3d>(y);
      uint8_t* mask = g->screenMask_.ptr<uint8_t>(y);
      for (int x = 0; x < ci.width; ++x) {
        const cv::Vec3d d = g->camera_.Ray({double(x), double(y)});
        double t = 0;
        if (g->screen_->Intersect(g->camera_.position(), d, 0, &t, &normal[x])) {
          point[x] = g->camera_.position() + d * t;
          mask[x] = 1;
          ++count;
        } else {
          point[x] = cv::Vec3d(NAN, NAN, NAN);
        }
      }
    }
    seen += count;
  });
  g->screenShare_ = static_cast<double>(seen.load()) / (static_cast<double>(ci.width) * ci.height);
  // Checked before the projectors, since with no visible screen each would reach nothing and the
  // first would get the blame.
  if (seen.load() == 0) {
    *error = ElementName("screen", model.screen.line) + ": the camera does not see it";
    return nullptr;
  }
  // Sized up front because FillLookup writes into its projector's entry by index.
  g->lookups_.resize(g->projectors_.size());
  for (size_t p = 0; p < g->projectors_.size(); ++p) {
    g->FillLookup(p, points, normals);
    if (g->lookups_[p].reachedShare == 0) {
      *error = ElementName("projector " + Decimal(p + 1), model.projectors[p].line) +
               ": lights none of the screen the camera sees";
      return nullptr;
    }
  }
  return g;
}

}  // namespace lwos::rig
