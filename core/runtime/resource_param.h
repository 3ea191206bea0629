#pragma once
// Presentation start parameters of one presentation pipe (SLWResourceParam): a fixed part, kept
// byte for byte in the binary form, and the resources the pipe uses. The root scheduler also
// hands these nodes to the agents it starts as their process descriptions, keyed by uidPipe.
#include <cstddef>
#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/list.h"

namespace lw {

inline constexpr int32_t kResourceParamFixedSize = 660;
inline constexpr int32_t kResourceParamEntrySize = 1056;

// One resource of a pipe (1056 bytes, binary layout).
struct ResourceParam {
  int32_t bUsed = 0;
  int32_t tResource = 4;  // 0 input, 1 output or compound, 4 none
  int32_t tDevice = 5;    // 5 none
  int32_t tDevClass = 0;
  int32_t iDevClassEnum = -1;
  int32_t iOrderEnum = 0;
  int32_t uid = -1;
  char16_t uidStr[260] = {};
  char16_t desc[128] = {};
  int32_t fParamSet = 0;
  int32_t fParamAvailable = 0;
  int32_t cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
  int32_t bAllowUpscaling = 0, dimMaxX = 0, dimMaxY = 0;
  int32_t fPartialParamSel = 0;
  uint8_t captureCard[204] = {};
  int32_t qCntCacheFramesMin = 0;
  float fCntCacheFrameDelayGet = 0.0f;
};
static_assert(sizeof(ResourceParam) == kResourceParamEntrySize);
static_assert(offsetof(ResourceParam, uidStr) == 28 && offsetof(ResourceParam, desc) == 548);
static_assert(offsetof(ResourceParam, fParamSet) == 804 &&
              offsetof(ResourceParam, cropLeft) == 812);
static_assert(offsetof(ResourceParam, captureCard) == 844);
static_assert(offsetof(ResourceParam, qCntCacheFramesMin) == 1048);

// The new-entry defaults.
void InitResourceParamEntry(ResourceParam* entry);

// The fixed part of a pipe (660 bytes, binary layout).
struct SLWResourceParamFixed {
  int32_t bUsed;
  int32_t uidPipe;  // -1 none
  int32_t InDev_bAlwaysUsePreferedFormat;
  int32_t InDev_tPrefCaptFormat;
  int32_t InDev_fExtDevState;
  int32_t InOutDev_UseContentCache;
  int32_t InOutDev_tStereo;
  int32_t OutDev_bSwapEyes;
  int32_t OutDev_bFullScreen3D;
  int32_t OutDev_bCompVSync;
  char16_t Common_Desc[128];
  int32_t bStartOutput;
  int32_t bRestart;
  int32_t tmDelay;  // milliseconds
  int32_t iRunWord1;
  int32_t iRunWord2;
  char runName[72];
  int32_t iRunIndex;
  uint8_t reserved[264];
  int32_t entriesSize;  // 1056 x entry count + 4, set when the node is written
};
static_assert(sizeof(SLWResourceParamFixed) == kResourceParamFixedSize);
static_assert(offsetof(SLWResourceParamFixed, Common_Desc) == 40);
static_assert(offsetof(SLWResourceParamFixed, bStartOutput) == 296);
static_assert(offsetof(SLWResourceParamFixed, runName) == 316);
static_assert(offsetof(SLWResourceParamFixed, iRunIndex) == 388);
static_assert(offsetof(SLWResourceParamFixed, entriesSize) == 656);

struct SLWResourceParam {
  SLWResourceParamFixed fixed;
  int32_t dataSize = kResourceParamFixedSize;
  SLWArray<ResourceParam> entries;
  SLWResourceParam* next = nullptr;
  SLWResourceParam* previous = nullptr;

  SLWResourceParam();
  SLWResourceParam(const SLWResourceParam&) = delete;
  SLWResourceParam& operator=(const SLWResourceParam&) = delete;

  // Copies source's fixed part and entries into target; a null source frees target's entries
  // and clears it. 1, 0 when memory runs out (target's entries then as before).
  static int Assign(const SLWResourceParam* source, SLWResourceParam* target);
  // The list's node copy.
  bool CopyFrom(const SLWResourceParam& source) { return Assign(&source, this) == 1; }
};

using SLWResourceParamList = SLWList<SLWResourceParam>;

// All zero, then uidPipe -1, run-time word 2 = 4 and run-time index -1.
void ClearResourceRecord(SLWResourceParam* node);
// Frees the entries and clears the fixed part.
void FreeResourceRecord(SLWResourceParam* node);

}  // namespace lw
