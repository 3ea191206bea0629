#pragma once
// The rig's geometry, worked out once per rig: every camera pixel cast onto the screen, and for
// every projector where that surface point falls in its image (sub-pixel, as remap maps),
// whether it reaches it (inside its image, facing it, not hidden behind other surface) and how
// much of its light arrives (distance, incidence and vignetting, 1 at the image centre).
// Besides the tables it answers single questions exactly, for the ground truth: which surface
// point a projector pixel lights, where a camera sees a surface point.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/rig/rig_model.h"
#include "platform/rig/rig_screen.h"

namespace lwos::rig {

// A projector's or the camera's pose and lens.
class DeviceView {
 public:
  DeviceView(const Pose& pose, const Intrinsics& intrinsics);
  // The image position of a world point (distorted as the lens does); false behind the device.
  bool Project(const cv::Vec3d& point, cv::Point2d* pixel) const;
  // The unit world direction through an image position.
  cv::Vec3d Ray(const cv::Point2d& pixel) const;
  bool InImage(const cv::Point2d& pixel) const;
  const cv::Vec3d& position() const { return position_; }
  const cv::Matx33d& rotation() const { return rotation_; }
  const Intrinsics& intrinsics() const { return intrinsics_; }

 private:
  cv::Matx33d rotation_;
  cv::Vec3d position_;
  Intrinsics intrinsics_;
};

struct ProjectorLookup {
  // Where many projector pixels fall on one camera pixel, the frame is first halved this many
  // times (cv::pyrDown), so that the camera sees what its pixels' area gathers, not one sample
  // of it; the maps address the halved frame.
  int level = 0;
  // Per camera pixel: the projector image position in remap's fixed-point form, and the light
  // factor (0 where the projector does not reach).
  cv::Mat mapXY;            // CV_16SC2
  cv::Mat mapFrac;          // CV_16UC1
  cv::Mat light;            // CV_32F
  cv::Rect reach;           // the camera pixels it reaches lie in this rectangle (empty: none)
  double reachedShare = 0;  // share of camera pixels the projector reaches
};

class RigGeometry {
 public:
  // Casts the rays and fills the tables. Null with the fault in error when the camera sees no
  // screen or a projector lights none of what the camera sees.
  static std::unique_ptr<RigGeometry> Build(const RigModel& model, std::shared_ptr<Screen> screen,
                                            std::string* error);

  const std::vector<ProjectorLookup>& lookups() const { return lookups_; }
  const DeviceView& camera() const { return camera_; }
  const DeviceView& projector(size_t i) const { return projectors_[i]; }
  size_t projectorCount() const { return projectors_.size(); }
  const Screen& screen() const { return *screen_; }
  // Share of camera pixels that see the screen, and which do (CV_8U, 1 where the ray meets it).
  double screenShare() const { return screenShare_; }
  const cv::Mat& screenMask() const { return screenMask_; }

  // The surface point a projector pixel lights; false when its ray misses the screen.
  bool ProjectorPixelToSurface(size_t projector, const cv::Point2d& pixel, cv::Vec3d* point) const;
  // The projector image position that lights a surface point, and whether it reaches it.
  bool SurfaceToProjector(size_t projector, const cv::Vec3d& point, cv::Point2d* pixel) const;
  // Where the camera sees a surface point; false when it is outside its image or hidden.
  bool SurfaceToCamera(const cv::Vec3d& point, cv::Point2d* pixel) const;
  // The surface point the camera sees at an image position; false when its ray misses the
  // screen.
  bool CameraPixelToSurface(const cv::Point2d& pixel, cv::Vec3d* point) const;
  // The light factor of a projector at a surface point it reaches.
  double LightFactor(size_t projector, const cv::Vec3d& point, const cv::Vec3d& normal) const;

 private:
  RigGeometry(const RigModel& model, std::shared_ptr<Screen> screen);
  bool Visible(const cv::Vec3d& from, const cv::Vec3d& point, const cv::Vec3d& normal,
               const cv::Vec3d& viewer) const;
  bool RayToSurface(const DeviceView& view, const cv::Point2d& pixel, cv::Vec3d* point) const;
  // No other surface lies between from and the point.
  bool Unhidden(const cv::Vec3d& from, const cv::Vec3d& point) const;
  void FillLookup(size_t projector, const cv::Mat& points, const cv::Mat& normals);

  std::shared_ptr<Screen> screen_;
  DeviceView camera_;
  std::vector<DeviceView> projectors_;
  std::vector<double> referenceDistance_;
  std::vector<double> referenceCosine_;
  std::vector<double> vignetting_;
  std::vector<ProjectorLookup> lookups_;
  double screenShare_ = 0;
  cv::Mat screenMask_;
};

}  // namespace lwos::rig
