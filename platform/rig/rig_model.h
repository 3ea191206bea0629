#pragma once
// What a virtual rig is made of: projectors that light a screen and a camera that sees it, with
// their poses, lenses and photometric responses. Lengths are millimetres, image coordinates
// pixels (OpenCV's convention: the centre of the top-left pixel is (0, 0)).
//
// World axes: x to the right, y up, z out of the default wall towards the audience. A device
// looks from its position towards its target with its up vector; its own axes are OpenCV's
// (x right, y down, z forward).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace lwos::rig {

inline constexpr size_t kMaxProjectors = 16;
// Largest side of a device image and largest pixel count (the camera's frame is allocated from
// these sizes, so they are checked before anything is allocated).
inline constexpr int32_t kMaxImageSide = 16384;
inline constexpr int64_t kMaxImagePixels = 64LL * 1024 * 1024;

struct Pose {
  cv::Vec3d position{0, 0, 1000};
  cv::Vec3d target{0, 0, 0};
  cv::Vec3d up{0, 1, 0};
};

// Rotation from world to device axes (rows: right, down, forward). False for a singular pose
// (target at the position, up along the view direction, a value that is not finite).
bool PoseRotation(const Pose& pose, cv::Matx33d* rotation);

struct Intrinsics {
  int32_t width = 1920;
  int32_t height = 1080;
  double fx = 1920;
  double fy = 1920;
  // Lens shift: the principal point moves from the image centre by this fraction of the size.
  double shiftX = 0;
  double shiftY = 0;
  // OpenCV's distortion model: k1, k2, p1, p2, k3.
  std::array<double, 5> distortion{};

  double cx() const { return (width - 1) * 0.5 + shiftX * width; }
  double cy() const { return (height - 1) * 0.5 + shiftY * height; }
  bool Distorted() const;
  cv::Matx33d K() const { return {fx, 0, cx(), 0, fy, cy(), 0, 0, 1}; }
};

// The light of one colour channel for a pixel value v of 0..255:
// black + (peak - black) * (v / 255)^gamma, in the rig's relative light units.
struct ChannelResponse {
  double gamma = 2.2;
  double peak = 1.0;
  double black = 0.003;
};

struct ProjectorModel {
  std::string name;
  int32_t line = 0;  // the element's line in the rig file (0: built in code)
  Pose pose;
  Intrinsics intrinsics;
  uint32_t refreshHz = 60;
  std::array<ChannelResponse, 3> response{};  // red, green, blue
  // Light of each output colour from the red, green and blue primaries (rows: output red,
  // green, blue).
  cv::Matx33d mixing = cv::Matx33d::eye();
  // Light falls off towards the image corners: 1 - vignetting * r^2, r = 1 at the corners.
  double vignetting = 0.0;
};

enum class ScreenKind { kPlane, kCylinder, kSphere, kMesh };

// Plane: the rectangle of width x height around centre, spanned by the axes right and up.
// Cylinder: vertical around centre (axis along up), radius, the section from angle begin to end
//   (degrees, 0 towards -z as seen from the centre, increasing to the right) and height.
// Sphere: around centre, radius, azimuth begin..end as the cylinder, elevation begin..end.
// Mesh: the triangles of a model file (scaled by scale, moved by centre); its content space is
//   its bounding rectangle seen along -z.
struct ScreenModel {
  ScreenKind kind = ScreenKind::kPlane;
  int32_t line = 0;
  cv::Vec3d centre{0, 0, 0};
  cv::Vec3d right{1, 0, 0};
  cv::Vec3d up{0, 1, 0};
  double width = 3600;
  double height = 1000;
  double radius = 3000;
  double begin = -60;
  double end = 60;
  double elevationBegin = -20;
  double elevationEnd = 40;
  std::string modelFile;
  double scale = 1.0;
  // Mesh triangles in world millimetres (filled from the model file, or by tests).
  std::vector<cv::Vec3d> vertices;
  std::vector<cv::Vec3i> triangles;
};

struct CameraModel {
  std::string name = "Virtual rig camera";
  int32_t line = 0;
  Pose pose;
  Intrinsics intrinsics;
  uint32_t fps = 30;
  double exposureMs = 10.0;
  double gain = 1.0;
  // The linear signal that full scale stands for is exposure / 10 ms * gain * sensitivity *
  // light; the code is 255 * signal^(1 / gamma), clipped at full scale.
  double sensitivity = 0.8;
  double gamma = 1.0;
  // Noise in code values at full scale: read noise sigma, and shot noise sigma * sqrt(signal).
  double readNoise = 0.0;
  double shotNoise = 0.0;
  uint64_t seed = 1;
  // A frame shows what the displays presented this many camera frames earlier.
  uint32_t latencyFrames = 1;
};

struct RigModel {
  std::vector<ProjectorModel> projectors;
  ScreenModel screen;
  CameraModel camera;
  // Light on the screen from elsewhere, in the projectors' units.
  double ambient = 0.002;
  // The content space's size in pixels (0: from the projectors' total width and height).
  int32_t contentWidth = 0;
  int32_t contentHeight = 0;
};

// Two 1920 x 1080 projectors side by side on a flat wall, overlapping by about 15%, and one
// 1920 x 1080 camera that sees both.
RigModel DefaultRig();

// The harder form of a rig: its projectors on a cylinder section (radius 3000 mm around
// (0, 0, 3000), -60 to 60 degrees, 1000 mm high), projector dim at 40% of its peak, seen by a
// camera with barrel distortion (k1 -0.2) and noise.
RigModel MakeHarder(RigModel model, size_t dim);

// A number in decimal for messages (the core library keeps to snprintf for it: the standard
// library's conversions would keep it from being unloaded).
std::string Decimal(int64_t value);

// "projector 2 (line 14)": how messages name an element.
std::string ElementName(const std::string& element, int32_t line);

// Checks a model: finite and positive sizes, focal lengths not zero, poses not singular, at
// most kMaxProjectors projectors, image sizes within the limits. Empty when valid, else the
// first fault, naming the element ("projector 2: focal length is zero").
std::string ValidateRig(const RigModel& model);

}  // namespace lwos::rig
