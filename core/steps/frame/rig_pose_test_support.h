#pragma once
// The virtual rig's truth for the 3D-model steps, without a test framework (the network core
// program checks a treatment with it too): a projector's true pose as the calibration stores it,
// and a computed display mesh held against the surface points the rig's projector lights.
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include <opencv2/core.hpp>

#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/model3d/mesh_cache_file.h"
#include "core/runtime/records/pose_record.h"
#include "platform/rig/virtual_rig.h"

namespace LWRunTimeEnvironement::step_testing {

// The projector's pose as the calibration stores it: its eye, viewing direction and image axes,
// and its lens as the frustum at distance 1 (pixel edges: the rig counts pixels by their
// centres, the pose by their corners).
inline lw::SLWPoseRecord ViewPose(const lwos::rig::DeviceView& view) {
  const lwos::rig::Intrinsics& in = view.intrinsics();
  const cv::Matx33d& r = view.rotation();
  lw::SLWPoseRecord pose{};
  pose.bValid = 1;
  pose.width = in.width;
  pose.height = in.height;
  for (int k = 0; k < 3; ++k) {
    pose.vEyePoint[k] = view.position()[k];
    pose.vDevX[k] = r(0, k);
    pose.vDevY[k] = -r(1, k);
    pose.vViewDir[k] = r(2, k);
  }
  pose.vEyePoint[3] = pose.vDevX[3] = pose.vDevY[3] = pose.vViewDir[3] = 1;
  pose.vViewSize[0] = in.width / in.fx;
  pose.vViewSize[1] = in.height / in.fy;
  pose.vCenter[0] = (in.cx() + 0.5) / in.width;
  pose.vCenter[1] = (in.cy() + 0.5) / in.height;
  return pose;
}
inline lw::SLWPoseRecord ProjectorPose(const lwos::rig::RigGeometry& g, size_t projector) {
  return ViewPose(g.projector(projector));
}

// How far a display's computed mesh lies from the rig: RMS and worst in mm over the corners the
// rig's projector lights, and how many were compared; read false when the mesh file is not there.
struct MeshErrors {
  bool read = false;
  int error = 0;
  double rms = 0, worst = 0;
  int32_t compared = 0;
  double leftmost = 0;
};

// The distance between a mesh corner and the rig's lit point it stands for.
using CornerDistance = std::function<double(const cv::Vec3d& corner, const cv::Vec3d& lit)>;

// The mesh corners (texture: their column and row over projector k's size) against the rig's
// lit points, as distance measures them. shift: the displacement every corner was read through
// (columns; corners it takes past the rendering's edge are left out); leftmost: the leftmost
// corner's column above the last row.
inline MeshErrors MeshErrorsAgainstRigBy(const lwos::rig::VirtualRig& rig, size_t k,
                                         const std::string& meshFile, double shift,
                                         const CornerDistance& distance) {
  MeshErrors r;
  lw::SLWModelMesh mesh;
  r.read = lw::ReadMeshCacheFile(&mesh, meshFile.c_str(), &r.error) == 1;
  if (!r.read) return r;
  const lwos::rig::Intrinsics& in = rig.model().projectors[k].intrinsics;
  double sum = 0;
  r.leftmost = in.width;
  for (int32_t v = 0; v < mesh.vertices.count; ++v) {
    const auto& p = mesh.vertices.data[v];
    const double column = std::round(p.u * (in.width + 1));
    const double row = std::round(p.v * (in.height + 1));
    if (row < in.height) r.leftmost = std::min(r.leftmost, column);
    if (column + shift > in.width) continue;
    cv::Vec3d lit;
    if (!rig.geometry().ProjectorPixelToSurface(k, {column + shift - 0.5, row - 0.5}, &lit))
      continue;
    const double e = distance({p.x, p.y, p.z}, lit);
    sum += e * e;
    r.worst = std::max(r.worst, e);
    ++r.compared;
  }
  r.rms = std::sqrt(sum / std::max(r.compared, 1));
  return r;
}

// The mesh corners against the rig's lit points in mm.
inline MeshErrors MeshErrorsAgainstRig(const lwos::rig::VirtualRig& rig, size_t k,
                                       const std::string& meshFile, double shift = 0) {
  return MeshErrorsAgainstRigBy(rig, k, meshFile, shift,
                                [](const cv::Vec3d& corner, const cv::Vec3d& lit) {
                                  return cv::norm(corner - lit);
                                });
}

// The mesh corners against the rig's lit points in the pixels of a content space, a point of
// the surface taken there by contentPixel.
inline MeshErrors MeshContentErrorsAgainstRig(
    const lwos::rig::VirtualRig& rig, size_t k, const std::string& meshFile,
    const std::function<cv::Point2d(const cv::Vec3d&)>& contentPixel) {
  return MeshErrorsAgainstRigBy(rig, k, meshFile, 0,
                                [&](const cv::Vec3d& corner, const cv::Vec3d& lit) {
                                  return cv::norm(contentPixel(corner) - contentPixel(lit));
                                });
}

}  // namespace LWRunTimeEnvironement::step_testing
