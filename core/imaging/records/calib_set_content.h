#pragma once
// The in-memory content of a calibration set: its path, its display and super compounds, each
// with its displays, and a flat index of every display of all compounds in list order. Only the
// records, their construction, clearing and copies are here; the 3D-model treatment hands the
// content between agents whole.
#include <cstdint>

#include "core/imaging/images/image.h"
#include "core/imaging/records/calib_compound.h"
#include "core/runtime/array.h"
#include "core/runtime/list.h"
#include "platform/os/clock.h"

namespace lw {

struct SLWCalibSetCompound;

struct SLWCalibSetDisplay {
  int32_t displayId = -1;
  int32_t iWord0 = 0;
  SLWCalibCompound compound;
  char name[72] = {};
  SLWCalibSetCompound* pCompound = nullptr;  // the compound that holds this display
  uint8_t pose[432] = {};
  uint8_t reserved0[48] = {};
  uint8_t reserved1[44] = {};
  SLWImageDesc images[3];
  uint8_t block[432] = {};
  float factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int32_t dataSize = 106396;
  SLWCalibSetDisplay* next = nullptr;
  SLWCalibSetDisplay* previous = nullptr;
};

using SLWCalibSetDisplayList = SLWList<SLWCalibSetDisplay>;

struct SLWCalibSetCompound {
  int32_t id = -1;
  int32_t kind = 5;  // 3 display compound, 4 super compound
  lwos::FILETIME tmCreated = {};
  SLWCalibCompound compound;
  char name[72] = {};
  int32_t dataSize = 103720;
  SLWCalibSetDisplayList displays;
  SLWCalibSetCompound* next = nullptr;
  SLWCalibSetCompound* previous = nullptr;

  SLWCalibSetCompound() = default;
  SLWCalibSetCompound(const SLWCalibSetCompound&) = delete;
  SLWCalibSetCompound& operator=(const SLWCalibSetCompound&) = delete;
  // The record and its displays (their compound pointers point here); the links stay.
  bool CopyFrom(const SLWCalibSetCompound& source);
};

struct SLWCalibSetContent {
  char path[260] = {};
  int32_t pathSize = 260;
  SLWList<SLWCalibSetCompound> compounds;
  SLWArray<SLWCalibSetDisplay*, ZeroFilledValues<SLWCalibSetDisplay*>> displays;

  SLWCalibSetContent() { displays.Init(); }
  SLWCalibSetContent(const SLWCalibSetContent&) = delete;
  SLWCalibSetContent& operator=(const SLWCalibSetContent&) = delete;

  // Frees every compound and display record and the flat index; the path is cleared.
  void Clear();
  // A deep copy of source (null: Clear): the compounds with their displays, the flat index over
  // the copies and the path. 1; 0 with the content cleared when memory runs out.
  static int Assign(SLWCalibSetContent* content, const SLWCalibSetContent* source);
  int AssignFrom(const SLWCalibSetContent* source) { return Assign(this, source); }
};

}  // namespace lw
