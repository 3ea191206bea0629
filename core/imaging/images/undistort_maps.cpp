/*
 * Fills an undistortion record with everything needed to remap frames of one camera: headers, an
 * output image and two coordinate maps. InitUndistortMaps resets the record, checks the arguments,
 * creates the images, points the headers at their planes and lets OpenCV write the maps straight
 * into those planes. A failure after the reset leaves through Failed or before anything was filled
 * in, so the caller gets either a complete record or a reset one. bReady is set last, once the
 * maps are in place.
 */
#include "core/imaging/images/undistort_maps.h"

#include <cmath>
#include <new>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "core/imaging/images/opencv_bridge.h"
#include "core/imaging/images/pixel_formats.h"

namespace lw {
namespace {

// Focal lengths are compared by magnitude, so negative ones pass; the map calculation inverts the
// camera matrix, which cannot be done with a zero focal length.
constexpr float kFocalAbove = 1e-7f;

bool UsableIntrinsics(const SLWIntrinsicParameter& p) {
  const float values[] = {
      p.vFocalLength[0],      p.vFocalLength[1],          p.vPrincipalPoint[0],
      p.vPrincipalPoint[1],   p.vRadialDistorsion[0],     p.vRadialDistorsion[1],
      p.vRadialDistorsion[2], p.vTangentialDistorsion[0], p.vTangentialDistorsion[1]};
  for (float v : values)
    if (!std::isfinite(v)) return false;
  return std::fabs(p.vFocalLength[0]) > kFocalAbove && std::fabs(p.vFocalLength[1]) > kFocalAbove;
}

// Passes result through, so that a failing step can reset the record and return its code in one
// statement.
int Failed(SLWUndistortMaps* record, int result) {
  SLWUndistortMaps::Reset(record);
  return result;
}

}  // namespace

int InitUndistortMaps(const SLWImageDesc* srcDesc, SLWUndistortMaps* record,
                      const SLWIntrinsicParameter* intrinsics, const SLWImageDesc* dstDesc) {
  if (record == nullptr) return 0;
  // Runs before the argument checks, so even a refused call drops the maps of an earlier one.
  SLWUndistortMaps::Reset(record);
  if (intrinsics == nullptr || srcDesc == nullptr || dstDesc == nullptr || intrinsics->width < 1 ||
      intrinsics->height < 1 || !UsableIntrinsics(*intrinsics))
    return 0;
  const int32_t width = intrinsics->width, height = intrinsics->height;
  SLWImageDesc local;
  // A copy is changed, since the caller's descriptor is const; it also gives the output image the
  // source's layout.
  CopyImageDesc(&local, srcDesc);
  local.tDesired = 1;
  if (local.Width != width || local.Height != height || dstDesc->Width != width ||
      dstDesc->Height != height || IplHeaderFromImageDesc(&record->hdrInput, &local) != 1 ||
      IplHeaderFromImageDesc(&record->hdrDest, dstDesc) != 1)
    return Failed(record, 0);
  // Takes over the geometry only; the output image's own plane is attached further down. hdrInput
  // and hdrDest get no buffer in this function.
  record->hdrOutput = record->hdrInput;
  if (SLWImage::Create(&record->imgOutput, &local, 1) != 1) return Failed(record, -1);
  SLWImageDesc mapDesc;
  // Any orientation other than 1 is taken as 0 for the maps.
  const int32_t orientation = srcDesc->tOrientate == 1 ? 1 : 0;
  if (SLWImageDesc::Set(&mapDesc, nullptr, width, height, LW_PF_FLOAT_GREY, 2, 0, orientation, 0) !=
          1 ||
      SLWImage::Create(&record->imgMaps, &mapDesc, 0) != 1)
    return Failed(record, -1);
  if (AttachBufferToIplHeader(SLWImage::GetPlane(&record->imgOutput, 0), &record->hdrOutput) != 1 ||
      IplHeaderFromImageDesc(&record->hdrMapX, &mapDesc) != 1)
    return Failed(record, -1);
  // Both maps share one geometry, so the header is copied before each gets its own plane: plane 0
  // holds x, plane 1 holds y.
  record->hdrMapY = record->hdrMapX;
  if (AttachBufferToIplHeader(SLWImage::GetPlane(&record->imgMaps, 0), &record->hdrMapX) != 1 ||
      AttachBufferToIplHeader(SLWImage::GetPlane(&record->imgMaps, 1), &record->hdrMapY) != 1)
    return Failed(record, -1);
  try {
    const cv::Matx33f camera(intrinsics->vFocalLength[0], 0.0f, intrinsics->vPrincipalPoint[0],
                             0.0f, intrinsics->vFocalLength[1], intrinsics->vPrincipalPoint[1],
                             0.0f, 0.0f, 1.0f);
    // The library's order puts the third radial coefficient last, after the two tangential ones.
    const cv::Matx<float, 5, 1> distortion(
        intrinsics->vRadialDistorsion[0], intrinsics->vRadialDistorsion[1],
        intrinsics->vTangentialDistorsion[0], intrinsics->vTangentialDistorsion[1],
        intrinsics->vRadialDistorsion[2]);
    cv::Mat mapX = MatFromIplHeader(record->hdrMapX);
    cv::Mat mapY = MatFromIplHeader(record->hdrMapY);
    // OpenCV allocates a new matrix when the one passed in does not fit in size or type; the
    // addresses are kept to notice that.
    uint8_t* const bytesX = mapX.data;
    uint8_t* const bytesY = mapY.data;
    // No rectification is passed, which stands for the identity, and the same camera matrix serves
    // for the corrected picture, so focal lengths and principal point stay as they are.
    cv::initUndistortRectifyMap(camera, distortion, cv::noArray(), camera, mapX.size(), CV_32FC1,
                                mapX, mapY);
    // The maps are written into the record's planes, never into fresh matrices.
    if (mapX.data != bytesX || mapY.data != bytesY) return Failed(record, -1);
  } catch (const cv::Exception&) {
    return Failed(record, -1);
  } catch (const std::bad_alloc&) {
    return Failed(record, -1);
  }
  record->width = width;
  record->height = height;
  record->bReady = 1;
  return 1;
}

}  // namespace lw
