#pragma once
// The manual multi-projector adjustment preset: the adjustment's layout parameters and the
// displays it covers, one mapping-point entry each.
#include <cstddef>
#include <cstdint>

#include "core/runtime/base/array.h"
#include "core/runtime/base/element_policies.h"
#include "core/runtime/records/calibration_defaults.h"

namespace lw {

struct SLWRemoteDisplayEntry;

struct SLWManualMPEntry {
  int32_t iIndex;
  float area[4];  // x, y, width, height
  SLWDeviceInfo device;
  char szName[72];
  int32_t processKind;  // 39 none
  int32_t iIndex2;

  SLWManualMPEntry() { Reset(); }
  // Index -1, area 0, device cleared (its indices -1), name empty, kind 39, second index -1.
  void Reset();
  // Field-wise copy of the whole entry.
  void CopyFrom(const SLWManualMPEntry& other);

  // An entry for an area of a display: the index, the area {x, y, width, height} as floats, the
  // device copied from source (or cleared without one), name empty, kind 39, second index -1.
  // Null entry or area: nothing.
  static void InitFromArea(int32_t index, const int32_t* area, SLWManualMPEntry* entry,
                           const SLWDeviceInfo* source);
  // An entry for a display a remote core reports (remote_display may be null): the index, area
  // at 0, 0 with the display's size (taken whatever its kind), the device cleared and filled by
  // DeviceInfoFromRemoteDisplay, name copied (72 units at most, always terminated) or cleared,
  // kind 39, second index -1. Null entry: nothing.
  static void InitFromRemoteDisplay(int32_t index, const SLWRemoteDisplayEntry* remote,
                                    SLWManualMPEntry* entry, const char* name);
};
static_assert(sizeof(SLWManualMPEntry) == 1548);
static_assert(offsetof(SLWManualMPEntry, device) == 20);
static_assert(offsetof(SLWManualMPEntry, szName) == 1468);

using SLWManualMPEntryArray =
    SLWArray<SLWManualMPEntry, ElementsInitializedBy<SLWManualMPEntry, &SLWManualMPEntry::Reset>>;

// Exchanges elements a and b of entries. 1; 0 when an index is negative or not below the count.
int SwapManualMPEntries(int32_t a, int32_t b, SLWManualMPEntryArray* entries);

struct SLWManualMPPreset {
  int32_t bValid = 0;  // word 0
  int32_t iWords[3] = {};
  float contentRatio = 16.0f / 9.0f;
  float cameraRatio = 4.0f / 3.0f;
  float margins[4] = {100.0f, 100.0f, 100.0f, 100.0f};
  int32_t gridColumns = 2;
  int32_t gridRows = 2;
  int32_t iWords2[2] = {};
  SLWManualMPEntry entry;
  int32_t headerSize = 1604;
  SLWManualMPEntryArray entries;

  SLWManualMPPreset() { entries.Init(); }
  SLWManualMPPreset(const SLWManualMPPreset&) = delete;
  SLWManualMPPreset& operator=(const SLWManualMPPreset&) = delete;

  void FreeEntries() { entries.Reserve(0, false); }
  // The defaults of a new preset in the 1604-byte header; the entries stay.
  void ResetHeader();
  // The defaults and entry count 0 (the entries' storage is kept).
  void Reset();
  // The defaults, entries freed.
  void Clear();
  // A copy of source's entries, then of its words and entry, into preset; a null source resets
  // it (Reset). 1; 0 for a null preset, entries of another size or exhausted memory (the header
  // is then left as it was).
  static int Assign(const SLWManualMPPreset* source, SLWManualMPPreset* preset);
  // As Assign with a source that must be given (0 for a null one).
  static int AssignFrom(const SLWManualMPPreset* source, SLWManualMPPreset* preset);
};
static_assert(offsetof(SLWManualMPPreset, entry) == 56);
static_assert(offsetof(SLWManualMPPreset, headerSize) == 1604);

}  // namespace lw
