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

  // View geometry (pose_geometry.cpp). Each returns 1 when done and 0 when not, leaving the
  // record as it was unless stated.
  // Exchanges width and height, vDevX and vDevY, and the components of vViewSize and vCenter;
  // 0 for an unusable pose.
  static int SwapAxes(SLWPoseRecord* pose);
  // Horizontal opening angle in degrees and the view-size ratio x / y (ratio may be null);
  // unusable: angle 0, ratio 1, 0.
  static int OpenAngleX(const SLWPoseRecord* pose, double* ratio, double* angle);
  static int OpenAngleY(const SLWPoseRecord* pose, double* angle);
  // Direction form to look-at form: the point looked at is the direction scaled by 1, or with
  // scaleByEye by the eye's distance from the origin (1000 for an eye at the origin).
  static int ToLookAt(SLWPoseRecord* pose, int32_t scaleByEye);
  // Look-at form to direction form with rebuilt image axes; 0 (record restored) when the eye
  // and the point looked at coincide.
  static int ResolveLookAt(SLWPoseRecord* pose);
  // Makes vDevY a unit vector perpendicular to the viewing direction (built from the direction
  // when the old one is parallel to it); with rebuildDevX, vDevX becomes vDevY turned a
  // quarter turn about the direction (not normalised).
  static int FixUpVector(SLWPoseRecord* pose, int32_t rebuildDevX);
  // World point to pixel (direction form); 0 for a point in the eye's plane.
  static int ProjectToPixel(const SLWPoseRecord* pose, double* out, double x, double y, double z);
  // World point to unscaled image-plane coordinates along vDevX, vDevY (direction form).
  static int ProjectToViewPlane(const SLWPoseRecord* pose, double* out, double x, double y,
                                double z);
  // Where the viewing ray of pixel (u, v) meets the plane z = 0 (direction form); out holds
  // X, Y, 0. 0 for a pose that is not usable (IsValid), in look-at form, or whose ray is
  // parallel to the plane (|ray z| at most 1e-7).
  static int PixelToGround(const SLWPoseRecord* pose, double* out, double u, double v);
  // The Rodrigues matrix of vRotation (row by row) and, when inverse is given, its inverse; 0
  // without calculation values or for a singular matrix.
  static int RotationMatrices(const SLWPoseRecord* pose, double* matrix, double* inverse);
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

// The perspective view pose as it crosses the library boundary (260 bytes, 4-byte packing):
// the pose's first 256 bytes without the angle-form values, and bRotMatrix.
#pragma pack(push, 4)
struct SLWUMA_PerspViewProjectPoseParam {
  int32_t bValid;
  int32_t bFixLookAt;
  double width;
  double height;
  double vEyePoint[4];
  double vViewDir[4];
  double vDevX[4];
  double vDevY[4];
  double vViewSize[2];
  double vCenter[2];
  int32_t bCalcParam;
  int32_t typ;
  double errorAvg;
  double errorMax;
  double vTranslation[3];  // zero unless bCalcParam
  double vRotation[3];
  int32_t bRotMatrix;
};
#pragma pack(pop)
static_assert(sizeof(SLWUMA_PerspViewProjectPoseParam) == 260);
static_assert(offsetof(SLWUMA_PerspViewProjectPoseParam, vTranslation) == 208);
static_assert(offsetof(SLWUMA_PerspViewProjectPoseParam, bRotMatrix) == 256);

// Record zeroed, then the exported pose's first 208 bytes and, when its bCalcParam is set, the
// translation and rotation; a null source leaves the record zero. 1.
int ImportPerspViewPose(SLWPoseRecord* pose, const SLWUMA_PerspViewProjectPoseParam* source);
// An unusable record gives an all-zero target (still 1); 0 for a null target.
int ExportPerspViewPose(SLWUMA_PerspViewProjectPoseParam* target, const SLWPoseRecord* pose);
// out = point (x, y, z, w) rotated by the angle of (sine, cosine) about the axis through centre,
// one matrix at a time; 0 for a null pointer.
int RotateAboutAxis(const double* axis, double* out, const double* point, const double* centre,
                    double sine, double cosine);
// Angle form (typ 1: eye in vTranslation, pitch, yaw, roll in vRotation, fovX, fovRatio) to
// the direction form; 0 (record untouched) without calculation values, size or typ 1.
int DerivePoseFromAngles(SLWPoseRecord* pose);

// The intrinsic model of a camera for one resolution.
struct SLWIntrinsicParameter {
  int32_t width;
  int32_t height;
  float vFocalLength[2];
  float vPrincipalPoint[2];
  float vRadialDistorsion[3];      // K1, K2, K3
  float vTangentialDistorsion[2];  // P1, P2

  // 1 when width and height are both at least 1; 0 otherwise and for null.
  static int HasResolution(const SLWIntrinsicParameter* entry);
  // Copies the whole record; nothing for a null pointer.
  static void CopyTo(const SLWIntrinsicParameter* source, SLWIntrinsicParameter* destination);
};
static_assert(sizeof(SLWIntrinsicParameter) == 44);
static_assert(offsetof(SLWIntrinsicParameter, vRadialDistorsion) == 24);

// A camera model: the intrinsic block it was calibrated with.
struct SLWModelCamera {
  SLWIntrinsicParameter intrinsics;
};

// Copies the model's intrinsic block to target: 1, or 0 when the record or the target is missing.
int ExtractIntrinsics(const SLWModelCamera* record, SLWIntrinsicParameter* target);

}  // namespace lw
