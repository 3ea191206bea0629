#pragma once
// The pose of a camera, projector or viewer for one image resolution, and the intrinsic model of a
// camera for one resolution. Both are copied byte for byte into lists, files and transfer
// buffers, so their layouts are binding.
#include <cstddef>
#include <cstdint>

namespace lw {

struct SLWPoseRecord {
  int32_t bValid;      // 1 when the record holds a pose
  int32_t bFixLookAt;  // 1: vViewDir is the point looked at; 0: a direction
  double width;        // the image size the pose belongs to
  double height;
  double vEyePoint[4];
  double vViewDir[4];
  double vDevX[4];
  double vDevY[4];
  double vViewSize[2];  // extent of the image on the image plane
  double vCenter[2];    // principal point as fractions
  int32_t bCalcParam;
  int32_t typ;  // 0 vector form, 1 angle form
  double errorAvg;
  double errorMax;
  double vTranslation[3];
  double vRotation[3];
  double fovX;
  double fovRatio;
  int32_t bRotMatrix;
  int32_t bCalcParamWithheld;  // the pose element of the files leaves the computed values out
  double rotMatrix[9];
  double rotMatrixInv[9];
  int32_t bReadable;
  int32_t carriedValue;  // carried into the exported pose, meaning left to the pose code

  // 1 when the pose is usable: filled, both sizes positive and both view-size components larger
  // in magnitude than the single-precision 1e-7; 0 otherwise and for null.
  static int IsValid(const SLWPoseRecord* pose);
  // 0 for a width or height below 1 (record untouched); else the record zeroed, then the
  // look-at pose from (0, 0, 500) onto the origin with the image axes x and y, view size
  // (1, height / width) and centre (0.5, 0.5); 1.
  static int InitDefault(SLWPoseRecord* pose, int32_t width, int32_t height);

  // Turns a look-at pose into direction form: the view direction becomes the normalised look-at
  // point minus the eye (w 1.0, look-at flag 0), the up axis is made square to it and the device
  // x axis recomputed from both, normalised. 1 done or already in direction form; 0 for a pose
  // that is not valid or whose eye and look-at point lie closer than 1e-7 (squared), untouched.
  static int ResolveLookAt(SLWPoseRecord* pose);
  // Turns a direction pose into look-at form: look-at point = eye + direction x s (w 1.0,
  // look-at flag 1). s is 1, or with scaled the eye's distance from the origin when its square
  // exceeds 1, 1000 when it is below 1e-7, else 1. 1 done or already in look-at form; 0 for a
  // pose that is not valid, untouched.
  static int ToLookAt(SLWPoseRecord* pose, bool scaled);
};
static_assert(sizeof(SLWPoseRecord) == 432);
static_assert(offsetof(SLWPoseRecord, width) == 8);
static_assert(offsetof(SLWPoseRecord, vEyePoint) == 24);
static_assert(offsetof(SLWPoseRecord, vViewSize) == 152);
static_assert(offsetof(SLWPoseRecord, bCalcParam) == 184);
static_assert(offsetof(SLWPoseRecord, errorAvg) == 192);
static_assert(offsetof(SLWPoseRecord, fovX) == 256);
static_assert(offsetof(SLWPoseRecord, bRotMatrix) == 272);
static_assert(offsetof(SLWPoseRecord, rotMatrix) == 280);
static_assert(offsetof(SLWPoseRecord, rotMatrixInv) == 352);
static_assert(offsetof(SLWPoseRecord, bReadable) == 424);

// The intrinsic model of a camera for one resolution.
struct SLWIntrinsicParameter {
  int32_t width;
  int32_t height;
  float focalX, focalY;
  float principalX, principalY;
  float k1, k2, k3;  // radial distortion
  float p1, p2;      // tangential distortion

  // 1 when width and height are both at least 1; 0 otherwise and for null.
  static int HasResolution(const SLWIntrinsicParameter* entry);
  // Copies the whole record; nothing for a null pointer.
  static void CopyTo(const SLWIntrinsicParameter* source, SLWIntrinsicParameter* destination);
};
static_assert(sizeof(SLWIntrinsicParameter) == 44);
static_assert(offsetof(SLWIntrinsicParameter, k1) == 24);

// A camera model: the intrinsic block it was calibrated with.
struct SLWModelCamera {
  SLWIntrinsicParameter intrinsics;
};

// Copies the model's intrinsic block to target: 1, or 0 when the record or the target is missing.
int ExtractIntrinsics(const SLWModelCamera* record, SLWIntrinsicParameter* target);

}  // namespace lw
