/*
 * Changes single defaults in the parameter records that the front-end object keeps. An export
 * turns its arguments into a small change function, and ChangeRecord checks that the core is
 * running, takes the lock, applies the change in place and reports the error number. The geometric
 * and preset records go through helpers that also clamp the whole record before the lock is
 * released. Readers that take the lock therefore see a record either before or after a complete
 * change.
 */
#include "core/api/exports/default_param_exports.h"

#include <algorithm>

#include "core/api/core_runtime.h"
#include "core/runtime/base/error_numbers.h"

namespace lw {

// The null test comes first because the other two read through the pointer. Initialised must be
// exactly 1, while any non-zero started flag will do.
bool DefaultsMayChange(const SLWCoreRuntime* core) {
  return core != nullptr && core->frontend.initialised == 1 && core->frontend.bCoreStarted != 0;
}

float AspectRatioOfKind(int32_t kind) {
  switch (kind) {
    case kAspectRatio16x9:
      return 16.0f / 9.0f;
    case kAspectRatio16x10:
      return 1.6f;
    case kAspectRatio4x3:
      return 4.0f / 3.0f;
    case kAspectRatio1x1:
      return 1.0f;
    case kAspectRatio2x1:
      return 2.0f;
    default:
      // Zero marks an unknown kind. The callers store it as it is and leave the replacement to the
      // record's Clamp: camera kind 9 ends as 16:9 and canvas kind 0 as 4:3.
      return 0.0f;
  }
}

}  // namespace lw

namespace {

using lw::SLWFrontendObject;

// Changes one kept record in place under the exclusive lock; the change normalises it.
template <typename Record, typename Change>
int ChangeRecord(Record SLWFrontendObject::*member, Change change, int* err, uint32_t timeout) {
  lw::SLWCoreRuntime* core = lw::GlobalCoreRuntime;
  if (!lw::DefaultsMayChange(core)) {
    lw::SetError(err, lw::kErrNotInitialised);
    return lw::kStatusFailed;
  }
  SLWFrontendObject& frontend = core->frontend;
  // True asks for the exclusive lock, since the record is modified in place.
  const int locked = frontend.lock.Lock(true, timeout);
  if (locked != lw::kStatusDone) {
    lw::SetError(err, lw::kErrFrontendLockFailed);
    // The lock's own result goes back to the caller, so a time-out gives 0 here and not
    // kStatusFailed.
    return locked;
  }
  // Unlock is a plain call and not tied to a scope, so a change must not throw or the lock stays
  // held. It must also not take this lock itself.
  change(frontend.*member);
  frontend.lock.Unlock();
  lw::SetError(err, lw::kErrNone);
  return lw::kStatusDone;
}

// Runs the record's Clamp after the change and still under the lock, so a setter may store a raw
// value and a reader does not meet it.
template <typename Change>
int ChangeGeometric(Change change, int* err, uint32_t timeout) {
  return ChangeRecord(
      &SLWFrontendObject::geometricCorrectionParam,
      [&](lw::SLWGeometricCorrectionParam& p) {
        change(p);
        p.Clamp();
      },
      err, timeout);
}

// The same pairing of change and Clamp for the preset record; the ratio setters depend on it to
// replace a 0 ratio.
template <typename Change>
int ChangePreset(Change change, int* err, uint32_t timeout) {
  return ChangeRecord(
      &SLWFrontendObject::manualMPPresetParam,
      [&](lw::SLWManualMPPresetParam& p) {
        change(p);
        p.Clamp();
      },
      err, timeout);
}

// A value that is not a number, or below least, becomes least.
float AtLeast(float value, float least) {
  // Any comparison with a NaN is false, so a NaN falls through to least. std::max(value, least)
  // would return the NaN instead.
  return value >= least ? value : least;
}

}  // namespace

LW_API int LWSetDefaultManualMPPresetParam_MarginPx(int32_t margins, int* err, uint32_t timeout) {
  // Unsigned, so the right shift brings in zeros and a high margin of 0x8000 or more stays
  // positive. For example 13107300 is 200 * 65536 + 100 and gives X 100 and Y 200.
  const auto bits = static_cast<uint32_t>(margins);
  return ChangePreset(
      [bits](lw::SLWManualMPPresetParam& p) {
        p.virtualCameraMarginX = static_cast<float>(bits & 0xFFFFu);
        p.virtualCameraMarginY = static_cast<float>(bits >> 16);
      },
      err, timeout);
}

