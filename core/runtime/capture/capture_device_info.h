#pragma once
// How to reopen a capture device: the mode selector, the full capture mode and the device
// controls. Custom resources carry this record between cores as raw bytes, so its layout is the
// fixed 32-bit form: the media type's two pointer words are 4 bytes and carry no meaning.
#include <cstddef>
#include <cstdint>

namespace lw {

struct SLWGuid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(SLWGuid) == 16);

// A capture media type in its stored form.
struct SLWStoredMediaType {
  SLWGuid majortype;
  SLWGuid subtype;
  int32_t bFixedSizeSamples;
  int32_t bTemporalCompression;
  uint32_t lSampleSize;
  SLWGuid formattype;
  uint32_t pUnk;  // no meaning when stored
  uint32_t cbFormat;
  uint32_t pbFormat;  // always 0: the format bytes live in the mode's format block
};
static_assert(sizeof(SLWStoredMediaType) == 72);

struct SLWSizeWords {
  int32_t cx;
  int32_t cy;
};

// The stream capabilities of one capture mode.
struct SLWStreamConfigCaps {
  SLWGuid guid;
  uint32_t VideoStandard;
  SLWSizeWords InputSize;
  SLWSizeWords MinCroppingSize;
  SLWSizeWords MaxCroppingSize;
  int32_t CropGranularityX;
  int32_t CropGranularityY;
  int32_t CropAlignX;
  int32_t CropAlignY;
  SLWSizeWords MinOutputSize;
  SLWSizeWords MaxOutputSize;
  int32_t OutputGranularityX;
  int32_t OutputGranularityY;
  int32_t StretchTapsX;
  int32_t StretchTapsY;
  int32_t ShrinkTapsX;
  int32_t ShrinkTapsY;
  int64_t MinFrameInterval;  // 100 ns units
  int64_t MaxFrameInterval;
  int32_t MinBitsPerSecond;
  int32_t MaxBitsPerSecond;
};
static_assert(sizeof(SLWStreamConfigCaps) == 128);

struct SLWCaptureMode {
  int32_t bSupported;
  int32_t iDevMode;  // index in the device's capability list, -1 none
  uint8_t formatBlock[10240];
  uint32_t qAMMediaFormatI;  // header size of the format kind
  int32_t tAMMediaFormatI;   // 1..4 known kinds, 5 other
  int32_t tImage;            // image format code, 47 unknown
  SLWStoredMediaType mediaType;
  uint32_t padding;
  SLWStreamConfigCaps caps;

  SLWCaptureMode() { Clear(); }
  // Every byte zero, then iDevMode -1, tAMMediaFormatI 5, tImage 47.
  void Clear();
  // A byte copy of the whole mode.
  void CopyFrom(const SLWCaptureMode& other) { *this = other; }
};
static_assert(sizeof(SLWCaptureMode) == 10464);
static_assert(offsetof(SLWCaptureMode, mediaType) == 10260);
static_assert(offsetof(SLWCaptureMode, caps) == 10336);

struct SLWDSHParamEntry {
  int32_t available;
  int32_t iParam;
  int32_t actV;
  int32_t defV;
  int32_t fSet;
};

struct SLWDSHParam {
  int32_t bFilled;
  SLWDSHParamEntry procAmp[10];
  SLWDSHParamEntry camCtrl[7];
  int32_t fVideoCtrlModesSet;
  int32_t fVideoCtrlModesAvailable;
};
static_assert(sizeof(SLWDSHParam) == 352);

struct SLWCaptureDeviceInfo {
  int32_t iMode;            // -5 unset, -4 explicit mode, -3 unreadable explicit mode, >= 0 index
  int32_t tPrefCaptFormat;  // preferred capture image format
  SLWCaptureMode mode;
  SLWDSHParam dsh;
  char extParamSetName[72];

  SLWCaptureDeviceInfo() { Reset(); }
  // iMode -5, tPrefCaptFormat 0, mode cleared, device controls zero, name empty.
  void Reset();
  // A byte copy of the whole record.
  void CopyFrom(const SLWCaptureDeviceInfo& other) { *this = other; }
};
static_assert(sizeof(SLWCaptureDeviceInfo) == 10896);
static_assert(offsetof(SLWCaptureDeviceInfo, dsh) == 10472);
static_assert(offsetof(SLWCaptureDeviceInfo, extParamSetName) == 10824);

}  // namespace lw
