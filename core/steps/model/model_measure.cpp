/*
 * Turns 3D markers and the handles a user has placed for them into a camera pose, a marked-up
 * picture and the pose values of a still image. LayOutMarkerGrid fills a grid whose entries pair
 * an image position with a 3D position; ComputeMarkerPose and SaveMarkerSnapshot read such entries
 * back, so all three must agree on the centred, y-up positions. Nothing is kept between calls: the
 * state lives in the grid and pose the caller passes in. The grid and pose computations report
 * failures through StepFailure, the snapshot by returning 0.
 */
#include "core/steps/model/model_measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/formats/pose_estimation.h"
#include "core/imaging/grid/warp_grid_xml.h"
#include "core/imaging/images/pixel_conversion.h"
#include "core/imaging/images/pixel_formats.h"
#include "core/runtime/files/atomic_file.h"
#include "core/steps/frame/step_agent.h"

namespace LWRunTimeEnvironement {
namespace {

constexpr double kTolerance = 1e-7;

// Rounds up only a fractional part above the tolerance.
int32_t CeilTolerant(double value) {
  // Without the tolerance, a value a hair above a whole number would add an empty row or column:
  // 3.00000001 stays 3, while 2.236 becomes 3.
  const double whole = std::floor(value);
  return static_cast<int32_t>(value - whole > kTolerance ? whole + 1.0 : whole);
}

const lw::SLW3DMarker* FindMarker(const lw::SLW3DMarkerArray& definitions, int32_t id) {
  // The first of several entries with the same id wins. The pointer returned points into the
  // definitions and is good only as long as they are.
  for (int32_t i = 0; i < definitions.count; ++i) {
    if (definitions.data[i].id == id) return &definitions.data[i];
  }
  return nullptr;
}

}  // namespace

int LayOutMarkerGrid(const lw::SLW3DMarkerArray& definitions, int32_t firstId, int32_t count,
                     double imageAspect, double viewAspect, lw::SLWWarpGrid* grid, int* error) {
  // The negated comparisons also reject a NaN aspect.
  if (grid == nullptr || !(imageAspect > kTolerance) || !(viewAspect > kTolerance))
    return StepFailure(error, kErrMeasureMarkers);
  std::vector<const lw::SLW3DMarker*> markers;
  for (int32_t i = 0; i < count; ++i) {
    const lw::SLW3DMarker* marker = FindMarker(definitions, firstId + i);
    if (marker == nullptr) break;
    markers.push_back(marker);
  }
  const auto n = static_cast<int32_t>(markers.size());
  // Four markers or more give at least two columns, which keeps the division by columns - 1 below
  // from dividing by zero.
  if (n < 4) return StepFailure(error, kErrMeasureMarkers);
  // Seven markers have a root of 2.65 and so get 3 columns; 7 / 3 = 2.33 then gives 3 rows, the
  // last holding one marker.
  const int32_t columns = CeilTolerant(std::sqrt(static_cast<double>(n)));
  const int32_t rows = CeilTolerant(static_cast<double>(n) / columns);
  // Cleared only once there are enough markers, so a request refused above leaves the caller's
  // grid untouched.
  lw::SLWWarpGrid::Clear(grid);
  if (grid->points.Resize(n) != 1) return StepFailure(error, kErrStepNoMemory);
  const double dx = 0.8 / (columns - 1);
  const double dy = rows > 1 ? 0.8 / (rows - 1) : 0.0;
  for (int32_t k = 0; k < n; ++k) {
    lw::SLWGridEntry& e = grid->points.data[k];
    lw::InitGridEntry(&e);
    e.fUse = 0;
    e.fPos = markers[k]->id;
    // With 3 columns and 3 rows both steps are 0.4, so k = 5 falls in column 2 of row 1, at (0.4,
    // 0.0).
    e.Position = {static_cast<float>(-0.4 + dx * (k % columns)),
                  static_cast<float>(0.4 - dy * (k / columns)), 0.0f};
    e.Texture = {markers[k]->x, markers[k]->y, markers[k]->z};
  }
  grid->qPtRows = static_cast<uint32_t>(rows);
  grid->qPtCols = static_cast<uint32_t>(columns);
  grid->prjRatio = static_cast<float>(imageAspect);
  grid->viewRatio = static_cast<float>(viewAspect);
  grid->tPtTopo = kGridTopoMarkers;
  return 1;
}

int ComputeMarkerPose(const lw::SLWWarpGrid& grid, int32_t width, int32_t height,
                      const lw::SLWIntrinsicParameter* intrinsics, const char* reportPath,
                      lw::SLWPoseRecord* pose, int* error) {
  const int32_t n = grid.points.count;
  if (n <= 3 || grid.points.data == nullptr || width < 1 || height < 1 || pose == nullptr)
    return StepFailure(error, kErrMeasurePoints);
  // Three doubles per world point and two per image point, filled in the same order, so that the
  // i-th entries of both belong to one marker.
  std::vector<double> world, image;
  world.reserve(3 * static_cast<size_t>(n));
  image.reserve(2 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const lw::SLWGridEntry& e = grid.points.data[i];
    world.insert(world.end(), {e.Texture.X, e.Texture.Y, e.Texture.Z});
    // In a 640 x 480 image, (-0.4, 0.4) becomes pixel (64, 48); y is flipped because pixel rows
    // count downwards.
    image.insert(image.end(), {(e.Position.X + 0.5) * width,
                               (0.5 - static_cast<double>(e.Position.Y)) * height});
  }
  const lw::SLWIntrinsicParameter* lens =
      lw::SLWIntrinsicParameter::HasResolution(intrinsics) == 1 ? intrinsics : nullptr;
  lw::XmlTextBuffer report;
  int32_t estimateError = 0;
  if (lw::EstimatePose(reportPath != nullptr ? &report : nullptr, &estimateError, pose,
                       world.data(), image.data(), n, nullptr, lens, width, height) != 1) {
    // The estimator's own code is passed on if it set one; otherwise the general points error is
    // used, so the caller gets a nonzero code either way.
    return StepFailure(error, estimateError != 0 ? estimateError : kErrMeasurePoints);
  }
  if (reportPath != nullptr && reportPath[0] != '\0') {
    // The pose is already computed here, so a report file that cannot be opened does not make the
    // call fail.
    if (std::FILE* file = std::fopen(reportPath, "w")) {
      // The text ends at its first zero byte or at the buffer's count, whichever comes first.
      size_t length = 0;
      while (length < static_cast<size_t>(report.count) && report.data[length] != '\0') ++length;
      std::fwrite(report.data, 1, length, file);
      std::fclose(file);
    }
  }
  return 1;
}

std::string SnapshotFileName(const char* folder, const char* entry, const std::tm& local) {
  char stamp[32];
  // tm_year counts from 1900 and tm_mon from 0: 124 prints as 24, and month 0 as 01.
  std::snprintf(stamp, sizeof stamp, "%.2i%.2i%.2i_%.2i%.2i%.2i", local.tm_year % 100,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  // No separator is added, so the folder has to end with one.
  return std::string(folder != nullptr ? folder : "") + "View_[" + (entry != nullptr ? entry : "") +
         "]_" + stamp + ".bmp";
}

namespace {

// One marker: the cross's arms in red over a black outline one pixel to each side, and its
// label beside it, moved to the left or above where it would leave the picture.
void DrawMarker(cv::Mat* picture, const lw::SLWGridEntry& e, int fontHeight) {
  // Colours are in blue, green, red order, matching the 24-bit picture.
  const cv::Scalar black(0, 0, 0), red(0, 0, 255);
  const int px = static_cast<int>(std::lround((e.Position.X + 0.5) * picture->cols));
  const int py = static_cast<int>(std::lround((0.5 - e.Position.Y) * picture->rows));
  const int a = fontHeight + 6;
  for (int d : {-1, 1}) {
    cv::line(*picture, {px - a + 1, py + d}, {px + a, py + d}, black);
    cv::line(*picture, {px + d, py - a + 1}, {px + d, py + a}, black);
  }
  // Red is drawn last so that it covers the outlines where the arms cross.
  cv::line(*picture, {px - a + 1, py}, {px + a, py}, red);
  cv::line(*picture, {px, py - a + 1}, {px, py + a}, red);
  char text[96];
  std::snprintf(text, sizeof text, "%i: ( %.2f, %.2f, %.2f)", e.fPos, e.Texture.X, e.Texture.Y,
                e.Texture.Z);
  const double scale = cv::getFontScaleFromHeight(cv::FONT_HERSHEY_SIMPLEX, fontHeight, 1);
  int baseline = 0;
  const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
  // putText takes the left end of the baseline, so adding the text height puts the label's top
  // about 3 pixels below the centre.
  int x = px + 6, y = py + 3 + size.height;
  if (x + size.width > picture->cols) x = px - 2 - size.width;
  if (y + baseline > picture->rows) y = py - 2 - baseline;
  cv::putText(*picture, text, {x, y}, cv::FONT_HERSHEY_SIMPLEX, scale, black, 1, cv::LINE_AA);
  cv::putText(*picture, text, {x - 1, y - 1}, cv::FONT_HERSHEY_SIMPLEX, scale, red, 1, cv::LINE_AA);
}

}  // namespace

int SaveMarkerSnapshot(const lw::SLWImageDesc& desc, const lw::SLWImageBuffer& frame,
                       const lw::SLWWarpGrid& grid, const char* path) {
  if (path == nullptr || frame.data == nullptr || desc.Width < 1 || desc.Height < 1) return 0;
  lw::SLWImageDesc bgr;
  if (lw::SLWImageDesc::Set(&bgr, "snapshot", desc.Width, desc.Height, lw::LW_PF_BGR24, 1, 0,
                            desc.tOrientate, 0) != 1) {
    return 0;
  }
  lw::SLWImage picture;
  if (lw::SLWImage::Create(&picture, &bgr, 1) != 1) return 0;
  lw::SLWImageBuffer* plane = lw::SLWImage::GetPlane(&picture, 0);
  if (plane == nullptr || lw::ConvertImage(&bgr, plane, frame.data, &desc) != 1) return 0;
  try {
    // The matrix draws straight into the plane's memory without owning it, so picture must outlive
    // it. The line size is passed because rows may be padded.
    cv::Mat mat(desc.Height, desc.Width, CV_8UC3, plane->data, static_cast<size_t>(bgr.BytPerLn));
    // A 1920 x 1080 frame gives 13; 640 x 480 would give 6 and is raised to 10.
    const int fontHeight = std::max(10, std::min(desc.Width, desc.Height) / 80);
    for (int32_t i = 0; i < grid.points.count; ++i)
      DrawMarker(&mat, grid.points.data[i], fontHeight);
    std::vector<uint8_t> bytes;
    if (!cv::imencode(".bmp", mat, bytes)) return 0;
    lw::AtomicFile file(path);
    if (file.stream() == nullptr ||
        std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
      return 0;
    }
    // Reached only when the full byte count was written; a short write returns before the commit.
    return file.Commit() ? 1 : 0;
  } catch (const cv::Exception&) {
    return 0;
  }
}

void SetStillImagePose(lw::SLWPoseRecord* pose, int32_t width, int32_t height) {
  if (pose == nullptr) return;
  // The size is stored unchecked, so judging it is left to IsStorablePose.
  pose->bValid = 1;
  pose->width = width;
  pose->height = height;
  const double eye[4] = {0, 0, -100, 1}, dir[4] = {0, 0, 1, 1}, axis[4] = {0, 1, 0, 1};
  std::copy(eye, eye + 4, pose->vEyePoint);
  std::copy(dir, dir + 4, pose->vViewDir);
  std::copy(axis, axis + 4, pose->vDevX);
  std::copy(axis, axis + 4, pose->vDevY);
  pose->vViewSize[0] = pose->vViewSize[1] = 1.0;
}

bool IsStorablePose(const lw::SLWPoseRecord& pose) {
  return lw::SLWPoseRecord::IsValid(&pose) == 1;
}

}  // namespace LWRunTimeEnvironement
