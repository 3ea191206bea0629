/*
 * Defines the process-wide option records and the few operations on option records that are more
 * than a plain reset. The loader changes the globals in place and readers use them directly. The
 * content-cache options take another path: a source pointer is published first, and each later
 * call returns a copy of the record behind it. The Clamp functions pull out-of-range values back
 * and return the record, so calls can be chained.
 */
#include "core/runtime/records/option_records.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

namespace lw {

// constinit stops the build if an initialiser ever needs code at run time, which would bring back
// the static initialisation order problem.
constinit SLWMultiPrjCalibOptions GlobalMultiPrjCalibOptions{};
constinit SLWVRGBapiOptions GlobalVRGBapiOptions{};
constinit SLWPoseFileParam GlobalPoseFileParam{};
constinit char GlobalVlcExtraArgs[2048] = {};
constinit SLWDebugOptions GlobalDebugOptions{};
constinit SLWGeometricCorrectionOptions GlobalGeometricCorrectionOptions{};
constinit SLWMultiPrjSpecialOptions GlobalMultiPrjSpecialOptions{};
constinit SLWMultiClientOptions GlobalMultiClientOptions{};
constinit SLWCalibSetHandlingOptions GlobalCalibSetHandlingOptions{};
constinit SLWModel3DOptions GlobalModel3DOptions{};

void ClearVlcExtraArgs() {
  std::memset(GlobalVlcExtraArgs, 0, sizeof(GlobalVlcExtraArgs));
}

void SLWPoseFileParam::FillWriteOptions(SLWPoseFileWriteRequest* request) const {
  if (request == nullptr) return;
  static constexpr char kMakerName[] = "Orvane";
  const char* root = rootName[0] != '\0' ? rootName : kMakerName;
  // rootName may fill all 72 bytes without a terminator: copy at most 71 and terminate.
  const size_t length = strnlen(root, sizeof(request->rootName) - 1);
  // Clearing first supplies the terminator and leaves no old bytes behind a shorter name.
  std::memset(request->rootName, 0, sizeof(request->rootName));
  std::memcpy(request->rootName, root, length);
  request->bWithIntrinsic = bWithIntrinsic;
  request->bSymmetricFrustrum = bSymmetricFrustrum;
  request->bClearedDistorsion = bClearedDistorsion;
  request->bTransposed = bTransposed;
}

namespace {

// Only the pointer is atomic. The record behind it is not owned, must outlive its use here, and is
// copied without protection against a concurrent write.
std::atomic<const SLWContentCacheParam*> contentCacheSource{nullptr};

}  // namespace

SLWContentCacheParam CurrentContentCacheOptions() {
  SLWContentCacheParam options;
  if (const SLWContentCacheParam* source = contentCacheSource.load()) options = *source;
  return options;
}

void SetContentCacheOptionsSource(const SLWContentCacheParam* source) {
  contentCacheSource.store(source);
}

SLWGeometricCorrectionParam& SLWGeometricCorrectionParam::Clamp() {
  // The negated comparison also catches NaN, which fails every ordering test: NaN becomes 0.1
  // here, while a plain "less than" would keep it.
  if (!(AreaSizeFactor >= 0.1f)) AreaSizeFactor = 0.1f;
  if (iReserved1 < 0) iReserved1 = 0;
  if (!(fCntAspectRatio >= 0.0f)) fCntAspectRatio = 0.0f;
  if (CameraImagePerSampleQ < 1) CameraImagePerSampleQ = 1;
  if (tCamSpaceConvert != 0 && tCamSpaceConvert != 1) tCamSpaceConvert = 0;
  return *this;
}

SLWManualMPPresetParam& SLWManualMPPresetParam::Clamp() {
  if (presetTyp < 0 || presetTyp > 3) presetTyp = 0;
  if (!(virtualCameraRatio > 0.0f)) virtualCameraRatio = 16.0f / 9.0f;
  if (!(virtualCanvasRatio > 0.0f)) virtualCanvasRatio = 4.0f / 3.0f;
  for (float* value :
       {&virtualCameraMarginX, &virtualCameraMarginY, &contentOverlapX, &contentOverlapY}) {
    if (*value < 0.0f) *value = 0.0f;
  }
  for (int32_t& count : qFixedCounts) {
    // Through the unsigned view 0 and 1 are raised to 2, but -1 reads as 4294967295 and stays as
    // it is.
    if (static_cast<uint32_t>(count) < 2) count = 2;
  }
  return *this;
}

}  // namespace lw
