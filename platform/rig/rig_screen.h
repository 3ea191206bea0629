#pragma once
// The screen a rig's projectors light: rays meet it, and its content space (u, v in 0..1, u to
// the right, v downwards) names its points. A plane is an endless wall for light, its rectangle
// the content space; cylinder and sphere sections end at their borders; a mesh is searched
// through a bounding-volume hierarchy, so that casting every camera pixel stays cheap.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/rig/rig_model.h"

namespace lwos::rig {

class Screen {
 public:
  // The screen of the model (the mesh's triangles as the model holds them; LoadMeshFile fills
  // them from a file). Null, with the fault in error, when the model is not usable.
  static std::unique_ptr<Screen> Create(const ScreenModel& model, std::string* error);
  virtual ~Screen() = default;

  // The nearest point of the screen along origin + t * direction with t > minT (direction of
  // unit length): its t and the surface normal there (either side).
  virtual bool Intersect(const cv::Vec3d& origin, const cv::Vec3d& direction, double minT,
                         double* t, cv::Vec3d* normal) const = 0;
  // The point of content coordinate (u, v); false when the screen has none there.
  virtual bool ContentPoint(double u, double v, cv::Vec3d* point) const = 0;
  // The content coordinate of a point of the screen.
  virtual cv::Vec2d ContentOf(const cv::Vec3d& point) const = 0;
};

// Reads the triangles of a model file (every mesh of the scene, node transforms applied) into
// the model's vertices and triangles, scaled by its scale and moved by its centre. False, with
// the reason in error, when the file cannot be read or holds no triangle.
bool LoadMeshFile(const std::string& path, ScreenModel* model, std::string* error);

}  // namespace lwos::rig
