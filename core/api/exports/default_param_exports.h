#pragma once
// Exports that change single defaults of the records the front-end object keeps: the geometric
// correction, the manual multi-projector preset, the camera start parameters and the
// calibration-set save parameters. Each changes one field and normalises the record under the
// front-end lock taken exclusively: 1 with error 0; -2 with 12 before LWInit; the lock's own
// result with 70 when it is not obtained within the time-out. Out-of-range values are clamped,
// never refused; a float that is not a number counts as below its least value.
#include <cstdint>

#include "core/api/lw_api.h"

namespace lw {
struct SLWCoreRuntime;
// The aspect-ratio kind the content and camera ratio exports take.
enum ELWImgProcAspectRatioTyp : int32_t {
  kAspectRatio16x9 = 1,
  kAspectRatio16x10 = 2,
  kAspectRatio4x3 = 3,
  kAspectRatio1x1 = 4,
  kAspectRatio2x1 = 5,
};
// The aspect ratio of a kind; 0 for any other value.
float AspectRatioOfKind(int32_t kind);
// Whether the default exports may change the records: between a successful LWInit and
// LWTerminate (the library's load alone is not enough; error 12 otherwise).
bool DefaultsMayChange(const SLWCoreRuntime* core);
}  // namespace lw

// Low 16 bits margin X, high 16 bits margin Y (both unsigned).
LW_API int LWSetDefaultManualMPPresetParam_MarginPx(int32_t margins, int* err, uint32_t timeout);
LW_API int LWSetDefaultManualMPPresetParam_ContentRatio(int32_t kind, int* err, uint32_t timeout);
LW_API int LWSetDefaultManualMPPresetParam_CameraRatio(int32_t kind, int* err, uint32_t timeout);
// At least 0.01.
LW_API int LWSetExtDSHInputDevInitParam_LatencyFactor(float factor, int* err, uint32_t timeout);
// At least 1.
LW_API int LWSetDefaultCameraImagePerSampleQ(int32_t count, int* err, uint32_t timeout);
LW_API int LWSetDefaultContenAspectRatio(int32_t kind, int* err, uint32_t timeout);
// At least 0.1.
LW_API int LWSetDefaultGeometricScanSize(float factor, int* err, uint32_t timeout);
// 0 or 1; anything else 0.
LW_API int LWSetDefaultCameraSpaceConversionTyp(int32_t kind, int* err, uint32_t timeout);
// Twelve flags of the geometric correction, one bit each (bits 3-7, 9, 13, 14, 16-18, 20).
LW_API int LWSetDefaultExtendedCalibrationFlag(int32_t flags, int* err, uint32_t timeout);
// Clamped to 1..9.
LW_API int LWSetDefaultXmlFileSaveParam_CompressLevel(int32_t level, int* err, uint32_t timeout);
LW_API int LWSetDefaultXmlFileSaveParam_Compressed(int32_t on, int* err, uint32_t timeout);
