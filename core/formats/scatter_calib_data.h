#pragma once
// The scatter-calibration part of a display node: a parameter block and the position entries of
// the display in the scatter arrangement (the first two give the destination and source
// positions of the display). Transfer form: the 44-byte block, an int32 entry count k, then k
// entries of 28 bytes.
#include <cstdint>
#include <cstdio>

#include "core/runtime/array.h"

namespace lw {

// One position entry (seven words; new entries are zero).
struct SLWScatterCalibPos {
  int32_t value[7];
};
static_assert(sizeof(SLWScatterCalibPos) == 28);

struct SLWScatterCalibBlock {
  float value[11];  // defaults 1.0, 1000.0, then nine 1.0

  void SetDefaults();
};
static_assert(sizeof(SLWScatterCalibBlock) == 44);

using SLWScatterCalibPosArray = SLWArray<SLWScatterCalibPos>;

struct SLWScatterCalibData {
  SLWScatterCalibBlock param;
  int32_t headerSize = static_cast<int32_t>(sizeof(SLWScatterCalibBlock));
  SLWScatterCalibPosArray positions;

  SLWScatterCalibData() { Init(this); }
  SLWScatterCalibData(const SLWScatterCalibData&) = delete;
  SLWScatterCalibData& operator=(const SLWScatterCalibData&) = delete;

  // Defaults and an empty entry array with room for 5.
  static void Init(SLWScatterCalibData* data);
  // Entries freed, defaults.
  static void Clear(SLWScatterCalibData* data);
  // Block and entries; 0 for a missing argument or when the entries cannot be copied.
  static int CopyFrom(SLWScatterCalibData* destination, const SLWScatterCalibData* source);

  // Clear, then read the transfer form. 1; 0 bad arguments; -1 when the data end early, the
  // count is negative or cannot be there, or the entries cannot be allocated (the data are then
  // cleared).
  static int ReadFromMemory(SLWScatterCalibData* data, const uint8_t** cursor, const uint8_t* end);
  static int ReadFromFile(SLWScatterCalibData* data, FILE* file);
};

// Bytes of the transfer form: 48 + 28 x entries.
uint64_t ScatterCalibDataMemorySize(const SLWScatterCalibData* data);
// 1; 0 bad arguments; -1 when an item would pass the end or a write is short.
int ScatterCalibDataToMemory(uint8_t** cursor, const uint8_t* end, const SLWScatterCalibData* data);
int ScatterCalibDataToFile(FILE* file, const SLWScatterCalibData* data);

}  // namespace lw
