#pragma once
// Records of the camera agent: the capture devices it is asked to open and the requests with which
// it feeds the shared content cache, with their helpers (its capture-card session, which holds an
// image descriptor, is core/input/card_session.h).
#include <cstddef>
#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/capture_device_info.h"
#include "core/runtime/element_policies.h"
#include "core/runtime/events.h"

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

// A request written into the content cache's request channel.
struct SLWContentCacheRequest {
  int32_t tCommand;  // 1 register, 2 remove, 3 read, 4 read into a target, 7 clear, 8 look up ...
  int32_t idSourceAgent;
  int32_t iSlot;
  int32_t idEntry;
  int32_t tSourceKind;
  int32_t iSourceFormat;
  int32_t qFramesMin;
  int32_t qContentCandidates;
  double fDelayTimeGet;
  double fMaxFrameDifference;
  int32_t idOwner;
  int32_t iResult;     // error number written by the content cache, 0 done
  int32_t iWords[18];  // command-specific

  SLWContentCacheRequest() { Init(); }
  // Clears the 128 bytes, then the defaults (also used for requests embedded in other records).
  void Init();
};
static_assert(sizeof(SLWContentCacheRequest) == 128);
static_assert(offsetof(SLWContentCacheRequest, fDelayTimeGet) == 32);
static_assert(offsetof(SLWContentCacheRequest, iResult) == 52);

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
