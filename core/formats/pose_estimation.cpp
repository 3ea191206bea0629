/*
 * Recovers where a camera or projector stands from pairs of world and image points, and measures
 * how far a projector's pixels stray from an ideal pinhole. EstimatePose picks a camera matrix,
 * lets OpenCV solve the extrinsics and turns them into eye, direction and device axes. The
 * displacement map takes two passes that share the output plane: the first writes ground points
 * into it, a sample grid of these feeds EstimatePose, and the second replaces them with
 * displacements. Both public map functions run the same internal routine and differ in their
 * checks and in where the displacement ranges go.
 */
#include "core/formats/pose_estimation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "core/imaging/images/pixel_formats.h"
#include "core/imaging/images/point_map_sampling.h"
#include "core/imaging/images/row_rasters.h"
#include "core/runtime/base/error_numbers.h"
#include "core/runtime/files/atomic_file.h"
#include "core/runtime/records/option_records.h"
#include "platform/xml/text_template.h"
#include "platform/xml/xml_text_buffer.h"

namespace lw {

namespace xml = lwos::xml;

namespace {

// Vectors up to this length are not divided by it, and a view direction with so small a z is not
// slid to a device height.
constexpr double kEpsilon = 1e-7;
// A pixel is valid when its third channel is above this; the tests read !(v > limit) so that a NaN
// is rejected too.
constexpr float kValidAbove = 0.5f;
constexpr float kMapValidity = 2.0f;
constexpr int kSampleLines = 10;
constexpr int kSampleMargin = 20;

constexpr std::string_view kReportHead =
    "Resolution width=\"%12.5f\" height=\"%12.5f\"\n\n"
    "EyePoint X=\"%12.5f\" Y=\"%12.5f\" Z=\"%12.5f\"\n"
    "ViewDir  X=\"%12.5f\" Y=\"%12.5f\" Z=\"%12.5f\"\n"
    "DevX     X=\"%12.5f\" Y=\"%12.5f\" Z=\"%12.5f\"\n"
    "DevY     X=\"%12.5f\" Y=\"%12.5f\" Z=\"%12.5f\"\n"
    "ViewSize X=\"%12.5f\" Y=\"%12.5f\"\n"
    "Center   X=\"%12.5f\" Y=\"%12.5f\"\n\n"
    "Error    Avg=\"%12.5f\" Max=\"%12.5f\"\n\n\n";
constexpr std::string_view kReportPoint =
    "%6i: ( %12.5f , %12.5f ) => ( %12.5f , %12.5f , %12.5f )\n";
// RecomputeDisplayPose skips exactly the two leading line feeds, so their number must stay in step
// with it.
constexpr std::string_view kReportDisplacement =
    "\n\nDisplacement min/max differences (in pixel): X=( %.5f , %.5f ), Y=( %.5f , %.5f )\n";

// out (x, y, z, 1) = m * v, normalised when asked and longer than 1e-7.
void Transform(const double* m, const double* v, double* out, bool normalise) {
  // m is a row-major 3x3 matrix. Three elements of v are read but four of out are written, and out
  // must not overlap v, which is still being read.
  for (int r = 0; r < 3; ++r) out[r] = m[r * 3] * v[0] + m[r * 3 + 1] * v[1] + m[r * 3 + 2] * v[2];
  out[3] = 1.0;
  if (!normalise) return;
  const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
  if (length > kEpsilon) {
    for (int r = 0; r < 3; ++r) out[r] /= length;
  }
}

// The camera model of the estimation; writes the view size and the principal point fractions.
struct CameraModel {
  cv::Matx33d matrix;
  cv::Matx<double, 5, 1> distortion;
};

// Intrinsics count only when their size equals the image size cut to whole numbers, and they then
// override a centre from the options. View sizes are image size over focal length, the extent seen
// at unit distance, and centres are fractions of the image. Width and height must be at least 1,
// which EstimatePose checks.
CameraModel ChooseCameraModel(const SLWExtendedParameter* options,
                              const SLWIntrinsicParameter* intrinsics, double width, double height,
                              SLWPoseRecord* pose) {
  CameraModel model{cv::Matx33d::eye(), cv::Matx<double, 5, 1>::zeros()};
  double cx = 0.5, cy = 0.5;
  if (options != nullptr && (options->fParam & kExtendedImageCenter) != 0) {
    cx = options->vImageCenter[0];
    cy = options->vImageCenter[1];
  }
  const bool matching = intrinsics != nullptr && intrinsics->width == static_cast<int32_t>(width) &&
                        intrinsics->height == static_cast<int32_t>(height);
  if (matching) {
    const SLWIntrinsicParameter& in = *intrinsics;
    model.matrix = cv::Matx33d(in.vFocalLength[0], 0.0, in.vPrincipalPoint[0], 0.0,
                               in.vFocalLength[1], in.vPrincipalPoint[1], 0.0, 0.0, 1.0);
    // OpenCV's order is k1, k2, p1, p2, k3, so the third radial term follows the two tangential
    // ones.
    model.distortion = {in.vRadialDistorsion[0], in.vRadialDistorsion[1],
                        in.vTangentialDistorsion[0], in.vTangentialDistorsion[1],
                        in.vRadialDistorsion[2]};
    pose->vViewSize[0] = width / in.vFocalLength[0];
    pose->vViewSize[1] = height / in.vFocalLength[1];
    cx = in.vPrincipalPoint[0] / width;
    cy = in.vPrincipalPoint[1] / height;
  } else {
    // 1920 x 1080 gives f = 1920 and a view size of 1.0 by 0.5625; 600 x 800 gives f = 800 and
    // 0.75 by 1.0.
    const double f = std::max(width, height);
    model.matrix = cv::Matx33d(f, 0.0, cx * width, 0.0, f, cy * height, 0.0, 0.0, 1.0);
    pose->vViewSize[0] = width > height ? 1.0 : width / height;
    pose->vViewSize[1] = width > height ? height / width : 1.0;
  }
  pose->vCenter[0] = cx;
  pose->vCenter[1] = cy;
  return model;
}

// Slides the eye along the viewing direction to the device height while the image keeps
// covering the same ground rectangle.
void MoveEyeToDeviceHeight(const SLWExtendedParameter& options, SLWPoseRecord* pose) {
  // The ground points at two opposite image corners must be taken before the lines below change
  // the pose they come from.
  double g0[3] = {}, g1[3] = {};
  SLWPoseRecord::PixelToGround(pose, g0, 0.0, 0.0);
  SLWPoseRecord::PixelToGround(pose, g1, pose->width, pose->height);
  // The caller has checked that vViewDir[2] is not near zero. From height 400 straight down (z of
  // -1) to a device height of 250 the length is (250 - 400) / -1 = 150.
  const double length = (options.vDevicePos[2] - pose->vEyePoint[2]) / pose->vViewDir[2];
  pose->vEyePoint[0] += pose->vViewDir[0] * length;
  pose->vEyePoint[1] += pose->vViewDir[1] * length;
  // Assigned rather than stepped like x and y, so that the height is free of rounding.
  pose->vEyePoint[2] = options.vDevicePos[2];
  double p0[2] = {}, p1[2] = {};
  // Seen from the new eye, the distance between the corners is the new view size: at height 250
  // instead of 400 a width of 1.0 becomes 1.6. The y difference is taken the other way round
  // because view plane y grows upwards and image rows downwards.
  SLWPoseRecord::ProjectToViewPlane(pose, p0, g0[0], g0[1], g0[2]);
  SLWPoseRecord::ProjectToViewPlane(pose, p1, g1[0], g1[1], g1[2]);
  pose->vViewSize[0] = p1[0] - p0[0];
  pose->vViewSize[1] = p0[1] - p1[1];
}

// Appends the report; a text that cannot grow ends it early.
void AppendReport(XmlTextBuffer* text, const SLWPoseRecord& p, const double* world,
                  const double* image, int32_t n) {
  if (text->data == nullptr && xml::InitXmlText(text, 0) != 1) return;
  std::string piece;
  xml::AppendTemplate(
      piece, kReportHead,
      {p.width,        p.height,      p.vEyePoint[0], p.vEyePoint[1], p.vEyePoint[2],
       p.vViewDir[0],  p.vViewDir[1], p.vViewDir[2],  p.vDevX[0],     p.vDevX[1],
       p.vDevX[2],     p.vDevY[0],    p.vDevY[1],     p.vDevY[2],     p.vViewSize[0],
       p.vViewSize[1], p.vCenter[0],  p.vCenter[1],   p.errorAvg,     p.errorMax});
  if (xml::AppendXmlText(text, piece) != 1) return;
  for (int32_t i = 0; i < n; ++i) {
    piece.clear();
    xml::AppendTemplate(
        piece, kReportPoint,
        {i, image[2 * i], image[2 * i + 1], world[3 * i], world[3 * i + 1], world[3 * i + 2]});
    if (xml::AppendXmlText(text, piece) != 1) return;
  }
}

// The extrinsics and the reprojection errors; false when the vision library refuses the points.
bool SolveExtrinsics(const CameraModel& model, const double* world, const double* image, int32_t n,
                     SLWPoseRecord* pose) {
  // OpenCV reports unusable input, such as fewer than four points, by throwing; the catch turns
  // that into the same false as an unsuccessful solve.
  try {
    // These matrices wrap the caller's arrays without a copy, one point per row. The constructor
    // wants a non-const pointer, hence the casts.
    const cv::Mat worldPoints(n, 3, CV_64F, const_cast<double*>(world));
    const cv::Mat imagePoints(n, 2, CV_64F, const_cast<double*>(image));
    cv::Vec3d rotation, translation;
    if (!cv::solvePnP(worldPoints, imagePoints, model.matrix, model.distortion, rotation,
                      translation, false, cv::SOLVEPNP_ITERATIVE))
      return false;
    std::vector<cv::Point2d> projected;
    cv::projectPoints(worldPoints, rotation, translation, model.matrix, model.distortion,
                      projected);
    // Point2d is a pair of doubles and the vector is contiguous, so the first x is the start of a
    // flat x, y array. n is at least 1 here, so element 0 exists.
    PoseReprojectionErrors(&projected[0].x, image, n, &pose->errorAvg, &pose->errorMax);
    for (int i = 0; i < 3; ++i) {
      pose->vRotation[i] = rotation[i];
      pose->vTranslation[i] = translation[i];
    }
    pose->bCalcParam = 1;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void PoseReprojectionErrors(const double* projected, const double* measured, int32_t n,
                            double* errorAvg, double* errorMax) {
  double sum = 0.0, largest = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const double dx = projected[2 * i] - measured[2 * i];
    const double dy = projected[2 * i + 1] - measured[2 * i + 1];
    const double d2 = dx * dx + dy * dy;
    sum += d2;
    largest = std::max(largest, d2);
  }
  *errorMax = std::sqrt(largest);
  *errorAvg = n > 0 ? std::sqrt(sum) / n : 0.0;
}

// The steps build on each other: the extrinsics give the rotation, the rotation its inverse
// matrix, and the inverse the eye and axes, which the slide to the device height may then change.
// bValid is set only after the solve and the matrices succeed, so a refused pose keeps the 0 from
// the first line.
int EstimatePose(XmlTextBuffer* text, int32_t* error, SLWPoseRecord* pose, const double* world,
                 const double* image, int32_t n, const SLWExtendedParameter* options,
                 const SLWIntrinsicParameter* intrinsics, double width, double height) {
  if (pose != nullptr) std::memset(pose, 0, sizeof(*pose));
  // Written as !(width >= 1.0) so that a NaN is refused as well.
  if (pose == nullptr || world == nullptr || image == nullptr || n < 1 || !(width >= 1.0) ||
      !(height >= 1.0))
    return Fail(error, kErrBadArgument, 0);
  // Holds the view size and centre until solving has succeeded, so that a refused pose does not
  // carry them.
  SLWPoseRecord result;
  std::memset(&result, 0, sizeof(result));
  const CameraModel model = ChooseCameraModel(options, intrinsics, width, height, &result);
  if (!SolveExtrinsics(model, world, image, n, pose)) return Fail(error, kErrBadArgument, 0);
  if (SLWPoseRecord::RotationMatrices(pose, pose->rotMatrix, pose->rotMatrixInv) != 1)
    return Fail(error, kErrPoseRotation, 0);
  pose->bRotMatrix = 1;
  const double* inverse = pose->rotMatrixInv;
  // A world point X has camera coordinates R * X + T, so the eye, which maps to zero, lies at
  // inverse * -T.
  const double minusT[3] = {-pose->vTranslation[0], -pose->vTranslation[1], -pose->vTranslation[2]};
  // An OpenCV camera looks along +z with x to the right and y down, so the upward device axis is
  // -y.
  const double axisZ[3] = {0.0, 0.0, 1.0}, axisX[3] = {1.0, 0.0, 0.0}, up[3] = {0.0, -1.0, 0.0};
  Transform(inverse, minusT, pose->vEyePoint, false);
  Transform(inverse, axisZ, pose->vViewDir, true);
  Transform(inverse, axisX, pose->vDevX, true);
  Transform(inverse, up, pose->vDevY, true);
  std::memcpy(pose->vViewSize, result.vViewSize, sizeof(pose->vViewSize));
  std::memcpy(pose->vCenter, result.vCenter, sizeof(pose->vCenter));
  pose->width = width;
  pose->height = height;
  pose->bFixLookAt = 0;
  pose->bValid = 1;
  // The errors stay those of the solved pose, before the slide. The report below is written
  // afterwards and shows the moved eye.
  if (options != nullptr && (options->fParam & kExtendedDevicePos) != 0 &&
      std::fabs(pose->vViewDir[2]) > kEpsilon)
    MoveEyeToDeviceHeight(*options, pose);
  if (text != nullptr) AppendReport(text, *pose, world, image, n);
  if (error != nullptr) *error = 0;
  return 1;
}

namespace {

// Plane index of a float image of at least 3 channels whose rows cover its lines; else null.
SLWImageBuffer* FloatPlane(const SLWImage* image, int32_t index, int32_t width, int32_t height) {
  if (image == nullptr) return nullptr;
  const SLWImageDesc& d = image->desc;
  if (d.Width != width || d.Height != height || d.tChannel != 3 || d.ChnPerPx < 3) return nullptr;
  SLWImageBuffer* plane = SLWImage::GetPlane(image, index);
  // height is at least 1 in both calls, so a rowCount that passes cannot be zero in the division
  // below.
  if (!SLWImageBuffer::IsValid(plane) || plane->rowCount < height) return nullptr;
  const uint64_t lineBytes = uint64_t{static_cast<uint32_t>(width)} * d.ChnPerPx * sizeof(float);
  if (plane->size / static_cast<uint32_t>(plane->rowCount) < lineBytes) return nullptr;
  return plane;
}

// The lines (rows or columns) of the sample grid: at most 10, spread over the valid range kept
// 20 lines off the edges, or 10 consecutive lines around it when it is shorter.
std::vector<int> SampleLines(int firstValid, int lastValid, int size) {
  std::vector<int> lines;
  const int lo = std::max(firstValid, kSampleMargin);
  const int hi = std::min(lastValid, size - kSampleMargin - 1);
  const int span = hi - lo;
  if (span >= kSampleLines - 1) {
    const float step = static_cast<float>(span) / static_cast<float>(kSampleLines - 1);
    for (int i = 0; i < kSampleLines; ++i)
      lines.push_back(lo + static_cast<int>(i * static_cast<double>(step)));
    return lines;
  }
  const int start = std::max(0, lo - (kSampleLines - 1 - span) / 2);
  const int end = std::min(size - 1, start + kSampleLines - 1);
  for (int line = start; end - start >= 1 && line <= end; ++line) lines.push_back(line);
  return lines;
}

// Bounding box of the valid pixels. The starting values are no real range, so count must be
// checked before the box is used.
struct ValidRange {
  int count = 0;
  int firstRow = 0, lastRow = -1, firstColumn = 0, lastColumn = -1;
  void Add(int column, int row) {
    if (count++ == 0) {
      firstRow = lastRow = row;
      firstColumn = lastColumn = column;
      return;
    }
    firstRow = std::min(firstRow, row);
    lastRow = std::max(lastRow, row);
    firstColumn = std::min(firstColumn, column);
    lastColumn = std::max(lastColumn, column);
  }
};

// Pass 1: the ground point of every valid point-map pixel, validity 2.
bool StoreGroundPoints(const SLWPoseRecord& reference, const SLWImageBuffer& source, int channels,
                       SLWImageBuffer* out, int outChannels, int w, int h, ValidRange* range) {
  for (int j = 0; j < h; ++j) {
    const float* in = FloatRow(source.rows, j);
    float* row = FloatRow(out->rows, j);
    for (int k = 0; k < w; ++k) {
      const float* p = in + k * channels;
      if (!(p[2] > kValidAbove)) continue;
      // The point map holds fractions of the camera image: 0.25 in a reference 1000 pixels wide is
      // camera pixel 250. Only x and y of the ground point are kept; later steps take z as 0.
      double ground[3];
      if (SLWPoseRecord::PixelToGround(&reference, ground, p[0] * reference.width,
                                       p[1] * reference.height) != 1)
        return false;
      float* q = row + k * outChannels;
      q[0] = static_cast<float>(ground[0]);
      q[1] = static_cast<float>(ground[1]);
      q[2] = kMapValidity;
      range->Add(k, j);
    }
  }
  return true;
}

// All four start at 0, so the ranges always include zero: displacements from 0.2 to 0.9 are given
// as 0 to 0.9.
struct DisplacementRange {
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
};

// Pass 2: the displacement of every valid pixel from the estimated pose's projection.
bool StoreDisplacements(const SLWPoseRecord& pose, SLWImageBuffer* out, int outChannels, int w,
                        int h, DisplacementRange* range) {
  // Writes each displacement over the ground point it was computed from, so it can run only once
  // after StoreGroundPoints. The validity in q[2] is left alone.
  for (int j = 0; j < h; ++j) {
    float* row = FloatRow(out->rows, j);
    for (int k = 0; k < w; ++k) {
      float* q = row + k * outChannels;
      if (!(q[2] > kValidAbove)) continue;
      double pixel[2];
      if (SLWPoseRecord::ProjectToPixel(&pose, pixel, q[0], q[1], 0.0) != 1) return false;
      const double dx = pixel[0] - k, dy = pixel[1] - j;
      q[0] = static_cast<float>(dx);
      q[1] = static_cast<float>(dy);
      range->minX = std::min(range->minX, dx);
      range->maxX = std::max(range->maxX, dx);
      range->minY = std::min(range->minY, dy);
      range->maxY = std::max(range->maxY, dy);
    }
  }
  return true;
}

// The text already holds what EstimatePose appended. Nothing is returned, so a report that cannot
// be written does not fail the map, and a short write is not committed.
void WriteReport(const char* path, XmlTextBuffer* text, const DisplacementRange& range) {
  std::string piece;
  xml::AppendTemplate(piece, kReportDisplacement, {range.minX, range.maxX, range.minY, range.maxY});
  if (text->data == nullptr && xml::InitXmlText(text, 0) != 1) return;
  xml::AppendXmlText(text, piece);
  AtomicFile file(path);
  if (file.stream() == nullptr) return;
  const std::string_view whole = xml::XmlTextView(*text);
  if (std::fwrite(whole.data(), 1, whole.size(), file.stream()) == whole.size()) file.Commit();
}

}  // namespace

namespace {

// pose is zeroed before reference is read, so the two must be separate records.
int DisplacementMapWithRange(const SLWExtendedParameter* options,
                             const SLWIntrinsicParameter* intrinsics, SLWPoseRecord* pose,
                             SLWImage* map, const SLWPoseRecord* reference,
                             const SLWImage* pointMap, int32_t planeIndex, const char* reportPath,
                             DisplacementRange* rangeOut) {
  if (pose == nullptr) return 0;
  std::memset(pose, 0, sizeof(*pose));
  if (SLWPoseRecord::IsValid(reference) == 0 || reference->bFixLookAt != 0 || pointMap == nullptr ||
      map == nullptr)
    return 0;
  const int w = pointMap->desc.Width, h = pointMap->desc.Height;
  // INT32_MAX is refused because w + 1 and h + 1 below would overflow.
  if (w < 1 || h < 1 || w == INT32_MAX || h == INT32_MAX) return 0;
  const SLWImageBuffer* source = FloatPlane(pointMap, planeIndex, w, h);
  SLWImageBuffer* out = FloatPlane(map, 0, w + 1, h + 1);
  if (source == nullptr || out == nullptr) return 0;
  const int channels = pointMap->desc.ChnPerPx, outChannels = map->desc.ChnPerPx;
  SLWImageBuffer::Clear(out);
  ValidRange valid;
  if (!StoreGroundPoints(*reference, *source, channels, out, outChannels, w, h, &valid)) {
    SLWImageBuffer::Clear(out);
    return 0;
  }
  if (valid.count < 4) return 0;
  std::vector<double> world, image;
  // At most 10 rows by 10 columns, so the solver gets up to 100 points however large the image is.
  // They all lie in the plane z = 0.
  for (int r : SampleLines(valid.firstRow, valid.lastRow, h)) {
    const float* row = FloatRow(out->rows, r);
    for (int c : SampleLines(valid.firstColumn, valid.lastColumn, w)) {
      const float* q = row + c * outChannels;
      if (!(q[2] > kValidAbove)) continue;
      world.insert(world.end(), {q[0], q[1], 0.0});
      image.insert(image.end(), {static_cast<double>(c), static_cast<double>(r)});
    }
  }
  const auto n = static_cast<int32_t>(image.size() / 2);
  if (n < 4) return 0;
  const bool report = reportPath != nullptr && reportPath[0] != '\0';
  XmlTextBuffer text;
  if (EstimatePose(report ? &text : nullptr, nullptr, pose, world.data(), image.data(), n, options,
                   intrinsics, w, h) != 1) {
    SLWImageBuffer::Clear(out);
    return 0;
  }
  DisplacementRange range;
  // A failure part way leaves displacements in some pixels and ground coordinates in others, hence
  // the clearing.
  if (!StoreDisplacements(*pose, out, outChannels, w, h, &range)) {
    SLWImageBuffer::Clear(out);
    return 0;
  }
  SLWImageBuffer::Stamp(out, 0);
  out->state = 1;
  // Runs after the ranges were taken, so filled pixels do not count in them. The map's extra last
  // row and column get their values only here.
  if (GlobalModel3DOptions.bFillAbsentDisplValues != 0) FillMapHoles(map, 1.5f, kMapValidity);
  if (report) WriteReport(reportPath, &text, range);
  if (rangeOut != nullptr) *rangeOut = range;
  return 1;
}

}  // namespace

int ComputeDisplacementMap(const SLWExtendedParameter* options,
                           const SLWIntrinsicParameter* intrinsics, SLWPoseRecord* pose,
                           SLWImage* map, const SLWPoseRecord* reference, const SLWImage* pointMap,
                           int32_t planeIndex, const char* reportPath) {
  return DisplacementMapWithRange(options, intrinsics, pose, map, reference, pointMap, planeIndex,
                                  reportPath, nullptr);
}

int RecomputeDisplayPose(const SLWExtendedParameter* lens, const SLWIntrinsicParameter* intrinsics,
                         SLWPoseRecord* pose, SLWImage* map, const SLWPoseRecord* second,
                         const SLWImage* image, int32_t planeIndex, std::string* line) {
  if (pose == nullptr) return 0;
  std::memset(pose, 0, sizeof(*pose));
  if (SLWPoseRecord::IsValid(second) == 0 || image == nullptr || map == nullptr ||
      map->desc.Width != image->desc.Width + 1 || map->desc.Height != image->desc.Height + 1 ||
      map->desc.tChannel != LW_CH_FLOAT || map->desc.ChnPerPx < 3) {
    return 0;
  }
  DisplacementRange range;
  if (DisplacementMapWithRange(lens, intrinsics, pose, map, second, image, planeIndex, nullptr,
                               &range) != 1) {
    return 0;
  }
  if (line != nullptr) {
    char text[200];
    // Using data() as a format works because the view covers a whole string literal, which ends in
    // a null. Text beyond 199 characters is cut.
    std::snprintf(text, sizeof text, kReportDisplacement.data() + 2, range.minX, range.maxX,
                  range.minY, range.maxY);
    *line = text;
  }
  return 1;
}

}  // namespace lw