LW_API int LWSetDefaultManualMPPresetParam_ContentRatio(int32_t kind, int* err, uint32_t timeout) {
  return ChangePreset(
      [kind](lw::SLWManualMPPresetParam& p) { p.virtualCanvasRatio = lw::AspectRatioOfKind(kind); },
      err, timeout);
}

LW_API int LWSetDefaultManualMPPresetParam_CameraRatio(int32_t kind, int* err, uint32_t timeout) {
  return ChangePreset(
      [kind](lw::SLWManualMPPresetParam& p) { p.virtualCameraRatio = lw::AspectRatioOfKind(kind); },
      err, timeout);
}

LW_API int LWSetExtDSHInputDevInitParam_LatencyFactor(float factor, int* err, uint32_t timeout) {
  // Goes to ChangeRecord directly, so AtLeast is the only bound applied to this record here.
  return ChangeRecord(
      &SLWFrontendObject::dshInputDevInitParam,
      [factor](lw::SLWExtDSHInputDevInitParam& p) { p.fImgLatency = AtLeast(factor, 0.01f); }, err,
      timeout);
}

LW_API int LWSetDefaultCameraImagePerSampleQ(int32_t count, int* err, uint32_t timeout) {
  return ChangeGeometric(
      [count](lw::SLWGeometricCorrectionParam& p) { p.CameraImagePerSampleQ = std::max(count, 1); },
      err, timeout);
}

LW_API int LWSetDefaultContenAspectRatio(int32_t kind, int* err, uint32_t timeout) {
  return ChangeGeometric(
      [kind](lw::SLWGeometricCorrectionParam& p) {
        p.fCntAspectRatio = lw::AspectRatioOfKind(kind);
      },
      err, timeout);
}

LW_API int LWSetDefaultGeometricScanSize(float factor, int* err, uint32_t timeout) {
  return ChangeGeometric(
      [factor](lw::SLWGeometricCorrectionParam& p) { p.AreaSizeFactor = AtLeast(factor, 0.1f); },
      err, timeout);
}

LW_API int LWSetDefaultCameraSpaceConversionTyp(int32_t kind, int* err, uint32_t timeout) {
  return ChangeGeometric(
      [kind](lw::SLWGeometricCorrectionParam& p) {
        p.tCamSpaceConvert = kind == 0 || kind == 1 ? kind : 0;
      },
      err, timeout);
}

LW_API int LWSetDefaultExtendedCalibrationFlag(int32_t flags, int* err, uint32_t timeout) {
  const auto bits = static_cast<uint32_t>(flags);
  return ChangeGeometric(
      [bits](lw::SLWGeometricCorrectionParam& p) {
        // Every call writes all twelve flags, so a clear bit switches its flag off. With 0x20 only
        // bit 5 is set: bWithLNSHyp becomes 1 and the other eleven 0. Bits not read here are
        // ignored.
        const auto bit = [bits](int n) { return static_cast<int32_t>((bits >> n) & 1u); };
        p.bUseHighQualityEdgeBlend = bit(3);
        p.bUseContourBasedEdgeBlend = bit(4);
        p.bWithLNSHyp = bit(5);
        p.bDetectOutsideCamSpace = bit(6);
        p.bExtrapolateAbsentBubbles = bit(7);
        p.bFilterLineImages = bit(9);
        p.bExtLoD0Hyp = bit(13);
        p.bRegularise = bit(14);
        p.iReserved3[0] = bit(16);
        p.bSaveIndividualPrjCalib = bit(17);
        p.iReserved2 = bit(18);
        p.iReserved3[1] = bit(20);
      },
      err, timeout);
}

LW_API int LWSetDefaultXmlFileSaveParam_CompressLevel(int32_t level, int* err, uint32_t timeout) {
  // Level 0 becomes 1 and 15 becomes 9. Whether files are compressed is a separate field, which
  // this call leaves alone.
  return ChangeRecord(
      &SLWFrontendObject::xmlFileSaveParam,
      [level](lw::SLWXmlFileSaveParam& p) { p.iCompressLevel = std::clamp(level, 1, 9); }, err,
      timeout);
}

LW_API int LWSetDefaultXmlFileSaveParam_Compressed(int32_t on, int* err, uint32_t timeout) {
  // Any non-zero value, negative ones included, is stored as 1.
  return ChangeRecord(
      &SLWFrontendObject::xmlFileSaveParam,
      [on](lw::SLWXmlFileSaveParam& p) { p.bUseCompressedXmlFiles = on != 0 ? 1 : 0; }, err,
      timeout);
}
