#pragma once
// Where a camera, a projector or a virtual viewer stands and what it sees, for one image
// resolution. The record is copied byte for byte into transfer buffers and memory blocks, so its
// layout is binding. Only its validity test and default pose are here.
#include <cstddef>
#include <cstdint>

namespace lw {

struct SLWPoseRecord {
  int32_t bValid;
  int32_t bFixLookAt;  // 1 look-at form (vViewDir holds the point looked at), 0 direction form
  double width;
  double height;
  double vEyePoint[4];
  double vViewDir[4];
  double vDevX[4];
  double vDevY[4];
  double vViewSize[2];
  double vCenter[2];
  int32_t bCalcParam;
  int32_t typ;  // 0 vector form, 1 angle form
  double errorAvg;
  double errorMax;
  double vTranslation[3];
  double vRotation[3];
  double fovX;
  double fovRatio;
  int32_t bRotMatrix;
  int32_t iReserved0;
  double rotMatrix[9];
  double rotMatrixInv[9];
  int32_t bReadable;
  int32_t iReserved1;

  // bValid set, both sizes positive and both view-size components above the single-precision
  // 1e-7 in magnitude.
  static bool IsValid(const SLWPoseRecord& pose);
  // 0 for a width or height below 1 (record untouched); else the record zeroed, then the
  // look-at pose from (0, 0, 500) onto the origin with the image axes x and y, view size (1,
  // height / width) and centre (0.5, 0.5); 1.
  static int InitDefault(SLWPoseRecord* pose, int32_t width, int32_t height);
};
static_assert(sizeof(SLWPoseRecord) == 432);
static_assert(offsetof(SLWPoseRecord, vViewSize) == 152);
static_assert(offsetof(SLWPoseRecord, bCalcParam) == 184);
static_assert(offsetof(SLWPoseRecord, bRotMatrix) == 272);
static_assert(offsetof(SLWPoseRecord, rotMatrix) == 280);
static_assert(offsetof(SLWPoseRecord, bReadable) == 424);

}  // namespace lw
