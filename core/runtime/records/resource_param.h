#pragma once
// Presentation start parameters of one presentation pipe (SLWResourceParam): a fixed part, kept
// byte for byte in the binary form, and the resources the pipe uses. The root scheduler also
// hands these nodes to the agents it starts as their process descriptions, keyed by uidPipe.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/runtime/base/array.h"
#include "core/runtime/base/list.h"
#include "core/runtime/capture/capture_card_settings.h"
#include "core/runtime/records/calibration_defaults.h"

namespace lw {

inline constexpr int32_t kResourceParamFixedSize = 660;
inline constexpr int32_t kResourceParamEntrySize = 1056;

// tResource of an entry.
inline constexpr int32_t kResourceInput = 0;
inline constexpr int32_t kResourceOutput = 1;  // a display output or a calibration compound
inline constexpr int32_t kResourceNone = 4;
// tDevice of an entry.
inline constexpr int32_t kResourceDeviceDisplay = 0;
inline constexpr int32_t kResourceDeviceCapture = 2;
inline constexpr int32_t kResourceDeviceDisplayCompound = 3;
inline constexpr int32_t kResourceDeviceSuperCompound = 4;
inline constexpr int32_t kResourceDeviceNone = 5;
// Parameter groups of an entry (fParamSet, fParamAvailable) and the change flags of a front-end
// item; 0x8 is the item's order.
inline constexpr int32_t kParamGroupCrop = 0x1;
inline constexpr int32_t kParamGroupPartial = 0x2;
inline constexpr int32_t kParamGroupCaptureCard = 0x4;
inline constexpr int32_t kParamGroupOrder = 0x8;
inline constexpr int32_t kParamGroupUpscaling = 0x10;
inline constexpr int32_t kParamGroupContentCache = 0x20;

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
  SLWVRGBParams captureCard = {};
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

// The start parameters of every pipe of a presentation.
struct SLWPresentStartList {
  int32_t iWord0 = 0;
  int32_t iWord1 = 4;
  SLWResourceParamList nodes;

  // Frees every node; first word 0.
  void Free();
};

// The same for callers that hold the list by pointer (null does nothing).
void FreeResourceList(SLWPresentStartList* list);

// The names the calibration set's records give the list, its pipes and their resources.
using SLWPresentStartParamList = SLWPresentStartList;
using SLWPresentStartParam = SLWResourceParam;
using SLWPresentResource = ResourceParam;

// A node as freshly built: the fixed part cleared (ClearResourceRecord), data size 660, no
// resources with room for 5, no links.
void InitResourceRecord(SLWResourceParam* node);

// All zero, then uidPipe -1, run-time word 2 = 4 and run-time index -1.
void ClearResourceRecord(SLWResourceParam* node);
// Frees the entries and clears the fixed part.
void FreeResourceRecord(SLWResourceParam* node);

// The parameter groups an entry offers: none for anything but an input; a capture device of
// class 1 offers crop, partial selection, capture-card block, upscaling and content cache, the
// other inputs of device kinds 0..2 crop and content cache.
int32_t AvailableParamsMask(const ResourceParam& entry);
// Sets fParamAvailable and fills the default values of the groups offered: partial selection 1,
// the upscaling of the capture options when they give a preferred output size, the content
// cache's frame minimum and get delay; each filled group is added to fParamSet.
void SetAvailableParams(ResourceParam* entry);

// *index = the first used entry with that tResource and 1; -1 and 0 when none.
int FindFirstResource(int32_t* index, const SLWResourceParam* node, int32_t tResource);
// *index = the first entry (used or not) with both uid and tResource and 1; -1 and 0 when none.
int FindResourceMode(int32_t* index, const SLWResourceParam* node, int32_t uid, int32_t tResource);
int32_t CountUsedInputs(const SLWResourceParam* node);
int32_t CountUsedEntries(const SLWResourceParam* node);
// bUsed 0 on every entry of that tResource.
void DisableResources(SLWResourceParam* node, int32_t tResource);

// The capture input of a device, keyed by its resID: an existing entry gives its index; else a
// new, unused capture entry named after the device is appended (*index = the old entry count).
// 1; -1 and 0 for a null device or node or when memory runs out.
int AddCaptureResource(SLWResourceParam* node, int32_t* index, const SLWDeviceInfo* device);

// One output or input of the presenter's lists, as the sync helpers read it: used flag, id
// (display compound or device key) and the device's class enumeration; an input may name its
// device, whose capture entry is then added with the device's texts.
struct SLWPresentSource {
  int32_t bUsed = 0;
  int32_t id = -1;
  int32_t iDevClassEnum = -1;
  const SLWDeviceInfo* device = nullptr;
};
// Output entries (tResource 1) rebuilt from the sources: all unused first, then every used
// source's entry found or added and marked used with its iDevClassEnum. 1; 0 when an entry
// cannot be added (the entries handled so far stay).
int SyncOutputResources(std::span<const SLWPresentSource> sources, SLWResourceParam* node);
// The same for the inputs (tResource 0); with order each used source's entry takes its
// position among the used sources as iOrderEnum. Afterwards bit 0 of InDev_fExtDevState marks
// more than one used input (unless one of its low 4 bits already does); with one input or none
// the low 4 bits are cleared.
int SyncInputResources(std::span<const SLWPresentSource> sources, SLWResourceParam* node,
                       bool order);

// Gives every display- and super-compound reference (uid 0 or more) its mapped number
// (SLWArray::MapIdWithOffset). 1; 0 when a lookup fails (the entries before it are mapped).
int RemapCompoundIds(SLWPresentStartList* list, int32_t offset, SLWArray<ValueIdPair>* map);
// A list of one node starts that node's output whether it is used or not; a longer list starts
// every used node's.
void SetStartOutputFlags(SLWPresentStartList* list);

}  // namespace lw
