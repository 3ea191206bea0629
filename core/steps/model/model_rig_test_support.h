#pragma once
// The box-corner screen of the 3D-model tests on the virtual rig: a back wall and a side wall
// read from a model file as the rig reads it, the rig's second projector looking into the
// corner, the screen as a model mesh, and a projector's true pose as the calibration stores it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Before the X headers the rig steps' fixture includes: their macros clash with its names.
#include <opencv2/core.hpp>

#include "core/agents/data_set_hold.h"
#include "core/imaging/geometry/model_mesh.h"
#include "core/imaging/images/image_files.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/model3d/mesh_cache_file.h"
#include "core/imaging/records/dx_content.h"
#include "core/output/display/display_data_sets.h"
#include "core/output/display/dx_display_agent.h"
#include "core/output/display/uci_data_set.h"
#include "core/runtime/display/display_window.h"
#include "core/runtime/records/pose_record.h"
#include "core/steps/frame/rig_pose_test_support.h"
#include "core/steps/frame/rig_step_test_support.h"
#include "platform/rig/rig_screen.h"

namespace LWRunTimeEnvironement::step_testing {

// The box corner: back wall z = 0 (x -2400..1200, y -1200..1200) and side wall x = 1200 (z
// 0..2400), as a Wavefront file.
// Named after the process: tests of other processes write theirs at the same time.
inline std::filesystem::path WriteBoxCorner() {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("model_warp_rig_test_box_corner_" + std::to_string(getpid()) + ".obj");
  std::ofstream out(path);
  out << "v -2400 -1200 0\nv 1200 -1200 0\nv 1200 1200 0\nv -2400 1200 0\n"
         "v 1200 -1200 2400\nv 1200 1200 2400\n"
         "f 1 2 3\nf 1 3 4\nf 2 5 6\nf 2 6 3\n";
  return path;
}

// The rig's projector 2 looking into the corner from the front left, its image across both
// walls.
inline lwos::rig::RigModel BoxCornerRig() {
  lwos::rig::RigModel model = SmallNoiseFreeRig();
  model.screen.kind = lwos::rig::ScreenKind::kMesh;
  const std::filesystem::path file = WriteBoxCorner();
  model.screen.modelFile = file.string();
  std::string why;
  EXPECT_TRUE(lwos::rig::LoadMeshFile(model.screen.modelFile, &model.screen, &why)) << why;
  std::filesystem::remove(file);
  lwos::rig::ProjectorModel& p = model.projectors[1];
  p.pose.position = {-200, 250, 3600};
  p.pose.target = {500, 0, 0};
  p.intrinsics.shiftX = 0.03;
  return model;
}

// The rig's camera looking into the box corner from the front left.
inline lwos::rig::RigModel CameraOnTheBoxCorner() {
  lwos::rig::RigModel model = BoxCornerRig();
  model.camera.pose.position = {-900, 350, 4300};
  model.camera.pose.target = {200, 0, 600};
  return model;
}

// The 3D markers of the box corner: six on the back wall, four on the side wall.
inline std::vector<cv::Vec3d> BoxCornerMarkers() {
  return {{-1800, -900, 0},   {-600, -900, 0},  {600, -900, 0},    {-1800, 900, 0},
          {-600, 900, 0},     {600, 900, 0},    {1200, -800, 700}, {1200, 800, 700},
          {1200, -800, 1600}, {1200, 800, 1600}};
}

// The screen's triangles as one indexed part; the texture (u, v) is x and y over the back wall's
// extent, w 1.
inline void ScreenMesh(const lwos::rig::ScreenModel& screen, lw::SLWModelMesh* mesh) {
  lw::SLWModelMeshPart part;
  for (const cv::Vec3d& v : screen.vertices) {
    const auto x = static_cast<float>(v[0]), y = static_cast<float>(v[1]),
               z = static_cast<float>(v[2]);
    ASSERT_EQ(mesh->vertices.PushBack({x, y, z, (x + 2400) / 3600, (1200 - y) / 2400, 1}), 1);
    const float point[3] = {x, y, z};
    mesh->header.bounds.AddPoint(point);
  }
  for (const cv::Vec3i& t : screen.triangles) {
    for (int k = 0; k < 3; ++k) ASSERT_EQ(mesh->indices.PushBack(t[k]), 1);
  }
  part.vertexCount = mesh->vertices.count;
  part.indexCount = mesh->indices.count;
  ASSERT_EQ(mesh->parts.PushBack(part), 1);
}

// The rig camera's pose in the same form.
inline lw::SLWPoseRecord CameraPose(const lwos::rig::RigGeometry& g) {
  return ViewPose(g.camera());
}

inline double AngleDegrees(const cv::Vec3d& a, const cv::Vec3d& b) {
  const double c = a.dot(b) / (cv::norm(a) * cv::norm(b));
  return std::acos(std::min(1.0, std::max(-1.0, c))) * 180.0 / CV_PI;
}

// How far a camera pose the calibration found lies from the rig's camera: its eye in mm, its
// viewing direction and image axes in degrees.
struct CameraPoseErrors {
  double eye = 0, view = 0, x = 0, y = 0;
};
inline CameraPoseErrors CameraPoseAgainstRig(const lw::SLWPoseRecord& pose,
                                             const lwos::rig::RigGeometry& g) {
  const cv::Vec3d eye(pose.vEyePoint[0], pose.vEyePoint[1], pose.vEyePoint[2]);
  const cv::Vec3d view(pose.vViewDir[0], pose.vViewDir[1], pose.vViewDir[2]);
  const cv::Vec3d devX(pose.vDevX[0], pose.vDevX[1], pose.vDevX[2]);
  const cv::Vec3d devY(pose.vDevY[0], pose.vDevY[1], pose.vDevY[2]);
  // The rig's camera: rows of its rotation are the image's right, down and forward axes.
  const cv::Matx33d r = g.camera().rotation();
  const cv::Vec3d right(r(0, 0), r(0, 1), r(0, 2));
  const cv::Vec3d down(r(1, 0), r(1, 1), r(1, 2));
  const cv::Vec3d forward(r(2, 0), r(2, 1), r(2, 2));
  return {cv::norm(eye - g.camera().position()), AngleDegrees(view, forward),
          AngleDegrees(devX, right), AngleDegrees(devY, -down)};
}

// The pose within 5 mm of the rig camera's eye and 0.2 degrees of its axes.
inline void ExpectNearTheRigsCamera(const CameraPoseErrors& errors) {
  EXPECT_LT(errors.eye, 5.0);
  EXPECT_LT(errors.view, 0.2);
  EXPECT_LT(errors.x, 0.2);
  EXPECT_LT(errors.y, 0.2);
}

// The display's mesh corners (texture: their column and row over P's size) against the rig's
// lit points: RMS and worst in mm, and how many corners were compared.
// shift: the displacement every corner was read through (columns; corners it takes past the
// rendering's edge are left out); leftmost: the leftmost corner's column above the last row
// (which a user mask does not cover).
inline void MeshAgainstRig(const lwos::rig::VirtualRig& rig, size_t k, const std::string& poseFile,
                           double* rms, double* worst, int32_t* compared, double shift = 0,
                           double* leftmost = nullptr) {
  const MeshErrors r = MeshErrorsAgainstRig(rig, k, poseFile + ".mesh", shift);
  ASSERT_TRUE(r.read) << r.error;
  *rms = r.rms;
  *worst = r.worst;
  *compared = r.compared;
  if (leftmost != nullptr) *leftmost = r.leftmost;
}

inline float BlendAt(const lw::SLWImage& blend, int32_t x, int32_t y) {
  const auto* row = reinterpret_cast<const float*>(lw::SLWImage::GetPlane(&blend, 0)->data +
                                                   static_cast<size_t>(y) * blend.desc.BytPerLn);
  return row[3 * x];
}

// The blends: where both projectors light a point the two weights add up to one; where only
// one does, its weight is one: within worstAllowed at any pixel (the post-processing smooths
// the ramps' ends, so a few pixels move off).
inline void ExpectBlendsAddUpToOne(const lwos::rig::VirtualRig& rig,
                                   const std::string (&poseFiles)[2], double seconds,
                                   double worstAllowed = 0.1, double aloneAllowed = 1e-4) {
  lw::SLWImage blend[2];
  for (size_t k = 0; k < 2; ++k) {
    ASSERT_EQ(lw::ReadImageFile((poseFiles[k] + ".blend").c_str(), &blend[k]), 1);
    ASSERT_EQ(lw::SLWImage::PlaneCount(&blend[k]), 2);
  }
  for (size_t k = 0; k < 2; ++k) {
    const size_t o = 1 - k;
    const lwos::rig::Intrinsics& in = rig.model().projectors[k].intrinsics;
    const lwos::rig::Intrinsics& other = rig.model().projectors[o].intrinsics;
    double sum = 0, worst = 0, worstAlone = 0;
    int32_t overlap = 0, alone = 0, ramp = 0;
    for (int32_t y = 0; y < in.height; ++y) {
      for (int32_t x = 0; x < in.width; ++x) {
        cv::Vec3d lit;
        if (!rig.geometry().ProjectorPixelToSurface(k, {double(x), double(y)}, &lit)) continue;
        cv::Point2d q;
        const bool reaches = rig.geometry().SurfaceToProjector(o, lit, &q);
        const double inside =
            std::min({q.x + 0.5, q.y + 0.5, other.width - 0.5 - q.x, other.height - 0.5 - q.y});
        // Pixels within 3 pixels of either frame, or on the walls' seam, may fall either way.
        const int32_t edge = std::min({x, y, in.width - 1 - x, in.height - 1 - y});
        if (edge < 3 || std::fabs(inside) < 3 || std::fabs(lit[0] - 1200) < 5) continue;
        const float own = BlendAt(blend[k], x, y);
        if (!reaches || inside < 0) {
          worstAlone = std::max(worstAlone, std::fabs(own - 1.0));
          ++alone;
          continue;
        }
        const auto ox = static_cast<int32_t>(std::lround(q.x));
        const auto oy = static_cast<int32_t>(std::lround(q.y));
        const double e = std::fabs(own + BlendAt(blend[o], ox, oy) - 1.0);
        sum += e;
        worst = std::max(worst, e);
        ++overlap;
        ramp += own > 0.05f && own < 0.95f ? 1 : 0;
      }
    }
    std::printf(
        "[ figures  ] blend of display %zu: %d overlap pixels, the two weights' sum %.4f "
        "mean, %.4f max from 1 (%d on the ramp); %d pixels lit by it alone, weight "
        "%.4f max from 1; %.2f s for the step\n",
        k + 1, overlap, sum / std::max(overlap, 1), worst, ramp, alone, worstAlone, seconds);
    EXPECT_GT(overlap, 1000) << "the displays overlap";
    EXPECT_GT(ramp, overlap / 2) << "the overlap is ramped";
    EXPECT_LT(sum / std::max(overlap, 1), 0.02);
    EXPECT_LT(worst, worstAllowed);
    EXPECT_LT(worstAlone, aloneAllowed);
  }
}

// The keys the marker handles answer to.
inline constexpr int32_t kKeyTab = 9;
inline constexpr int32_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;

// One input event into the display output's input data set, as its window writes it; returns
// once the reader (the measurement step) has taken it.
inline void ViewInput(CLWIA_DxDisplay* output, int32_t x, int32_t y, int32_t action,
                      int32_t modifiers = 0, int32_t key = 0) {
  ASSERT_NE(output, nullptr);
  ASSERT_NE(output->pUciLink, nullptr);
  auto* uci = static_cast<CLWDS_UCI*>(output->pUciLink->pDataSet);
  lw::SLWInputEvent event{};
  event.position = (y << 16) | (x & 0xFFFF);
  event.action = action;
  event.modifiers = modifiers;
  event.keyCode = key;
  event.repeatCount = key != 0 ? 1 : 0;
  ASSERT_EQ(uci->Lock(true, output, kWait), 1);
  EXPECT_EQ(uci->WriteLocked(output, kChannelInputEvent, &event), 1);
  CLWDataSet::UnlockAndNotify(output, uci, nullptr, true);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((uci->fStatus.load() & kUciEventNew) != 0) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the input event was never read";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// The user's clicks and keys that put every handle where the rig's camera sees its marker, on a
// view that shows the camera image pixel for pixel (viewWidth x viewHeight): a click selects the
// first handle; for each marker a Shift+click, the arrow keys to the quarter pixel, Tab to the
// next. input(x, y, action, modifiers, key) sends one event.
inline void PlaceHandlesOnTheMarkers(
    const lwos::rig::RigGeometry& g, const std::vector<cv::Vec3d>& markers, int32_t viewWidth,
    int32_t viewHeight,
    const std::function<void(int32_t, int32_t, int32_t, int32_t, int32_t)>& input) {
  const auto x0 = static_cast<int32_t>(std::lround(0.1 * viewWidth));
  const auto y0 = static_cast<int32_t>(std::lround(0.1 * viewHeight));
  input(x0, y0, lw::kInputLeftDown, 0, 0);
  input(x0, y0, lw::kInputLeftUp, 0, 0);
  for (size_t i = 0; i < markers.size(); ++i) {
    cv::Point2d pixel;
    ASSERT_TRUE(g.SurfaceToCamera(markers[i], &pixel)) << i;
    // The view counts pixels by their corners, the rig by their centres.
    const double u = pixel.x + 0.5, v = pixel.y + 0.5;
    const auto px = static_cast<int32_t>(std::lround(u));
    const auto py = static_cast<int32_t>(std::lround(v));
    input(px, py, lw::kInputLeftDown, lw::kInputShift, 0);
    input(px, py, lw::kInputLeftUp, 0, 0);
    const auto qx = static_cast<int32_t>(std::lround((u - px) * 4));
    const auto qy = static_cast<int32_t>(std::lround((v - py) * 4));
    for (int32_t k = 0; k < std::abs(qx); ++k) input(0, 0, 0, 0, qx > 0 ? kKeyRight : kKeyLeft);
    for (int32_t k = 0; k < std::abs(qy); ++k) input(0, 0, 0, 0, qy > 0 ? kKeyDown : kKeyUp);
    input(0, 0, 0, 0, kKeyTab);
  }
}

// Whether the output's overlay (its data set displaySet, read as reader) shows every marker's
// handle and the last one within a fifth of a camera pixel of its marker.
inline bool LastHandleShown(const lwos::rig::RigGeometry& g, const lwos::rig::Intrinsics& in,
                            const std::vector<cv::Vec3d>& markers, CLWDataSet* displaySet,
                            CLWAgent* reader) {
  cv::Point2d last;
  if (!g.SurfaceToCamera(markers.back(), &last)) return false;
  SLWDataSetHold hold(displaySet, false, reader, kWait);
  SLWDxContent* layer = nullptr;
  if (displaySet->ReadLocked(reader, kChannelCalibStateBAddress, &layer) != 1 || layer == nullptr ||
      layer->grid.points.count != static_cast<int32_t>(markers.size())) {
    return false;
  }
  const lw::SLWVCPoint& p = layer->grid.points.data[markers.size() - 1];
  return std::fabs((p.Position.X + 0.5) * in.width - (last.x + 0.5)) < 0.2 &&
         std::fabs((0.5 - p.Position.Y) * in.height - (last.y + 0.5)) < 0.2;
}

}  // namespace LWRunTimeEnvironement::step_testing
