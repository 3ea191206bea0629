#pragma once
// Records of the camera agent: the capture devices it is asked to open and the requests with which
// it feeds the shared content cache, with their helpers (its capture-card session, which holds an
// image descriptor, is core/input/card_session.h).
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/base/events.h"
#include "core/runtime/capture/capture_device_info.h"

namespace LWRunTimeEnvironement {
class CLWAgent;
}  // namespace LWRunTimeEnvironement

namespace lw {

// One capture device to open.
struct SLWCaptureDevice {
  int32_t iDeviceId;         // also the content-cache source's idEntry
  int32_t bDeviceInfoValid;  // 1 when info holds a description given by the creator
  SLWCaptureDeviceInfo info;
  uint32_t fCapture;  // bits 0..3 several inputs of one card; 0x20000 clear the device name
  int32_t reserved[3];
  int64_t reserved64;
  int32_t iSourceWord;
  int32_t iInputIndex;  // card input, also the content-cache slot (negative counts as 0)

  SLWCaptureDevice() { Reset(); }
  // Device id -1, info reset, flags and the following words cleared, input index -1.
  void Reset();
};

// Arrays of devices (the create parameters and the camera's own lists) reset each new element.
using SLWCaptureDeviceArray =
    SLWArray<SLWCaptureDevice, ElementsInitializedBy<SLWCaptureDevice, &SLWCaptureDevice::Reset>>;

inline constexpr uint32_t kCaptureClearDeviceName = 0x20000;

struct SLWImageDesc;
struct SLWContentSource;
using SLWContentSourceArray = SLWArray<SLWContentSource>;

// The request record of the content cache (channel 154 of "CURRENT_CONTENTCACHE"): producers and
// consumers embed one and fill it per request. Its first 128 bytes keep the camera's layout; the
// pointers behind them never leave the process.
struct SLWCaptureFormatParam {
  int32_t tOp;       // operation 1..10
  int32_t idSource;  // first source key: the producing agent's id
  int32_t iSource;   // second source key: the producer's source index
  int32_t idContent;
  int32_t tKind;  // stored with the entry, handed back by the look-up
  int32_t iInfo;  // stored with the entry, handed back by the look-up
  uint32_t qRing;
  uint32_t qCandidates;
  double fLateFactor;
  double fSyncFactor;
  uint32_t timeout;       // ms of every entry and wait lock taken; 0xFFFFFFFF infinite
  int32_t err;            // error number written by the cache, 0 done
  int32_t tTransfer;      // 3 copy, 4 plane swap (write), 5 texture (read and compose)
  int32_t iTextureLevel;  // texture parameters, passed unchanged to the upload
  int32_t iTextureFlags;
  float fTextureScale;
  uint64_t tmStamp;     // write: the frame's stamp; read: wanted time, 0 newest (100 ns)
  uint64_t tmDuration;  // write: stored into the previous ring slot
  uint32_t tmTick;      // tick of the caller's previous transfer (in/out)
  int32_t idOwner;      // the consumer's id (wait registration)
  SLWImageDesc* pDesc;
  void* pImage;  // write 3: bytes; write 4: holder of an SLWImageBuffer*; read: SLWImage
  SLWContentSourceArray* pSources;
  float* pCut;                              // left, top, right, bottom as fractions
  LWRunTimeEnvironement::CLWAgent* pOwner;  // the consumer agent (wait registration)

  SLWCaptureFormatParam() { Init(); }
  // Zeroes the record, then the defaults (also used for requests embedded in other records).
  void Init();
};
static_assert(offsetof(SLWCaptureFormatParam, fLateFactor) == 32);
static_assert(offsetof(SLWCaptureFormatParam, timeout) == 48);
static_assert(offsetof(SLWCaptureFormatParam, err) == 52);
static_assert(offsetof(SLWCaptureFormatParam, pDesc) == 96);

// The camera's name of the same record.
using SLWContentCacheRequest = SLWCaptureFormatParam;

// Flag words of a camera video-control record: one word at the start of each of its 25 8-byte
// property slots.
struct SLWVideoControlSlot {
  int32_t bApply;
  int32_t iValue;
};
inline constexpr int kVideoControlSlots = 25;

// Sets every slot's flag word from four group bits (bit 1: slots 0-2; bit 3: 8, 16-18; bit 2:
// 3, 4, 19-24; bit 0: 5-7, 9-15): 1 for the slots of a set group, 0 for all others. 1; 0 and
// nothing changed when none of bits 0..3 is set or slots is missing.
int ExpandVideoControlGroups(uint32_t groupFlags, SLWVideoControlSlot* slots);

// Frames per second of a capture format with the given average frame duration (100 ns units);
// 0 when the duration is not positive.
int32_t FramesPerSecondOf(int64_t averageFrameDuration);

}  // namespace lw
