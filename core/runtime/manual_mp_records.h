#pragma once
// The manual multi-projector adjustment preset: the adjustment's layout parameters and the
// displays it covers, one mapping-point entry each.
#include <cstddef>
#include <cstdint>

#include "core/runtime/array.h"
#include "core/runtime/calibration_defaults.h"
#include "core/runtime/element_policies.h"

namespace lw {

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
};
static_assert(sizeof(SLWManualMPEntry) == 1548);
static_assert(offsetof(SLWManualMPEntry, device) == 20);
static_assert(offsetof(SLWManualMPEntry, szName) == 1468);

using SLWManualMPEntryArray =
    SLWArray<SLWManualMPEntry, ElementsInitializedBy<SLWManualMPEntry, &SLWManualMPEntry::Reset>>;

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
};
static_assert(offsetof(SLWManualMPPreset, entry) == 56);
static_assert(offsetof(SLWManualMPPreset, headerSize) == 1604);

}  // namespace lw
