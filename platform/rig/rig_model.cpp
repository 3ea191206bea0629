/*
 * Turns device poses into rotations, builds the two stock rigs and checks a model before it is
 * used. ValidateRig visits projectors, camera, screen, ambient light and content size in that
 * order and stops at the first fault. The Check helpers return a bare phrase, empty when they find
 * nothing, and ValidateRig puts the element's name in front. CheckPose asks PoseRotation, so a
 * pose passes exactly when a rotation can be formed from it.
 */
#include "platform/rig/rig_model.h"

#include <cmath>
#include <cstdio>

namespace lwos::rig {
namespace {

bool Finite(const cv::Vec3d& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

std::string CheckIntrinsics(const Intrinsics& in) {
  if (in.width <= 0 || in.height <= 0) return "image size must be positive";
  // Both sides are within 16384 by the time the product is taken, and it is taken in 64 bits.
  // 16384 x 4096 is 67108864 pixels, exactly the limit, and passes; 16384 x 4097 does not.
  if (in.width > kMaxImageSide || in.height > kMaxImageSide ||
      static_cast<int64_t>(in.width) * in.height > kMaxImagePixels) {
    return "image size " + Decimal(in.width) + " x " + Decimal(in.height) + " is above the limit";
  }
  // Finiteness comes first because NaN compares false with everything and would slip through the
  // zero and sign tests below.
  if (!std::isfinite(in.fx) || !std::isfinite(in.fy)) return "focal length is not a number";
  if (in.fx == 0 || in.fy == 0) return "focal length is zero";
  if (in.fx < 0 || in.fy < 0) return "focal length is negative";
  if (!std::isfinite(in.shiftX) || !std::isfinite(in.shiftY)) return "lens shift is not a number";
  for (double k : in.distortion) {
    if (!std::isfinite(k)) return "distortion is not a number";
  }
  return {};
}

std::string CheckPose(const Pose& pose) {
  cv::Matx33d r;
  return PoseRotation(pose, &r) ? std::string() : "pose is singular";
}

std::string CheckResponse(const ProjectorModel& p) {
  for (const ChannelResponse& c : p.response) {
    if (!std::isfinite(c.gamma) || c.gamma <= 0) return "gamma must be positive";
    if (!std::isfinite(c.peak) || c.peak < 0) return "peak must not be negative";
    // With black at most peak, the light never falls as the pixel value rises. A peak of 0 is
    // allowed, but then black must be 0 too.
    if (!std::isfinite(c.black) || c.black < 0 || c.black > c.peak) {
      return "black level must lie between 0 and the peak";
    }
  }
  for (int i = 0; i < 9; ++i) {
    if (!std::isfinite(p.mixing.val[i])) return "colour mixing is not a number";
  }
  // Above 1 the falloff 1 - vignetting * r^2 would turn negative at the corners; at exactly 1 they
  // are dark.
  if (!std::isfinite(p.vignetting) || p.vignetting < 0 || p.vignetting > 1) {
    return "vignetting must lie between 0 and 1";
  }
  if (p.refreshHz == 0 || p.refreshHz > 1000) return "refresh must lie between 1 and 1000 Hz";
  return {};
}

// Only the fields that the screen's kind uses are checked, besides the position and axes, so a
// plane may carry any radius.
std::string CheckScreen(const ScreenModel& s) {
  if (!Finite(s.centre) || !Finite(s.right) || !Finite(s.up)) return "position is not a number";
  const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  switch (s.kind) {
    case ScreenKind::kPlane:
      if (!positive(s.width) || !positive(s.height)) return "width and height must be positive";
      // The cross product's length is |right| * |up| * sin(angle), so an axis of zero length is
      // refused here as well.
      if (cv::norm(s.right.cross(s.up)) < 1e-9) return "axes are parallel";
      break;
    case ScreenKind::kCylinder:
    case ScreenKind::kSphere:
      if (!positive(s.radius)) return "radius must be positive";
      // The span must be above 0 and may be a full turn: 0 to 360 passes, 10 to 10 and 0 to 361 do
      // not.
      if (!std::isfinite(s.begin) || !std::isfinite(s.end) || s.end <= s.begin ||
          s.end - s.begin > 360) {
        return "angles must rise by at most 360 degrees";
      }
      if (s.kind == ScreenKind::kCylinder && !positive(s.height)) return "height must be positive";
      if (s.kind == ScreenKind::kSphere &&
          (!std::isfinite(s.elevationBegin) || !std::isfinite(s.elevationEnd) ||
           s.elevationEnd <= s.elevationBegin || s.elevationBegin < -90 || s.elevationEnd > 90)) {
        return "elevations must rise within -90..90 degrees";
      }
      break;
    case ScreenKind::kMesh:
      if (s.triangles.empty()) return "mesh has no triangles";
      for (const cv::Vec3d& v : s.vertices) {
        if (!Finite(v)) return "mesh vertex is not a number";
      }
      for (const cv::Vec3i& t : s.triangles) {
        for (int i = 0; i < 3; ++i) {
          // Indices run from 0 to the vertex count less one: with 8 vertices, 7 passes and 8
          // fails. Without vertices every triangle fails.
          if (t[i] < 0 || static_cast<size_t>(t[i]) >= s.vertices.size()) {
            return "mesh triangle names a missing vertex";
          }
        }
      }
      break;
  }
  return {};
}

}  // namespace

bool Intrinsics::Distorted() const {
  for (double k : distortion) {
    if (k != 0) return true;
  }
  return false;
}

// Builds the axes with two cross products, and leaves rotation untouched when it returns false.
// For the default pose, at (0, 0, 1000) looking at the origin with up (0, 1, 0), forward is (0, 0,
// -1), right (1, 0, 0) and down (0, -1, 0).
bool PoseRotation(const Pose& pose, cv::Matx33d* rotation) {
  if (!Finite(pose.position) || !Finite(pose.target) || !Finite(pose.up)) return false;
  const cv::Vec3d forward = pose.target - pose.position;
  const double length = cv::norm(forward);
  if (length < 1e-9) return false;
  const cv::Vec3d f = forward / length;
  const cv::Vec3d r = f.cross(pose.up);
  const double rl = cv::norm(r);
  // The length rl is |up| * sin(angle to the view), so the threshold grows with a long up vector;
  // the floor of 1 keeps it above zero, which also refuses an up vector of zero.
  if (rl < 1e-9 * std::max(1.0, cv::norm(pose.up))) return false;
  const cv::Vec3d right = r / rl;
  // f and right are perpendicular unit vectors, so their product already has length 1.
  const cv::Vec3d down = f.cross(right);
  *rotation =
      cv::Matx33d(right[0], right[1], right[2], down[0], down[1], down[2], f[0], f[1], f[2]);
  return true;
}

std::string Decimal(int64_t value) {
  // The longest 64-bit value takes 20 characters with its sign, and the terminator one more.
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
  return text;
}

std::string ElementName(const std::string& element, int32_t line) {
  return line > 0 ? element + " (line " + Decimal(line) + ")" : element;
}

RigModel DefaultRig() {
  RigModel model;
  // Each projector throws a 2000 mm wide image from 3000 mm (throw ratio 1.5); their centres
  // are 1700 mm apart, so the images overlap by 300 mm (15%).
  for (int i = 0; i < 2; ++i) {
    ProjectorModel p;
    p.name = "Virtual projector " + Decimal(i + 1);
    const double x = i == 0 ? -850.0 : 850.0;
    p.pose.position = {x, 0, 3000};
    p.pose.target = {x, 0, 0};
    // 1920 pixels / 2880 * 3000 mm gives the 2000 mm width; the height is 1125 mm, more than the
    // screen's 1000 mm.
    p.intrinsics.fx = p.intrinsics.fy = 2880;
    p.vignetting = 0.1;
    model.projectors.push_back(p);
  }
  model.screen.kind = ScreenKind::kPlane;
  model.screen.width = 3600;
  model.screen.height = 1000;
  // From about 4206 mm away, 1920 pixels at a focal length of 1700 span roughly 4750 mm, which
  // leaves a margin around the 3600 mm screen.
  model.camera.pose.position = {100, 200, 4200};
  model.camera.pose.target = {0, 0, 0};
  model.camera.intrinsics.fx = model.camera.intrinsics.fy = 1700;
  // 3456 / 3600 and 960 / 1000 are both 0.96 pixels per mm, the projectors' own density of 1920 /
  // 2000.
  model.contentWidth = 3456;
  model.contentHeight = 960;
  return model;
}

// Works on its own copy of the model. A dim past the last projector dims none.
RigModel MakeHarder(RigModel model, size_t dim) {
  model.screen.kind = ScreenKind::kCylinder;
  // With the axis 3000 mm in front and a radius of 3000, angle 0 touches the origin, where the
  // flat wall stood, so projectors aimed there still hit the screen.
  model.screen.centre = {0, 0, 3000};
  model.screen.radius = 3000;
  model.screen.begin = -60;
  model.screen.end = 60;
  model.screen.height = 1000;
  if (dim < model.projectors.size()) {
    for (ChannelResponse& r : model.projectors[dim].response) r.peak = 0.4;
  }
  model.camera.intrinsics.distortion[0] = -0.2;
  model.camera.readNoise = 1.0;
  model.camera.shotNoise = 1.0;
  return model;
}

std::string ValidateRig(const RigModel& model) {
  if (model.projectors.empty()) return "rig: no projector";
  if (model.projectors.size() > kMaxProjectors) {
    return "rig: " + Decimal(model.projectors.size()) + " projectors, at most " +
           Decimal(kMaxProjectors) + " are allowed";
  }
  for (size_t i = 0; i < model.projectors.size(); ++i) {
    const ProjectorModel& p = model.projectors[i];
    // The list is built before the loop starts, so all three checks run, and the first fault in
    // list order is the one reported: lens, then pose, then response.
    for (const std::string& fault :
         {CheckIntrinsics(p.intrinsics), CheckPose(p.pose), CheckResponse(p)}) {
      if (!fault.empty()) {
        return ElementName("projector " + Decimal(i + 1), p.line) + ": " + fault;
      }
    }
  }
  const CameraModel& c = model.camera;
  for (const std::string& fault : {CheckIntrinsics(c.intrinsics), CheckPose(c.pose)}) {
    if (!fault.empty()) return ElementName("camera", c.line) + ": " + fault;
  }
  const std::string camera = ElementName("camera", c.line) + ": ";
  if (c.fps == 0 || c.fps > 240) return camera + "frame rate must lie between 1 and 240";
  if (c.latencyFrames > 16) return camera + "latency must be at most 16 frames";
  // Zero is refused too: the renderer raises the signal to 1 / gamma.
  for (double v : {c.exposureMs, c.gain, c.sensitivity, c.gamma}) {
    if (!std::isfinite(v) || v <= 0) {
      return camera + "exposure, gain, sensitivity and gamma must be positive";
    }
  }
  for (double v : {c.readNoise, c.shotNoise}) {
    if (!std::isfinite(v) || v < 0) return camera + "noise must not be negative";
  }
  if (const std::string fault = CheckScreen(model.screen); !fault.empty()) {
    return ElementName("screen", model.screen.line) + ": " + fault;
  }
  if (!std::isfinite(model.ambient) || model.ambient < 0) return "rig: ambient light is negative";
  // Zero passes, as it asks for a size derived from the projectors.
  if (model.contentWidth < 0 || model.contentHeight < 0 || model.contentWidth > kMaxImageSide ||
      model.contentHeight > kMaxImageSide) {
    return "content: size out of range";
  }
  return {};
}

}  // namespace lwos::rig
